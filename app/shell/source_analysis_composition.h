#pragma once

#include "core/binaries/binary_providers.h"
#include "core/providers/provider_container.h"
#include "features/source_analysis/data/source_browse_adapter_set.h"

#include <memory>

namespace tarvo {

// The browse adapters over the application's own services; kept for the life of the program and
// built again after a sign-in invalidates it (new adapters, empty caches). Fails when yt-dlp is
// missing: nothing can be browsed then.
extern const Provider<AsyncValue<std::shared_ptr<SourceProbeCoordinatorFactory>>> sourceProbeCoordinatorFactoryProvider;

} // namespace tarvo
