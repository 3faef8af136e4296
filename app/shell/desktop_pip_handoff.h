#pragma once

#include "shell/persistent_playback.h"
#include "features/player/presentation/providers/playback_host.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

// A return from the picture-in-picture window, in its order: the main window first, then the new
// host player, then its place on the screen, then (when given) the resume of playback. Each step
// is awaited; a failure stops the rest.
QCoro::Task<> runDesktopPipHandoff(std::function<QCoro::Task<>()> prepareMainWindow, std::function<QCoro::Task<>()> materialize,
                                   std::function<QCoro::Task<>()> mount, std::function<QCoro::Task<>()> resumeAfterMount = {});

// What the full video player screen is opened with.
struct VideoPlayerLaunch {
    DownloadEntity download;
    std::shared_ptr<ShellMediaPlayer> player;
    // The output the player drew into since before its file opened: the screen draws through it.
    std::shared_ptr<VideoOutputController> videoController;
    qint64 startPositionMs = 0;
    bool playing = false;
};

// The main window's side of the desktop picture-in-picture window: it moves the video overlay's
// media into the window, follows the playback states the window reports (advancing the queue when
// an item ends there) and, when the session ends, takes the media back into the overlay, into the
// full player, or closes it. Every path of a terminal event ends the session.
class DesktopPipHandoff : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        // Shows and raises the main window.
        std::function<QCoro::Task<>()> showMainWindow;
        // Opens the full video player screen with the player handed over.
        std::function<void(VideoPlayerLaunch)> pushVideoPlayer;
        // The pause between a seek and the position read (90 ms in the program).
        std::function<QCoro::Task<>()> seekWait;
        // The overlay's controls follow the entering flag.
        std::function<void()> rebuild;
    };

    DesktopPipHandoff(PersistentPlayback& playback, std::shared_ptr<DesktopPipWindow> window, Hooks hooks,
                      QObject* parent = nullptr);

    // The shortcut: enter with the overlay, or end the session that runs.
    QCoro::Task<> togglePip();
    QCoro::Task<> beginDesktopPipEntry(MiniVideoPlayerState state);
    DesktopPipLaunchRequest createDesktopPipRequest(const MiniVideoPlayerState& state);
    // Every playback state the window reports.
    void handleDesktopPipState(const DesktopPipPlaybackState& state);
    QCoro::Task<> advanceDesktopPipQueue(DesktopPipPlaybackState state);
    // After the window has torn down while the session is finishing.
    QCoro::Task<> handleDesktopPipEvent(DesktopPipEvent event);
    QCoro::Task<MiniVideoPlayerState> materializeDesktopPipHostState(MiniVideoPlayerState current, DesktopPipPlaybackState state);
    static QCoro::Task<> selectDesktopPipReturnTracks(std::shared_ptr<ShellMediaPlayer> player, TrackChoice audio,
                                                      TrackChoice subtitle);
    QCoro::Task<> applyDesktopPipStatePaused(std::shared_ptr<ShellMediaPlayer> player, DesktopPipPlaybackState state);
    QCoro::Task<> openPlayerFromDesktopPip(MiniVideoPlayerState restored, DesktopPipPlaybackState state);
    QCoro::Task<> discardFailedDesktopPipReturn(std::optional<MiniVideoPlayerState> atEvent, QString sessionId);
    // Before the main window shows: system picture-in-picture is never active on this platform,
    // so there is nothing to leave and the show is not delayed.
    QCoro::Task<bool> prepareMainWindowForShow();

    bool entering() const { return m_entering; }
    bool advancing() const { return m_advancing; }

private:
    QCoro::Task<> prepareMainWindowForDesktopPipReturn();
    void setEntering(bool entering);

    PersistentPlayback& m_playback;
    std::shared_ptr<DesktopPipWindow> m_window;
    Hooks m_hooks;
    PlayerCompletionEdgeGate m_gate;
    std::optional<QString> m_lastSessionId;
    bool m_entering = false;
    bool m_advancing = false;
};

// The window's session ends and playback states reach the hand-off while it lives.
void bindDesktopPipListeners(DesktopPipWindow& window, DesktopPipHandoff& handoff);
// The shell goes: the window hears nothing more of it and its session is ended without waiting.
void releaseDesktopPipWindow(std::shared_ptr<DesktopPipWindow> window);

} // namespace tarvo
