#include "core/database/queries/notification_queries.h"

#include "core/database/queries/query_support.h"
#include "core/database/transaction.h"

namespace tarvo::db {

QFuture<QList<UnnotifiedSubscriptionItem>> getUnnotifiedSubscriptionItems(AppDatabase& db)
{
    const QString sql = QStringLiteral("SELECT %1, %2 FROM subscription_discovered_items i "
                                       "INNER JOIN subscribed_channels s ON s.id = i.subscription_id "
                                       "WHERE i.read_state = 'unread' AND i.in_app_notified_at IS NULL "
                                       "ORDER BY i.discovered_at ASC LIMIT ?")
                            .arg(prefixedColumns(SubscriptionDiscoveredItem::table(), QStringLiteral("i")),
                                 prefixedColumns(SubscribedChannel::table(), QStringLiteral("s")));
    return db.run<QList<UnnotifiedSubscriptionItem>>([sql](SqliteConnection& c) {
        QList<UnnotifiedSubscriptionItem> out;
        for (const ResultRow& row : c.select(sql, {qint64(kUnnotifiedSubscriptionItemsLimit)}))
            out.append({SubscriptionDiscoveredItem::map(row, QStringLiteral("i")),
                        SubscribedChannel::map(row, QStringLiteral("s"))});
        return out;
    });
}

QFuture<void> markSubscriptionItemsNotified(AppDatabase& db, const QList<qint64>& itemIds, const QDateTime& notifiedAt,
                                            bool desktopNotificationShown)
{
    if (itemIds.isEmpty())
        return readyFuture();
    const QList<qint64> ids = distinctInOrder(itemIds);
    const qint64 at = secondsOf(notifiedAt);
    return db.run<void>([ids, at, desktopNotificationShown](SqliteConnection& c) {
        // Several chunks are one change for the listeners.
        Transaction::run(c, [&] {
            for (const QList<qint64>& chunk : chunked(ids)) {
                SqliteConnection::Binds binds{at, qint64(desktopNotificationShown ? 1 : 0), at, at};
                for (qint64 id : chunk)
                    binds.push_back(id);
                c.execute(QStringLiteral("UPDATE subscription_discovered_items SET in_app_notified_at = ?, "
                                         "os_notified_at = CASE WHEN ? THEN ? ELSE os_notified_at END, "
                                         "updated_at = ? WHERE id IN (%1)")
                              .arg(bindMarks(chunk.size())),
                          binds);
            }
        });
    });
}

} // namespace tarvo::db
