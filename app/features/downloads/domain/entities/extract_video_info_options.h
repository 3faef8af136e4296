#pragma once

#include "features/settings/domain/entities/settings_preference_types.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tarvo {

// How one link is to be analysed: the browser cookies to try, the engine, the proxy and what the
// page around the link already told.
struct ExtractVideoInfoOptions {
    std::optional<QString> cookiesFromBrowser;
    std::optional<QString> cookiesFromBrowserFallback;
    std::optional<QStringList> cookiesFromBrowserFallbackChain;
    DownloadEngine engine = DownloadEngine::ytdlpOnly;
    // One media URL of an article page that the caller wants.
    std::optional<QString> preferredResolvedMediaUrl;
    std::optional<QString> proxyUrl;
    std::optional<QString> sourcePageThumbnail;
    std::optional<QString> sourcePageTitle;
    // Fail at once when yt-dlp says a login is needed.
    bool stopOnLoginRequired = false;
};

} // namespace tarvo
