#pragma once

#include "core/database/app_database.h"
#include "core/database/queries/download_rows.h"
#include "core/database/queries/user_playlist_queries.h"
#include "core/database/schema_tables.h"
#include "core/providers/provider_container.h"
#include "features/downloads/domain/entities/download_status.h"
#include "features/downloads/domain/repositories/download_repository.h"

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QPointer>
#include <QSet>

#include <memory>
#include <optional>

namespace tarvo {

// The values of a new downloads row (its request) and the side effects of its insert.
struct NewDownloadRow : CreateDownloadRequest {
    // Side effects besides the request's vault reservation (which, bound in the same transaction,
    // excludes them): a user playlist (existing, or created with the given title) that receives
    // the download.
    std::optional<QString> userPlaylistId;
    std::optional<QString> newUserPlaylistId;
    std::optional<QString> newUserPlaylistTitle;
    // The library collection the new row is assigned to in its insert.
    std::optional<QString> collectionId;
    // The source a batch or playlist group names, used when the request's chain names none.
    std::optional<QString> groupSourceKind;
    std::optional<QString> groupSourceId;
    std::optional<QString> groupSourceSelectionId;
};

// The store of downloads: every database access of the download repository and its neighbours.
// Operations complete when the database has finished and pass its failures on unchanged. A
// failure text written with the failed or waitingForNetwork status is always stored in its
// "code:detail" form.
//
// A download runs on after the screen or container that started it is gone, and the database
// may be destroyed before it ends. Its later reads and writes then fail as on a closed database
// ("The database is closed") instead of reaching the freed one.
class DownloadLocalDataSource {
public:
    explicit DownloadLocalDataSource(db::AppDatabase& database);
    ~DownloadLocalDataSource();

    db::AppDatabase& database() const { return store(); }

    // The text stored with `status`: the normalised "code:detail" form for a non-empty message of
    // a failed or waitingForNetwork record, the message unchanged otherwise.
    static std::optional<QString> storedErrorForStatus(DownloadStatus status, const std::optional<QString>& message);

    // ---- reads
    QFuture<db::Downloads> getAllDownloads();
    // Visible rows by queue position (rows without one last), then newest first; call start().
    std::unique_ptr<db::VisibleDownloadsWatch> watchAllDownloads(QObject* parent = nullptr);
    QFuture<std::optional<db::Download>> getDownloadById(qint64 id);
    QFuture<db::Downloads> getDownloadsByStatus(DownloadStatus status);
    // Hidden rows included, vaulted ones never.
    QFuture<db::Downloads> getDownloadsByStatuses(const QList<DownloadStatus>& statuses);
    // The rows getAllDownloads gives, only those with one of these statuses.
    QFuture<db::Downloads> getVisibleDownloadsByStatuses(const QList<DownloadStatus>& statuses);
    QFuture<db::Downloads> getDownloadsWithTempDir();
    QFuture<std::optional<db::Download>> getDownloadByBrowserIntentId(const QString& intentId);
    QFuture<std::optional<db::BrowserIntentJournalEntry>> getBrowserIntentJournalByDownloadId(qint64 id);
    QFuture<std::optional<db::DownloadEngineLink>> getDaemonOwnership(qint64 id);
    QFuture<std::optional<db::DownloadEngineLink>> getDaemonOwnershipByCommandId(const QString& commandId);
    QFuture<std::optional<db::DownloadEngineLink>> getDaemonOwnershipByJobId(const QString& jobId);
    QFuture<QSet<qint64>> getDaemonOwnedDownloadIds();
    QFuture<QList<db::UserPlaylistSummaryRecord>> getUserPlaylistSummaries();
    QFuture<QList<db::UserPlaylistMembershipRecord>> getUserPlaylistMemberships();
    std::unique_ptr<db::WatchQuery> watchUserPlaylistChanges();

    // ---- writes to one download
    QFuture<qint64> insertDownload(const NewDownloadRow& row);
    QFuture<void> updateDownloadStatus(qint64 id, DownloadStatus status,
                                       const std::optional<QString>& errorMessage = std::nullopt);
    QFuture<bool> transitionDownloadStatusIfCurrent(const QList<DownloadStatus>& expectedStatuses, qint64 id,
                                                    DownloadStatus status,
                                                    const std::optional<QString>& errorMessage = std::nullopt);
    QFuture<void> failDownload(qint64 id, const QString& errorMessage);
    QFuture<bool> completeDownloadIfActive(qint64 id, qint64 downloadedBytes, qint64 totalBytes,
                                           const std::optional<QString>& filename = std::nullopt);
    QFuture<void> updateDownloadProgress(qint64 id, qint64 downloadedBytes, qint64 speed);
    QFuture<void> updateTotalBytes(qint64 id, qint64 totalBytes);
    QFuture<void> updateDownloadProgressWithTotal(qint64 id, qint64 downloadedBytes, qint64 speed, qint64 totalBytes);
    QFuture<void> updateDownloadMetadata(qint64 id, const std::optional<QString>& title,
                                         const std::optional<QString>& thumbnail,
                                         const std::optional<QString>& uploader,
                                         const std::optional<QString>& qualityLabel);
    QFuture<void> updateLocalThumbnailPath(qint64 id, const std::optional<QString>& path);
    QFuture<void> updateTempDirPath(qint64 id, const std::optional<QString>& path);
    QFuture<void> updateExecutionPlanJson(qint64 id, const std::optional<QString>& json);
    QFuture<void> updateUrl(qint64 id, const QString& url);
    QFuture<void> updateLocation(qint64 id, const QString& filename, const QString& savePath);
    QFuture<void> updateScheduledAt(qint64 id, const std::optional<QDateTime>& time);
    QFuture<void> updateRecurrenceRuleJson(qint64 id, const std::optional<QString>& json);
    QFuture<void> updatePriority(qint64 id, int priority);
    QFuture<void> updateIsWatched(qint64 id, bool isWatched);
    QFuture<void> saveUserNote(qint64 id, const QString& note);
    QFuture<void> incrementRetryCount(qint64 id);
    QFuture<void> resetRetryCount(qint64 id);
    QFuture<void> hideDownloadFromHistory(qint64 id, bool removeHistoryProjection);
    QFuture<void> deleteDurableMediaAndDownload(qint64 id, bool removeHistoryProjection);

    // ---- writes to many downloads (both hide and return how many)
    QFuture<qint64> deleteFailedDownloads();
    QFuture<qint64> deleteCompletedDownloads();

    // ---- engine links of the download daemon
    QFuture<void> prepareDaemonOwnership(const QString& commandId, qint64 id);
    QFuture<bool> confirmDaemonOwnership(const QString& commandId, const QString& jobId, qint64 revision);
    // In one transaction: the download of the browser intent (inserted from rowWhenMissing when
    // there is none and a row is given) gets a pending link for commandId unless it has one.
    // None when there is no download; StateError "Browser intent <id> is already owned by another
    // command" when its link belongs to another command.
    QFuture<std::optional<qint64>> adoptBrowserDaemonJob(const QString& browserIntentId, const QString& commandId,
                                                         const std::optional<NewDownloadRow>& rowWhenMissing);
    QFuture<bool> reconcileDaemonOwnership(const QString& jobId, qint64 revision, qint64 lastSequence);
    QFuture<bool> projectDaemonDownload(const QString& jobId, qint64 revision, qint64 downloadedBytes, qint64 speed,
                                        qint64 totalBytes, DownloadStatus status,
                                        const std::optional<QString>& errorMessage = std::nullopt);

    // ---- user playlists
    QFuture<void> upsertUserPlaylist(const QString& playlistId, const QString& title);
    QFuture<qint64> renameUserPlaylist(const QString& playlistId, const QString& title);
    QFuture<qint64> deleteUserPlaylist(const QString& playlistId);
    QFuture<qint64> createUserPlaylistWithDownloads(const QList<qint64>& downloadIds, const QString& playlistId,
                                                    const QString& title);
    QFuture<qint64> addDownloadsToUserPlaylist(const QList<qint64>& downloadIds, const QString& playlistId);
    QFuture<qint64> removeDownloadFromUserPlaylist(qint64 id, const QString& playlistId);
    // At the revision current when it runs; StateError "user_playlist_not_found".
    QFuture<void> reorderUserPlaylist(const QList<qint64>& orderedDownloadIds, const QString& playlistId);
    // At a revision the caller read before; PlaylistRevisionConflict when it moved on since.
    QFuture<qint64> reorderUserPlaylistAtRevision(qint64 expectedRevision, const QList<qint64>& orderedDownloadIds,
                                                  const QString& playlistId);

private:
    // The database while it exists, afterwards a closed one that fails every job.
    db::AppDatabase& store() const;

    QPointer<db::AppDatabase> m_db;
    mutable std::unique_ptr<db::AppDatabase> m_closed;
};

// The one store of downloads over the application database; lives as long as the container.
inline const Provider<DownloadLocalDataSource> downloadLocalDataSourceProvider{
    [](ProviderRef& ref) { return std::make_shared<DownloadLocalDataSource>(ref.read(db::databaseProvider)); },
    "downloadLocalDataSourceProvider"};

} // namespace tarvo
