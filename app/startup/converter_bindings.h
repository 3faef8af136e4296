#pragma once

#include "core/navigation/conversion_access.h"

namespace tarvo {

class ProviderContainer;

// ConversionAccess over the one conversion queue and the shared conversion settings.
void bindConversionAccess(ProviderContainer& container);

} // namespace tarvo
