#include "features/settings/presentation/providers/proxy_route_providers.h"
#include "startup/source_analysis_composition.h"

#include "core/binaries/binary_providers.h"
#include "core/network/proxy_configuration.h"
#include "core/providers/provider_container.h"
#include "features/downloads/data/datasources/download_engine_providers.h"
#include "features/downloads/domain/repositories/cookie_files_for_urls.h"
#include "features/downloads/domain/repositories/yt_dlp_data_source.h"
#include "features/settings/data/browser_cookie_import_service.h"
#include "features/settings/presentation/providers/settings_providers.h"
#include "features/source_analysis/presentation/providers/source_probe_providers.h"
#include "features/youtube_channel/data/youtube_channel_repository.h"
#include "features/youtube_channel/presentation/providers/youtube_channel_providers.h"
#include "features/youtube_playlist/data/youtube_playlist_repository.h"
#include "features/youtube_playlist/presentation/providers/youtube_playlist_providers.h"
#include "features/youtube_search/data/youtube_search_repository.h"

namespace tarvo {

namespace {

struct SourceAnalysisInputs {
    std::shared_ptr<AsyncValue<std::shared_ptr<YouTubePlaylistRepository>>> playlists;
    std::shared_ptr<AsyncValue<std::shared_ptr<YouTubeChannelRepository>>> channels;
    std::shared_ptr<AsyncValue<std::optional<QString>>> deno;
    SourceBrowseBackends backends;
    SourceProxyResolver proxy;
};

QCoro::Task<std::shared_ptr<SourceProbeCoordinatorFactory>> buildSourceProbeFactory(SourceAnalysisInputs inputs)
{
    SourceBrowseBackends backends = inputs.backends;
    backends.playlists = co_await inputs.playlists->get();
    const std::optional<QString> deno = co_await inputs.deno->get();
    backends.search = std::make_shared<YouTubeSearchRepository>(backends.playlists->ytdlpPath(), deno);
    backends.channels = co_await inputs.channels->get();
    co_return makeSourceProbeCoordinatorFactory(sourceBrowseServicesOver(backends), inputs.proxy);
}

} // namespace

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
        inputs.backends.cookiesFromBrowser = [root] { return root->read(cookiesFromBrowserProvider); };
        std::shared_ptr<SettingsNotifier> settings = ref.readShared(settingsProvider);
        inputs.proxy = sharedProxyResolverOf(ref);
        return std::make_shared<AsyncValue<std::shared_ptr<SourceProbeCoordinatorFactory>>>(
            [inputs] { return buildSourceProbeFactory(inputs); });
    },
    "sourceProbeCoordinatorFactoryProvider"};

} // namespace tarvo
