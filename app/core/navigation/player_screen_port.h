#pragma once

#include "core/navigation/playback_host.h"
#include "features/downloads/domain/entities/download_entity.h"

#include <QCoroTask>
#include <QList>

#include <memory>
#include <optional>

namespace tarvo {

class VideoOutputController;

// How a download opens for viewing.
struct PlayerOpenOptions {
    // The downloads an image viewer pages through; none for a single picture.
    std::optional<QList<DownloadEntity>> carouselDownloads;
    bool preferRightPanelPlayback = false;
    bool seedQueue = true;
};

// The full-window player screens as the surfaces that hand a player over reach them: the right
// panel's expand and fullscreen actions and the mini players' "open player".
class PlayerScreenPort {
public:
    virtual ~PlayerScreenPort() = default;
    // Opens a completed download: an active overlay first, else the right panel or a player screen.
    virtual QCoro::Task<> openPlayerForDownload(DownloadEntity download, PlayerOpenOptions options) = 0;
    // Pushes the video screen (with a controller) or the audio screen on a live player handed over
    // at the given start state; ends when the screen closes, with what it answers (none when it
    // answered nothing).
    virtual QCoro::Task<std::optional<PlayerHandoffResult>> openHandedOverPlayer(DownloadEntity download,
                                                                                 std::shared_ptr<ShellMediaPlayer> player,
                                                                                 std::shared_ptr<VideoOutputController> videoController,
                                                                                 qint64 positionMs, bool playing) = 0;
};

} // namespace tarvo
