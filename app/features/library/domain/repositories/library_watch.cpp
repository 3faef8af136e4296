/*
 * Puts either one fixed value or a database query behind the same signals, keeping the last value
 * for current().
 */
#include "features/library/domain/repositories/library_watch.h"

#include <QTimer>

namespace tarvo {

LibraryWatch::LibraryWatch(QVariant fixed, QObject* parent) : QObject(parent), m_current(std::move(fixed)), m_fixed(true) {}

LibraryWatch::LibraryWatch(std::unique_ptr<db::WatchQuery> query, Mapper mapper, QObject* parent)
    : QObject(parent), m_query(std::move(query)), m_mapper(std::move(mapper))
{
    // The value is stored before changed goes out, so a slot that calls current() reads the new
    // one; without a mapper the query's value passes through.
    connect(m_query.get(), &db::WatchQuery::changed, this, [this](const QVariant& value) {
        m_current = m_mapper ? m_mapper(value) : value;
        Q_EMIT changed(m_current);
    });
    connect(m_query.get(), &db::WatchQuery::failed, this, &LibraryWatch::failed);
}

LibraryWatch::~LibraryWatch() = default;

void LibraryWatch::start()
{
    if (m_fixed) {
        // Emitted from the event loop, as a query's first value is.
        QTimer::singleShot(0, this, [this] { Q_EMIT changed(m_current); });
        return;
    }
    m_query->start();
}

} // namespace tarvo
