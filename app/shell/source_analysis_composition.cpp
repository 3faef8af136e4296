/*
 * Builds the factory of source probes by turning the application's data sources and repositories
 * into a set of plain browse functions. The provider gathers what is ready at once and leaves the
 * playlist repository, the channel repository and the deno path as pending values. A coroutine
 * then awaits those, completes the backends and wraps them into services. The functions share
 * ownership of their data sources, while browser choice and proxy settings are looked up through
 * callbacks instead of being fixed at build time.
 */
#include "shell/source_analysis_composition.h"

#include "core/network/proxy_configuration.h"
#include "features/downloads/data/cookie_lease_providers.h"
#include "features/downloads/data/datasources/article_reader.h"
#include "features/downloads/data/datasources/download_engine_providers.h"
#include "features/downloads/data/datasources/yt_dlp_data_source_providers.h"
#include "features/settings/data/browser_cookie_import_service.h"
#include "features/settings/presentation/providers/settings_providers.h"
#include "features/youtube_channel/data/youtube_channel_repository.h"
#include "features/youtube_channel/presentation/providers/youtube_channel_providers.h"
#include "features/youtube_playlist/presentation/providers/youtube_playlist_providers.h"
#include "features/youtube_search/data/youtube_search_repository.h"

namespace tarvo {

namespace {

// The first three are still loading when this is filled. The playlists, search and channels
// members of backends stay empty until buildSourceProbeFactory sets them.
struct SourceAnalysisInputs {
    std::shared_ptr<AsyncValue<std::shared_ptr<YouTubePlaylistRepository>>> playlists;
    std::shared_ptr<AsyncValue<std::shared_ptr<YouTubeChannelRepository>>> channels;
    std::shared_ptr<AsyncValue<std::optional<QString>>> deno;
    SourceBrowseBackends backends;
    SourceProxyResolver proxy;
};

// The profile page of an Instagram author with the link's own cookie file, else the browser
// chosen for cookie import; a cookie source that fails counts as none.
BrowseInstagramProfile instagramProfileFetch(std::shared_ptr<GalleryDlDataSource> galleryDl,
                                             std::shared_ptr<CookieFilesForUrls> cookieFiles,
                                             std::function<std::optional<QString>()> cookiesFromBrowser)
{
    // This lambda is a coroutine and reads its captures after a suspension, so the function object
    // must stay alive until the returned task has finished.
    return [galleryDl, cookieFiles, cookiesFromBrowser](QString url, int start, int end, std::optional<QString> proxy)
               -> QCoro::Task<Result<InstagramProfilePage>> {
        // Declared outside the try so that the lease is held across the fetch, which works with
        // the path it gives.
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
        // At most one cookie source is passed on. With a lease the browser is never asked; if the
        // cookie read throws, the lease stays null and the browser is tried; if that throws too,
        // the fetch runs with neither.
        if (!cookiesFile) {
            try {
                browser = cookiesFromBrowser();
            } catch (...) {
            }
        }
        // Unlike a cookie failure, a failed fetch reaches the caller, but as a failure Result and
        // not as an exception.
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

// Takes its inputs by value because the coroutine's frame must own them across the awaits. An
// exception from any of the three awaits ends the build, and no factory is made.
QCoro::Task<std::shared_ptr<SourceProbeCoordinatorFactory>> buildSourceProbeFactory(SourceAnalysisInputs inputs)
{
    SourceBrowseBackends backends = inputs.backends;
    // Playlists come first because the search repository below takes its yt-dlp path from them.
    backends.playlists = co_await inputs.playlists->get();
    // A missing deno path is no error here: the empty optional is passed on to the search.
    const std::optional<QString> deno = co_await inputs.deno->get();
    backends.search = std::make_shared<YouTubeSearchRepository>(backends.playlists->ytdlpPath(), deno);
    backends.channels = co_await inputs.channels->get();
    co_return makeSourceProbeCoordinatorFactory(sourceBrowseServicesOver(backends), inputs.proxy);
}

} // namespace

// The playlists pointer is dereferenced right here, so it must be set before the call. The other
// pointers are used only when their function runs.
SourceBrowseServiceSet sourceBrowseServicesOver(const SourceBrowseBackends& backends)
{
    SourceBrowseServiceSet services;
    services.fetchPlaylist = backends.playlists->fetcher();
    // Each pointer is copied into a local so that the lambda owns its source; capturing the
    // backends reference would leave it dangling after the return.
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

const Provider<AsyncValue<std::shared_ptr<SourceProbeCoordinatorFactory>>> sourceProbeCoordinatorFactoryProvider{
    [](ProviderRef& ref) {
        SourceAnalysisInputs inputs;
        inputs.playlists = ref.readShared(youtubePlaylistRepositoryProvider);
        inputs.channels = ref.readShared(youtubeChannelRepositoryProvider);
        inputs.deno = ref.readShared(binaryPathProvider(BinaryType::deno));
        inputs.backends.ytdlp = ref.readShared(ytdlpDataSourceProvider);
        inputs.backends.tiktok = ref.readShared(tiktokCatalogDataSourceProvider);
        inputs.backends.galleryDl = ref.readShared(galleryDlDataSourceProvider);
        inputs.backends.cookieFiles = ref.readShared(cookiesFileForUrlProvider);
        ProviderContainer* root = &ref.container();
        // Read anew on each call, so a later choice of browser takes effect without building the
        // factory again. The raw pointer requires the container to outlive the services.
        inputs.backends.cookiesFromBrowser = [root] { return root->read(cookiesFromBrowserProvider); };
        std::shared_ptr<SettingsNotifier> settings = ref.readShared(settingsProvider);
        // The resolver sits behind a shared pointer so that every copy of the proxy function works
        // with the same one, and the settings are read whenever it asks for them.
        auto rotation = std::make_shared<ProxySnapshotResolver>([settings] {
            const SettingsState& s = settings->state();
            return ProxySettings{s.proxyList, s.proxyUrl.value_or(QString())};
        });
        inputs.proxy = [rotation] { return (*rotation)(); };
        // The pending value keeps its own copy of the inputs, so the build does not depend on ref,
        // which is used only while this lambda runs.
        return std::make_shared<AsyncValue<std::shared_ptr<SourceProbeCoordinatorFactory>>>(
            [inputs] { return buildSourceProbeFactory(inputs); });
    },
    "sourceProbeCoordinatorFactoryProvider"};

} // namespace tarvo
