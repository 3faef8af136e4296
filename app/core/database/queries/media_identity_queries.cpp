#include "core/database/queries/media_identity_queries.h"

#include "core/database/queries/query_errors.h"
#include "core/database/queries/query_support.h"

#include "core/database/transaction.h"

#include <QSet>

namespace tarvo::db {

std::optional<QString> existingMediaItemIdForDownload(SqliteConnection& c, qint64 downloadId)
{
    const SqlValue v = c.selectValue(QStringLiteral("SELECT media_item_id FROM downloads WHERE id = ?"), {downloadId});
    if (const auto* id = std::get_if<QString>(&v))
        return *id;
    return std::nullopt;
}

QString mediaItemIdForDownload(SqliteConnection& c, qint64 downloadId) { return ensureMediaIdentity(c, downloadId); }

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

void updateDownloadAndMediaAssetLocation(SqliteConnection& c, qint64 downloadId, const QString& filename,
                                         const QString& savePath)
{
    Transaction unit(c);
    const qint64 now = nowSeconds();
    const auto rows =
        c.select(QStringLiteral("SELECT media_item_id, filename FROM downloads WHERE id = ?"), {downloadId});
    if (rows.empty())
        throw StateError(QStringLiteral("download_not_found"));
    // The history's triggers on a download's file name are large programs that SQLite starts for
    // every row whose update names the column, changed or not (each then finds nothing changed): a
    // move that keeps the name leaves it out, and updates eight times faster.
    const SqlValue oldName = rows.front().value(QStringLiteral("filename"));
    const QString* kept = std::get_if<QString>(&oldName);
    const bool renamed = !kept || *kept != filename;
    const qint64 updated =
        renamed ? c.execute(QStringLiteral("UPDATE downloads SET save_path = ?, filename = ?, updated_at = ? WHERE id = ?"),
                            {savePath, filename, now, downloadId})
                : c.execute(QStringLiteral("UPDATE downloads SET save_path = ?, updated_at = ? WHERE id = ?"),
                            {savePath, now, downloadId});
    if (updated != 1)
        throw StateError(QStringLiteral("download_location_update_failed"));
    const SqlValue mediaItemId = rows.front().value(QStringLiteral("media_item_id"));
    if (!isNull(mediaItemId)
        && c.execute(QStringLiteral("UPDATE physical_assets SET path = ?, filename = ?, updated_at = ? "
                                    "WHERE media_item_id = ?"),
                     {savePath, filename, now, mediaItemId})
               != 1)
        throw StateError(QStringLiteral("physical_asset_location_update_failed"));
    unit.commit();
}

QFuture<void> updateDownloadAndMediaAssetLocation(AppDatabase& db, qint64 downloadId, const QString& filename,
                                                  const QString& savePath)
{
    return db.run<void>(
        [=](SqliteConnection& c) { updateDownloadAndMediaAssetLocation(c, downloadId, filename, savePath); });
}

} // namespace tarvo::db
