#pragma once

#include "core/providers/provider_container.h"

namespace tarvo {

struct HomeScreenDependencies;
class YouTubePlaylistNotifier;

// The playlist sheet's listing, one for the application's life: its pages come from the yt-dlp
// listing, each load with a fresh lease of the in-app browser's cookies, through the proxy the
// settings name.
extern const Provider<YouTubePlaylistNotifier> youtubePlaylistProvider;

// Binds the home screen's playlist sheet: a YouTube playlist link opens it, its submission is
// accepted as an execution that the screen's execution runtime prepares, and the one video chosen
// alone goes back to the start road.
void bindPlaylistSheet(ProviderContainer& container, HomeScreenDependencies& deps);

} // namespace tarvo
