#include "shell/home_execution_composition.h"
#include "features/settings/presentation/providers/proxy_route_providers.h"

#include "core/network/proxy_configuration.h"
#include "core/providers/provider_container.h"
#include "core/utils/platform_detector.h"
#include "features/downloads/presentation/widgets/quick_download_sheet.h"
#include "features/downloads/presentation/providers/download_engine_access.h"
#include "features/downloads/data/datasources/download_engine_providers.h"
#include "features/library/presentation/providers/library_destination_roads.h"
#include "features/settings/presentation/providers/settings_providers.h"
#include "shell/home_screen_composition.h"
#include "shell/subsystem_slots.h"

namespace tarvo {

HomeExecutionHooks homeExecutionHooksOf(ProviderContainer& container)
{
    HomeExecutionHooks hooks;
    const std::shared_ptr<TikTokCatalogDataSource> catalogue = container.readShared(tiktokCatalogDataSourceProvider);
    hooks.refreshTikTokCatalogue = [catalogue](QString url, std::optional<QString> proxyUrl) {
        return catalogue->refreshInfo(std::move(url), std::move(proxyUrl));
    };
    const std::shared_ptr<GalleryDlDataSource> gallery = container.readShared(galleryDlDataSourceProvider);
    hooks.rememberTikTokCatalogue = [gallery](QString url, GalleryDlInfo info, std::optional<QString> proxyUrl) {
        gallery->rememberResolvedInfo(url, info, proxyUrl);
    };
    ProviderContainer* root = &container;
    hooks.chooseDestination = [root](QWidget* context, std::optional<QString> collectionId) {
        return chooseLibraryDestination(*root, context, false, std::move(collectionId), false);
    };
    hooks.menuEntries = [root](DownloadItemMenuServices& menu) { menu = root->read(downloadMenuEntriesProvider); };
    LinkAnalysis analysis = linkAnalysisOf(container);
    hooks.analyseWith = [analysis](QString url, std::optional<QString> cookiesFile, ExtractVideoInfoOptions options) {
        return analysis(std::move(url), std::move(cookiesFile), std::move(options));
    };
    const QuickSheetServices sheetServices = quickSheetServicesOf(container);
    hooks.chooseHeroOptions = [sheetServices](QWidget* context, VideoInfo info, QString sourceUrl, FormatPresetExtended preset) {
        // The execution's own link names the platform: the analysis may have settled elsewhere.
        const VideoPlatform platform = PlatformDetector::detectPlatform(sourceUrl);
        return QuickDownloadSheet::show(context, std::move(info), platform, sheetServices(), std::move(preset), 0,
                                        std::move(sourceUrl));
    };
    hooks.resolveProxy = sharedProxyResolverOf(container);
    return hooks;
}

} // namespace tarvo
