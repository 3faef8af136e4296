#pragma once

#include <QtGlobal>

namespace tarvo {

// An engine run that has started and not yet ended: its process may still be alive, whatever
// the download's record says by now.
struct LiveEngineRun {
    qint64 downloadId = 0;
    // A pause holds the process stopped (not a stop under way).
    bool suspended = false;
    bool operator==(const LiveEngineRun&) const = default;
};

} // namespace tarvo
