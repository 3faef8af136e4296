#pragma once

#include "core/utils/enum_names.h"

#include <QString>

namespace tarvo {

enum class YouTubeAuthMode { anonymous, authenticated };
enum class YouTubeTransport { direct, hls };

inline constexpr std::array<EnumName<YouTubeAuthMode>, 2> kYouTubeAuthModeNames{{
    {YouTubeAuthMode::anonymous, "anonymous"},
    {YouTubeAuthMode::authenticated, "authenticated"},
}};
inline constexpr std::array<EnumName<YouTubeTransport>, 2> kYouTubeTransportNames{{
    {YouTubeTransport::direct, "direct"},
    {YouTubeTransport::hls, "hls"},
}};

inline QString name(YouTubeAuthMode mode) { return enumName(kYouTubeAuthModeNames, mode); }
inline QString name(YouTubeTransport transport) { return enumName(kYouTubeTransportNames, transport); }

// One way of reaching a YouTube video: with or without the user's cookies, directly or over HLS.
struct YouTubeAttempt {
    YouTubeAuthMode authMode = YouTubeAuthMode::anonymous;
    YouTubeTransport transport = YouTubeTransport::direct;
    int index = 0;
    // False for attempts that may not be switched to another mode (a forced web-view attempt).
    bool recoveryAllowed = true;

    bool usesCookies() const { return authMode == YouTubeAuthMode::authenticated; }
    bool operator==(const YouTubeAttempt&) const = default;
};

} // namespace tarvo
