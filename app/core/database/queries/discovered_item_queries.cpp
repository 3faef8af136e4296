#include "core/database/queries/discovered_item_queries.h"

#include "core/database/queries/query_support.h"
#include "core/database/table_writes.h"

#include <QSet>

namespace tarvo::db {

QFuture<QList<SubscriptionDiscoveredItem>> reconcileSubscriptionDiscovery(
    AppDatabase& db, const QList<SubscriptionDiscoveryCandidate>& candidates, const QString& channelId,
    const SubscriptionCheckOutcome& outcome)
{
    using Result = QList<SubscriptionDiscoveredItem>;
    return db.transaction<Result>([candidates, channelId, outcome](SqliteConnection& c) {
        Result inserted;
        const auto sources = c.select(
            QStringLiteral("SELECT id, is_paused, has_new_videos FROM subscribed_channels WHERE channel_id = ?"),
            {channelId});
        if (sources.empty() || sources.front().value(QStringLiteral("is_paused")) == SqlValue(qint64(1)))
            return inserted;
        const SqlValue sourceId = sources.front().value(QStringLiteral("id"));
        const bool hadNew = sources.front().value(QStringLiteral("has_new_videos")) == SqlValue(qint64(1));
        const qint64 checked = secondsOf(outcome.checkedAt);

        for (const SubscriptionDiscoveryCandidate& candidate : candidates) {
            const SqlValue existing = c.selectValue(
                QStringLiteral("SELECT id FROM subscription_discovered_items WHERE subscription_id = ? "
                               "AND remote_media_id = ?"),
                {sourceId, candidate.remoteMediaId});
            if (!isNull(existing)) {
                // Known items keep their read, admission and notification state.
                c.execute(QStringLiteral("UPDATE subscription_discovered_items SET source_url = ?, title = ?, "
                                         "thumbnail_url = COALESCE(?, thumbnail_url), "
                                         "published_at = COALESCE(?, published_at), updated_at = ? WHERE id = ?"),
                          {candidate.sourceUrl, candidate.title, textOrNull(candidate.thumbnailUrl),
                           secondsOrNull(candidate.publishedAt), checked, existing});
                continue;
            }
            c.execute(QStringLiteral("INSERT INTO subscription_discovered_items (subscription_id, remote_media_id, "
                                     "source_url, title, thumbnail_url, published_at, discovered_at, updated_at, "
                                     "read_state, seen_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                      {sourceId, candidate.remoteMediaId, candidate.sourceUrl, candidate.title,
                       textOrNull(candidate.thumbnailUrl), secondsOrNull(candidate.publishedAt), checked, checked,
                       candidate.isNew ? QStringLiteral("unread") : QStringLiteral("seen"),
                       candidate.isNew ? SqlValue{} : SqlValue(checked)});
            if (candidate.isNew) {
                const auto rows = c.select(QStringLiteral("SELECT * FROM subscription_discovered_items WHERE id = ?"),
                                           {c.lastInsertRowId()});
                inserted.append(SubscriptionDiscoveredItem::map(rows.at(0)));
            }
        }

        c.execute(QStringLiteral("UPDATE subscribed_channels SET last_checked = ?1, last_successful_check = ?1, "
                                 "latest_video_id = ?2, latest_video_title = ?3, latest_video_date = ?4, "
                                 "has_new_videos = ?5, next_check_at = ?6, consecutive_failure_count = 0, "
                                 "last_check_error_code = ?7 WHERE id = ?8"),
                  {checked, outcome.latestVideoId, outcome.latestVideoTitle, secondsOrNull(outcome.latestVideoDate),
                   qint64(hadNew || !inserted.isEmpty() ? 1 : 0), secondsOrNull(outcome.nextCheckAt),
                   textOrNull(outcome.warningCode), sourceId});

        c.execute(QStringLiteral("DELETE FROM subscription_discovered_items WHERE subscription_id = ?1 "
                                 "AND download_id IS NULL AND id NOT IN (SELECT id FROM subscription_discovered_items "
                                 "WHERE subscription_id = ?1 AND download_id IS NULL "
                                 "ORDER BY discovered_at DESC, id DESC LIMIT ?2)"),
                  {sourceId, kDiscoveredItemsKeptPerSource});
        return inserted;
    });
}

QFuture<bool> hasSubscriptionItemsMissingPublishedDate(AppDatabase& db, const QString& channelId)
{
    return db.run<bool>([channelId](SqliteConnection& c) {
        const SqlValue sourceId =
            c.selectValue(QStringLiteral("SELECT id FROM subscribed_channels WHERE channel_id = ?"), {channelId});
        if (isNull(sourceId))
            return false;
        return !c.select(QStringLiteral("SELECT id FROM subscription_discovered_items WHERE subscription_id = ? "
                                        "AND published_at IS NULL LIMIT 1"),
                         {sourceId})
                    .empty();
    });
}

QFuture<void> markSubscriptionItemsSeenByIds(AppDatabase& db, const QList<qint64>& itemIds, const QDateTime& seenAt)
{
    const QList<qint64> ids = distinctInOrder(itemIds);
    if (ids.isEmpty())
        return readyFuture();
    const qint64 now = secondsOf(seenAt);
    return db.transaction<void>([ids, now](SqliteConnection& c) {
        QList<qint64> sources;
        for (const QList<qint64>& chunk : chunked(ids))
            for (const ResultRow& row : c.select(QStringLiteral("SELECT DISTINCT subscription_id FROM "
                                                                "subscription_discovered_items WHERE id IN (%1)")
                                                     .arg(bindMarks(chunk.size())),
                                                 bindsOf(chunk)))
                sources.append(std::get<qint64>(row.value(QStringLiteral("subscription_id"))));
        if (sources.isEmpty())
            return;
        for (const QList<qint64>& chunk : chunked(ids)) {
            SqliteConnection::Binds binds{now, now};
            for (qint64 id : chunk)
                binds.push_back(id);
            c.execute(QStringLiteral("UPDATE subscription_discovered_items SET read_state = 'seen', seen_at = ?, "
                                     "updated_at = ? WHERE id IN (%1)")
                          .arg(bindMarks(chunk.size())),
                      binds);
        }
        for (qint64 source : distinctInOrder(sources))
            c.execute(QStringLiteral("UPDATE subscribed_channels SET has_new_videos = "
                                     "(SELECT COUNT(*) FROM subscription_discovered_items WHERE subscription_id = ?1 "
                                     "AND read_state = 'unread') > 0 WHERE id = ?1"),
                      {source});
    });
}

} // namespace tarvo::db
