#pragma once

#include "core/providers/provider_container.h"
#include "features/home/presentation/providers/download_item_menu_services.h"
#include "features/home/presentation/providers/home_data_providers.h"

#include <memory>

namespace tarvo {

// What the shell's screens take from subsystems that are built outside the shell. The shell reads
// each where it composes a screen; the composition root binds them all in one place
// (startup/subsystem_bindings.cpp). Unbound, each provider is its null binding: the entry it
// drives stays out of the screen. The player's watch progress (watchProgressProvider) is home's,
// since the history's query that home builds reads it.

// The row-menu entries of other subsystems (the player's queue, the converter, support, the in-app
// browser, the transfer service); a menu shows an entry once its function is set.
inline const Provider<DownloadItemMenuServices> downloadMenuEntriesProvider{
    [](ProviderRef&) { return std::make_shared<DownloadItemMenuServices>(); }, "downloadMenuEntriesProvider"};

} // namespace tarvo
