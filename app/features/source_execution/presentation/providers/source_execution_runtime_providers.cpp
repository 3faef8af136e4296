#include "features/source_execution/presentation/providers/source_execution_runtime_providers.h"

#include "features/source_execution/domain/source_preparation_permit_pool.h"

#include <memory>

namespace tarvo {

const Provider<SourcePreparationPermitPool> sourcePreparationPermitPoolProvider{
    [](ProviderRef&) { return std::make_shared<SourcePreparationPermitPool>(2); },
    "sourcePreparationPermitPoolProvider"};

const Provider<SourcePreparationPermitPool> sourceLiveProbePermitPoolProvider{
    [](ProviderRef&) { return std::make_shared<SourcePreparationPermitPool>(1); },
    "sourceLiveProbePermitPoolProvider"};

} // namespace tarvo
