#pragma once

#include "core/binaries/binary_providers.h"
#include "core/database/app_database.h"
#include "core/providers/provider_container.h"
#include "features/youtube_playlist/domain/repositories/playlist_execution_repository.h"
#include "features/source_analysis/domain/entities/playlist_listing.h"

#include <QString>

#include <memory>
#include <optional>

namespace tarvo {

class YouTubePlaylistRepository;

extern const Provider<PlaylistExecutionRepository> playlistExecutionRepositoryProvider;

// The browser whose cookies yt-dlp reads for a listing without its own authentication: none
// here; the composition root binds it to the settings' cookie source.
inline const Provider<std::optional<QString>> playlistListingCookiesFromBrowserProvider{
    [](ProviderRef&) { return std::make_shared<std::optional<QString>>(); },
    "playlistListingCookiesFromBrowserProvider"};

// The listing over the yt-dlp found (waiting for it to appear), the Deno runtime when present and
// the browser cookie setting; a change of either of the last two builds a new repository. Fails
// with "yt-dlp binary not found" when yt-dlp never appears.
extern const Provider<AsyncValue<std::shared_ptr<YouTubePlaylistRepository>>> youtubePlaylistRepositoryProvider;

// The listing of whichever repository the provider holds when it is called; a repository that
// cannot be had is the listing's failure.
FetchPlaylist playlistListingThrough(std::shared_ptr<AsyncValue<std::shared_ptr<YouTubePlaylistRepository>>> listing);

// The watched execution queries, started once and kept for the application's life.
extern const Provider<db::WatchQuery> playlistExecutionSessionsProvider;
extern const Provider<db::WatchQuery> pendingItemExecutionsProvider;
extern const Provider<db::WatchQuery> playlistExecutionHistorySummariesProvider;

} // namespace tarvo
