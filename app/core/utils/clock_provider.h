#pragma once

#include "core/providers/provider_container.h"
#include "core/utils/clock.h"

namespace tarvo {

// The clock services read from their container; tests override it with a fake to move time.
inline const Provider<Clock> clockProvider{[](ProviderRef&) { return systemClock(); }, "clockProvider"};

} // namespace tarvo
