#pragma once

#include "core/providers/provider_container.h"
#include "core/providers/value_holder.h"
#include "features/source_execution/domain/repositories/source_organization_retry.h"

#include <QString>

#include <optional>

namespace tarvo {

class SourceExecutionRepository;

// One repository for the updater, the download engine's live hand-back and the due-work runtime;
// the composition root binds it to the clock and the engine's workspace removal.
extern const Provider<SourceExecutionRepository> sourceExecutionRepositoryProvider;

// The retry of a failed organisation, as the execution views offer it: that same repository.
extern const Provider<SourceOrganizationRetry> sourceOrganizationRetryProvider;

// An execution another part of the program wants shown (a clicked notice of it): the home screen
// takes the id, sets none again and opens that execution.
inline const Provider<ValueHolder<std::optional<QString>>> pendingPlaylistExecutionOpenProvider{
    [](ProviderRef&) { return std::make_shared<ValueHolder<std::optional<QString>>>(); },
    "pendingPlaylistExecutionOpenProvider"};

} // namespace tarvo
