#pragma once

#include <QMap>
#include <QString>

#include <optional>

namespace tarvo {

// Request headers by name, as the browser sent them.
using HeaderMap = QMap<QString, QString>;

// What the built-in browser (or an article page) saw around one media URL: the page it was found
// on, that page's title and thumbnail, the request headers, and whether it is an HLS manifest.
struct SniffContext {
    QString referer;
    std::optional<QString> title;
    std::optional<QString> thumbnail;
    std::optional<HeaderMap> headers;
    std::optional<QMap<QString, HeaderMap>> requestHeadersByOrigin;
    bool isHlsManifest = false;

    bool operator==(const SniffContext&) const = default;
};

// A sniff context bound to the one media URL a call chain works on.
struct ScopedSniffContext {
    QString url;
    SniffContext context;

    bool operator==(const ScopedSniffContext&) const = default;
};

} // namespace tarvo
