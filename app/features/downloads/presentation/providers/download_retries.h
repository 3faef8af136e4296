#pragma once

#include "features/downloads/domain/entities/download_entity.h"
#include "features/downloads/domain/repositories/download_retry_requests.h"
#include "features/settings/domain/entities/quality.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

class DownloadsNotifier;

// Retries of failed downloads: the user's (each may refresh an expired direct link once more)
// and the automatic ones after a failure, with their back-off, through the queue's admission.
// Part of the queue holder (DownloadsNotifier::retries()).
class DownloadRetries : public DownloadRetryRequests {
public:
    explicit DownloadRetries(DownloadsNotifier& queue) : m_queue(queue) {}

    QCoro::Task<> retryDownload(qint64 id) override;
    QCoro::Task<bool> retryDownloadAccepted(qint64 id) override;
    // Starts from zero: the workspace and progress are discarded.
    QCoro::Task<bool> redownloadMissingFileAccepted(qint64 id) override;
    // A live stream that waited for its start: no attempt is used and nothing waits.
    QCoro::Task<bool> resumeDeferredLiveDownload(qint64 id) override;
    // A retry timer, a recovery run or a replay of one is pending for the download.
    bool hasPendingAutomaticFailureRecovery(qint64 id) const override;
    // The quality of an analysis that stands for the download's own: the same label, else the
    // tallest video not above its height.
    static std::optional<Quality> matchCdnRefreshQuality(const DownloadEntity& download, const QList<Quality>& qualities);

private:
    friend class DownloadsNotifier;
    friend class DownloadBulkOperations;
    friend class DownloadDispatcher;
    friend class DownloadFileChecks;
    friend class DownloadItemControl;
    friend class DownloadOutcomeFollowUp;
    friend class DownloadSchedules;
    friend class FailedAnalysisRowKeeper;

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

    DownloadsNotifier& m_queue;
};

} // namespace tarvo
