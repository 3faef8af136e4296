#include "startup/link_preview_composition.h"
#include "features/settings/presentation/providers/proxy_route_providers.h"

#include "core/storage/preferences_providers.h"
#include "core/utils/json_fields.h"
#include "features/downloads/data/datasources/download_engine_providers.h"
#include "features/downloads/presentation/providers/extraction_history_notifier.h"
#include "features/floating_capture/presentation/providers/floating_capture_providers.h"
#include "features/settings/presentation/providers/settings_providers.h"

namespace tarvo {

namespace {

LinkPreviewHosts configuredHosts(const PreferencesStore& preferences)
{
    const std::optional<QJsonObject> stored = parseJsonObject(preferences.getString(LinkPreviewHosts::settingKey));
    return stored ? LinkPreviewHosts::fromJson(*stored) : LinkPreviewHosts{};
}

} // namespace

LightweightPreviewService::TikTokPhotoPreview tiktokPhotoPreview(TikTokCatalogReader catalog, ProxyResolver proxies)
{
    return [catalog = std::move(catalog), proxies = std::move(proxies)](QString url) -> QCoro::Task<VideoPreview> {
        const ProxyRouteSnapshot route = captureProxyRoute(proxies);
        QCoro::Task<TikTokPostCatalog> reading = catalog(url, route.proxyUrl);
        const TikTokPostCatalog post = co_await std::move(reading);
        const UrlClassification c = UrlPatternService::classify(url);
        VideoPreview preview = c.toPreview();
        preview.platform = VideoPlatform::tiktok;
        preview.urlType = UrlType::video;
        preview.itemId = c.id ? c.id : std::optional<QString>(post.postId);
        if (!post.title.isEmpty())
            preview.title = post.title;
        preview.uploader = post.uploader;
        preview.thumbnailUrl = post.thumbnail;
        preview.hasFetchedMetadata = !post.title.isEmpty() || (post.uploader && !post.uploader->isEmpty());
        co_return preview;
    };
}

void bindLinkPreviews(ProviderContainer& container)
{
    container.overrideWith(lightweightPreviewServiceProvider, [](ProviderRef& ref) {
        std::shared_ptr<TikTokCatalogDataSource> catalog = ref.readShared(tiktokCatalogDataSourceProvider);
        LightweightPreviewService::TikTokPhotoPreview photo = tiktokPhotoPreview(
            [catalog](QString url, std::optional<QString> proxy) { return catalog->extractCatalog(std::move(url), std::move(proxy)); },
            sharedProxyResolverOf(ref));
        auto service = std::make_shared<LightweightPreviewService>(configuredHosts(*ref.readShared(sharedPreferencesProvider)),
                                                                   std::move(photo));
        LightweightPreviewService* raw = service.get();
        ref.onDispose([raw] { raw->dispose(); });
        return service;
    });
    container.overrideWith(clipboardPreviewCoordinatorProvider, [](ProviderRef& ref) -> std::shared_ptr<ClipboardPreviewResolver> {
        std::shared_ptr<LightweightPreviewService> previews = ref.readShared(lightweightPreviewServiceProvider);
        std::shared_ptr<ExtractionHistoryNotifier> history = ref.readShared(extractionHistoryProvider);
        return std::make_shared<ClipboardPreviewCoordinator>(
            [previews](const QString& url) { return previews->fetchPreview(url); },
            [history](QString url) { return history->rememberClipboardUrl(std::move(url)); },
            [history](VideoPreview preview) { return history->rememberClipboardPreview(std::move(preview)); });
    });
}

} // namespace tarvo
