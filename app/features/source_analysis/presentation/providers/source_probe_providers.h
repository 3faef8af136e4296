#pragma once

#include "core/binaries/binary_providers.h"
#include "core/providers/provider_container.h"
#include "features/source_analysis/domain/entities/source_probe_coordinator.h"

#include <memory>

namespace tarvo {

// The browse adapters over the application's own services, composed at the root (app/startup),
// which sees every engine; kept for the life of the program and built again after a sign-in
// invalidates it (new adapters, empty caches). Fails when yt-dlp is missing: nothing can be
// browsed then.
extern const Provider<AsyncValue<std::shared_ptr<SourceProbeCoordinatorFactory>>> sourceProbeCoordinatorFactoryProvider;

} // namespace tarvo
