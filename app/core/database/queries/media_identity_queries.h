#pragma once

// A download's media identity on the library side: its media item, the one physical asset of
// that item and the link downloads.media_item_id. Functions taking a SqliteConnection run in the
// caller's job (and its transaction, when it has one); those taking the AppDatabase send a job.

#include "core/database/app_database.h"
#include "core/database/queries/media_identity_rows.h"
#include "core/database/sqlite_connection.h"

#include <QFuture>
#include <QList>
#include <QString>

#include <optional>

namespace tarvo::db {

// The download's media item id, or none; never creates anything.
std::optional<QString> existingMediaItemIdForDownload(SqliteConnection& c, qint64 downloadId);
// The download's media item id, created when the row has none; StateError
// "download_media_identity_missing" when the download does not exist.
QString mediaItemIdForDownload(SqliteConnection& c, qint64 downloadId);
QFuture<QString> mediaItemIdForDownload(AppDatabase& db, qint64 downloadId);
// Deletes the media item without its download, with its playlist entries, collection assignment
// and asset first; note, tags and cached metadata go with the item.
void deleteMediaIdentity(SqliteConnection& c, const QString& mediaItemId);

// One transaction: the download row with its media item (and through the foreign keys its tags,
// engine link, reservation, ...); with removeHistoryProjection also its item-projected executions.
QFuture<void> deleteDurableMediaAndDownload(AppDatabase& db, qint64 downloadId, bool removeHistoryProjection);
// Points a media item's asset at a file the user picked: StateError
// "library_media_asset_not_found" when the item has no asset.
QFuture<void> relinkMediaAsset(AppDatabase& db, const QString& mediaItemId, const QString& path,
                               const QString& filename, qint64 sizeBytes);
// Moves or renames a download's file in the rows: StateError "download_not_found",
// "download_location_update_failed" or "physical_asset_location_update_failed". The connection
// form runs in the caller's transaction (all or nothing inside it only when the caller has one).
void updateDownloadAndMediaAssetLocation(SqliteConnection& c, qint64 downloadId, const QString& filename,
                                         const QString& savePath);
QFuture<void> updateDownloadAndMediaAssetLocation(AppDatabase& db, qint64 downloadId, const QString& filename,
                                                  const QString& savePath);

} // namespace tarvo::db
