#pragma once

#include "features/vault/domain/repositories/vault_gate.h"

#include "core/utils/clock.h"
#include "core/errors/result.h"
#include "features/downloads/domain/entities/batch_result.h"
#include "features/downloads/domain/entities/cookie_file_lease.h"
#include "features/downloads/domain/entities/gallery_dl_info.h"
#include "features/downloads/domain/entities/download_entity.h"
#include "features/downloads/domain/entities/download_notification_deliveries.h"
#include "features/downloads/domain/entities/recurrence_rule.h"
#include "features/downloads/domain/repositories/queued_download_launcher.h"
#include "features/downloads/domain/entities/extract_video_info_options.h"
#include "features/downloads/domain/entities/video_info.h"
#include "features/downloads/domain/entities/download_priority.h"
#include "features/downloads/domain/repositories/download_queue_snapshot.h"
#include "features/downloads/presentation/providers/download_bulk_operations.h"
#include "features/downloads/presentation/providers/download_dispatcher.h"
#include "features/downloads/presentation/providers/download_file_checks.h"
#include "features/downloads/presentation/providers/download_item_control.h"
#include "features/downloads/presentation/providers/download_outcome_follow_up.h"
#include "features/downloads/presentation/providers/download_retries.h"
#include "features/downloads/presentation/providers/download_schedules.h"
#include "features/downloads/presentation/providers/downloads_state.h"
#include "features/downloads/presentation/providers/failed_analysis_row_keeper.h"
#include "features/downloads/presentation/providers/playlist_session_tracker.h"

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
class DownloadNotificationCoordinator;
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
    std::optional<DownloadNotificationDeliveries> notifications;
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
// and admits every start against the concurrency limit. Screens read state() and call the
// operations of its parts (bulk(), control(), retries(), ...), each also served by its own provider. Everything runs on the event loop; after dispose() no timer or listener starts
// new work. Create it with std::make_shared: running work keeps the holder alive until it ends.
class DownloadsNotifier : public QObject,
                          public DownloadQueueSnapshot,
                          public std::enable_shared_from_this<DownloadsNotifier> {
    Q_OBJECT
public:
    // A recovery waiting for admission: answers whether it started the download.
    using RecoveryReplay = DownloadDispatcher::RecoveryReplay;

    // The smart queue's priority check for a download of this platform, run as the instrumented
    // operation "downloads.smart_queue_priority": a failure goes to the reporter with the platform
    // and counts as no boost.
    static bool smartQueueCheck(const QString& platform, const std::function<bool()>& check,
                                std::shared_ptr<ErrorReporter> reporter);

    // Starts following its sources at once.
    explicit DownloadsNotifier(DownloadsNotifierDependencies dependencies);
    ~DownloadsNotifier() override;

    const DownloadsState& state() const { return m_state; }
    bool isDisposed() const { return m_disposed; }
    DownloadList currentDownloads() const override { return m_state.downloads; }
    QString lastError() const override { return m_state.error.value_or(QString()); }

    // ---- the parts that serve their callers directly; each lives as long as the holder
    // Many downloads at once.
    DownloadBulkOperations& bulk() const { return *m_bulk; }
    // Scheduled starts.
    DownloadSchedules& schedules() const { return *m_schedules; }
    // The tracked batch.
    PlaylistSessionTracker& playlistSessions() const { return *m_playlistSessions; }
    // Failed analyses kept as failed rows ("<host>.url") in the download folder.
    FailedAnalysisRowKeeper& failedAnalyses() const { return *m_failedAnalyses; }
    // The queue pass, explicit starts and recoveries waiting for a slot.
    DownloadDispatcher& dispatch() const { return *m_dispatch; }
    // Operations on one download.
    DownloadItemControl& control() const { return *m_control; }
    // Retries, the user's and the automatic ones.
    DownloadRetries& retries() const { return *m_retries; }
    // The files of completed downloads on disk, and their thumbnails.
    DownloadFileChecks& files() const { return *m_files; }
    // What follows a download's end (reached only by the holder and its parts).
    DownloadOutcomeFollowUp& followUp() const { return *m_followUp; }

    // ---- reactions
    QCoro::Task<> retryWaitingForNetworkDownloads();
    void applySmartQueuePriority(const DownloadEntity& download);

    void dispose();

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
    friend class DownloadBulkOperations;
    friend class DownloadSchedules;
    friend class PlaylistSessionTracker;
    friend class FailedAnalysisRowKeeper;
    friend class DownloadDispatcher;
    friend class DownloadItemControl;
    friend class DownloadRetries;
    friend class DownloadFileChecks;
    friend class DownloadOutcomeFollowUp;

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
    // Open for this download: the gate is, or a pending update's gate admits it as a recovery of
    // work the update paused.
    bool workGateOpenFor(qint64 id) const;
    // Open for some download: the gate is, or a recovery is under way.
    bool workGateOpenForAny() const;
    int effectiveMaxConcurrent() const;
    const SettingsState& settings() const;

    void onDownloadsChanged(const DownloadList& downloads);
    // Once, on the first list: the recovery of what the previous run left active, then a pass.
    QCoro::Task<> validateOnStartup();
    void onSettingsChanged(const SettingsState& previous, const SettingsState& next);
    void onWorkAdmissionChanged();
    void onVaultUnlocked();
    void onConnectivityChanged(bool online, bool wifi);
    // The reaction to a changed list, before upcoming (which holds it) is published; it may mark
    // upcoming further.
    // With changedIds, only those records may differ from previous; with changedPlaces too, they
    // stand there in both lists and nothing else is walked.
    void handleDownloadStatusChanges(const DownloadList& previous, DownloadsState& upcoming,
                                     const std::optional<QSet<qint64>>& changedIds = std::nullopt,
                                     const std::optional<QList<qsizetype>>& changedPlaces = std::nullopt);

    DownloadsNotifierDependencies m_deps;
    DownloadsState m_state;
    bool m_disposed = false;
    bool m_firstListSeen = false;
    bool m_startupRecoveryDone = false;
    std::unique_ptr<DownloadListWatch> m_watch;
    std::vector<QMetaObject::Connection> m_connections;
    std::optional<std::pair<bool, bool>> m_lastConnection;
    std::unique_ptr<ScheduledCall> m_networkRetryTimer;
    std::unique_ptr<ScheduledCall> m_queueKickTimer;
    std::unique_ptr<ScheduledCall> m_breakerHoldTimer;
    int m_operationsRunning = 0;
    int m_automaticDispatchHoldCount = 0;
    bool m_processingQueue = false;
    bool m_queueRerunRequested = false;
    // In the order the starts were asked for.
    QList<qint64> m_retainedExplicitStarts;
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
    // What every pass acts on, changed or not: the list's vault downloads (they keep an open vault
    // awake) and its finished downloads still without a thumbnail, as the list holds them. Kept
    // from the records a pass may see changed, so a pass never walks the whole list for them.
    QSet<qint64> m_vaultDownloadIds;
    QHash<qint64, DownloadEntity> m_withoutThumbnail;
    int m_fileValidationGeneration = 0;
    std::unique_ptr<ScheduledCall> m_fileValidationTimer;

    std::unique_ptr<DownloadBulkOperations> m_bulk;
    std::unique_ptr<DownloadSchedules> m_schedules;
    std::unique_ptr<PlaylistSessionTracker> m_playlistSessions;
    std::unique_ptr<FailedAnalysisRowKeeper> m_failedAnalyses;
    std::unique_ptr<DownloadDispatcher> m_dispatch;
    std::unique_ptr<DownloadItemControl> m_control;
    std::unique_ptr<DownloadRetries> m_retries;
    std::unique_ptr<DownloadFileChecks> m_files;
    std::unique_ptr<DownloadOutcomeFollowUp> m_followUp;
};

} // namespace tarvo
