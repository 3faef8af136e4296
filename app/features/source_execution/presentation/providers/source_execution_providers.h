#pragma once

#include "core/providers/provider_container.h"
#include "features/source_execution/domain/repositories/source_organization_retry.h"

namespace tarvo {

class SourceExecutionRepository;

// One repository for the updater, the download engine's live hand-back and the due-work runtime;
// the composition root binds it to the clock and the engine's workspace removal.
extern const Provider<SourceExecutionRepository> sourceExecutionRepositoryProvider;

// The retry of a failed organisation, as the execution views offer it: that same repository.
extern const Provider<SourceOrganizationRetry> sourceOrganizationRetryProvider;

} // namespace tarvo
