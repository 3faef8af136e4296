#pragma once

#include "features/vault/domain/repositories/vault_gate.h"

#include "core/utils/clock.h"
#include "core/errors/result.h"
#include "features/downloads/domain/entities/batch_result.h"
#include "features/downloads/domain/entities/cookie_file_lease.h"
#include "features/downloads/domain/engines/gallery_dl_info.h"
#include "features/downloads/domain/entities/download_entity.h"
#include "features/downloads/domain/entities/recurrence_rule.h"
#include "features/settings/domain/entities/quality.h"
#include "features/downloads/domain/services/queued_download_launcher.h"
#include "features/downloads/domain/usecases/extract_video_info_use_case.h"
#include "features/downloads/domain/entities/download_priority.h"
#include "features/downloads/presentation/providers/downloads_state.h"
#include "features/downloads/presentation/services/download_notification_coordinator.h"

#include <QCoroTask>
#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tarvo {

class CircuitBreakerService;
class DownloadDispatchGuard;
class DownloadListWatch;
class DownloadProgressRegistry;
class DownloadQueueSettings;
class DownloadRepository;
class DownloadSlotAdmissionService;
class ErrorReporter;
class PreferencesStore;
class RatingTrigger;
class RetryPlanBuilder;
class SortingRulesSource;
class DownloadThumbnailService;
namespace db {
class AppDatabase;
}
class RetrySchedulerService;
class NetworkMonitorService;
class ProcessWorkAdmissionGate;
class QueuedDownloadLauncher;
struct SettingsState;

// What the queue holder works with. The repository, settings, registry, slot admission, launcher
// and clock are required; without a work gate work is always admitted, without a dispatch guard
// every network is good enough, without a connectivity source waiting downloads are retried only
// by hand, without a circuit breaker no platform is held.
struct DownloadsNotifierDependencies {
    std::shared_ptr<DownloadRepository> repository;
    std::shared_ptr<DownloadQueueSettings> settings;
    std::shared_ptr<DownloadProgressRegistry> progressRegistry;
    std::shared_ptr<DownloadSlotAdmissionService> slotAdmission;
    std::shared_ptr<QueuedDownloadLauncher> launcher;
    std::shared_ptr<Clock> clock;
    std::shared_ptr<DownloadDispatchGuard> dispatchGuard;
    std::shared_ptr<CircuitBreakerService> circuitBreaker;
    std::shared_ptr<ProcessWorkAdmissionGate> workGate;
    std::shared_ptr<NetworkMonitorService> connectivity;
    // Usage events (event type, data); none when absent.
    std::function<void(const QString&, const QVariantMap&)> track;
    // Finishes once the managed tools were checked (its failures already absorbed). With it, the
    // holder's first list starts the start-up recovery of downloads the previous run left active;
    // without it the holder recovers nothing.
    std::optional<QFuture<void>> toolsReady;

    // ---- what happens after a download ends
    // Where notices of finished downloads go (in-app, desktop, focus, source executions); the
    // holder adds its clock, its settings switch and its pending-recovery test. None: nothing is
    // announced.
    std::optional<DownloadNotificationCoordinator::Dependencies> notifications;
    // Breadcrumbs of added, completed and failed downloads; none: not kept.
    std::shared_ptr<ErrorReporter> errorReporter;
    // The failure report (code name, message, phase, metadata JSON, platform); none: not sent.
    std::function<void(const QString&, const QString&, const QString&, const QString&, const QString&)>
        submitDownloadError;
    // Plans of retries; none: only the plans records saved.
    std::shared_ptr<RetryPlanBuilder> retryPlans;
    // Fetches a fresh media link for a failed download from its page and retries it; answers
    // whether the retry was accepted. None: no link is refreshed.
    std::function<QCoro::Task<bool>(DownloadEntity)> refreshDirectLink;
    // The vault for downloads into it: moves a finished one in, releases a stopped one's
    // reservation, wakes the queue on unlock. None: a vault download stays in its inbox.
    std::shared_ptr<VaultGate> vault;
    std::shared_ptr<VaultUnlockSignal> vaultUnlocked;
    // The database the bulk move and rename keep in step with the files; none: they refuse.
    std::shared_ptr<db::AppDatabase> database;
    // Thumbnails of finished downloads; none: none are made or removed.
    std::shared_ptr<DownloadThumbnailService> thumbnails;
    // The rules that file finished downloads; none: nothing is filed.
    std::shared_ptr<SortingRulesSource> sortingRules;
    // The analysis that re-resolves an expired direct link from its page; none: no link refresh
    // (unless refreshDirectLink stands in for the whole refresh).
    // Arguments: the page, its cookie file (none: no file), the options.
    std::function<QCoro::Task<Result<VideoInfo>>(QString, std::optional<QString>, ExtractVideoInfoOptions)> extractVideoInfo;
    // The TikTok post resolver of the gallery engine (page, proxy); throws when it cannot resolve.
    // None: TikTok pages go to the re-analysis at once.
    std::function<QCoro::Task<GalleryDlInfo>(QString, std::optional<QString>)> resolveTikTokInfo;
    // The cookie file exported for a page, lent while the re-analysis runs; none: no file.
    std::function<QCoro::Task<std::shared_ptr<const CookieFileLease>>(QString)> cookiesFileForUrl;
    // The browser a re-analysis reads cookies from, used only without a cookie file; none: none.
    std::function<std::optional<QString>()> cookiesFromBrowser;
    // The browsers tried after it; none: none.
    std::function<std::optional<QString>()> cookiesFromBrowserFallback;
    std::function<QStringList()> cookiesFromBrowserFallbackChain;
    // The random part of an automatic retry's wait, 0 to 999 ms; none: a uniform random number.
    std::function<int()> retryJitterMs;
    // Where completed downloads are counted towards the rating flag; none: nothing is counted.
    std::shared_ptr<PreferencesStore> preferences;
    std::shared_ptr<RatingTrigger> ratingTrigger;
};

// The state holder of the download queue. It follows the downloads watch, the settings, the work
// admission gate and the connectivity, decides which waiting downloads start and in which order,
// and admits every start against the concurrency limit. Screens read state() and call its
// operations. Everything runs on the event loop; after dispose() no timer or listener starts
// new work. Create it with std::make_shared: running work keeps the holder alive until it ends.
class DownloadsNotifier : public QObject, public std::enable_shared_from_this<DownloadsNotifier> {
    Q_OBJECT
public:
    // A recovery waiting for admission: answers whether it started the download.
    using RecoveryReplay = std::function<QCoro::Task<bool>()>;

    // Starts following its sources at once.
    explicit DownloadsNotifier(DownloadsNotifierDependencies dependencies);
    ~DownloadsNotifier() override;

    const DownloadsState& state() const { return m_state; }
    bool isDisposed() const { return m_disposed; }

    // ---- queue pass and dispatch
    // One pass at a time; a request while one runs leads to exactly one more.
    QCoro::Task<> processQueue();
    // The user's start-now: the download is retained until a pass starts it or it stops being
    // startable; retainWhileBlocked keeps the request while the work gate is closed.
    QCoro::Task<> startNow(qint64 id, bool retainWhileBlocked = false);
    // Multi-item starts hold automatic passes while they create their downloads. Answers the
    // count before the increment.
    int beginAutomaticDispatchHold();
    void endAutomaticDispatchHold();
    // A recovery that waits for a slot: the next pass replays it while the download is still in
    // status and no newer attempt replaced it.
    void queueRecoveryReplay(qint64 id, RecoveryReplay replay, DownloadStatus status);

    // ---- one download (each first clears what the queue holds for it)
    QCoro::Task<bool> pauseDownload(qint64 id);
    QCoro::Task<bool> resumeDownload(qint64 id);
    QCoro::Task<> cancelDownload(qint64 id);
    QCoro::Task<> deleteDownload(qint64 id, bool deleteFile = false);
    QCoro::Task<bool> stopAndSaveDownload(qint64 id);
    QCoro::Task<bool> setPriority(qint64 id, DownloadPriority priority);
    QCoro::Task<Result<void>> saveUserNote(qint64 id, QString note);
    // Marks or unmarks the download's file as missing, checked on disk now.
    void revalidateFile(qint64 id, const QString& savePath, const QString& filename);
    // Checks every completed download's file now; the newest check publishes.
    QCoro::Task<> revalidateCompletedFiles();

    // ---- many downloads (eligible ones, in the order of the list, one after the other)
    struct BulkCount {
        int accepted = 0;
        int notAccepted = 0;
    };
    QCoro::Task<BulkCount> bulkPause(QList<qint64> ids);
    QCoro::Task<QSet<qint64>> bulkPauseAcceptedIds(QList<qint64> ids);
    QCoro::Task<BulkCount> bulkResume(QList<qint64> ids);
    QCoro::Task<QSet<qint64>> bulkResumeAcceptedIds(QList<qint64> ids);
    QCoro::Task<BatchResult> bulkDelete(QList<qint64> ids, bool deleteFiles);
    QCoro::Task<QSet<qint64>> bulkDeleteAcceptedIds(QList<qint64> ids, bool deleteFiles);
    // Moves the files of the downloads into one folder, or renames them by a pattern
    // ({title}, {uploader}, {date}, {index}); a taken name gets the next number, never replaced.
    QCoro::Task<BatchResult> bulkMove(QList<qint64> ids, QString folder);
    QCoro::Task<BatchResult> bulkRename(QList<qint64> ids, QString pattern);
    QCoro::Task<> pauseAllDownloads();
    QCoro::Task<> resumeAllDownloads();
    QCoro::Task<> deleteFailedDownloads(bool deleteFiles = false);
    QCoro::Task<> deleteCompletedDownloads(bool deleteFiles = false);

    // ---- schedules
    QCoro::Task<> scheduleFor(qint64 id, QDateTime when, RecurrenceRule rule);
    QCoro::Task<> cancelSchedule(qint64 id);
    // Starts the pending downloads whose time has come.
    QCoro::Task<> checkAndStartScheduledDownloads();
    std::optional<QDateTime> earliestScheduledDownloadAt() const;

    // ---- retries (each explicit one may refresh an expired direct link once more)
    QCoro::Task<> retryDownload(qint64 id);
    QCoro::Task<bool> retryDownloadAccepted(qint64 id);
    // Starts from zero: the workspace and progress are discarded.
    QCoro::Task<bool> redownloadMissingFileAccepted(qint64 id);
    // A live stream that waited for its start: no attempt is used and nothing waits.
    QCoro::Task<bool> resumeDeferredLiveDownload(qint64 id);
    QCoro::Task<BulkCount> bulkRetry(QList<qint64> ids);
    QCoro::Task<QSet<qint64>> bulkRetryAcceptedIds(QList<qint64> ids);
    // A retry timer, a recovery run or a replay of one is pending for the download.
    bool hasPendingAutomaticFailureRecovery(qint64 id) const;

    // ---- failed analyses kept as failed rows ("<host>.url") in the download folder
    // Creates the link's row or refreshes the one it has; none only when it could not be created.
    QCoro::Task<std::optional<DownloadEntity>> recordExtractionFailure(QString errorMessage, std::optional<QString> thumbnail,
                                                                       std::optional<QString> title,
                                                                       std::optional<QString> uploader, QString url);
    // Fills title, uploader and picture of every failed analysis row of the link.
    QCoro::Task<> enrichFailedExtractionMetadata(std::optional<QString> thumbnail, std::optional<QString> title,
                                                 std::optional<QString> uploader, QString url);

    // ---- reactions
    QCoro::Task<> retryWaitingForNetworkDownloads();
    void applySmartQueuePriority(const DownloadEntity& download);

    // ---- the tracked batch
    bool startPlaylistSession(const QString& id, int total, const QString& groupId, const QString& title);
    bool updatePlaylistPhase(const QString& id);
    bool incrementPlaylistCompleted(const QString& id);
    bool incrementPlaylistSkipped(const QString& id);
    bool incrementPlaylistFailed(const QString& id, std::optional<qint64> downloadId = std::nullopt);
    void endPlaylistSession(const QString& id);
    void cancelPlaylistSession(const QString& id);
    bool isPlaylistSessionActive(const QString& id) const;

    void dispose();

    // The quality of an analysis that stands for the download's own: the same label, else the
    // tallest video not above its height.
    static std::optional<Quality> matchCdnRefreshQuality(const DownloadEntity& download, const QList<Quality>& qualities);

    // What the holder still keeps for downloads: starts, replays and timers.
    struct Pending {
        QSet<qint64> retainedExplicitStarts;
        QSet<qint64> pendingRecoveryReplays;
        QSet<qint64> dispatchesInFlight;
        // Operations of the holder still under way (they keep it alive until they end).
        int operationsRunning = 0;
        bool listSeen = false;
        bool startupRecoveryDone = false;
        bool passRunning = false;
        bool queueKickArmed = false;
        bool breakerHoldArmed = false;
        bool networkRetryArmed = false;
        QSet<qint64> retryTimers;
        QSet<qint64> automaticRecoveries;
        bool fileValidationArmed = false;
    };
    Pending pending() const;

Q_SIGNALS:
    void stateChanged(const DownloadsState& state);

private:
    struct ReplayEntry {
        RecoveryReplay replay;
        DownloadStatus status;
        // Identity of the registration, so a pass can tell its snapshot from a newer one.
        quint64 serial = 0;
    };
    class DispatchClaim;
    // Held by every asynchronous operation for its whole run: keeps the holder alive and counted.
    class Running {
    public:
        explicit Running(DownloadsNotifier& holder) : m_holder(holder.shared_from_this()) { ++m_holder->m_operationsRunning; }
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;
        ~Running() { --m_holder->m_operationsRunning; }

    private:
        std::shared_ptr<DownloadsNotifier> m_holder;
    };

    void init();
    void publish(DownloadsState next);
    void setError(const QString& message);
    bool workGateOpen() const;
    int effectiveMaxConcurrent() const;
    const SettingsState& settings() const;

    void onDownloadsChanged(const DownloadList& downloads);
    // Once, on the first list: the recovery of what the previous run left active, then a pass.
    QCoro::Task<> validateOnStartup();
    void scheduleStartupFileValidation();
    void onSettingsChanged(const SettingsState& previous, const SettingsState& next);
    void onWorkAdmissionChanged();
    void onVaultUnlocked();
    QCoro::Task<> ingestCompletedVaultDownload(DownloadEntity download);
    QCoro::Task<> releaseFinalFailedVaultDownload(qint64 downloadId);
    QCoro::Task<> onConnectivityChanged(bool online);
    // The reaction to a changed list, before upcoming (which holds it) is published; it may mark
    // upcoming further.
    // With changedIds, only those records may differ from previous; with changedPlaces too, they
    // stand there in both lists and nothing else is walked.
    void handleDownloadStatusChanges(const DownloadList& previous, DownloadsState& upcoming,
                                     const std::optional<QSet<qint64>>& changedIds = std::nullopt,
                                     const std::optional<QList<qsizetype>>& changedPlaces = std::nullopt);
    void armQueueKick(std::chrono::milliseconds delay);

    // ---- completion and failure handling
    // The automatic follow-up of a download that has just failed, or its notice.
    void handleTransition(const DownloadEntity& before, const DownloadEntity& download, bool notificationsEnabled);
    void handleFailure(const DownloadEntity& download, bool notificationsEnabled);
    std::optional<std::chrono::milliseconds> circuitBreakerRetryDelay(const DownloadEntity& download) const;
    QCoro::Task<> completionFollowUp(DownloadEntity download, bool notify);
    // Counts a completed download; the tenth raises the rating flag once for good.
    void checkRatingTrigger();
    QCoro::Task<> announce(DownloadEntity download);
    // The record after the first matching sorting rule filed its file; the same record when none
    // applied or anything failed.
    QCoro::Task<DownloadEntity> applyPostCompletionRules(DownloadEntity download);
    void breadcrumb(const QString& message, const QVariantMap& data) const;
    void track(const QString& event, const QVariantMap& data) const;
    void submitDownloadError(const DownloadEntity& download) const;

    // ---- retries
    struct RetryOptions {
        bool applyRetryBackoff = true;
        bool browserRecipeFallback = false;
        bool consumeRetryAttempt = true;
        bool restartFromBeginning = false;
    };
    // While body runs the download counts as having a pending recovery.
    QCoro::Task<> runAutomaticFailureRecovery(qint64 id, std::function<QCoro::Task<>()> body);
    QCoro::Task<bool> autoRetryDownload(qint64 id, bool browserRecipeFallback = false);
    // True when the retry was accepted: started now, or registered to start when a slot opens.
    QCoro::Task<bool> retryDownloadWith(qint64 id, bool manual, RetryOptions options);
    QCoro::Task<bool> retryDownloadOnce(qint64 id, bool manual, RetryOptions options, std::shared_ptr<int> token);
    QCoro::Task<> notifyTerminalAfterFailedRecovery(qint64 id);
    // An explicit retry may refresh a direct link again, unless an automatic one is under way.
    void resetCdnRefreshBudgetForExplicitRetry(qint64 id);
    QCoro::Task<> waitOnClock(std::chrono::milliseconds delay);
    // Re-resolves an expired direct link from the download's page, stores it and retries; false
    // when nothing fresh could be stored and retried.
    QCoro::Task<bool> refreshCdnUrlAndRetry(DownloadEntity download);
    // Stores a fresh media link on a record still failed as the refresh found it, then retries it.
    QCoro::Task<bool> storeRefreshedLinkAndRetry(DownloadEntity download, QString freshUrl);

    // ---- thumbnails: requested and removed in the background, never awaited by the pass
    void requestThumbnail(const DownloadEntity& download);
    void requestThumbnails(const DownloadList& downloads);
    QCoro::Task<> removeThumbnail(qint64 id, std::optional<QString> localThumbnailPath);
    void removeThumbnailDetached(qint64 id, std::optional<QString> localThumbnailPath);
    std::optional<QString> listedThumbnailPath(qint64 id) const;

    // ---- files on disk
    QCoro::Task<> validateFileExistence(DownloadList downloads);
    void validateFilesDetached(const DownloadList& downloads);
    // Starts a pass that nobody awaits.
    void kickQueue();

    // What one pass keeps: its free slots, the shortest circuit-breaker hold it met, and the
    // platforms whose half-open probe it already let through.
    struct PassContext {
        int freeSlots = 0;
        std::optional<std::chrono::milliseconds> shortestHold;
        QSet<QString> halfOpenLetThrough;
    };
    QCoro::Task<> runQueuePass(PassContext& pass);
    std::optional<std::chrono::milliseconds> holdFor(const DownloadEntity& download, PassContext& pass);
    QCoro::Task<bool> networkAllowsDispatch(QString reason, bool exposeError = false);
    QCoro::Task<bool> startQueuedDownload(DownloadEntity download, bool exposeNetworkError = false);
    QCoro::Task<> rejectIncompatibleSavedPlan(DownloadEntity download, bool exposeError);
    // One pass of the scheduled-start check; checkAndStartScheduledDownloads keeps them from overlapping.
    QCoro::Task<> runScheduledCheck();
    // A launch made ready, or why not: the saved plan is unreadable, or the sign-in timed out.
    struct PreparedLaunch {
        enum class Refusal { none, incompatiblePlan, cookieTimeout };
        Refusal refusal = Refusal::none;
        QString refusalText;
        QueuedDownloadLaunch launch;
    };
    QCoro::Task<PreparedLaunch> prepareLaunch(DownloadEntity download, QueuedLaunchOptions options);
    // The limit a start admitted later reads: 1 once the holder is gone or disposed.
    std::function<int()> limitReader();
    // Runs start for a recovery when a slot is free and the attempt (token) is still current;
    // otherwise keeps replay waiting for the next pass. Success true: started; false: not now.
    QCoro::Task<Result<bool>> admitRecovery(DownloadEntity download, RecoveryReplay replay,
                                            std::function<QCoro::Task<Result<void>>()> start,
                                            std::shared_ptr<int> token);
    bool recoveryCurrent(qint64 id, const std::shared_ptr<int>& token) const;
    // No automatic mechanism revives the download after this.
    void invalidateRecovery(qint64 id);
    QList<qint64> eligibleIds(const QList<qint64>& ids,
                              const std::function<bool(const DownloadEntity&)>& eligible) const;
    QCoro::Task<std::pair<BatchResult, QSet<qint64>>> deleteMany(QList<qint64> ids, bool deleteFiles);

    DownloadsNotifierDependencies m_deps;
    DownloadsState m_state;
    bool m_disposed = false;
    bool m_firstListSeen = false;
    bool m_startupRecoveryDone = false;
    std::unique_ptr<DownloadListWatch> m_watch;
    std::vector<QMetaObject::Connection> m_connections;
    std::optional<bool> m_lastOnline;
    std::unique_ptr<ScheduledCall> m_networkRetryTimer;
    std::unique_ptr<ScheduledCall> m_queueKickTimer;
    std::unique_ptr<ScheduledCall> m_breakerHoldTimer;
    int m_operationsRunning = 0;
    int m_automaticDispatchHoldCount = 0;
    bool m_processingQueue = false;
    bool m_queueRerunRequested = false;
    // In the order the starts were asked for.
    QList<qint64> m_retainedExplicitStarts;
    // The scheduled-start check that runs, and whether another was asked for meanwhile.
    std::optional<QFuture<void>> m_scheduledCheck;
    bool m_scheduledCheckAgain = false;
    std::map<qint64, ReplayEntry> m_pendingRecoveryReplays;
    quint64 m_nextReplaySerial = 0;
    // The current recovery attempt of a download; a newer attempt replaces it.
    QHash<qint64, std::shared_ptr<int>> m_recoveryTokens;
    QSet<qint64> m_replaysInFlight;
    QSet<qint64> m_retriesInFlight;
    QSet<qint64> m_dispatchesInFlight;
    std::unique_ptr<RetrySchedulerService> m_retryScheduler;
    std::unique_ptr<DownloadNotificationCoordinator> m_coordinator;
    std::shared_ptr<RetryPlanBuilder> m_retryPlans;
    // Downloads whose current failure run already used its link refresh or browser replay.
    QSet<qint64> m_cdnRefreshAttempted;
    QSet<qint64> m_automaticRecoveryInFlight;
    QHash<qint64, QDateTime> m_downloadStartedAt;
    QHash<qint64, QDateTime> m_postProcessingStartedAt;
    int m_fileValidationGeneration = 0;
    std::unique_ptr<ScheduledCall> m_fileValidationTimer;
};

} // namespace tarvo
