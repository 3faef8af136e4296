#pragma once

#include <QtGlobal>

#include <algorithm>
#include <chrono>

namespace tarvo {

// Where playback of one download stopped.
struct WatchProgress {
    qint64 positionMs = 0;
    qint64 durationMs = 0;

    bool operator==(const WatchProgress&) const = default;

    std::chrono::milliseconds position() const { return std::chrono::milliseconds(positionMs); }
    // 0..1; 0 without a duration.
    double fraction() const
    {
        if (durationMs < 1)
            return 0.0;
        return std::clamp(double(positionMs) / double(durationMs), 0.0, 1.0);
    }
};

} // namespace tarvo
