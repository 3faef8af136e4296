#pragma once

namespace tarvo {

class DownloadManagerPanel;
class HomeScreen;
class ProviderContainer;

// The home screen's download manager over the application's services: the filter holder, the
// filtered list and its counts, the playlist library with the user's playlists, and the queue's
// bulk actions. It takes the home list's place and feeds it (the paged history feeds it instead
// in the layout that pages).
DownloadManagerPanel* composeDownloadManager(ProviderContainer& container, HomeScreen& screen);

} // namespace tarvo
