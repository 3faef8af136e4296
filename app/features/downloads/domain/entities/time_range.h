#pragma once

#include <chrono>

namespace tarvo {

// A (start, end) section of a media file.
struct TimeRange {
    std::chrono::microseconds start{0};
    std::chrono::microseconds end{0};

    bool operator==(const TimeRange&) const = default;
};

} // namespace tarvo
