#include "core/database/queries/media_identity_queries.h"

#include "core/database/queries/media_identity_errors.h"
#include "core/database/queries/media_identity_query_support.h"

#include <QSet>

namespace tarvo::db {

QString mediaItemIdDerivedFromDownload(qint64 downloadId)
{
    return QStringLiteral("media_download_") + QString::number(downloadId);
}

QString assetIdDerivedFromDownload(qint64 downloadId)
{
    return QStringLiteral("asset_download_") + QString::number(downloadId);
}

QString materializeMediaIdentity(SqliteConnection& c, qint64 downloadId)
{
    const auto rows = c.select(QStringLiteral("SELECT media_item_id, created_at, updated_at, save_path, filename, "
                                              "total_bytes, status FROM downloads WHERE id = ?"),
                               {downloadId});
    if (rows.size() != 1)
        throw DatabaseException(DatabaseException::Kind::InvalidData,
                                QStringLiteral("Expected exactly one download row with id %1").arg(downloadId));
    const ResultRow& row = rows.front();
    const SqlValue linked = row.value(QStringLiteral("media_item_id"));
    const QString mediaItemId =
        isNull(linked) ? mediaItemIdDerivedFromDownload(downloadId) : std::get<QString>(linked);
    const SqlValue createdAt = row.value(QStringLiteral("created_at"));
    const SqlValue updatedAt = row.value(QStringLiteral("updated_at"));

    c.execute(QStringLiteral("INSERT INTO media_items (id, created_at, updated_at) VALUES (?, ?, ?) "
                             "ON CONFLICT (id) DO UPDATE SET created_at = excluded.created_at, "
                             "updated_at = excluded.updated_at"),
              {mediaItemId, createdAt, updatedAt});
    c.execute(QStringLiteral("UPDATE downloads SET media_item_id = ? WHERE id = ?"), {mediaItemId, downloadId});
    const bool completed = row.value(QStringLiteral("status")) == SqlValue(QStringLiteral("completed"));
    c.execute(QStringLiteral("INSERT INTO physical_assets (id, media_item_id, path, filename, size_bytes, "
                             "availability, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?) "
                             "ON CONFLICT (id) DO UPDATE SET media_item_id = excluded.media_item_id, "
                             "path = excluded.path, filename = excluded.filename, size_bytes = excluded.size_bytes, "
                             "availability = excluded.availability, created_at = excluded.created_at, "
                             "updated_at = excluded.updated_at"),
              {assetIdDerivedFromDownload(downloadId), mediaItemId, row.value(QStringLiteral("save_path")),
               row.value(QStringLiteral("filename")), row.value(QStringLiteral("total_bytes")),
               completed ? QStringLiteral("available") : QStringLiteral("pending"), createdAt, updatedAt});
    return mediaItemId;
}

std::optional<QString> existingMediaItemIdForDownload(SqliteConnection& c, qint64 downloadId)
{
    const SqlValue v = c.selectValue(QStringLiteral("SELECT media_item_id FROM downloads WHERE id = ?"), {downloadId});
    if (const auto* id = std::get_if<QString>(&v))
        return *id;
    return std::nullopt;
}

QString mediaItemIdForDownload(SqliteConnection& c, qint64 downloadId)
{
    const auto rows = c.select(QStringLiteral("SELECT media_item_id FROM downloads WHERE id = ?"), {downloadId});
    if (rows.empty())
        throw StateError(QStringLiteral("download_media_identity_missing"));
    const SqlValue linked = rows.front().value(QStringLiteral("media_item_id"));
    if (const auto* id = std::get_if<QString>(&linked))
        return *id;
    return materializeMediaIdentity(c, downloadId);
}

QFuture<QString> mediaItemIdForDownload(AppDatabase& db, qint64 downloadId)
{
    return db.run<QString>([downloadId](SqliteConnection& c) { return mediaItemIdForDownload(c, downloadId); });
}

void deleteMediaIdentity(SqliteConnection& c, const QString& mediaItemId)
{
    c.execute(QStringLiteral("DELETE FROM user_playlist_items WHERE media_item_id = ?"), {mediaItemId});
    c.execute(QStringLiteral("DELETE FROM library_collection_assignments WHERE media_item_id = ?"), {mediaItemId});
    c.execute(QStringLiteral("DELETE FROM physical_assets WHERE media_item_id = ?"), {mediaItemId});
    c.execute(QStringLiteral("DELETE FROM media_items WHERE id = ?"), {mediaItemId});
}

void deleteItemProjectedExecutionsForDownloadIds(SqliteConnection& c, const QList<qint64>& downloadIds)
{
    const QList<qint64> ids = distinctInOrder(downloadIds);
    if (ids.isEmpty())
        return;
    QList<QString> sessions;
    QSet<QString> seen;
    for (const QList<qint64>& chunk : chunked(ids)) {
        const auto rows = c.select(
            QStringLiteral("SELECT i.execution_id AS execution_id FROM playlist_execution_items i "
                           "INNER JOIN playlist_execution_sessions s ON s.id = i.execution_id "
                           "WHERE i.download_id IN (%1) AND s.history_projection = 'item'")
                .arg(bindMarks(chunk.size())),
            bindsOf(chunk));
        for (const ResultRow& row : rows) {
            const QString id = std::get<QString>(row.value(QStringLiteral("execution_id")));
            if (!seen.contains(id)) {
                seen.insert(id);
                sessions.append(id);
            }
        }
    }
    for (const QList<QString>& chunk : chunked(sessions))
        c.execute(QStringLiteral("DELETE FROM playlist_execution_sessions WHERE id IN (%1)").arg(bindMarks(chunk.size())),
                  bindsOf(chunk));
}

QFuture<void> deleteDurableMediaAndDownload(AppDatabase& db, qint64 downloadId, bool removeHistoryProjection)
{
    return db.transaction<void>([downloadId, removeHistoryProjection](SqliteConnection& c) {
        if (removeHistoryProjection)
            deleteItemProjectedExecutionsForDownloadIds(c, {downloadId});
        if (const auto mediaItemId = existingMediaItemIdForDownload(c, downloadId))
            c.execute(QStringLiteral("DELETE FROM media_items WHERE id = ?"), {*mediaItemId});
        c.execute(QStringLiteral("DELETE FROM downloads WHERE id = ?"), {downloadId});
    });
}

QFuture<void> relinkMediaAsset(AppDatabase& db, const QString& mediaItemId, const QString& path,
                               const QString& filename, qint64 sizeBytes)
{
    return db.transaction<void>([=](SqliteConnection& c) {
        const qint64 now = nowSeconds();
        const qint64 changed = c.execute(
            QStringLiteral("UPDATE physical_assets SET path = ?, filename = ?, size_bytes = ?, "
                           "availability = 'available', updated_at = ? WHERE media_item_id = ?"),
            {path, filename, sizeBytes, now, mediaItemId});
        if (changed != 1)
            throw StateError(QStringLiteral("library_media_asset_not_found"));
        c.execute(QStringLiteral("UPDATE downloads SET save_path = ?, filename = ?, updated_at = ? "
                                 "WHERE media_item_id = ?"),
                  {path, filename, now, mediaItemId});
        c.execute(QStringLiteral("UPDATE media_items SET updated_at = ? WHERE id = ?"), {now, mediaItemId});
        c.execute(QStringLiteral("DELETE FROM library_media_metadata WHERE media_item_id = ?"), {mediaItemId});
    });
}

QFuture<void> updateDownloadAndMediaAssetLocation(AppDatabase& db, qint64 downloadId, const QString& filename,
                                                  const QString& savePath)
{
    return db.transaction<void>([=](SqliteConnection& c) {
        const qint64 now = nowSeconds();
        const auto rows = c.select(QStringLiteral("SELECT media_item_id FROM downloads WHERE id = ?"), {downloadId});
        if (rows.empty())
            throw StateError(QStringLiteral("download_not_found"));
        if (c.execute(QStringLiteral("UPDATE downloads SET save_path = ?, filename = ?, updated_at = ? WHERE id = ?"),
                      {savePath, filename, now, downloadId})
            != 1)
            throw StateError(QStringLiteral("download_location_update_failed"));
        const SqlValue mediaItemId = rows.front().value(QStringLiteral("media_item_id"));
        if (isNull(mediaItemId))
            return;
        if (c.execute(QStringLiteral("UPDATE physical_assets SET path = ?, filename = ?, updated_at = ? "
                                     "WHERE media_item_id = ?"),
                      {savePath, filename, now, mediaItemId})
            != 1)
            throw StateError(QStringLiteral("physical_asset_location_update_failed"));
    });
}

} // namespace tarvo::db
