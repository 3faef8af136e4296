/*
 * Builds live queries over the discovered items. Each function hands WatchQuery a set of table
 * names and a callback that runs the SQL and packs the rows into a QVariant of the type the header
 * promises. The set has to name every table the SQL reads, or changes to the one left out would
 * not refresh the result.
 */
#include "core/database/queries/feed_queries.h"

#include "core/database/queries/query_support.h"

#include <algorithm>

namespace tarvo::db {

std::unique_ptr<WatchQuery> watchSubscriptionUnreadCounts(AppDatabase& db)
{
    return std::make_unique<WatchQuery>(
        db, QSet<QString>{QStringLiteral("subscription_discovered_items")}, [](SqliteConnection& c) {
            QMap<qint64, qint64> counts;
            for (const ResultRow& row : c.select(QStringLiteral(
                     "SELECT subscription_id, COUNT(id) AS unread FROM subscription_discovered_items "
                     "WHERE read_state = 'unread' GROUP BY subscription_id"))) {
                // The value needs a name of its own because get_if returns a pointer into it.
                const SqlValue count = row.value(QStringLiteral("unread"));
                const auto* n = std::get_if<qint64>(&count);
                // A subscription id that is not an integer throws here, while an unexpected count
                // only falls back to 0.
                counts.insert(std::get<qint64>(row.value(QStringLiteral("subscription_id"))), n ? *n : 0);
            }
            return QVariant::fromValue(counts);
        });
}

std::unique_ptr<WatchQuery> watchNewVideosCount(AppDatabase& db)
{
    return std::make_unique<WatchQuery>(
        db, QSet<QString>{QStringLiteral("subscription_discovered_items")}, [](SqliteConnection& c) {
            // COUNT without GROUP BY yields one row even for an empty table, so the result is then
            // 0.
            const SqlValue v = c.selectValue(
                QStringLiteral("SELECT COUNT(id) FROM subscription_discovered_items WHERE read_state = 'unread'"));
            const auto* n = std::get_if<qint64>(&v);
            return QVariant(qint64(n ? *n : 0));
        });
}

std::unique_ptr<WatchQuery> watchSubscriptionFeed(AppDatabase& db, int limit, std::optional<qint64> subscriptionId)
{
    // A limit of 0 becomes 1 and 1000 becomes 500. A negative one must not reach SQLite, where it
    // means no limit.
    const qint64 clamped = std::clamp(limit, kSubscriptionFeedMinLimit, kSubscriptionFeedMaxLimit);
    // The inner join drops items without a source row, while the outer join keeps items that were
    // not downloaded. The prefixes keep columns of the same name, such as id, apart. The first
    // sort key is 0 for dated and 1 for undated items, which puts the undated last.
    const QString sql =
        QStringLiteral("SELECT %1, %2, %3 FROM subscription_discovered_items i "
                       "INNER JOIN subscribed_channels s ON s.id = i.subscription_id "
                       "LEFT OUTER JOIN downloads d ON d.id = i.download_id %4 "
                       "ORDER BY i.published_at IS NULL, i.published_at DESC, i.discovered_at DESC LIMIT ?")
            .arg(prefixedColumns(SubscriptionDiscoveredItem::table(), QStringLiteral("i")),
                 prefixedColumns(SubscribedChannel::table(), QStringLiteral("s")),
                 prefixedColumns(Download::table(), QStringLiteral("d")),
                 subscriptionId ? QStringLiteral("WHERE i.subscription_id = ?") : QString());
    // Binds are positional: the optional source id comes before the limit, as its mark does in the
    // SQL.
    SqliteConnection::Binds binds;
    if (subscriptionId)
        binds.push_back(*subscriptionId);
    binds.push_back(clamped);
    return std::make_unique<WatchQuery>(
        db,
        QSet<QString>{QStringLiteral("subscription_discovered_items"), QStringLiteral("subscribed_channels"),
                      QStringLiteral("downloads")},
        [sql, binds](SqliteConnection& c) {
            QList<SubscriptionFeedEntry> entries;
            for (const ResultRow& row : c.select(sql, binds)) {
                SubscriptionFeedEntry entry{SubscriptionDiscoveredItem::map(row, QStringLiteral("i")),
                                            SubscribedChannel::map(row, QStringLiteral("s")), std::nullopt};
                // A NULL d.id means the outer join found no download, so there is nothing to map.
                if (!isNull(row.value(QStringLiteral("d.id"))))
                    entry.download = Download::map(row, QStringLiteral("d"));
                entries.append(std::move(entry));
            }
            return QVariant::fromValue(entries);
        });
}

} // namespace tarvo::db
