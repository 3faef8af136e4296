#pragma once

#include <QString>

#include <optional>

namespace tarvo {

// Which of the media behind a link are fetched: those uploaded within the dates and those whose
// length lies within the bounds. Each bound absent: no limit on that side. The settings choose
// them, a start carries them, a download's stored plan keeps them for its retries and a run hands
// them to yt-dlp.
struct LinkFilters {
    // yt-dlp dates, YYYYMMDD; empty counts as absent.
    std::optional<QString> dateAfter;
    std::optional<QString> dateBefore;
    // Seconds.
    std::optional<int> minDuration;
    std::optional<int> maxDuration;

    bool operator==(const LinkFilters&) const = default;
};

} // namespace tarvo
