#pragma once

#include <QString>

#include <optional>

namespace tarvo {

// What marks a YouTube address and which video it names.
class YouTubeUrl {
public:
    // The lower-cased URL contains YouTube's web domain or its short-link domain.
    static bool isYouTube(const QString& url);
    // The video id of a watch, short-link, shorts, live or embed address; none for anything else.
    static std::optional<QString> videoId(const QString& url);
};

} // namespace tarvo
