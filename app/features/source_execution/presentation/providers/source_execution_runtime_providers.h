#pragma once

#include "core/providers/provider_container.h"

namespace tarvo {

class SourcePreparationPermitPool;

// The preparation permits the coordinator and the live watch share: a running probe takes one of
// the two, so at most one preparation step runs beside it.
extern const Provider<SourcePreparationPermitPool> sourcePreparationPermitPoolProvider;

// One live probe at a time in the whole application.
extern const Provider<SourcePreparationPermitPool> sourceLiveProbePermitPoolProvider;

} // namespace tarvo
