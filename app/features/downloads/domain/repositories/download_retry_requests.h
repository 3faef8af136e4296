#pragma once

#include <QCoroTask>

namespace tarvo {

// The retries a user or another road asks for; each goes through the queue's admission, so it may
// wait for a slot or be refused by the Wi-Fi-only gate.
class DownloadRetryRequests {
public:
    virtual ~DownloadRetryRequests() = default;

    virtual QCoro::Task<> retryDownload(qint64 id) = 0;
    // True when the retry was accepted: started now, or registered to start when a slot opens.
    virtual QCoro::Task<bool> retryDownloadAccepted(qint64 id) = 0;
    // Starts from zero: the workspace and progress are discarded.
    virtual QCoro::Task<bool> redownloadMissingFileAccepted(qint64 id) = 0;
    // A live stream that waited for its start: no attempt is used and nothing waits.
    virtual QCoro::Task<bool> resumeDeferredLiveDownload(qint64 id) = 0;
    // A retry timer, a recovery run or a replay of one is pending for the download.
    virtual bool hasPendingAutomaticFailureRecovery(qint64 id) const = 0;
};

} // namespace tarvo
