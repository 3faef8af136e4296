#pragma once

#include "core/database/queries/user_playlist_queries.h"
#include "core/errors/result.h"
#include "features/downloads/domain/entities/download_call_context.h"
#include "features/downloads/domain/entities/download_source_identity_scope.h"
#include "features/downloads/domain/entities/download_entity.h"
#include "features/downloads/domain/entities/playlist_context_entry.h"
#include "features/downloads/domain/entities/retry_download_plan.h"
#include "features/downloads/domain/entities/live_engine_run.h"
#include "features/downloads/domain/repositories/download_list_watch.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QSet>

#include <chrono>
#include <memory>
#include <optional>

namespace tarvo {

// A user playlist with its item count, and one download's place in a playlist: the records the
// playlist queries return.
using UserPlaylistSummary = db::UserPlaylistSummaryRecord;
using UserPlaylistMembership = db::UserPlaylistMembershipRecord;

// What the playlist operations report: how many downloads went in, and the playlist.
struct UserPlaylistWriteResult {
    qint64 addedCount = 0;
    QString playlistId;
    QString title;
    bool operator==(const UserPlaylistWriteResult&) const = default;
};

// The fields a new download carries from its request into its row, once: F(type, member). Each
// member is also a downloads column and a DownloadEntity field of the same name; the request and
// the insert's column values are made from this list. The source columns come from the request's
// identity scope as one group.
// clang-format off
#define TARVO_NEW_DOWNLOAD_FIELDS(F) \
    F(QString, url) \
    F(QString, title) \
    F(QString, filename) \
    F(QString, savePath) \
    F(QString, platform) \
    F(QString, downloadMethod) \
    F(QString, sourceUrl) \
    F(std::optional<QString>, thumbnail) \
    F(std::optional<QString>, uploader) \
    F(std::optional<qint64>, duration) \
    F(std::optional<qint64>, viewCount) \
    F(std::optional<QString>, uploadDate) \
    F(std::optional<QString>, qualityLabel) \
    F(std::optional<QString>, chaptersJson) \
    F(std::optional<QString>, errorMessage) \
    F(std::optional<qint64>, sectionStartMs) \
    F(std::optional<qint64>, sectionEndMs) \
    F(std::optional<QString>, browserIntentId) \
    F(std::optional<QString>, executionPlanJson) \
    F(std::optional<QString>, playlistId) \
    F(std::optional<QString>, playlistTitle) \
    F(std::optional<qint64>, playlistIndex)
// clang-format on
#define TARVO_NEW_DOWNLOAD_DECLARE_FIELD(type, member) type member;

// The arguments of createDownload; sourceUrl defaults to "" and the status to pending.
struct CreateDownloadRequest {
    TARVO_NEW_DOWNLOAD_FIELDS(TARVO_NEW_DOWNLOAD_DECLARE_FIELD)
    std::optional<QString> vaultReservationId;
    DownloadStatus initialStatus = DownloadStatus::pending;
    // The TikTok post the record comes from: the request chain's identity scope, when it has one.
    std::optional<DownloadSourceIdentityScope> sourceIdentity;
    // The group entry the request chain carries for its URL, seen before any pending one.
    std::optional<ScopedPlaylistContext> playlistScope;
    // The chain's organisation: read when the row is inserted, never for a vault download.
    std::shared_ptr<DownloadOrganizationScope> organization;
};

// The metadata fields to store; a field left empty keeps its stored value.
struct DownloadMetadataUpdate {
    std::optional<QString> title;
    std::optional<QString> thumbnail;
    std::optional<QString> uploader;
    std::optional<QString> qualityLabel;
};

// The options of starting an existing record on its engine.
struct DownloadStartOptions {
    std::optional<QString> galleryCookiesFile;
    // Keeps galleryCookiesFile on disk until the run ends.
    std::shared_ptr<const CookieFileLease> galleryCookiesFileLease;
    std::optional<QString> galleryCookiesFromBrowser;
    std::optional<qint64> maxSpeedBytes;
    std::optional<QString> proxyUrl;
};

// How a retry was asked for.
struct RetryDownloadOptions {
    // Retry a browser hand-off with the fallback format selector of its recipe.
    bool browserRecipeFallback = false;
    // The user asked: a cancelled record may run again, no back-off, an exhausted budget is reset.
    bool manualRetry = false;
    // Discard the workspace and progress; a completed record may run again.
    bool restartFromBeginning = false;
};

// The reads and queries of download records. Every operation but the watch returns a Result and
// never throws.
class DownloadRecords {
public:
    virtual ~DownloadRecords() = default;

    virtual QCoro::Task<Result<QList<DownloadEntity>>> getAllDownloads() = 0;
    // The downloads of getAllDownloads that hold a concurrent-download slot (an engine runs for
    // them), read fresh.
    virtual QCoro::Task<Result<QList<DownloadEntity>>> getSlotHoldingDownloads() = 0;
    // Failure "Download not found" for an unknown id.
    virtual QCoro::Task<Result<DownloadEntity>> getDownloadById(qint64 id) = 0;
    virtual QCoro::Task<Result<std::optional<DownloadEntity>>> getDownloadByBrowserIntentId(QString intentId) = 0;
    virtual QCoro::Task<Result<QSet<qint64>>> getDaemonOwnedDownloadIds() = 0;
    virtual QCoro::Task<Result<bool>> isDaemonOwned(qint64 id) = 0;
    virtual std::unique_ptr<DownloadListWatch> watchAllDownloads() = 0;
};

// Creating a download record and changing its fields; returns a Result and never throws.
class DownloadRecordUpdates {
public:
    virtual ~DownloadRecordUpdates() = default;

    virtual QCoro::Task<Result<DownloadEntity>> createDownload(CreateDownloadRequest request) = 0;
    virtual QCoro::Task<Result<void>> updateDownloadStatus(qint64 id, DownloadStatus status,
                                                           std::optional<QString> errorMessage = std::nullopt) = 0;
    virtual QCoro::Task<Result<void>> updateDownloadProgress(qint64 id, qint64 downloadedBytes, qint64 speed,
                                                             qint64 totalBytes) = 0;
    virtual QCoro::Task<Result<void>> updateUrl(qint64 id, QString url) = 0;
    virtual QCoro::Task<Result<void>> updateLocation(qint64 id, QString filename, QString savePath) = 0;
    virtual QCoro::Task<Result<void>> updateTempDirPath(qint64 id, std::optional<QString> path) = 0;
    virtual QCoro::Task<Result<void>> updateScheduledAt(qint64 id, std::optional<QDateTime> time) = 0;
    virtual QCoro::Task<Result<void>> updateRecurrenceRuleJson(qint64 id, std::optional<QString> json) = 0;
    virtual QCoro::Task<Result<void>> updateDownloadMetadata(qint64 id, DownloadMetadataUpdate metadata) = 0;
    virtual QCoro::Task<Result<void>> updateIsWatched(qint64 id, bool isWatched) = 0;
    virtual QCoro::Task<Result<void>> updatePriority(qint64 id, int priority) = 0;
};

// What the user keeps about downloads beside the records: playlists of their own and notes.
class UserCollectionRepository {
public:
    virtual ~UserCollectionRepository() = default;

    virtual QCoro::Task<Result<QList<UserPlaylistSummary>>> getUserPlaylists() = 0;
    virtual QCoro::Task<Result<QList<UserPlaylistMembership>>> getUserPlaylistMemberships() = 0;
    virtual std::unique_ptr<UserPlaylistChangesWatch> watchUserPlaylistChanges() = 0;
    virtual QCoro::Task<Result<UserPlaylistWriteResult>> createUserPlaylist(QString title) = 0;
    virtual QCoro::Task<Result<UserPlaylistWriteResult>>
    addToUserPlaylist(QList<qint64> downloadIds, std::optional<QString> playlistId = std::nullopt,
                      std::optional<QString> newPlaylistTitle = std::nullopt) = 0;
    virtual QCoro::Task<Result<void>> renameUserPlaylist(QString playlistId, QString title) = 0;
    virtual QCoro::Task<Result<void>> reorderUserPlaylist(QList<qint64> orderedDownloadIds, QString playlistId) = 0;
    virtual QCoro::Task<Result<void>> removeFromUserPlaylist(qint64 downloadId, QString playlistId) = 0;
    virtual QCoro::Task<Result<void>> deleteUserPlaylist(QString playlistId) = 0;
    virtual QCoro::Task<Result<void>> saveUserNote(qint64 id, QString note) = 0;
};

// Control of downloads on their engines, their outcomes and their removal; returns a Result and
// never throws (but the engine-run queries).
class DownloadEngineControl {
public:
    virtual ~DownloadEngineControl() = default;

    virtual QCoro::Task<Result<void>> cancelDownload(qint64 id) = 0;
    virtual QCoro::Task<Result<void>> pauseDownload(qint64 id) = 0;
    virtual QCoro::Task<Result<void>> resumeDownload(qint64 id) = 0;
    // Ends a live recording and keeps what it captured as the completed file.
    virtual QCoro::Task<Result<void>> stopAndSaveDownload(qint64 id) = 0;
    virtual QCoro::Task<Result<void>> completeDownload(qint64 id, qint64 downloadedBytes, qint64 totalBytes,
                                                       std::optional<QString> filename = std::nullopt) = 0;
    virtual QCoro::Task<Result<void>> failDownload(qint64 id, QString errorMessage,
                                                   std::optional<QString> classificationMessage = std::nullopt,
                                                   std::optional<DownloadErrorCode> errorCode = std::nullopt) = 0;
    virtual QCoro::Task<Result<void>> deleteDownload(qint64 id, bool deleteFile = false,
                                                     bool removeHistoryProjection = false) = 0;
    virtual QCoro::Task<Result<qint64>> deleteFailedDownloads(bool deleteFiles) = 0;
    virtual QCoro::Task<Result<qint64>> deleteCompletedDownloads(bool deleteFiles) = 0;

    // Starts an existing native direct or gallery-dl record on its engine and answers once the
    // engine runs it; yt-dlp records start through the start use case or retryDownload.
    virtual QCoro::Task<Result<void>> startDownload(qint64 id, DownloadStartOptions options = {}) = 0;
    // Runs the record again from its saved state: the first start of a queued yt-dlp download
    // (consumeRetryAttempt false), an automatic retry (with its back-off) or the user's retry.
    // Answers once the engine run has been started.
    virtual QCoro::Task<Result<void>> retryDownload(qint64 id, bool applyRetryBackoff, bool consumeRetryAttempt,
                                                    std::optional<RetryDownloadPlan> plan = std::nullopt,
                                                    RetryDownloadOptions options = {}) = 0;
    // Brings records a previous run of the program left running into a state the queue can act
    // on; answers how many were re-queued or completed.
    virtual QCoro::Task<Result<qint64>> recoverDownloadsOnStartup() = 0;

    // The engine runs whose process may still be alive. A cancel stores its status before the
    // engine has stopped, so a record can have left the running statuses while its process lives.
    virtual QList<LiveEngineRun> liveEngineRuns() const { return {}; }
    // True once no engine run of the download is live any more, false when the limit passed first.
    virtual QCoro::Task<bool> waitForEngineRunsToEnd(qint64 downloadId, std::chrono::milliseconds limit)
    {
        Q_UNUSED(downloadId)
        Q_UNUSED(limit)
        co_return true;
    }
};

// The store of download records as one implementation provides it (the composition root and test
// stores build one); callers take only the part they use, from its provider.
class DownloadRepository : public DownloadRecords,
                           public DownloadRecordUpdates,
                           public UserCollectionRepository,
                           public DownloadEngineControl {
public:
    ~DownloadRepository() override = default;
};

} // namespace tarvo
