#pragma once

// The download side of the media identity and the statements that the download queries and the
// media library queries share. Everything here runs on the connection it is given, inside the
// caller's transaction when there is one; none of it opens a transaction of its own except
// `atomically`.

#include "core/database/schema_tables.h"
#include "core/database/sqlite_connection.h"
#include "core/errors/app_exception.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tarvo::db {

// A query refused because of the state of the rows it found; the message is a fixed snake_case
// code that callers test for ("download_media_identity_missing", ...).
class QueryStateError : public Exception {
public:
    explicit QueryStateError(QString code) : Exception(std::move(code)) {}
    const QString& code() const { return message(); }
    QString toString() const override { return QStringLiteral("Bad state: ") + message(); }
    std::shared_ptr<const Exception> clone() const override { return std::make_shared<QueryStateError>(*this); }
    [[noreturn]] void raise() const override { throw *this; }
};

// Whole seconds since the epoch, from the local clock: the "now" that one write stores.
inline qint64 nowSeconds() { return QDateTime::currentSecsSinceEpoch(); }

// Runs `body` so that it either fully applies or leaves nothing: in a transaction of its own
// when the connection has none, else in a savepoint of the caller's transaction.
void atomically(SqliteConnection& connection, const std::function<void()>& body);

// "?, ?, ..." with `count` marks, for an IN list of bound values.
QString sqlPlaceholders(qsizetype count);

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
// QueryStateError("download_media_identity_missing") when there is no such download.
QString ensureMediaIdentity(SqliteConnection& connection, qint64 downloadId);

// Inserts the download and its media identity; returns the new id. Not atomic by itself: call it
// inside a transaction (insertDownload and the vault-bound insert do).
qint64 insertDownloadWithMediaIdentity(SqliteConnection& connection, const DownloadsCompanion& download);

// Deletes every playlist execution with history projection "item" that has an item of one of
// these downloads (its items go with it), looking up and deleting at most 400 ids per statement.
void deleteItemProjectedExecutionsForDownloadIds(SqliteConnection& connection, const QList<qint64>& downloadIds);

} // namespace tarvo::db
