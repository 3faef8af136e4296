#include "features/downloads/presentation/providers/extraction_providers.h"

#include "features/downloads/data/link_analysis_providers.h"
#include "features/downloads/domain/usecases/extraction_lookahead.h"

#include <memory>
#include <optional>
#include <utility>

namespace tarvo {

// The analyses started ahead for links waiting their turn, rebuilt with the analysis use case.
const Provider<AnalysisLookahead> extractionLookaheadProvider{
    [](ProviderRef& ref) -> std::shared_ptr<AnalysisLookahead> {
        std::shared_ptr<ExtractVideoInfoUseCase> useCase = ref.readShared(extractVideoInfoUseCaseProvider);
        return std::make_shared<ExtractionLookahead>(
            [useCase](QString url, std::optional<QString> cookiesFile, ExtractVideoInfoOptions options) {
                return useCase->call(std::move(url), std::move(cookiesFile), std::move(options));
            });
    },
    "extractionLookaheadProvider"};

// The holder lives as long as the root container and is rebuilt, idle and at generation 0, with
// the analysis use case. Its analysis takes one started ahead for the same request.
const Provider<ExtractionNotifier> extractionProvider{
    [](ProviderRef& ref) {
        std::shared_ptr<AnalysisLookahead> lookahead = ref.readShared(extractionLookaheadProvider);
        return std::make_shared<ExtractionNotifier>(
            [lookahead](QString url, std::optional<QString> cookiesFile, ExtractVideoInfoOptions options) {
                return lookahead->call(std::move(url), std::move(cookiesFile), std::move(options));
            });
    },
    "extractionProvider"};

} // namespace tarvo
