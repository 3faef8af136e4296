#pragma once

#include "core/providers/provider_container.h"
#include "features/home/presentation/history/download_history_query_provider.h"
#include "features/downloads/domain/rules/download_list_filter.h"
#include "features/home/presentation/list/download_list_actions.h"

#include <memory>

namespace tarvo {

// What the shell's screens take from subsystems that are built outside the shell. The shell reads
// each where it composes a screen; the composition root binds them all in one place
// (startup/subsystem_bindings.cpp). Unbound, each provider is its null binding: the entry it
// drives stays out of the screen.

// The row-menu entries of other subsystems (the player's queue, the converter, support, the in-app
// browser, the transfer service); a menu shows an entry once its function is set.
inline const Provider<DownloadItemMenuServices> downloadMenuEntriesProvider{
    [](ProviderRef&) { return std::make_shared<DownloadItemMenuServices>(); }, "downloadMenuEntriesProvider"};

// The player's watch progress, which the history's watch filter reads: the ids of the downloads
// with a resume point. Unset, no download counts as watched.
struct WatchProgressBinding {
    DownloadHistoryQuerySource::DownloadIdsWithProgress idsWithProgress;
    // How far each download was watched, for the download list's watch filter.
    std::shared_ptr<const WatchProgressSource> fractions;
};
inline const Provider<WatchProgressBinding> watchProgressProvider{
    [](ProviderRef&) { return std::make_shared<WatchProgressBinding>(); }, "watchProgressProvider"};

} // namespace tarvo
