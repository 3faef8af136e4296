#pragma once

// User playlists: ordered lists of media items, with a revision that guards reordering against
// changes made since the caller's view.

#include "core/database/app_database.h"
#include "core/errors/app_exception.h"

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace tarvo::db {

// A reorder's expected revision is no longer current (or the playlist is gone); nothing was written.
class PlaylistRevisionConflict : public Exception {
public:
    PlaylistRevisionConflict() : Exception(QStringLiteral("playlist_revision_conflict")) {}
    QString toString() const override { return message(); }
    std::shared_ptr<const Exception> clone() const override
    {
        return std::make_shared<PlaylistRevisionConflict>(*this);
    }
    [[noreturn]] void raise() const override { throw *this; }
};

struct UserPlaylistSummaryRecord {
    qint64 count = 0;
    QString playlistId;
    QString title;
    bool operator==(const UserPlaylistSummaryRecord&) const = default;
};

struct UserPlaylistMembershipRecord {
    qint64 downloadId = 0;
    QString playlistId;
    QString playlistTitle;
    qint64 position = 0;
    bool operator==(const UserPlaylistMembershipRecord&) const = default;
};

struct UserPlaylistSummaryPageRecord {
    qint64 itemCount = 0;
    QString playlistId;
    std::optional<QString> primaryThumbnail;
    qint64 revision = 0;
    std::optional<QString> secondaryThumbnail;
    QString title;
    qint64 totalDurationSeconds = 0;
    qint64 unavailableCount = 0;
    QDateTime updatedAt;
    bool operator==(const UserPlaylistSummaryPageRecord&) const = default;
};

struct UserPlaylistDetailRecord {
    QString availability;
    std::optional<qint64> downloadId;
    std::optional<qint64> durationSeconds;
    QString filename;
    QString mediaItemId;
    std::optional<QString> platform;
    qint64 position = 0;
    std::optional<QString> thumbnail;
    std::optional<QString> title;
    bool operator==(const UserPlaylistDetailRecord&) const = default;
};

struct UserPlaylistSummaryPageQuery {
    int limit = 50;
    std::optional<QString> playlistId;
    std::optional<QString> search;
    std::optional<QDateTime> afterUpdatedAt;
    std::optional<QString> afterPlaylistId;
};

struct UserPlaylistDetailPageQuery {
    QString playlistId;
    int limit = 100;
    std::optional<QString> search;
    std::optional<qint64> afterPosition;
    std::optional<QString> afterMediaItemId;
};

// Steps that run inside the caller's transaction.
void upsertUserPlaylist(SqliteConnection& c, const QString& id, const QString& title);
// Appends the downloads not yet in the playlist, in the given order, creating their media
// identity when missing; returns how many were added (0: the playlist is not touched).
qint64 appendDownloadsToUserPlaylist(SqliteConnection& c, const QList<qint64>& downloadIds, const QString& playlistId);
void touchUserPlaylist(SqliteConnection& c, const QString& playlistId);
// The download ids of the entries that have one, in playlist order; entries added from the
// library without a download keep their positions and take no part in ordering by download.
QList<qint64> userPlaylistDownloadIds(SqliteConnection& c, const QString& playlistId);
void writeUserPlaylistPositions(SqliteConnection& c, const QString& playlistId, const QList<qint64>& downloadIds);
void resequenceUserPlaylist(SqliteConnection& c, const QString& playlistId);
qint64 reorderUserPlaylistAtRevision(SqliteConnection& c, qint64 expectedRevision, const QList<qint64>& downloadIds,
                                     const QString& playlistId);

QFuture<void> upsertUserPlaylist(AppDatabase& db, const QString& id, const QString& title);
// ArgumentError "downloadIds" when the list is empty.
QFuture<qint64> createUserPlaylistWithDownloads(AppDatabase& db, const QList<qint64>& downloadIds,
                                                const QString& playlistId, const QString& title);
QFuture<qint64> addDownloadsToUserPlaylist(AppDatabase& db, const QList<qint64>& downloadIds,
                                           const QString& playlistId);
QFuture<qint64> addMediaItemsToUserPlaylist(AppDatabase& db, const QList<QString>& mediaItemIds,
                                            const QString& playlistId);
QFuture<bool> userPlaylistExists(AppDatabase& db, const QString& id);
QFuture<qint64> renameUserPlaylist(AppDatabase& db, const QString& id, const QString& title);
QFuture<qint64> deleteUserPlaylist(AppDatabase& db, const QString& id);
QFuture<bool> deleteUserPlaylistIfEmpty(AppDatabase& db, const QString& id);
QFuture<qint64> removeDownloadFromUserPlaylist(AppDatabase& db, qint64 downloadId, const QString& playlistId);
// Reorders at the revision read just before; StateError "user_playlist_not_found".
QFuture<void> reorderUserPlaylist(AppDatabase& db, const QList<qint64>& downloadIds, const QString& playlistId);
// Returns the new revision; PlaylistRevisionConflict when expectedRevision is not current.
QFuture<qint64> reorderUserPlaylistAtRevision(AppDatabase& db, qint64 expectedRevision,
                                              const QList<qint64>& downloadIds, const QString& playlistId);
QFuture<QList<UserPlaylistSummaryRecord>> getUserPlaylistSummaries(AppDatabase& db);
QFuture<QList<UserPlaylistMembershipRecord>> getUserPlaylistMemberships(AppDatabase& db);
QFuture<QList<UserPlaylistSummaryPageRecord>> getUserPlaylistSummaryPage(AppDatabase& db,
                                                                          const UserPlaylistSummaryPageQuery& query);
QFuture<QList<UserPlaylistDetailRecord>> getUserPlaylistDetailPage(AppDatabase& db,
                                                                    const UserPlaylistDetailPageQuery& query);
// Emits a new value (a run counter, carrying nothing else) when started and after every committed
// write to user_playlists or user_playlist_items.
std::unique_ptr<WatchQuery> watchUserPlaylistChanges(AppDatabase& db);

} // namespace tarvo::db
