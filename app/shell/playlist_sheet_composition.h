#pragma once

#include "core/providers/provider_container.h"
#include "shell/playlist_execution_acceptance.h"

#include <QPointer>
#include <QWidget>

namespace tarvo {

struct HomeScreenDependencies;
class YouTubePlaylistNotifier;

// The playlist sheet's listing, one for the application's life: its pages come from the yt-dlp
// listing, each load with a fresh lease of the in-app browser's cookies, through the proxy the
// settings name.
extern const Provider<YouTubePlaylistNotifier> youtubePlaylistProvider;

// How a playlist sheet over screen stores its submission as an execution: the program's
// execution records, the Library Root (asked for when a folder is wanted), the collection chosen
// as the download destination, the home field cleared when it still holds the playlist, and the
// screen's execution runtime woken.
PlaylistExecutionAcceptanceServices playlistExecutionAcceptanceServicesOf(ProviderContainer& container, QPointer<QWidget> screen);

// Binds the home screen's playlist sheet: a YouTube playlist link opens it, its submission is
// accepted as an execution that the screen's execution runtime prepares, and the one video chosen
// alone goes back to the start road.
void bindPlaylistSheet(ProviderContainer& container, HomeScreenDependencies& deps);

} // namespace tarvo
