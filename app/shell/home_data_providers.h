#pragma once

#include "core/providers/provider_container.h"
#include "features/home/presentation/history/clipboard_radar_notifier.h"
#include "features/home/presentation/history/download_history_query_provider.h"

namespace tarvo {

// The paged history's query, rebuilt from the download list's filter on each of its changes; its
// watch filter reads the player's watch progress (watchProgressProvider).
extern const Provider<DownloadHistoryQuerySource> downloadHistoryQueryProvider;

// The home header's clipboard radar over the shared clipboard watcher and preview coordinator; it
// follows the setting "automatic clipboard detection", and switches it off when the watcher cannot
// start. It lives as long as the container; start-up reads it once after the first frame.
extern const Provider<ClipboardRadarNotifier> clipboardRadarProvider;

} // namespace tarvo
