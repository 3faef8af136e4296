#pragma once

#include <memory>

namespace tarvo {

// Leases that keep an application update from installing while downloads run.
class ProcessWorkAdmission {
public:
    virtual ~ProcessWorkAdmission() = default;

    // A lease held until the returned value is destroyed; null when the gate is closed.
    virtual std::shared_ptr<void> tryAcquireForDownload(qint64 downloadId) = 0;
};

} // namespace tarvo
