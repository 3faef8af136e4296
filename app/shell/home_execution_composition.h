#pragma once

#include "features/home/presentation/providers/home_execution_composition.h"

namespace tarvo {

class ProviderContainer;

// The TikTok catalogue and the gallery engine's memory of it, the library's destinations dialog
// and the row-menu entries of other subsystems, for the home screen's executions.
HomeExecutionHooks homeExecutionHooksOf(ProviderContainer& container);

} // namespace tarvo
