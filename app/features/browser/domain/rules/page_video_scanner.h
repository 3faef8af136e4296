#pragma once

#include "core/utils/video_platform.h"

#include <QList>
#include <QString>

namespace tarvo {

// A link to one media item of a known platform, found in the page.
struct DetectedVideoLink {
    QString url;
    QString title;
    VideoPlatform platform = VideoPlatform::unknown;

    bool operator==(const DetectedVideoLink& other) const { return url == other.url; }
};

// The page scan: a script that collects the page's links, videos, frames and declared video whose
// address is a platform's media page, and the parser of its answer.
class PageVideoScannerService {
public:
    // An immediately invoked function whose value is the JSON text of the found links.
    QString generateScanScript() const;
    // The links in the order found; empty for any malformed answer.
    QList<DetectedVideoLink> parseResults(const QString& text) const;

    // The address's platform by the scan's pattern table, first match in table order.
    static VideoPlatform detectPlatform(const QString& url);
    // The last path segment, percent-decoded; the host for an empty path.
    static QString titleFromUrl(const QString& url);
    // The address cut at its query and fragment, without trailing "/", lower-cased; a "v" of its
    // query (the video of a watch page) is kept as it was written.
    static QString dedupKey(const QString& url);
};

} // namespace tarvo
