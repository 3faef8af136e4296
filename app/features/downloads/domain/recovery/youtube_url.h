#pragma once

#include <QString>

namespace tarvo {

// What marks a YouTube address.
class YouTubeUrl {
public:
    // The lower-cased URL contains YouTube's web domain or its short-link domain.
    static bool isYouTube(const QString& url);
};

} // namespace tarvo
