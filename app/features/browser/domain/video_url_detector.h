#pragma once

#include "core/utils/video_platform.h"

#include <QString>

namespace tarvo {

// Whether an address is one downloadable item of a known platform.
struct VideoUrlDetection {
    bool isMediaPage = false;
    // As given: not trimmed, not lower-cased.
    QString url;
    // unknown whenever isMediaPage is false.
    VideoPlatform platform = VideoPlatform::unknown;

    bool operator==(const VideoUrlDetection&) const = default;
};

class VideoUrlDetector {
public:
    static VideoUrlDetection detect(const QString& url);
};

// Feeds, homes, explore pages and profile roots, whose many links belong to many posts. The host
// is not looked at.
class FeedUrlRules {
public:
    static bool isFeedOrProfileRoot(const QString& url);
};

} // namespace tarvo
