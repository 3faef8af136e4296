/*
 * Resolves download engines from the provider container and hands them out as plain callables, or
 * as a shared pointer for gallery-dl, so callers need neither the concrete classes nor the
 * container afterwards.
 */
#include "features/downloads/presentation/providers/download_engine_access.h"

#include "core/providers/provider_container.h"
#include "features/downloads/data/datasources/download_engine_providers.h"
#include "features/downloads/data/link_analysis_providers.h"

namespace tarvo {

LinkAnalysis linkAnalysisOf(ProviderContainer& container)
{
    // The provider is read once, here, not per call. The lambda's copy of the pointer keeps this
    // use case alive as long as any copy of the returned function exists.
    std::shared_ptr<ExtractVideoInfoUseCase> analysis = container.readShared(extractVideoInfoUseCaseProvider);
    return [analysis](QString url, std::optional<QString> cookiesFile, ExtractVideoInfoOptions options) {
        return analysis->call(std::move(url), std::move(cookiesFile), std::move(options));
    };
}

LinkAnalysisInContext linkAnalysisInContextOf(ProviderContainer& container)
{
    std::shared_ptr<ExtractVideoInfoUseCase> analysis = container.readShared(extractVideoInfoUseCaseProvider);
    return [analysis](QString url, std::optional<QString> cookiesFile, ExtractVideoInfoOptions options,
                      DownloadCallContext context) {
        return analysis->call(std::move(url), std::move(cookiesFile), std::move(options), std::move(context));
    };
}

std::shared_ptr<GalleryDlDataSource> galleryDlDataSourceOf(ProviderRef& ref)
{
    return ref.readShared(galleryDlDataSourceProvider);
}

TikTokCatalogReader tiktokCatalogReaderOf(ProviderContainer& container)
{
    // The reader co-owns the data source, but its lambda is no coroutine: it just passes on
    // extractCatalog's task, which gains no share of catalog here.
    std::shared_ptr<TikTokCatalogDataSource> catalog = container.readShared(tiktokCatalogDataSourceProvider);
    return [catalog](QString url, std::optional<QString> proxyUrl) {
        return catalog->extractCatalog(std::move(url), std::move(proxyUrl));
    };
}

} // namespace tarvo
