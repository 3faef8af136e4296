#pragma once

// The download side of the media identity and the statements that the download queries and the
// media library queries share. Everything here runs on the connection it is given, inside the
// caller's transaction when there is one; none of it opens a transaction of its own except
// `atomically`.

#include "core/database/schema_tables.h"
#include "core/database/queries/query_errors.h"
#include "core/database/queries/query_support.h"
#include "core/database/sqlite_connection.h"
#include "core/database/transaction.h"
#include "core/errors/app_exception.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tarvo::db {

// Appends the ids to binds, in order.
void appendIdBinds(SqliteConnection::Binds& binds, const QList<qint64>& ids);

// The ids a download's media identity gets: "media_download_<id>" and "asset_download_<id>".
QString mediaItemIdOfDownload(qint64 downloadId);
QString assetIdOfDownload(qint64 downloadId);

// The download row with that id, or nothing.
std::optional<Download> selectDownloadRow(SqliteConnection& connection, qint64 downloadId);

// Creates or refreshes the download's media item and physical asset from the row and writes the
// media item id into the row; returns that id. Throws when the row does not exist.
QString materializeMediaIdentity(SqliteConnection& connection, qint64 downloadId);

// The download's media item id, materialising the identity when the row has none. Throws
// StateError("download_media_identity_missing") when there is no such download.
QString ensureMediaIdentity(SqliteConnection& connection, qint64 downloadId);

// Inserts the download and its media identity; returns the new id. Not atomic by itself: call it
// inside a transaction (insertDownload and the vault-bound insert do).
qint64 insertDownloadWithMediaIdentity(SqliteConnection& connection, const DownloadsCompanion& download);

// Deletes every playlist execution with history projection "item" that has an item of one of
// these downloads (its items go with it), looking up and deleting at most 400 ids per statement.
void deleteItemProjectedExecutionsForDownloadIds(SqliteConnection& connection, const QList<qint64>& downloadIds);

} // namespace tarvo::db
