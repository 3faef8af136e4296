#pragma once

#include <memory>

namespace tarvo {

// Leases that keep an application update from installing while downloads run.
class ProcessWorkAdmission {
public:
    virtual ~ProcessWorkAdmission() = default;

    // A lease held until the returned value is destroyed; null when the gate is closed.
    virtual std::shared_ptr<void> tryAcquireForDownload(qint64 downloadId) = 0;
    // A lease for a download that has no record yet.
    virtual std::shared_ptr<void> tryAcquireForNewDownload() { return tryAcquireForDownload(0); }
};

} // namespace tarvo
