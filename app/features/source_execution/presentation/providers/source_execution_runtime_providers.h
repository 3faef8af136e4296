#pragma once

#include "core/providers/provider_container.h"
#include "features/source_execution/domain/source_preparation_permit_pool.h"

#include <memory>

namespace tarvo {

// The preparation permits the coordinator and the live watch share: a running probe takes one of
// the two, so at most one preparation step runs beside it.
inline const Provider<SourcePreparationPermitPool> sourcePreparationPermitPoolProvider{
    [](ProviderRef&) { return std::make_shared<SourcePreparationPermitPool>(2); },
    "sourcePreparationPermitPoolProvider"};

// One live probe at a time in the whole application.
inline const Provider<SourcePreparationPermitPool> sourceLiveProbePermitPoolProvider{
    [](ProviderRef&) { return std::make_shared<SourcePreparationPermitPool>(1); },
    "sourceLiveProbePermitPoolProvider"};

} // namespace tarvo
