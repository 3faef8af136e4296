#pragma once

#include "features/downloads/domain/entities/download_entity.h"
#include "features/downloads/domain/repositories/download_start_requests.h"
#include "features/downloads/domain/repositories/queued_download_launcher.h"
#include "core/errors/result.h"

#include <QCoroTask>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

class DownloadsNotifier;

// The queue pass and every start it admits: decides which waiting downloads start and in which
// order, admits each against the concurrency limit, and keeps the explicit starts and the
// recoveries that wait for a slot. Part of the queue holder (DownloadsNotifier::dispatch()).
class DownloadDispatcher : public DownloadStartRequests {
public:
    // A recovery waiting for admission: answers whether it started the download.
    using RecoveryReplay = std::function<QCoro::Task<bool>()>;

    explicit DownloadDispatcher(DownloadsNotifier& queue) : m_queue(queue) {}

    // One pass at a time; a request while one runs leads to exactly one more.
    QCoro::Task<> processQueue() override;
    // The user's start-now: the download is retained until a pass starts it or it stops being
    // startable; retainWhileBlocked keeps the request while the work gate is closed.
    QCoro::Task<> startNow(qint64 id, bool retainWhileBlocked = false) override;
    // Multi-item starts hold automatic passes while they create their downloads. Answers the
    // count before the increment.
    int beginAutomaticDispatchHold();
    void endAutomaticDispatchHold();
    // A recovery that waits for a slot: the next pass replays it while the download is still in
    // status and no newer attempt replaced it.
    void queueRecoveryReplay(qint64 id, RecoveryReplay replay, DownloadStatus status);

private:
    friend class DownloadsNotifier;
    friend class DownloadBulkOperations;
    friend class DownloadFileChecks;
    friend class DownloadItemControl;
    friend class DownloadOutcomeFollowUp;
    friend class DownloadRetries;
    friend class DownloadSchedules;
    friend class FailedAnalysisRowKeeper;

    // What one pass keeps: its free slots, the shortest circuit-breaker hold it met, and the
    // platforms whose half-open probe it already let through.
    struct PassContext {
        int freeSlots = 0;
        std::optional<std::chrono::milliseconds> shortestHold;
        QSet<QString> halfOpenLetThrough;
    };
    // A launch made ready, or why not: the saved plan is unreadable, or the sign-in timed out.
    struct PreparedLaunch {
        enum class Refusal { none, incompatiblePlan, cookieTimeout };
        Refusal refusal = Refusal::none;
        QString refusalText;
        QueuedDownloadLaunch launch;
    };

    // Starts a pass that nobody awaits.
    void kickQueue();
    void armQueueKick(std::chrono::milliseconds delay);
    QCoro::Task<> runQueuePass(PassContext& pass);
    std::optional<std::chrono::milliseconds> holdFor(const DownloadEntity& download, PassContext& pass);
    QCoro::Task<bool> networkAllowsDispatch(QString reason, bool exposeError = false);
    // A download into the vault's inbox runs only while the vault is open, and never on the daemon.
    bool vaultAllowsDispatch(const DownloadEntity& download, bool daemonOwned = false);
    QCoro::Task<bool> startQueuedDownload(DownloadEntity download, bool exposeNetworkError = false);
    QCoro::Task<> rejectIncompatibleSavedPlan(DownloadEntity download, bool exposeError);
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

    DownloadsNotifier& m_queue;
};

} // namespace tarvo
