#pragma once

#include <chrono>
#include <optional>

namespace tarvo {

// The section between the two points, when both are set and in order.
inline std::optional<std::chrono::milliseconds> trimSelectionDuration(std::optional<std::chrono::milliseconds> start,
                                                                      std::optional<std::chrono::milliseconds> end)
{
    if (!start || !end || *start >= *end)
        return std::nullopt;
    return *end - *start;
}

// A section of at least one whole second can be exported.
inline bool canExportTrimSelection(std::optional<std::chrono::milliseconds> start, std::optional<std::chrono::milliseconds> end)
{
    const auto duration = trimSelectionDuration(start, end);
    return duration && *duration >= std::chrono::milliseconds(1000);
}

} // namespace tarvo
