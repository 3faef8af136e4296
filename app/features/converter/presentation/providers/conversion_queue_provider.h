#pragma once

#include "core/providers/provider_container.h"
#include "features/converter/presentation/providers/conversion_queue_notifier.h"

#include <functional>

namespace tarvo {

// What the queue reads of the settings, handed over by the composition root: asked each time a
// job completes or fails.
struct ConversionQueueSettings {
    std::function<bool()> notificationsEnabled;
};

extern const Provider<ConversionQueueSettings> conversionQueueSettingsProvider;
// The one conversion queue; its job list is the state every job view and the quit question read.
extern const Provider<ConversionQueueNotifier> conversionQueueProvider;

} // namespace tarvo
