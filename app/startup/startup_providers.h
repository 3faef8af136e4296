#pragma once

#include "core/navigation/uri_scheme_handler.h"
#include "core/providers/provider_container.h"
#include "startup/startup_subsystems.h"

#include <memory>

namespace tarvo {

// The subsystems outside this build that start-up calls; none unless the entry point or a test
// gives them.
inline const Provider<StartupSubsystems> startupSubsystemsProvider{
    [](ProviderRef&) { return std::make_shared<StartupSubsystems>(); }, "startupSubsystemsProvider"};

struct DeepLinkCallbackHolder {
    DeepLinkCallback callback;
};

// The "download" link callback: one dispatcher (and so one duplicate guard) for the life of the
// root container; website requests become the pending request the shell takes.
extern const Provider<DeepLinkCallbackHolder> downloadDeepLinkCallbackProvider;
// The "browser-update" link callback: the companion browser's update hand-off.
extern const Provider<DeepLinkCallbackHolder> browserUpdateDeepLinkCallbackProvider;

// The root container's observer: a provider whose value could not be made is logged as an error
// ("Provider <name> failed"), beside the error its reader gets.
void installAppProviderObserver(ProviderContainer& container);

} // namespace tarvo
