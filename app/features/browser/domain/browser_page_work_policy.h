#pragma once

#include <QString>

namespace tarvo {

// The extra work a loaded page gets: none on YouTube (its own player and pages are left alone),
// all of it elsewhere.
struct BrowserPageWorkPolicy {
    bool hideAds = true;
    bool interceptMedia = true;
    bool scanPage = true;

    static BrowserPageWorkPolicy forUrl(const QString& url);
    // YouTube's web or short-link host or a subdomain of either.
    static bool isYouTubeUrl(const QString& url);
};

} // namespace tarvo
