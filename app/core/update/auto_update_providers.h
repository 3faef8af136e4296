#pragma once

#include "core/providers/provider_container.h"
#include "core/update/auto_update_notifier.h"

namespace tarvo {

// The process's self-updater: the brand's retries, the analytics events, the network monitor's
// probe and online changes, and the published offer it follows.
extern const Provider<AutoUpdateNotifier> autoUpdateProvider;

// The analytics event a download start is reported under, chosen by what started it.
QString downloadStartEventFor(const QString& source);

} // namespace tarvo
