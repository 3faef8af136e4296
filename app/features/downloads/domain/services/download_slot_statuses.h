#pragma once

#include "features/downloads/domain/entities/download_status.h"

namespace tarvo {

// Whether a download in this status holds one of the concurrent-download slots: an engine is
// running for it. Pending and queued downloads wait for a slot, so they do not hold one.
inline constexpr bool occupiesDownloadSlot(DownloadStatus status)
{
    switch (status) {
    case DownloadStatus::downloading:
    case DownloadStatus::postProcessing:
    case DownloadStatus::merging:
    case DownloadStatus::remuxing:
    case DownloadStatus::converting:
        return true;
    default:
        return false;
    }
}

} // namespace tarvo
