#pragma once

#include "core/providers/provider_container.h"
#include "features/downloads/domain/services/download_progress_registry.h"
#include "features/downloads/domain/services/playlist_context_holder.h"

namespace tarvo {

// The registry the engines and the queue write the live counters to; the screens read the same
// one through downloadProgressRegistryProvider.
extern const Provider<DownloadProgressRegistry> queueProgressRegistryProvider;

// The stamps the repository reads each new row's group from; the batch starts write the same
// ones through playlistContextHolderProvider.
extern const Provider<PlaylistContextHolder> queuePlaylistContextHolderProvider;

} // namespace tarvo
