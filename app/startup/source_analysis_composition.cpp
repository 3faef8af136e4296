#include "startup/source_analysis_composition.h"

#include "features/downloads/data/datasources/article_reader.h"
#include "features/downloads/data/datasources/download_engine_providers.h"
#include "features/downloads/domain/repositories/cookie_files_for_urls.h"
#include "features/downloads/domain/repositories/yt_dlp_data_source.h"
#include "features/youtube_channel/data/youtube_channel_repository.h"
#include "features/youtube_playlist/data/youtube_playlist_repository.h"
#include "features/youtube_search/data/youtube_search_repository.h"

namespace tarvo {

namespace {

// The profile page of an Instagram author with the link's own cookie file, else the browser
// chosen for cookie import; a cookie source that fails counts as none.
BrowseInstagramProfile instagramProfileFetch(std::shared_ptr<GalleryDlDataSource> galleryDl,
                                             std::shared_ptr<CookieFilesForUrls> cookieFiles,
                                             std::function<std::optional<QString>()> cookiesFromBrowser)
{
    return [galleryDl, cookieFiles, cookiesFromBrowser](QString url, int start, int end, std::optional<QString> proxy)
               -> QCoro::Task<Result<InstagramProfilePage>> {
        std::shared_ptr<const CookieFileLease> lease;
        try {
            if (cookieFiles) {
                QCoro::Task<std::shared_ptr<const CookieFileLease>> reading = cookieFiles->read(url);
                lease = co_await std::move(reading);
            }
        } catch (...) {
        }
        std::optional<QString> cookiesFile = lease ? std::optional<QString>(lease->path()) : std::nullopt;
        std::optional<QString> browser;
        if (!cookiesFile) {
            try {
                browser = cookiesFromBrowser();
            } catch (...) {
            }
        }
        try {
            QCoro::Task<InstagramProfilePage> fetching =
                galleryDl->extractInstagramProfilePage(url, cookiesFile, browser, start, end, proxy);
            InstagramProfilePage page = co_await std::move(fetching);
            co_return Result<InstagramProfilePage>::success(std::move(page));
        } catch (...) {
            co_return Result<InstagramProfilePage>::failure(currentExceptionValue());
        }
    };
}

} // namespace

SourceBrowseServiceSet sourceBrowseServicesOver(const SourceBrowseBackends& backends)
{
    SourceBrowseServiceSet services;
    services.fetchPlaylist = backends.playlists->fetcher();
    std::shared_ptr<YtDlpDataSource> ytdlp = backends.ytdlp;
    services.extractSingle = [ytdlp](QString url) { return ytdlp->extractInfo(std::move(url)); };
    services.loadArticle = [](QString url, std::optional<QString> proxy) {
        return loadArticleVisualMetadata(std::move(url), std::move(proxy));
    };
    std::shared_ptr<TikTokCatalogDataSource> tiktok = backends.tiktok;
    services.tikwmExtract = [tiktok](QString url, std::optional<QString> proxy) {
        return tiktok->extractInfo(std::move(url), std::move(proxy));
    };
    services.instagramProfile = instagramProfileFetch(backends.galleryDl, backends.cookieFiles, backends.cookiesFromBrowser);
    std::shared_ptr<YouTubeSearchRepository> search = backends.search;
    services.searchPage = [search](QString url, int start, int end) { return search->searchPage(std::move(url), start, end); };
    std::shared_ptr<YouTubeChannelRepository> channels = backends.channels;
    services.channelListing = [channels](QString url, int start, int end) {
        return channels->getChannelInfo(std::move(url), start, end);
    };
    services.channelMetadata = [channels](QString url) { return channels->getChannelMetadata(std::move(url)); };
    services.channelRoot = [](const QString& url) { return YouTubeChannelRepository::channelRootUrl(url); };
    return services;
}

} // namespace tarvo
