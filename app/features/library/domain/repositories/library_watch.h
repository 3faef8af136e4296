#pragma once

#include "core/database/app_database.h"

#include <QObject>
#include <QVariant>

#include <functional>
#include <memory>

namespace tarvo {

// A live read of the library: emits its value when started and again after every change of the
// tables it reads. The value's type is told by the operation that made the watch.
class LibraryWatch : public QObject {
    Q_OBJECT
public:
    using Mapper = std::function<QVariant(const QVariant&)>;
    // A watch that never emits anything but its fixed value.
    explicit LibraryWatch(QVariant fixed, QObject* parent = nullptr);
    LibraryWatch(std::unique_ptr<db::WatchQuery> query, Mapper mapper, QObject* parent = nullptr);
    ~LibraryWatch() override;

    void start();
    const QVariant& current() const { return m_current; }
    template <class T> T currentAs() const { return m_current.value<T>(); }

Q_SIGNALS:
    void changed(const QVariant& value);
    void failed(const QString& error);

private:
    std::unique_ptr<db::WatchQuery> m_query;
    Mapper m_mapper;
    QVariant m_current;
    bool m_fixed = false;
};

} // namespace tarvo
