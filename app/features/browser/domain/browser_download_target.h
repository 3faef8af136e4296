#pragma once

#include <QString>

#include <optional>

namespace tarvo {

// What the user picked in the browser, handed to the download flow.
struct BrowserDownloadTarget {
    QString url;
    QString pageUrl;
    std::optional<QString> title;
    std::optional<QString> thumbnailUrl;
    // url is a media file or stream rather than a page.
    bool isDirectMedia = false;
    bool isHlsManifest = false;

    bool operator==(const BrowserDownloadTarget&) const = default;

    // A single-item page of a known platform.
    static bool isContentPage(const QString& url);
    // An article's own page: its path ends in ".html"/".htm" or its last segment is long.
    static bool isSpecificArticlePage(const QString& url);
};

} // namespace tarvo
