#include "core/services/ticket_poll_service.h"

#include "core/logging/app_logger.h"
#include "core/network/backend_service.h"
#include "core/storage/preferences_store.h"

#include <QStringList>

namespace tarvo {

TicketPollService::TicketPollService(std::shared_ptr<BackendService> backend, Notify notify,
                                     std::shared_ptr<PreferencesStore> preferences, std::chrono::milliseconds firstDelay,
                                     std::chrono::milliseconds interval, QObject* parent)
    : QObject(parent),
      m_backend(std::move(backend)),
      m_notify(std::move(notify)),
      m_preferences(std::move(preferences)),
      m_firstDelay(firstDelay),
      m_interval(interval)
{
}

void TicketPollService::start()
{
    if (m_timer) {
        m_timer->stop();
        m_timer->deleteLater();
    }
    auto* first = new QTimer(this);
    first->setSingleShot(true);
    connect(first, &QTimer::timeout, this, [this, first] {
        first->deleteLater();
        auto* periodic = new QTimer(this);
        connect(periodic, &QTimer::timeout, this, [this] { poll(); });
        m_timer = periodic;
        periodic->start(m_interval);
        poll();
    });
    m_timer = first;
    first->start(m_firstDelay);
}

QCoro::Task<void> TicketPollService::poll()
{
    QPointer<TicketPollService> self(this);
    try {
        const auto result = co_await m_backend->listTickets(true);
        if (!self)
            co_return;
        if (const auto* tickets = result.dataOrNull())
            checkForNewReplies(*tickets);
    } catch (const std::exception& e) {
        // A failed poll is retried at the next tick; the log says why.
        appLogger().warning(QStringLiteral("TicketPoll: poll failed: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        appLogger().warning(QStringLiteral("TicketPoll: poll failed with an unknown error"));
    }
    if (self)
        Q_EMIT self->polled();
}

quint32 TicketPollService::fingerprint(const QString& updatedAt)
{
    // FNV-1a over the UTF-8 bytes: the same on every launch.
    quint32 h = 2166136261u;
    for (const char c : updatedAt.toUtf8()) {
        h ^= static_cast<quint8>(c);
        h *= 16777619u;
    }
    return h;
}

QMap<QString, qint64> TicketPollService::parseStored(const QString& text)
{
    QMap<QString, qint64> out;
    for (const QString& part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList pieces = part.split(QLatin1Char(':'));
        if (pieces.size() != 2)
            continue;
        bool ok = false;
        const qint64 value = pieces[1].toLongLong(&ok);
        out.insert(pieces[0], ok ? value : 0);
    }
    return out;
}

int TicketPollService::checkForNewReplies(const QList<TicketListResponse>& tickets)
{
    const QString key = QString::fromLatin1(kStoreKey);
    const QMap<QString, qint64> previous = parseStored(m_preferences->getString(key).value_or(QString()));
    QMap<QString, qint64> next;
    QStringList order;
    int added = 0;
    for (const auto& ticket : tickets) {
        if (ticket.status == QLatin1String("resolved") || ticket.status == QLatin1String("closed"))
            continue;
        const qint64 fp = fingerprint(ticket.updatedAt);
        if (!next.contains(ticket.id))
            order << ticket.id;
        next.insert(ticket.id, fp);
        const auto it = previous.constFind(ticket.id);
        if (it == previous.constEnd() || it.value() == fp)
            continue;
        if (ticket.status == QLatin1String("waiting_for_customer") || ticket.status == QLatin1String("in_progress")) {
            if (m_notify)
                m_notify(QStringLiteral("New reply on: ") + ticket.subject,
                         QStringLiteral("Your support ticket has a new response. Tap to view."),
                         {{QStringLiteral("ticketId"), ticket.id}});
            ++added;
        }
    }
    QStringList entries;
    for (const QString& id : order)
        entries << id + QLatin1Char(':') + QString::number(next.value(id));
    m_preferences->setString(key, entries.join(QLatin1Char(';')));
    if (added > 0)
        appLogger().debug(QStringLiteral("TicketPoll: detected new admin replies"));
    return added;
}

} // namespace tarvo
