#pragma once

#include "features/source_analysis/data/source_browse_adapter_set.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

class CookieFilesForUrls;
class GalleryDlDataSource;
class TikTokCatalogDataSource;
class YouTubeChannelRepository;
class YouTubePlaylistRepository;
class YouTubeSearchRepository;
class YtDlpDataSource;

// The program's own services that the browse adapters reach.
struct SourceBrowseBackends {
    std::shared_ptr<YouTubePlaylistRepository> playlists;
    std::shared_ptr<YouTubeSearchRepository> search;
    std::shared_ptr<YouTubeChannelRepository> channels;
    std::shared_ptr<YtDlpDataSource> ytdlp;
    std::shared_ptr<TikTokCatalogDataSource> tiktok;
    std::shared_ptr<GalleryDlDataSource> galleryDl;
    // None: no link has a cookie file of its own.
    std::shared_ptr<CookieFilesForUrls> cookieFiles;
    std::function<std::optional<QString>()> cookiesFromBrowser;
};

// The adapters' service functions over those services. An Instagram profile is read with the
// link's own cookie file, else the browser chosen for cookie import.
SourceBrowseServiceSet sourceBrowseServicesOver(const SourceBrowseBackends& backends);

} // namespace tarvo
