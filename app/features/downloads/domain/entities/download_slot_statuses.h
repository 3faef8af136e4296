#pragma once

#include "features/downloads/domain/entities/download_status.h"

namespace tarvo {

// Whether a download in this status holds one of the concurrent-download slots: an engine is
// running for it. Pending and queued downloads wait for a slot, so they do not hold one.
inline constexpr bool occupiesDownloadSlot(DownloadStatus status) { return isIn(status, DownloadStatusSet::running); }

} // namespace tarvo
