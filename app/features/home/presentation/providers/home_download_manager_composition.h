#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace tarvo {

class DownloadManagerPanel;
class HomeScreen;
struct HomeHistoryHandoff;
class ProviderContainer;
class WatchProgressSource;

// What the download manager takes from the window's composition.
struct HomeDownloadManagerHooks {
    // The player's watch progress, which narrows the list under the watch filter; without it no
    // download counts as watched.
    std::shared_ptr<const WatchProgressSource> watchProgress;
    // The dialog that adds the queue's downloads to a playlist: the number added, or none;
    // playlistsChanged runs whenever it changed the user's playlists.
    std::function<QCoro::Task<std::optional<qint64>>(QWidget* context, QString playlistId, QString title,
                                                     std::function<void()> playlistsChanged)>
        addDownloadsToPlaylist;
};

// The home screen's download manager over the application's services: the filter holder, the
// filtered list and its counts, the playlist library with the user's playlists, and the queue's
// bulk actions. It takes the home list's place and feeds it (the paged history feeds it instead
// in the layout that pages).
DownloadManagerPanel* composeDownloadManager(ProviderContainer& container, HomeScreen& screen,
                                             HomeDownloadManagerHooks hooks);

// The home screen's download manager around a hand-off, on every brand and for every start road.
HomeHistoryHandoff homeHistoryHandoff();

} // namespace tarvo
