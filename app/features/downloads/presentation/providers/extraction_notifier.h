#pragma once

#include "core/providers/provider_container.h"
#include "features/downloads/data/link_analysis_providers.h"
#include "features/downloads/domain/services/extraction_notifier.h"

namespace tarvo {

// The holder lives as long as the root container and is rebuilt, idle and at generation 0, with
// the analysis use case.
inline const Provider<ExtractionNotifier> extractionProvider{
    [](ProviderRef& ref) {
        std::shared_ptr<ExtractVideoInfoUseCase> useCase = ref.readShared(extractVideoInfoUseCaseProvider);
        return std::make_shared<ExtractionNotifier>(
            [useCase](QString url, std::optional<QString> cookiesFile, ExtractVideoInfoOptions options) {
                return useCase->call(std::move(url), std::move(cookiesFile), std::move(options));
            });
    },
    "extractionProvider"};

} // namespace tarvo
