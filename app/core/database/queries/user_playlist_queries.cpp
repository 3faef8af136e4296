#include "core/database/queries/user_playlist_queries.h"

#include "core/database/queries/query_errors.h"
#include "core/database/queries/media_identity_queries.h"
#include "core/database/queries/query_support.h"
#include "core/database/transaction.h"

#include <QSet>

#include <atomic>

namespace tarvo::db {

namespace {

std::optional<QString> optionalText(const SqlValue& v)
{
    if (const auto* s = std::get_if<QString>(&v))
        return *s;
    return std::nullopt;
}

std::optional<qint64> optionalInteger(const SqlValue& v)
{
    if (const auto* i = std::get_if<qint64>(&v))
        return *i;
    return std::nullopt;
}

qint64 integer(const SqlValue& v) { return optionalInteger(v).value_or(0); }
QString text(const SqlValue& v) { return optionalText(v).value_or(QString()); }

// A page request's limit must lie in 1..maxLimit and its cursor come whole or not at all.
std::optional<ArgumentError> pageRequestError(int limit, int maxLimit, bool hasCursorFirst, bool hasCursorSecond,
                                              const QString& cursorNames)
{
    if (limit < 1 || limit > maxLimit)
        return ArgumentError(QStringLiteral("limit"), QStringLiteral("must be between 1 and %1").arg(maxLimit));
    if (hasCursorFirst != hasCursorSecond)
        return ArgumentError(QString(), cursorNames + QStringLiteral(" must be supplied together"));
    return std::nullopt;
}

qint64 highestPosition(SqliteConnection& c, const QString& playlistId)
{
    const SqlValue v =
        c.selectValue(QStringLiteral("SELECT MAX(position) FROM user_playlist_items WHERE playlist_id = ?"), {playlistId});
    return optionalInteger(v).value_or(-1);
}

} // namespace

void upsertUserPlaylist(SqliteConnection& c, const QString& id, const QString& title)
{
    c.execute(QStringLiteral("INSERT INTO user_playlists (id, title, updated_at) VALUES (?, ?, ?) "
                             "ON CONFLICT (id) DO UPDATE SET title = excluded.title, updated_at = excluded.updated_at"),
              {id, title, nowSeconds()});
}

void touchUserPlaylist(SqliteConnection& c, const QString& playlistId)
{
    c.execute(QStringLiteral("UPDATE user_playlists SET revision = revision + 1, updated_at = ? WHERE id = ?"),
              {nowSeconds(), playlistId});
}

qint64 appendDownloadsToUserPlaylist(SqliteConnection& c, const QList<qint64>& downloadIds, const QString& playlistId)
{
    QSet<qint64> present;
    for (const QList<qint64>& chunk : chunked(distinctInOrder(downloadIds))) {
        SqliteConnection::Binds binds{playlistId};
        for (qint64 id : chunk)
            binds.push_back(id);
        for (const ResultRow& row : c.select(QStringLiteral("SELECT download_id FROM user_playlist_items "
                                                            "WHERE playlist_id = ? AND download_id IN (%1)")
                                                 .arg(bindMarks(chunk.size())),
                                             binds))
            present.insert(integer(row.value(QStringLiteral("download_id"))));
    }
    QList<qint64> kept;
    for (qint64 id : distinctInOrder(downloadIds))
        if (!present.contains(id))
            kept.append(id);
    if (kept.isEmpty())
        return 0;
    qint64 position = highestPosition(c, playlistId);
    for (qint64 downloadId : kept) {
        const QString mediaItemId = mediaItemIdForDownload(c, downloadId);
        c.execute(QStringLiteral("INSERT INTO user_playlist_items (playlist_id, media_item_id, download_id, position) "
                                 "VALUES (?, ?, ?, ?)"),
                  {playlistId, mediaItemId, downloadId, ++position});
    }
    touchUserPlaylist(c, playlistId);
    return kept.size();
}

QList<qint64> userPlaylistDownloadIds(SqliteConnection& c, const QString& playlistId)
{
    QList<qint64> ids;
    for (const ResultRow& row : c.select(QStringLiteral("SELECT download_id FROM user_playlist_items "
                                                        "WHERE playlist_id = ? AND download_id IS NOT NULL "
                                                        "ORDER BY position ASC, added_at ASC"),
                                         {playlistId}))
        ids.append(integer(row.value(QStringLiteral("download_id"))));
    return ids;
}

void writeUserPlaylistPositions(SqliteConnection& c, const QString& playlistId, const QList<qint64>& downloadIds)
{
    for (qsizetype i = 0; i < downloadIds.size(); ++i)
        c.execute(QStringLiteral("UPDATE user_playlist_items SET position = ? WHERE playlist_id = ? AND download_id = ?"),
                  {qint64(i), playlistId, downloadIds[i]});
}

void resequenceUserPlaylist(SqliteConnection& c, const QString& playlistId)
{
    writeUserPlaylistPositions(c, playlistId, userPlaylistDownloadIds(c, playlistId));
}

qint64 reorderUserPlaylistAtRevision(SqliteConnection& c, qint64 expectedRevision, const QList<qint64>& downloadIds,
                                     const QString& playlistId)
{
    const qint64 next = expectedRevision + 1;
    if (c.execute(QStringLiteral("UPDATE user_playlists SET revision = ?, updated_at = ? WHERE id = ? AND revision = ?"),
                  {next, nowSeconds(), playlistId, expectedRevision})
        != 1)
        throw PlaylistRevisionConflict();
    const QList<qint64> current = userPlaylistDownloadIds(c, playlistId);
    if (current.isEmpty())
        return next;
    const QSet<qint64> inPlaylist(current.begin(), current.end());
    QList<qint64> order;
    QSet<qint64> placed;
    for (qint64 id : downloadIds)
        if (inPlaylist.contains(id) && !placed.contains(id)) {
            placed.insert(id);
            order.append(id);
        }
    for (qint64 id : current)
        if (!placed.contains(id))
            order.append(id);
    writeUserPlaylistPositions(c, playlistId, order);
    return next;
}

QFuture<void> upsertUserPlaylist(AppDatabase& db, const QString& id, const QString& title)
{
    return db.run<void>([=](SqliteConnection& c) { upsertUserPlaylist(c, id, title); });
}

QFuture<qint64> createUserPlaylistWithDownloads(AppDatabase& db, const QList<qint64>& downloadIds,
                                                const QString& playlistId, const QString& title)
{
    if (downloadIds.isEmpty())
        return failedFuture<qint64>(ArgumentError(QStringLiteral("downloadIds"), QStringLiteral("must not be empty")));
    return db.transaction<qint64>([=](SqliteConnection& c) {
        upsertUserPlaylist(c, playlistId, title);
        return appendDownloadsToUserPlaylist(c, downloadIds, playlistId);
    });
}

QFuture<qint64> addDownloadsToUserPlaylist(AppDatabase& db, const QList<qint64>& downloadIds,
                                           const QString& playlistId)
{
    if (downloadIds.isEmpty())
        return readyFuture<qint64>(0);
    return db.transaction<qint64>(
        [=](SqliteConnection& c) { return appendDownloadsToUserPlaylist(c, downloadIds, playlistId); });
}

QFuture<qint64> addMediaItemsToUserPlaylist(AppDatabase& db, const QList<QString>& mediaItemIds,
                                            const QString& playlistId)
{
    if (mediaItemIds.isEmpty())
        return readyFuture<qint64>(0);
    return db.transaction<qint64>([=](SqliteConnection& c) -> qint64 {
        const QList<QString> distinct = distinctInOrder(mediaItemIds);
        QSet<QString> present;
        for (const QList<QString>& chunk : chunked(distinct)) {
            SqliteConnection::Binds binds{playlistId};
            for (const QString& id : chunk)
                binds.push_back(id);
            for (const ResultRow& row : c.select(QStringLiteral("SELECT media_item_id FROM user_playlist_items "
                                                                "WHERE playlist_id = ? AND media_item_id IN (%1)")
                                                     .arg(bindMarks(chunk.size())),
                                                 binds))
                present.insert(text(row.value(QStringLiteral("media_item_id"))));
        }
        QList<QString> kept;
        for (const QString& id : distinct)
            if (!present.contains(id))
                kept.append(id);
        if (kept.isEmpty())
            return 0;
        qint64 position = highestPosition(c, playlistId);
        for (const QString& mediaItemId : kept) {
            const SqlValue downloadId =
                c.selectValue(QStringLiteral("SELECT id FROM downloads WHERE media_item_id = ?"), {mediaItemId});
            c.execute(QStringLiteral("INSERT INTO user_playlist_items (playlist_id, media_item_id, download_id, "
                                     "position) VALUES (?, ?, ?, ?)"),
                      {playlistId, mediaItemId, downloadId, ++position});
        }
        touchUserPlaylist(c, playlistId);
        return kept.size();
    });
}

QFuture<bool> userPlaylistExists(AppDatabase& db, const QString& id)
{
    return db.run<bool>([id](SqliteConnection& c) {
        return !c.select(QStringLiteral("SELECT 1 AS found FROM user_playlists WHERE id = ?"), {id}).empty();
    });
}

QFuture<qint64> renameUserPlaylist(AppDatabase& db, const QString& id, const QString& title)
{
    return db.run<qint64>([=](SqliteConnection& c) {
        return c.execute(QStringLiteral("UPDATE user_playlists SET title = ?, updated_at = ? WHERE id = ?"),
                         {title, nowSeconds(), id});
    });
}

QFuture<qint64> deleteUserPlaylist(AppDatabase& db, const QString& id)
{
    return db.run<qint64>(
        [id](SqliteConnection& c) { return c.execute(QStringLiteral("DELETE FROM user_playlists WHERE id = ?"), {id}); });
}

QFuture<bool> deleteUserPlaylistIfEmpty(AppDatabase& db, const QString& id)
{
    return db.transaction<bool>([id](SqliteConnection& c) {
        if (!c.select(QStringLiteral("SELECT 1 AS found FROM user_playlist_items WHERE playlist_id = ? LIMIT 1"), {id})
                 .empty())
            return false;
        return c.execute(QStringLiteral("DELETE FROM user_playlists WHERE id = ?"), {id}) == 1;
    });
}

QFuture<qint64> removeDownloadFromUserPlaylist(AppDatabase& db, qint64 downloadId, const QString& playlistId)
{
    return db.transaction<qint64>([=](SqliteConnection& c) {
        const qint64 removed = c.execute(
            QStringLiteral("DELETE FROM user_playlist_items WHERE playlist_id = ? AND download_id = ?"),
            {playlistId, downloadId});
        if (removed > 0) {
            resequenceUserPlaylist(c, playlistId);
            touchUserPlaylist(c, playlistId);
        }
        return removed;
    });
}

QFuture<void> reorderUserPlaylist(AppDatabase& db, const QList<qint64>& downloadIds, const QString& playlistId)
{
    return db.run<void>([=](SqliteConnection& c) {
        // Read outside the transaction: a change landing before it makes the reorder a conflict.
        const SqlValue revision =
            c.selectValue(QStringLiteral("SELECT revision FROM user_playlists WHERE id = ?"), {playlistId});
        if (isNull(revision))
            throw StateError(QStringLiteral("user_playlist_not_found"));
        Transaction::run(c, [&] { reorderUserPlaylistAtRevision(c, integer(revision), downloadIds, playlistId); });
    });
}

QFuture<qint64> reorderUserPlaylistAtRevision(AppDatabase& db, qint64 expectedRevision,
                                              const QList<qint64>& downloadIds, const QString& playlistId)
{
    return db.transaction<qint64>([=](SqliteConnection& c) {
        return reorderUserPlaylistAtRevision(c, expectedRevision, downloadIds, playlistId);
    });
}

QFuture<QList<UserPlaylistSummaryRecord>> getUserPlaylistSummaries(AppDatabase& db)
{
    return db.run<QList<UserPlaylistSummaryRecord>>([](SqliteConnection& c) {
        QList<UserPlaylistSummaryRecord> out;
        for (const ResultRow& row : c.select(QStringLiteral(
                 "SELECT p.id AS playlist_id, p.title AS title, "
                 "(SELECT COUNT(*) FROM user_playlist_items i WHERE i.playlist_id = p.id) AS item_count "
                 "FROM user_playlists p ORDER BY p.updated_at DESC")))
            out.append({integer(row.value(QStringLiteral("item_count"))), text(row.value(QStringLiteral("playlist_id"))),
                        text(row.value(QStringLiteral("title")))});
        return out;
    });
}

QFuture<QList<UserPlaylistMembershipRecord>> getUserPlaylistMemberships(AppDatabase& db)
{
    return db.run<QList<UserPlaylistMembershipRecord>>([](SqliteConnection& c) {
        QList<UserPlaylistMembershipRecord> out;
        // Entries added from the library without a download belong to no download's memberships.
        for (const ResultRow& row : c.select(QStringLiteral(
                 "SELECT i.download_id AS download_id, i.playlist_id AS playlist_id, p.title AS title, "
                 "i.position AS position FROM user_playlist_items i INNER JOIN user_playlists p "
                 "ON p.id = i.playlist_id WHERE i.download_id IS NOT NULL "
                 "ORDER BY p.updated_at DESC, i.position ASC")))
            out.append({integer(row.value(QStringLiteral("download_id"))), text(row.value(QStringLiteral("playlist_id"))),
                        text(row.value(QStringLiteral("title"))), integer(row.value(QStringLiteral("position")))});
        return out;
    });
}

QFuture<QList<UserPlaylistSummaryPageRecord>> getUserPlaylistSummaryPage(AppDatabase& db,
                                                                          const UserPlaylistSummaryPageQuery& query)
{
    using Result = QList<UserPlaylistSummaryPageRecord>;
    if (const auto error = pageRequestError(query.limit, 200, query.afterUpdatedAt.has_value(),
                                            query.afterPlaylistId.has_value(), QStringLiteral("afterUpdatedAt and afterPlaylistId")))
        return failedFuture<Result>(*error);
    QStringList conditions;
    SqliteConnection::Binds binds;
    if (query.playlistId) {
        conditions << QStringLiteral("p.id = ?");
        binds.push_back(*query.playlistId);
    }
    if (query.search && !query.search->trimmed().isEmpty()) {
        // SQLite's lower() folds ASCII only; fold_case folds every script, as the search is folded.
        conditions << QStringLiteral("fold_case(p.title) LIKE ? ESCAPE '\\'");
        binds.push_back(containsLikePattern(query.search->trimmed().toCaseFolded()));
    }
    if (query.afterUpdatedAt) {
        const qint64 after = secondsOf(*query.afterUpdatedAt);
        conditions << QStringLiteral("(p.updated_at < ? OR (p.updated_at = ? AND p.id > ?))");
        binds.push_back(after);
        binds.push_back(after);
        binds.push_back(*query.afterPlaylistId);
    }
    binds.push_back(qint64(query.limit));
    const QString thumbnails = QStringLiteral(
        "(SELECT d.thumbnail FROM user_playlist_items i INNER JOIN downloads d ON d.id = i.download_id "
        "WHERE i.playlist_id = p.id AND d.thumbnail IS NOT NULL ORDER BY i.position ASC, i.media_item_id ASC "
        "LIMIT 1 OFFSET %1)");
    const QString sql =
        QStringLiteral("SELECT p.id AS playlist_id, p.title AS title, p.revision AS revision, p.updated_at AS updated_at, "
                       "(SELECT COUNT(*) FROM user_playlist_items i WHERE i.playlist_id = p.id) AS item_count, "
                       "(SELECT COALESCE(SUM(COALESCE(d.duration, 0)), 0) FROM user_playlist_items i "
                       "LEFT JOIN downloads d ON d.id = i.download_id WHERE i.playlist_id = p.id) AS total_duration, "
                       "%1 AS primary_thumbnail, %2 AS secondary_thumbnail, "
                       "(SELECT COUNT(*) FROM user_playlist_items i WHERE i.playlist_id = p.id AND NOT EXISTS "
                       "(SELECT 1 FROM physical_assets a WHERE a.media_item_id = i.media_item_id "
                       "AND a.availability = 'available')) AS unavailable_count "
                       "FROM user_playlists p %3 ORDER BY p.updated_at DESC, p.id ASC LIMIT ?")
            .arg(thumbnails.arg(0), thumbnails.arg(1),
                 conditions.isEmpty() ? QString() : QStringLiteral("WHERE ") + conditions.join(QStringLiteral(" AND ")));
    return db.run<Result>([sql, binds](SqliteConnection& c) {
        Result out;
        for (const ResultRow& row : c.select(sql, binds)) {
            UserPlaylistSummaryPageRecord r;
            r.itemCount = integer(row.value(QStringLiteral("item_count")));
            r.playlistId = text(row.value(QStringLiteral("playlist_id")));
            r.primaryThumbnail = optionalText(row.value(QStringLiteral("primary_thumbnail")));
            r.revision = integer(row.value(QStringLiteral("revision")));
            r.secondaryThumbnail = optionalText(row.value(QStringLiteral("secondary_thumbnail")));
            r.title = text(row.value(QStringLiteral("title")));
            r.totalDurationSeconds = integer(row.value(QStringLiteral("total_duration")));
            r.unavailableCount = integer(row.value(QStringLiteral("unavailable_count")));
            r.updatedAt = QDateTime::fromSecsSinceEpoch(integer(row.value(QStringLiteral("updated_at"))), Qt::LocalTime);
            out.append(std::move(r));
        }
        return out;
    });
}

QFuture<QList<UserPlaylistDetailRecord>> getUserPlaylistDetailPage(AppDatabase& db,
                                                                    const UserPlaylistDetailPageQuery& query)
{
    using Result = QList<UserPlaylistDetailRecord>;
    if (const auto error = pageRequestError(query.limit, 500, query.afterPosition.has_value(),
                                            query.afterMediaItemId.has_value(), QStringLiteral("afterPosition and afterMediaItemId")))
        return failedFuture<Result>(*error);
    QStringList conditions{QStringLiteral("i.playlist_id = ?")};
    SqliteConnection::Binds binds{query.playlistId};
    if (query.search && !query.search->trimmed().isEmpty()) {
        const QString pattern = containsLikePattern(query.search->trimmed().toCaseFolded());
        conditions << QStringLiteral("(fold_case(COALESCE(d.title, '')) LIKE ? ESCAPE '\\' OR "
                                     "fold_case(COALESCE(d.filename, a.filename, '')) LIKE ? ESCAPE '\\')");
        binds.push_back(pattern);
        binds.push_back(pattern);
    }
    if (query.afterPosition) {
        conditions << QStringLiteral("(i.position > ? OR (i.position = ? AND i.media_item_id > ?))");
        binds.push_back(*query.afterPosition);
        binds.push_back(*query.afterPosition);
        binds.push_back(*query.afterMediaItemId);
    }
    binds.push_back(qint64(query.limit));
    const QString sql =
        QStringLiteral("SELECT i.media_item_id AS media_item_id, d.id AS download_id, i.position AS position, "
                       "COALESCE(d.filename, a.filename, '') AS filename, d.title AS title, d.thumbnail AS thumbnail, "
                       "d.platform AS platform, d.duration AS duration, "
                       "COALESCE(a.availability, 'missing') AS availability "
                       "FROM user_playlist_items i "
                       "LEFT JOIN downloads d ON d.media_item_id = i.media_item_id "
                       "LEFT JOIN physical_assets a ON a.id = (SELECT a2.id FROM physical_assets a2 "
                       "WHERE a2.media_item_id = i.media_item_id "
                       "ORDER BY (a2.availability = 'available') DESC, a2.id ASC LIMIT 1) "
                       "WHERE %1 ORDER BY i.position ASC, i.media_item_id ASC LIMIT ?")
            .arg(conditions.join(QStringLiteral(" AND ")));
    return db.run<Result>([sql, binds](SqliteConnection& c) {
        Result out;
        for (const ResultRow& row : c.select(sql, binds)) {
            UserPlaylistDetailRecord r;
            r.availability = text(row.value(QStringLiteral("availability")));
            r.downloadId = optionalInteger(row.value(QStringLiteral("download_id")));
            r.durationSeconds = optionalInteger(row.value(QStringLiteral("duration")));
            r.filename = text(row.value(QStringLiteral("filename")));
            r.mediaItemId = text(row.value(QStringLiteral("media_item_id")));
            r.platform = optionalText(row.value(QStringLiteral("platform")));
            r.position = integer(row.value(QStringLiteral("position")));
            r.thumbnail = optionalText(row.value(QStringLiteral("thumbnail")));
            r.title = optionalText(row.value(QStringLiteral("title")));
            out.append(std::move(r));
        }
        return out;
    });
}

std::unique_ptr<WatchQuery> watchUserPlaylistChanges(AppDatabase& db)
{
    // Each run yields a new number, so every change reaches the listener even when the
    // listener's own reload would find the same rows.
    auto runs = std::make_shared<std::atomic<qint64>>(0);
    return std::make_unique<WatchQuery>(
        db, QSet<QString>{QStringLiteral("user_playlists"), QStringLiteral("user_playlist_items")},
        [runs](SqliteConnection&) { return QVariant(qint64(++*runs)); });
}

} // namespace tarvo::db
