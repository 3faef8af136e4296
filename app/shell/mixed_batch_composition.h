#pragma once

#include "core/providers/provider_container.h"
#include "features/home/presentation/header/mixed_batch_import_dialog.h"

#include <memory>

namespace tarvo {

struct HomeSourceRoad;

// The mixed batch's own services: a fresh draft session over the program's browse adapters and
// quick YouTube previews, and the source dialog in batch-draft mode for a source of the draft.
void bindMixedBatchDrafts(ProviderContainer& container, MixedBatchServices& services);

// The home screen's acceptance of a finished draft: planned into executions (all direct links in
// one, each chosen source in its own) and committed in one transaction; a refusal is shown and
// keeps the draft.
MixedBatchAccept mixedBatchAcceptance(ProviderContainer& container, std::shared_ptr<HomeSourceRoad> road);

} // namespace tarvo
