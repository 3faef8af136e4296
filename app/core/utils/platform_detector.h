#pragma once

#include "core/utils/video_platform.h"

#include <QString>

#include <optional>

namespace tarvo {

// Which platform a link belongs to, and a few shape tests on links. Pure functions: no network,
// no disk, nothing thrown for any input.
class PlatformDetector {
public:
    static VideoPlatform detectPlatform(const QString& url);
    // The 11-character video id, searched in the raw text.
    static std::optional<QString> extractYouTubeVideoId(const QString& text);
    static bool isTikTokPhotoUrl(const QString& url);
    static bool isHlsStream(const QString& url);
    static bool isDirectUrl(const QString& text);
    static FacebookMediaType detectFacebookMediaType(const QString& url);
    // The platform's sign-in page; none for platforms without one.
    static std::optional<QString> getLoginUrl(VideoPlatform platform);
};

} // namespace tarvo
