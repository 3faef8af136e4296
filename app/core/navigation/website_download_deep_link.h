#pragma once

#include "core/utils/clock.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>
#include <utility>
#include <vector>

namespace tarvo {

enum class WebsiteDownloadQualityMode { appDefault, bestAvailable, resolution, unsupported };

enum class WebsiteDownloadDeepLinkError { invalidUrl };

// The quality a website asked for in a download link.
struct WebsiteDownloadQuality {
    WebsiteDownloadQualityMode mode = WebsiteDownloadQualityMode::appDefault;
    std::optional<QString> raw;
    std::optional<int> height;

    bool operator==(const WebsiteDownloadQuality&) const = default;

    // Never fails: a text that matches no rule is `unsupported` with the text kept.
    static WebsiteDownloadQuality parse(const std::optional<QString>& text);
};

// A website's "download" link, parsed; a link without one valid http(s) URL carries invalidUrl.
struct WebsiteDownloadDeepLinkRequest {
    QString fingerprint;
    std::optional<QString> url;
    WebsiteDownloadQuality quality;
    std::optional<WebsiteDownloadDeepLinkError> error;

    bool operator==(const WebsiteDownloadDeepLinkRequest&) const = default;

    static WebsiteDownloadDeepLinkRequest fromUri(const QUrl& uri);
};

// Drops a website request seen within the last 3 seconds, so that a link that reaches the program
// twice (launch argument and hand-off, or a double click) starts one download.
class RecentWebsiteDownloadDeepLinkGuard {
public:
    static constexpr qint64 kWindowMs = 3000;
    static constexpr int kCapacity = 32;

    explicit RecentWebsiteDownloadDeepLinkGuard(TimeSource clock = systemTimeSource()) : m_clock(std::move(clock)) {}

    // True when the request is new; it is then remembered.
    bool accept(const QString& fingerprint);
    int size() const { return static_cast<int>(m_seen.size()); }

private:
    TimeSource m_clock;
    std::vector<std::pair<QString, QDateTime>> m_seen; // in insertion order
};

// The query values of a link, form-decoded ("+" is a blank), every value of a key in order.
std::vector<QString> formDecodedQueryValues(const QUrl& uri, const QString& key);
bool queryHasKey(const QUrl& uri, const QString& key);

} // namespace tarvo
