#pragma once

#include "features/downloads/domain/entities/download_call_context.h"
#include "features/downloads/domain/entities/sniff_context.h"

#include <QMap>
#include <QString>

#include <memory>
#include <optional>

namespace tarvo {

// The optional parts of a stamped sniff context.
struct SniffStampOptions {
    std::optional<HeaderMap> headers;
    bool isHlsManifest = false;
    std::optional<QMap<QString, HeaderMap>> requestHeadersByOrigin;
    std::optional<QString> thumbnail;
};

// What the browser saw around the media URLs it hands to the downloads (the page, its title and
// thumbnail, the request headers), remembered for the analysis and the engines that later work on
// those URLs. A call chain's own sniff context wins over the remembered one for its URL. Safe to
// use from any thread.
class DownloadRefererMemory {
public:
    virtual ~DownloadRefererMemory() = default;

    // Remembers the context for url and returns it; nothing (and nothing remembered) when url or
    // referer is empty.
    virtual std::optional<SniffContext> stamp(const QString& url, const QString& referer,
                                              const std::optional<QString>& title, SniffStampOptions options = {}) = 0;

    // The page to send as referer for url, its title and its thumbnail: the exact URL first, then
    // one of the same host and path.
    virtual std::optional<QString> lookup(const QString& url, const DownloadCallContext& call = {}) const = 0;
    virtual std::optional<QString> lookupTitle(const QString& url, const DownloadCallContext& call = {}) const = 0;
    virtual std::optional<QString> lookupThumbnail(const QString& url, const DownloadCallContext& call = {}) const = 0;
    // The headers scoped to an origin, for this very URL only.
    virtual std::optional<QMap<QString, HeaderMap>>
    lookupRequestHeadersByOrigin(const QString& url, const DownloadCallContext& call = {}) const = 0;

    // The title to show for a download of url: the page's title where the extracted one is only a
    // manifest or file name, the extracted one otherwise.
    virtual QString resolveExtractedTitle(const QString& url, const QString& extractedTitle,
                                          const DownloadCallContext& call = {}) const = 0;
};

// The process's one memory, which the engines read as well; what a dependency holds unless a
// composition hands it another.
std::shared_ptr<DownloadRefererMemory> sharedDownloadRefererMemory();

} // namespace tarvo
