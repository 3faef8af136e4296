/*
 * Assembles the link analysis use case from the engines and services that other providers hold, so
 * that its readers need to know none of them. It keeps no state beyond the provider itself.
 */
#pragma once

#include "core/services/backend_providers.h"
#include "core/providers/provider_container.h"
#include "core/services/circuit_breaker_service.h"
#include "core/utils/clock_provider.h"
#include "features/downloads/data/datasources/article_reader.h"
#include "features/downloads/data/datasources/download_engine_providers.h"
#include "features/downloads/data/datasources/yt_dlp_data_source_providers.h"
#include "features/downloads/domain/services/extraction_browser_cookie_source_registry.h"
#include "features/downloads/domain/usecases/extract_video_info_use_case.h"

namespace tarvo {

// The application's one link analysis: its failures go to the backend without anyone waiting.
inline const Provider<ExtractVideoInfoUseCase> extractVideoInfoUseCaseProvider{
    [](ProviderRef& ref) {
        // The arguments go by position, yt-dlp before gallery-dl. The lambda captures nothing, so
        // it does not depend on the ref after construction, and it takes the URL and proxy by
        // value.
        return std::make_shared<ExtractVideoInfoUseCase>(
            ref.readShared(ytdlpDataSourceProvider), ref.readShared(galleryDlDataSourceProvider),
            ref.readShared(circuitBreakerProvider), backendExtractionFailureSink(ref.readShared(backendServiceProvider)),
            ref.readShared(extractionBrowserCookieSourceRegistryProvider),
            [](QString url, std::optional<QString> proxyUrl) { return loadArticleVisualMetadata(url, proxyUrl); },
            ref.readShared(clockProvider));
    },
    "extractVideoInfoUseCaseProvider"};

} // namespace tarvo
