#pragma once

#include "core/database/app_database.h"
#include "core/providers/provider_container.h"
#include "features/source_execution/data/source_execution_repository.h"

#include <memory>

namespace tarvo {

// One repository for the updater, the download engine's live hand-back and the due-work runtime;
// the composition root binds it to the clock and the engine's workspace removal.
inline const Provider<SourceExecutionRepository> sourceExecutionRepositoryProvider{
    [](ProviderRef& ref) { return std::make_shared<SourceExecutionRepository>(ref.readShared(db::databaseProvider)); },
    "sourceExecutionRepositoryProvider"};

} // namespace tarvo
