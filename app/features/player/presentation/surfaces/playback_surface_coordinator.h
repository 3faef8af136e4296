#pragma once

#include "features/player/presentation/providers/playback_host.h"
#include "core/providers/provider_container.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <memory>

namespace tarvo {

// Route requests one at a time: a request waits for the one running, and of those that waited
// only the newest runs; the others answer superseded without running. A failing request never
// holds up the next one.
class PlaybackSurfaceSwitchQueue : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    QCoro::Task<PlaybackSurfaceRouteOutcome> schedule(std::function<QCoro::Task<bool>()> action,
                                                      std::function<void(const std::exception&)> onError);
    bool busy() const { return m_busy; }

Q_SIGNALS:
    void turnFreed();

private:
    quint64 m_requests = 0;
    bool m_busy = false;
};

// Which overlay plays a download the user starts while a mini player or picture-in-picture surface
// owns playback: the overlay takes the media on its own player instead of a new screen opening.
class PlaybackSurfaceCoordinator : public QObject {
    Q_OBJECT
public:
    enum class Overlay { none, inAppMini, desktopPictureInPicture };

    explicit PlaybackSurfaceCoordinator(ProviderContainer& container, QObject* parent = nullptr);

    // The desktop picture-in-picture window the overlay may stand for; none while there is none.
    void setDesktopPipWindow(std::shared_ptr<DesktopPipWindow> window) { m_pipWindow = std::move(window); }

    QCoro::Task<PlaybackSurfaceRouteOutcome> routeToActiveOverlay(DownloadEntity download, bool restartIfSame = false);
    Overlay activeOverlay() const;
    PlaybackSurfaceSwitchQueue& queue() { return m_queue; }

private:
    QCoro::Task<bool> replaceInAppMini(DownloadEntity download, bool restartIfSame);
    QCoro::Task<bool> replaceDesktopPipVideo(DownloadEntity download, bool restartIfSame);
    QCoro::Task<bool> restoreDesktopPipThenReplaceMini(DownloadEntity download);
    QCoro::Task<> restorePreviousMedia(std::shared_ptr<ShellMediaPlayer> player, QString path, qint64 positionMs, bool playing);
    void syncSharedPlaybackState(ShellMediaPlayer& player, const QString& path);
    bool desktopPipActive() const;

    ProviderContainer& m_container;
    std::shared_ptr<DesktopPipWindow> m_pipWindow;
    PlaybackSurfaceSwitchQueue m_queue;
};

extern const Provider<PlaybackSurfaceCoordinator> playbackSurfaceCoordinatorProvider;

} // namespace tarvo
