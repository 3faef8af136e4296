#pragma once

#include "core/providers/provider_container.h"
#include "features/downloads/domain/repositories/analysis_lookahead.h"
#include "features/downloads/presentation/providers/extraction_notifier.h"

namespace tarvo {

// The analyses started ahead for links waiting their turn, rebuilt with the analysis use case.
extern const Provider<AnalysisLookahead> extractionLookaheadProvider;

// The holder lives as long as the root container and is rebuilt, idle and at generation 0, with
// the analysis use case. Its analysis takes one started ahead for the same request.
extern const Provider<ExtractionNotifier> extractionProvider;

} // namespace tarvo
