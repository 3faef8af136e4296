#pragma once

#include "features/vault/domain/repositories/vault_move.h"

#include "features/downloads/data/datasources/download_local_data_source.h"
#include "features/downloads/domain/engines/daemon_download_ownership_service.h"
#include "features/downloads/domain/engines/download_native_data_source.h"
#include "features/downloads/domain/repositories/gallery_dl_data_source.h"
#include "features/downloads/domain/engines/file_integrity_service.h"
#include "features/downloads/domain/engines/process_work_admission.h"
#include "features/downloads/domain/repositories/yt_dlp_data_source.h"
#include "features/downloads/domain/repositories/download_repository.h"
#include "features/downloads/domain/repositories/browser_direct_request_vault.h"
#include "features/downloads/domain/repositories/browser_recipe_reader.h"
#include "features/downloads/domain/entities/sniff_context.h"
#include "features/downloads/domain/services/playlist_context_holder.h"

#include "core/services/user_agent_service.h"
#include "core/utils/clock.h"
#include "features/downloads/domain/entities/gallery_download_plan.h"
#include "features/downloads/domain/entities/retry_download_plan.h"
#include "features/downloads/domain/services/download_progress_registry.h"
#include "features/downloads/domain/usecases/yt_dlp_run_follower.h"

#include <QHash>
#include <QPromise>
#include <QSet>

#include <deque>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>

namespace tarvo {

// What the repository works with. The engines and the file check are required; the daemon
// service, the work admission and everything below `sleep` are optional.
struct DownloadRepositoryDependencies {
    std::shared_ptr<DownloadLocalDataSource> localDataSource;
    std::shared_ptr<YtDlpDataSource> ytDlp;
    std::shared_ptr<DownloadNativeDataSource> native;
    std::shared_ptr<GalleryDlDataSource> galleryDl;
    std::shared_ptr<FileIntegrityService> fileIntegrity;
    std::shared_ptr<DaemonDownloadOwnershipService> daemon;
    std::shared_ptr<ProcessWorkAdmission> workAdmission;
    // Waits between attempts of a record creation that met a busy or unopenable database, and
    // the back-off of an automatic retry.
    std::function<QCoro::Task<void>(std::chrono::milliseconds)> sleep;
    // The system clock when empty.
    std::shared_ptr<Clock> clock;
    // The user agent of native direct jobs; theirs by default.
    std::shared_ptr<UserAgentService> userAgents;
    QPointer<DownloadProgressRegistry> progressRegistry;
    // Whether the volume of a path has room for that many bytes (with its reserve); none when
    // unknown.
    std::function<std::optional<bool>(QString path, qint64 bytes)> diskProbe;
    // Puts a live download whose start was deferred back into its source execution; answers
    // whether it did.
    std::function<QCoro::Task<bool>(qint64 downloadId)> requeueLiveStartupDeferred;
    std::function<QCoro::Task<void>(qint64 downloadId)> markLiveDownloadStarted;
    // The post-processing budget; the standard one when empty.
    std::function<std::chrono::seconds(bool extractAudio, std::optional<qint64> fileSize,
                                       std::optional<QString> recodeTarget, std::optional<int> targetHeight,
                                       std::optional<qint64> mediaDurationSeconds)>
        postProcessingTimeout;
    // How long a transfer may receive nothing before its attempt fails; the standard one when
    // empty.
    std::optional<std::chrono::milliseconds> stallLimit;
    // The "quality_fallback_enabled" preference: whether a YouTube HLS fallback may take a lower
    // quality (true when empty).
    std::function<bool()> qualityFallbackEnabled;
    // Which batch or playlist each new row belongs to; none: rows join no group.
    std::shared_ptr<PlaylistContextHolder> playlistContext;
    // The checks of downloads whose folder is a vault reservation's inbox, and the release of such
    // a download's reservation when it is deleted; none: nothing is checked or released.
    std::shared_ptr<VaultDirectDownloadAdmission> vaultAdmission;
    std::shared_ptr<VaultDirectDownloadCleanupService> vaultCleanup;
    // Whether new native direct downloads may be handed to the download daemon (with `daemon`).
    bool daemonDirectEngineEnabled = false;
    // What browser hand-offs keep beside their downloads: the request context of a direct
    // download by its id, the cookies and headers of a browser intent. None: nothing is kept, so
    // a one-shot POST is no longer available and deletions have no secrets to drop.
    std::shared_ptr<BrowserDirectRequestVault> directRequestVault;
    std::shared_ptr<BrowserSessionCookieVault> sessionCookieVault;
    // Reads the recipe a browser hand-off saved, for its retries; none: such retries are refused.
    std::shared_ptr<BrowserRecipeReader> browserRecipes;
};

// The samples of one native job in arrival order, taken one at a time by its follower.
class NativeSampleQueue {
public:
    void push(NativeDownloadProgress sample);
    void end();
    // None once the job's stream has ended and every sample was taken.
    QCoro::Task<std::optional<NativeDownloadProgress>> next();

private:
    void wake();
    std::deque<NativeDownloadProgress> m_samples;
    bool m_ended = false;
    std::shared_ptr<QPromise<void>> m_waiting;
};

class DownloadRepositoryImpl : public DownloadRepository {
public:
    explicit DownloadRepositoryImpl(DownloadRepositoryDependencies dependencies);

    QCoro::Task<Result<QList<DownloadEntity>>> getAllDownloads() override;
    QCoro::Task<Result<QList<DownloadEntity>>> getSlotHoldingDownloads() override;
    QCoro::Task<Result<DownloadEntity>> getDownloadById(qint64 id) override;
    QCoro::Task<Result<std::optional<DownloadEntity>>> getDownloadByBrowserIntentId(QString intentId) override;
    QCoro::Task<Result<QSet<qint64>>> getDaemonOwnedDownloadIds() override;
    QCoro::Task<Result<bool>> isDaemonOwned(qint64 id) override;
    std::unique_ptr<DownloadListWatch> watchAllDownloads() override;

    QCoro::Task<Result<DownloadEntity>> createDownload(CreateDownloadRequest request) override;
    QCoro::Task<Result<void>> updateDownloadStatus(qint64 id, DownloadStatus status,
                                                   std::optional<QString> errorMessage = std::nullopt) override;
    QCoro::Task<Result<void>> updateDownloadProgress(qint64 id, qint64 downloadedBytes, qint64 speed,
                                                     qint64 totalBytes) override;
    QCoro::Task<Result<void>> updateUrl(qint64 id, QString url) override;
    QCoro::Task<Result<void>> updateLocation(qint64 id, QString filename, QString savePath) override;
    QCoro::Task<Result<void>> updateTempDirPath(qint64 id, std::optional<QString> path) override;
    QCoro::Task<Result<void>> updateScheduledAt(qint64 id, std::optional<QDateTime> time) override;
    QCoro::Task<Result<void>> updateRecurrenceRuleJson(qint64 id, std::optional<QString> json) override;
    QCoro::Task<Result<void>> updateDownloadMetadata(qint64 id, DownloadMetadataUpdate metadata) override;
    QCoro::Task<Result<void>> updateIsWatched(qint64 id, bool isWatched) override;
    QCoro::Task<Result<void>> saveUserNote(qint64 id, QString note) override;
    QCoro::Task<Result<void>> updatePriority(qint64 id, int priority) override;

    QCoro::Task<Result<QList<UserPlaylistSummary>>> getUserPlaylists() override;
    QCoro::Task<Result<QList<UserPlaylistMembership>>> getUserPlaylistMemberships() override;
    std::unique_ptr<UserPlaylistChangesWatch> watchUserPlaylistChanges() override;
    QCoro::Task<Result<UserPlaylistWriteResult>> createUserPlaylist(QString title) override;
    QCoro::Task<Result<UserPlaylistWriteResult>>
    addToUserPlaylist(QList<qint64> downloadIds, std::optional<QString> playlistId = std::nullopt,
                      std::optional<QString> newPlaylistTitle = std::nullopt) override;
    QCoro::Task<Result<void>> renameUserPlaylist(QString playlistId, QString title) override;
    QCoro::Task<Result<void>> reorderUserPlaylist(QList<qint64> orderedDownloadIds, QString playlistId) override;
    QCoro::Task<Result<void>> removeFromUserPlaylist(qint64 downloadId, QString playlistId) override;
    QCoro::Task<Result<void>> deleteUserPlaylist(QString playlistId) override;

    QCoro::Task<Result<void>> cancelDownload(qint64 id) override;
    QCoro::Task<Result<void>> pauseDownload(qint64 id) override;
    QCoro::Task<Result<void>> resumeDownload(qint64 id) override;
    QCoro::Task<Result<void>> stopAndSaveDownload(qint64 id) override;
    QCoro::Task<Result<void>> completeDownload(qint64 id, qint64 downloadedBytes, qint64 totalBytes,
                                               std::optional<QString> filename = std::nullopt) override;
    QCoro::Task<Result<void>> failDownload(qint64 id, QString errorMessage,
                                           std::optional<QString> classificationMessage = std::nullopt,
                                           std::optional<DownloadErrorCode> errorCode = std::nullopt) override;
    QCoro::Task<Result<void>> deleteDownload(qint64 id, bool deleteFile = false,
                                             bool removeHistoryProjection = false) override;
    QCoro::Task<Result<qint64>> deleteFailedDownloads(bool deleteFiles) override;
    QCoro::Task<Result<qint64>> deleteCompletedDownloads(bool deleteFiles) override;

    QCoro::Task<Result<void>> startDownload(qint64 id, DownloadStartOptions options = {}) override;
    QCoro::Task<Result<void>> retryDownload(qint64 id, bool applyRetryBackoff, bool consumeRetryAttempt,
                                            std::optional<RetryDownloadPlan> plan = std::nullopt,
                                            RetryDownloadOptions options = {}) override;
    QCoro::Task<Result<qint64>> recoverDownloadsOnStartup() override;
    QList<LiveEngineRun> liveEngineRuns() const override;
    QCoro::Task<bool> waitForEngineRunsToEnd(qint64 downloadId, std::chrono::milliseconds limit) override;
    // Whether a yt-dlp retry run of the download is under way in this process.
    bool isRetryRunning(qint64 downloadId) const;
    // Whether a gallery-dl run of the download is under way in this process.
    bool isGalleryRunning(qint64 downloadId) const;

    // Used by the engine flows and the start-up recovery as well.
    // Completes the record while it is still active; after a cancellation it removes the output
    // the engine produced meanwhile and answers false.
    QCoro::Task<bool> commitCompletionIfActive(qint64 id, qint64 downloadedBytes, qint64 totalBytes,
                                               std::optional<QString> filename = std::nullopt,
                                               std::optional<DownloadEntity> snapshot = std::nullopt);
    // downloading -> paused; false when a completion won the race.
    QCoro::Task<bool> commitPauseUnlessCompleted(qint64 id);
    // The stored failure of a record: the vault's fixed detail for a vault-bound one.
    static QString storedDownloadFailure(bool vaultBound, DownloadErrorCode code, const QString& message);
    // The failure of a gallery attempt: the record's first failure kept beside the latest one.
    static QString galleryFailureMessage(const std::optional<QString>& previous, const QString& latest);
    static QString galleryReplayUnavailableMessage(const std::optional<QString>& previous);

private:
    QCoro::Task<DownloadEntity> requireDownload(qint64 id);
    QCoro::Task<std::optional<DownloadEntity>> findDownload(qint64 id);
    QCoro::Task<bool> daemonOwned(qint64 id);
    DaemonDownloadOwnershipService& requireDaemon() const;
    template <class T> QCoro::Task<T> withTransientSqliteRetry(QString label, std::function<QFuture<T>()> body);

    QCoro::Task<DownloadEntity> createBody(CreateDownloadRequest request);
    QCoro::Task<UserPlaylistWriteResult> addToUserPlaylistBody(QList<qint64> downloadIds,
                                                               std::optional<QString> playlistId,
                                                               std::optional<QString> newPlaylistTitle);
    QCoro::Task<void> cancelBody(qint64 id);
    QCoro::Task<void> pauseBody(qint64 id);
    QCoro::Task<void> resumeAdmitted(qint64 id);
    QCoro::Task<void> stopAndSaveBody(qint64 id);
    QCoro::Task<void> failBody(qint64 id, QString errorMessage, std::optional<QString> classificationMessage,
                               std::optional<DownloadErrorCode> errorCode);
    QCoro::Task<void> deleteBody(qint64 id, bool deleteFile, bool removeHistoryProjection);
    QCoro::Task<qint64> deleteAllBody(DownloadStatus status, bool deleteFiles);

    struct YtDlpRetryArguments {
        std::optional<QString> tempDir;
        QString filename;
        qint64 downloadId = 0;
        std::optional<RetryDownloadPlan> plan;
        QString savePath;
        std::optional<qint64> sectionEndMs;
        std::optional<qint64> sectionStartMs;
        QString url;
        bool allowCookieSnapshot = true;
        bool newHttpRecoveryCycle = false;
        DownloadCallContext callContext;
        // The YouTube recovery chain this run belongs to; each follow-up run carries it on.
        bool allowCookieFallback = true;
        bool allowLocatorRefresh = true;
        std::optional<YouTubeAttempt> youtubeAttempt;
        bool youtubeHlsFallback = false;
        std::optional<YouTubeAttemptPolicy> youtubePolicy;
        int youtubeProcessAttemptIndex = 0;
        std::optional<QString> youtubeRecoveryChainId;
    };
    struct RetryYouTubeContext;
    QCoro::Task<RetryYouTubeContext> resolveRetryYouTubeContext(const YtDlpRetryArguments& arguments);
    struct RetryFollowUp;
    QCoro::Task<void> runRetryFollowUp(const YtDlpRetryArguments& arguments, const RetryYouTubeContext& context,
                                       const RetryFollowUp& followUp, std::optional<QString> workspace);
    // The plan, sniff context and URL a retried browser hand-off runs with.
    struct BrowserRecipeRestore {
        std::optional<RetryDownloadPlan> plan;
        std::optional<QString> contextUrl;
        std::optional<SniffContext> sniff;
    };
    QCoro::Task<BrowserRecipeRestore> restoreBrowserRecipe(qint64 id, std::optional<RetryDownloadPlan> plan, bool vault,
                                                           bool browserRecipeFallback);
    static RetryDownloadPlan withDirectBrowserContext(const std::optional<RetryDownloadPlan>& plan,
                                                      const BrowserDirectRequestContext& context);
    QCoro::Task<void> retryAdmitted(qint64 id, bool applyRetryBackoff, bool consumeRetryAttempt,
                                    std::optional<RetryDownloadPlan> plan, RetryDownloadOptions options);
    // retryAdmitted's steps: the record's admission (none: the retry is skipped), the browser context
    // its start needs again, the wait and the move to downloading (false: the retry stops there), and
    // the start on the record's own engine.
    struct RetryAdmission;
    QCoro::Task<std::optional<RetryAdmission>> admitRetry(const DownloadEntity& download, bool consumeRetryAttempt,
                                                          const RetryDownloadOptions& options);
    QCoro::Task<BrowserRecipeRestore> restoreRetryContext(const DownloadEntity& download, std::optional<RetryDownloadPlan> plan,
                                                          const RetryDownloadOptions& options);
    QCoro::Task<bool> enterRetry(const DownloadEntity& download, const RetryAdmission& admission, bool applyRetryBackoff,
                                 bool consumeRetryAttempt, const RetryDownloadOptions& options);
    QCoro::Task<void> dispatchRetry(const DownloadEntity& download, const RetryAdmission& admission,
                                    BrowserRecipeRestore context, const RetryDownloadOptions& options);
    QCoro::Task<void> guardYtdlpFullRestartDiskSpace(const DownloadEntity& download, std::optional<QString> workspace);
    void launchRetryRun(YtDlpRetryArguments arguments, bool vault);
    QCoro::Task<void> runRetryDetached(YtDlpRetryArguments arguments, bool vault);
    QCoro::Task<void> retryYtdlpDownload(YtDlpRetryArguments arguments);
    struct RetryRun;
    QCoro::Task<bool> prepareRetryFolder(const YtDlpRetryArguments& arguments, bool vault);
    std::optional<YouTubeAttempt> chooseRetryAttempt(const YtDlpRetryArguments& arguments,
                                                     const RetryYouTubeContext& youtube,
                                                     const RetryDownloadPlan& plan) const;
    YtDlpRunFollower::Options retryFollowerOptions(const RetryRun& run, const DownloadEntity& record, qint64 startBytes);
    std::shared_ptr<YtDlpDownloadRun> launchRetryEngine(const YtDlpRetryArguments& arguments, const RetryRun& run);
    // True when the run ended without output or failure to settle: paused, interrupted, deferred,
    // stalled or cancelled.
    QCoro::Task<bool> settleRetryStop(const RetryRun& run, const YtDlpTerminalEvent& terminal,
                                      const YtDlpRunFollower& follower);
    std::optional<RetryFollowUp> chooseRetryFollowUp(const YtDlpRetryArguments& arguments, RetryRun& run,
                                                     const YtDlpException& error, const YtDlpRunFollower& follower,
                                                     const QString& stored);
    QCoro::Task<void> settleRetryFailure(const YtDlpRetryArguments& arguments, RetryRun& run,
                                         const YtDlpException& error, const YtDlpRunFollower& follower);
    // False when the file is missing, empty, corrupt or of the wrong container; the record is failed then.
    QCoro::Task<bool> acceptRetryOutput(const YtDlpRetryArguments& arguments, const RetryRun& run, const QString& path);
    QCoro::Task<void> finishRetryCompletion(const YtDlpRetryArguments& arguments, const RetryRun& run,
                                            const YtDlpDownloadComplete& done, const YtDlpRunFollower& follower);
    static YtDlpDownloadRequest retryRequest(const YtDlpRetryArguments& arguments, bool vault, bool requireAudioStream);
    QCoro::Task<qint64> recoverBody();
    QCoro::Task<bool> settleLeftoverWriters(QString workspace);
    QCoro::Task<bool> isGalleryDownloadStopped(qint64 id);

    QCoro::Task<void> startAdmitted(qint64 id, DownloadStartOptions options);
    QCoro::Task<bool> claimDirectStart(qint64 id);
    QCoro::Task<void> startNative(DownloadEntity download, DownloadStartOptions options, bool vault);
    bool canClaimDaemonDirectDownload(const DownloadEntity& download, const DownloadStartOptions& options) const;
    // Claims the record and has the daemon create its job under the command; none when the record
    // was no longer startable or a cancel won meanwhile.
    QCoro::Task<std::optional<NativeDownloadDaemonCreateOutcome>> createDaemonJob(DownloadEntity download, QString commandId);
    QCoro::Task<void> followNativeProgress(qint64 id, QString nativeId, bool vault, QString workspaceFolder,
                                           QString transferFile);
    QCoro::Task<void> watchNative(QString nativeId, DownloadNativeDataSource::ProgressListener listener,
                                  std::shared_ptr<NativeSampleQueue> samples);
    QCoro::Task<void> completeNative(qint64 id, QString nativeId, bool vault, QString workspaceFolder,
                                     QString transferFile, NativeDownloadProgress sample);
    // The lease keeps the cookie file on disk until the run's monitor ends.
    QCoro::Task<void> startGalleryDownload(DownloadEntity download, std::optional<QString> cookiesFile,
                                           std::optional<QString> cookiesFromBrowser, std::optional<QString> proxyUrl,
                                           std::shared_ptr<const CookieFileLease> cookiesLease = nullptr);
    QCoro::Task<void> runGalleryMonitor(DownloadEntity download, GalleryDownloadPlan plan,
                                        std::optional<QString> cookiesFile, std::optional<QString> cookiesFromBrowser,
                                        std::optional<QString> proxyUrl, std::shared_ptr<QPromise<void>> done,
                                        std::shared_ptr<const CookieFileLease> cookiesLease);
    QCoro::Task<void> monitorGalleryDownload(DownloadEntity download, GalleryDownloadPlan plan,
                                             std::optional<QString> cookiesFile,
                                             std::optional<QString> cookiesFromBrowser,
                                             std::optional<QString> proxyUrl);
    GalleryDlDownloadRequest galleryRequest(const DownloadEntity& download, const GalleryDownloadPlan& plan,
                                            const std::optional<QString>& cookiesFile,
                                            const std::optional<QString>& cookiesFromBrowser,
                                            const std::optional<QString>& proxyUrl) const;
    struct GalleryOutput;
    struct GalleryHarvest;
    static GalleryHarvest harvestGalleryOutputs(const GalleryDlDownloadComplete& complete, qint64 downloadId);
    QCoro::Task<void> completeGalleryDownload(const DownloadEntity& download, const GalleryDownloadPlan& plan,
                                              const GalleryDlDownloadComplete& complete);
    // failureName says which output a failed creation was for ("output 2", "browser item 5").
    QCoro::Task<bool> createGalleryItem(const DownloadEntity& download, const GalleryOutput& output, QString title,
                                        QString label, QString failureName);
    // Some selected items failed: the record keeps only those for its next retry.
    QCoro::Task<void> keepGalleryRemainder(const DownloadEntity& download, const GalleryDownloadPlan& plan,
                                           const QList<GalleryOutput>& outputs, QList<int> remaining,
                                           const QString& titleBase, int expected);
    QCoro::Task<void> completeSingleGalleryOutput(const DownloadEntity& download, const GalleryOutput& only,
                                                  const QString& titleBase, std::optional<int> expected);
    // Several files: the record gives way to one completed record per file.
    QCoro::Task<void> replaceWithGalleryItems(const DownloadEntity& download, const GalleryDlDownloadComplete& complete,
                                              const QList<GalleryOutput>& outputs, qint64 total,
                                              const QString& titleBase);
    QCoro::Task<void> failGallery(DownloadEntity download, QString latest,
                                  std::optional<DownloadErrorCode> code = std::nullopt);
    QCoro::Task<void> pauseGalleryDownload(DownloadEntity download);
    QCoro::Task<void> releaseDaemonOwnershipForDelete(const DownloadEntity& download);
    // Stops and releases a download bound to a vault reservation; answers whether it was one, in
    // which case the vault's clean-up has taken its files and workspace.
    QCoro::Task<bool> prepareVaultBoundDelete(const DownloadEntity& download);
    QCoro::Task<void> stopEngineForDelete(const DownloadEntity& download);
    // Drops the direct request context of the id, the cookies and headers of the intent and the
    // sniff context kept for the URL.
    QCoro::Task<void> deleteBrowserSecrets(std::optional<QString> browserIntentId, qint64 downloadId,
                                           std::optional<QString> url = std::nullopt);
    // Refuses a record whose save path and vault reservation do not belong together.
    QCoro::Task<void> guardVaultDispatch(const DownloadEntity& download);
    void deleteOwnedDownloadFile(const DownloadEntity& download);
    void deleteCancelledOperationOutput(const DownloadEntity& snapshot, const QString& outputPath);

    DownloadRepositoryDependencies m_deps;
    DownloadLocalDataSource& m_local;
    // The gallery-dl runs of this process, by download id.
    struct GalleryRunState {
        QSet<qint64> activeMonitors;
        QSet<qint64> running;
        QSet<qint64> pausing;
        QHash<qint64, QFuture<void>> monitors;
        // A pause under way and, once it has ended, how: every request that joined it answers alike.
        struct Pause {
            QPromise<void> done;
            std::exception_ptr failure;
        };
        QHash<qint64, std::shared_ptr<Pause>> pauses;
    };
    std::shared_ptr<GalleryRunState> m_gallery = std::make_shared<GalleryRunState>();
    // yt-dlp retry runs under way, by download id.
    std::shared_ptr<QHash<qint64, int>> m_retryRuns = std::make_shared<QHash<qint64, int>>();
};

} // namespace tarvo
