#pragma once

#include "core/providers/provider_container.h"
#include "features/downloads/domain/rules/download_list_filter.h"

#include <QSet>

#include <functional>
#include <memory>

namespace tarvo {

class ClipboardRadarNotifier;
class DownloadHistoryQuerySource;

// The player's watch progress, which the history's watch filter reads: the ids of the downloads
// with a resume point. Unset, no download counts as watched; the composition root binds it
// (startup/subsystem_bindings.cpp).
struct WatchProgressBinding {
    std::function<QSet<qint64>()> idsWithProgress;
    // How far each download was watched, for the download list's watch filter.
    std::shared_ptr<const WatchProgressSource> fractions;
};
inline const Provider<WatchProgressBinding> watchProgressProvider{
    [](ProviderRef&) { return std::make_shared<WatchProgressBinding>(); }, "watchProgressProvider"};

// The paged history's query, rebuilt from the download list's filter on each of its changes; its
// watch filter reads the player's watch progress (watchProgressProvider).
extern const Provider<DownloadHistoryQuerySource> downloadHistoryQueryProvider;

// The home header's clipboard radar over the shared clipboard watcher and preview coordinator; it
// follows the setting "automatic clipboard detection", and switches it off when the watcher cannot
// start. It lives as long as the container; start-up reads it once after the first frame.
extern const Provider<ClipboardRadarNotifier> clipboardRadarProvider;

} // namespace tarvo
