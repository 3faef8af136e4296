#include "core/database/queries/media_identity_rows.h"

#include "core/database/table_writes.h"
#include "core/database/queries/download_rows.h"

#include <QSet>

#include <atomic>

namespace tarvo::db {

namespace {

constexpr qsizetype kIdsPerStatement = 400;

} // namespace

void appendIdBinds(SqliteConnection::Binds& binds, const QList<qint64>& ids)
{
    binds.reserve(binds.size() + ids.size());
    // Constructed in place: g++ 12 at -O3 warns falsely about a pushed temporary variant.
    for (qint64 id : ids)
        binds.emplace_back(std::in_place_type<qint64>, id);
}

QString mediaItemIdOfDownload(qint64 downloadId) { return QStringLiteral("media_download_%1").arg(downloadId); }
QString assetIdOfDownload(qint64 downloadId) { return QStringLiteral("asset_download_%1").arg(downloadId); }

std::optional<Download> selectDownloadRow(SqliteConnection& connection, qint64 downloadId)
{
    const auto rows = connection.select(QStringLiteral("SELECT * FROM downloads WHERE id = ?"), {downloadId});
    if (rows.empty())
        return std::nullopt;
    return Download::map(rows.front());
}

QString materializeMediaIdentity(SqliteConnection& connection, qint64 downloadId)
{
    const std::optional<Download> row = selectDownloadRow(connection, downloadId);
    if (!row)
        throw DatabaseException(DatabaseException::Kind::InvalidData,
                                QStringLiteral("No download row with id %1").arg(downloadId));
    const QString mediaItemId = row->mediaItemId.value_or(mediaItemIdOfDownload(downloadId));
    connection.execute(QStringLiteral("INSERT INTO media_items (id, created_at, updated_at) VALUES (?, ?, ?) "
                                      "ON CONFLICT (id) DO UPDATE SET created_at = excluded.created_at, "
                                      "updated_at = excluded.updated_at"),
                       {mediaItemId, toSql(row->createdAt), toSql(row->updatedAt)});
    connection.execute(QStringLiteral("UPDATE downloads SET media_item_id = ? WHERE id = ?"), {mediaItemId, downloadId});
    const QString availability =
        row->status == stored_status::completed() ? QStringLiteral("available") : QStringLiteral("pending");
    connection.execute(
        QStringLiteral("INSERT INTO physical_assets (id, media_item_id, path, filename, size_bytes, availability, "
                       "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (id) DO UPDATE SET "
                       "media_item_id = excluded.media_item_id, path = excluded.path, filename = excluded.filename, "
                       "size_bytes = excluded.size_bytes, availability = excluded.availability, "
                       "created_at = excluded.created_at, updated_at = excluded.updated_at"),
        {assetIdOfDownload(downloadId), mediaItemId, row->savePath, row->filename, row->totalBytes, availability,
         toSql(row->createdAt), toSql(row->updatedAt)});
    return mediaItemId;
}

QString ensureMediaIdentity(SqliteConnection& connection, qint64 downloadId)
{
    const auto rows =
        connection.select(QStringLiteral("SELECT media_item_id FROM downloads WHERE id = ?"), {downloadId});
    if (rows.empty())
        throw StateError(QStringLiteral("download_media_identity_missing"));
    if (const auto* id = std::get_if<QString>(rows.front().find(QStringLiteral("media_item_id"))))
        return *id;
    return materializeMediaIdentity(connection, downloadId);
}

qint64 insertDownloadWithMediaIdentity(SqliteConnection& connection, const DownloadsCompanion& download)
{
    const qint64 id = insertInto(connection, download);
    materializeMediaIdentity(connection, id);
    return id;
}

void deleteItemProjectedExecutionsForDownloadIds(SqliteConnection& connection, const QList<qint64>& downloadIds)
{
    QList<qint64> unique;
    QSet<qint64> seen;
    for (qint64 id : downloadIds)
        if (!seen.contains(id)) {
            seen.insert(id);
            unique << id;
        }
    if (unique.isEmpty())
        return;

    QStringList sessions;
    QSet<QString> known;
    for (qsizetype start = 0; start < unique.size(); start += kIdsPerStatement) {
        const QList<qint64> chunk = unique.mid(start, kIdsPerStatement);
        SqliteConnection::Binds binds{QStringLiteral("item")};
        appendIdBinds(binds, chunk);
        const auto rows = connection.select(
            QStringLiteral("SELECT items.execution_id AS execution_id FROM playlist_execution_items items "
                           "INNER JOIN playlist_execution_sessions sessions ON sessions.id = items.execution_id "
                           "WHERE sessions.history_projection = ? AND items.download_id IN (%1)")
                .arg(bindMarks(chunk.size())),
            binds);
        for (const ResultRow& row : rows) {
            const QString session = std::get<QString>(row.value(QStringLiteral("execution_id")));
            if (!known.contains(session)) {
                known.insert(session);
                sessions << session;
            }
        }
    }
    for (qsizetype start = 0; start < sessions.size(); start += kIdsPerStatement) {
        const QStringList chunk = sessions.mid(start, kIdsPerStatement);
        SqliteConnection::Binds binds;
        for (const QString& id : chunk)
            binds.push_back(id);
        connection.execute(QStringLiteral("DELETE FROM playlist_execution_sessions WHERE id IN (%1)")
                               .arg(bindMarks(chunk.size())),
                           binds);
    }
}

} // namespace tarvo::db
