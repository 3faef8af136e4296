#pragma once

#include "core/utils/enum_names.h"

#include <QString>

namespace tarvo {

// Where in a YouTube transfer an HTTP 403 struck: before any byte (a switch of route may help) or
// in the middle (the address expired; a locator refresh may resume the partial bytes).
enum class YouTubeHttp403Phase { notApplicable, beforeTransfer, midTransfer };

inline constexpr std::array<EnumName<YouTubeHttp403Phase>, 3> kYouTubeHttp403PhaseNames{{
    {YouTubeHttp403Phase::notApplicable, "notApplicable"},
    {YouTubeHttp403Phase::beforeTransfer, "beforeTransfer"},
    {YouTubeHttp403Phase::midTransfer, "midTransfer"},
}};

inline QString name(YouTubeHttp403Phase phase) { return enumName(kYouTubeHttp403PhaseNames, phase); }

// The phase of a failure of a YouTube URL: notApplicable unless it looked like a 403.
inline YouTubeHttp403Phase youTubeHttp403Phase(bool isYouTube, bool looksLikeHttp403, qint64 observedBytes)
{
    if (!isYouTube || !looksLikeHttp403)
        return YouTubeHttp403Phase::notApplicable;
    return observedBytes < 1 ? YouTubeHttp403Phase::beforeTransfer : YouTubeHttp403Phase::midTransfer;
}

} // namespace tarvo
