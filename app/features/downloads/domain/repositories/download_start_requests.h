#pragma once

#include <QCoroTask>

namespace tarvo {

// Starts asked of the queue from outside its own pass.
class DownloadStartRequests {
public:
    virtual ~DownloadStartRequests() = default;

    // One pass at a time; a request while one runs leads to exactly one more.
    virtual QCoro::Task<> processQueue() = 0;
    // The user's start-now: the download is kept until a pass starts it or it stops being
    // startable; retainWhileBlocked keeps the request while the work gate is closed.
    virtual QCoro::Task<> startNow(qint64 id, bool retainWhileBlocked = false) = 0;
};

} // namespace tarvo
