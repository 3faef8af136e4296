#include "features/source_execution/presentation/providers/source_execution_providers.h"

#include "core/database/app_database.h"
#include "features/source_execution/data/source_execution_repository.h"

#include <memory>

namespace tarvo {

const Provider<SourceExecutionRepository> sourceExecutionRepositoryProvider{
    [](ProviderRef& ref) { return std::make_shared<SourceExecutionRepository>(ref.readShared(db::databaseProvider)); },
    "sourceExecutionRepositoryProvider"};

const Provider<SourceOrganizationRetry> sourceOrganizationRetryProvider{
    [](ProviderRef& ref) -> std::shared_ptr<SourceOrganizationRetry> {
        return ref.readShared(sourceExecutionRepositoryProvider);
    },
    "sourceOrganizationRetryProvider"};

} // namespace tarvo
