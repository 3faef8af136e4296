#pragma once

#include "features/downloads/domain/entities/download_list.h"

#include <QString>

namespace tarvo {

// The queue as it stands now, for a caller that asks at the moment it acts rather than follows
// every change.
class DownloadQueueSnapshot {
public:
    virtual ~DownloadQueueSnapshot() = default;

    virtual DownloadList currentDownloads() const = 0;
    // The text of the queue's last refusal; empty when there is none to show.
    virtual QString lastError() const = 0;
};

} // namespace tarvo
