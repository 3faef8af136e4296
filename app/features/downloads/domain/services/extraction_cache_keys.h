#pragma once

#include <QString>
#include <QUrl>

namespace tarvo {

// The keys under which the extraction caches keep a link's analysis: links to the same media on
// the same platform (short links, mobile hosts, tracking parameters) share one key.
class ExtractionCacheKeys {
public:
    // The in-memory cache and history key: fragment and non-default port kept.
    static QString memoryKey(const QString& url);
    // The file cache key: scheme, host, non-default port, path and query only.
    static QString fileKey(const QString& url);
    // The platform's canonical form of a link (YouTube watch pages, X, Instagram and TikTok hosts).
    static QUrl canonicalizePlatformUrl(const QUrl& url);
};

} // namespace tarvo
