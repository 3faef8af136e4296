#pragma once

#include "core/providers/provider_container.h"
#include "core/providers/value_holder.h"
#include "core/conversion/conversion_config.h"

namespace tarvo {

// The settings the player's quick edit is adjusting: its users replace the whole record with a
// changed copy. Nothing resets it, so one quick edit's settings are there at the next, until the
// program ends.
using ConversionConfigNotifier = ValueHolder<ConversionConfig>;

inline const Provider<ConversionConfigNotifier> conversionConfigProvider{
    [](ProviderRef&) { return std::make_shared<ConversionConfigNotifier>(); }, "conversionConfigProvider"};

} // namespace tarvo
