#pragma once

#include "core/errors/general_errors.h"
#include "core/network/shared_http_client_providers.h"
#include "core/providers/provider_container.h"
#include "features/browser/data/services/tiktok_embed_fallback_resolver.h"
#include "features/browser/data/services/web_view_extension_download_service.h"
#include "features/downloads/domain/repositories/yt_dlp_data_source.h"

#include <functional>
#include <memory>

namespace tarvo {

// The TikTok catalogue the page agent's catalogs read: a catalogue of its own, which the
// composition root binds (the downloads' data layer is out of this feature's reach).
struct WebViewTikTokCatalogResolver {
    std::function<QCoro::Task<GalleryDlInfo>(QString url)> extractInfo;
};

inline const Provider<WebViewTikTokCatalogResolver> webViewTikTokCatalogResolverProvider{
    [](ProviderRef&) { return std::make_shared<WebViewTikTokCatalogResolver>(); }, "webViewTikTokCatalogResolverProvider"};

inline const Provider<TikTokEmbedFallbackResolver> webViewTikTokEmbedFallbackResolverProvider{
    [](ProviderRef& ref) { return std::make_shared<TikTokEmbedFallbackResolver>(ref.read(sharedHttpClientProvider)); },
    "webViewTikTokEmbedFallbackResolverProvider"};

// The program's one yt-dlp engine, bound by the composition root; none until then.
inline const Provider<std::shared_ptr<YtDlpEngine>> webViewYtDlpCatalogResolverProvider{
    [](ProviderRef&) { return std::make_shared<std::shared_ptr<YtDlpEngine>>(); }, "webViewYtDlpCatalogResolverProvider"};

inline const Provider<WebViewExtensionDownloadService> webViewExtensionDownloadServiceProvider{
    [](ProviderRef& ref) {
        // Each source is read when a request first needs it.
        ProviderContainer* container = &ref.container();
        WebViewCatalogSources sources;
        sources.tiktokCatalog = [container](QString url) -> QCoro::Task<GalleryDlInfo> {
            const std::shared_ptr<WebViewTikTokCatalogResolver> resolver = container->readShared(webViewTikTokCatalogResolverProvider);
            if (!resolver->extractInfo)
                throw StateError(QStringLiteral("TikTok catalogue not bound"));
            QCoro::Task<GalleryDlInfo> extracting = resolver->extractInfo(std::move(url));
            GalleryDlInfo info = co_await extracting;
            co_return info;
        };
        sources.tiktokEmbedFallback = [container](QString url) -> QCoro::Task<GalleryDlInfo> {
            const std::shared_ptr<TikTokEmbedFallbackResolver> resolver = container->readShared(webViewTikTokEmbedFallbackResolverProvider);
            QCoro::Task<GalleryDlInfo> resolving = resolver->resolvePost(std::move(url));
            GalleryDlInfo info = co_await resolving;
            co_return info;
        };
        sources.ytDlpInfo = [container](QString url) -> QCoro::Task<YtDlpVideoInfo> {
            const std::shared_ptr<YtDlpEngine> engine = container->read(webViewYtDlpCatalogResolverProvider);
            if (!engine)
                throw StateError(QStringLiteral("yt-dlp not bound"));
            QCoro::Task<YtDlpVideoInfo> extracting = engine->extractInfo(std::move(url));
            YtDlpVideoInfo info = co_await extracting;
            co_return info;
        };
        return std::make_shared<WebViewExtensionDownloadService>(std::move(sources));
    },
    "webViewExtensionDownloadServiceProvider"};

} // namespace tarvo
