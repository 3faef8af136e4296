#pragma once

#include "features/player/presentation/providers/playback_host.h"
#include "core/providers/provider_container.h"
#include "features/downloads/domain/entities/download_entity.h"

#include <QCoroTask>
#include <QList>

#include <memory>
#include <optional>

namespace tarvo {

class ShellMediaPlayer;
class VideoOutputController;

// How a finished download is opened for viewing.
struct OpenPlayerOptions {
    // The downloads an image viewer pages through; none lets the opener pick (a gallery's images).
    std::optional<QList<DownloadEntity>> carouselDownloads;
    bool preferRightPanelPlayback = false;
    // False when the caller has set the play queue itself.
    bool seedQueue = true;
    // The list the download was opened from: the play queue follows it when seeded.
    QList<DownloadEntity> siblings;
};

// A full player screen's inputs: with a player (and, for video, its output) the screen adopts a live
// player handed over by another surface; without, it makes its own.
struct PlayerScreenLaunch {
    DownloadEntity download;
    std::shared_ptr<ShellMediaPlayer> player;
    std::shared_ptr<VideoOutputController> videoController;
    std::optional<qint64> initialPositionMs;
    bool autoPlay = true;
    // The screen comes in growing from the window's bottom-right corner, where the mini player it
    // expands from stood, and goes back there when it closes.
    bool growFromCorner = false;
};

// The player's full screens, as the download lists, the right panel, the mini players, the
// picture-in-picture hand-off and the studio open them. Each screen is a page over the shell; the
// awaited result comes when it closes (none when it could not open).
class PlayerScreens {
public:
    virtual ~PlayerScreens() = default;

    // A completed download whose file lies in its save folder: to an overlay player that owns
    // playback, else the right panel when it already shows an item (or is preferred), else the
    // video, audio or image screen; any other file shows its folder.
    virtual QCoro::Task<> openPlayerForDownload(DownloadEntity download, OpenPlayerOptions options = {}) = 0;

    virtual QCoro::Task<std::optional<PlayerHandoffResult>> openVideoPlayerScreen(PlayerScreenLaunch launch) = 0;
    virtual QCoro::Task<std::optional<PlayerHandoffResult>> openAudioPlayerScreen(PlayerScreenLaunch launch) = 0;
    virtual void openImageViewerScreen(DownloadEntity download, QList<DownloadEntity> carousel) = 0;
};

// Unbound (null) in a build without the player; the composition root binds it.
inline const Provider<PlayerScreens> playerScreensProvider{
    [](ProviderRef&) -> std::shared_ptr<PlayerScreens> { return nullptr; }, "playerScreensProvider"};

} // namespace tarvo
