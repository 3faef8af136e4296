#pragma once

#include "features/player/presentation/providers/playback_host.h"
#include "core/utils/clock.h"
#include "core/utils/clock_waits.h"
#include "features/player/presentation/surfaces/desktop_pip_protocol.h"
#include "features/player/presentation/surfaces/picture_in_picture_view.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace tarvo {

class VideoOutputController;

// The desktop picture-in-picture window: the child end of the window protocol. It plays the
// requested file on a player of its own (registered nowhere), shows it in the picture-in-picture
// view, reports its state and bounds to the main window, answers the main window's calls on its
// controller channel and ends the session by one of the three ways out. Nothing else of the
// application runs for it; its texts and reading direction follow the main window's language,
// also when that changes while the window is open.
class PictureInPictureWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kStatePeriod{500};
    static constexpr std::chrono::milliseconds kBoundsDebounce{80};
    static constexpr std::chrono::milliseconds kFirstFrameLimit{5000};
    static constexpr std::chrono::milliseconds kSeekWait{90};
    // A replacement's open may not hold the main window's switch queue for ever.
    static constexpr std::chrono::milliseconds kReplaceOpenLimit{12000};

    using PlayerFactory = std::function<std::shared_ptr<ShellMediaPlayer>()>;

    PictureInPictureWindow(qint64 windowId, DesktopPipLaunchRequest request, PlayerFactory createPlayer, std::shared_ptr<Clock> clock);
    ~PictureInPictureWindow() override;

    // Frameless, on top, its sizes; placed at the bottom right of the display that holds the
    // launch's host centre (the first display's centre where it gives none).
    void configureWindow(const QJsonObject& launchArguments);
    // Starts loading; the window shows itself once its first frame is there.
    void start();

    qint64 windowId() const { return m_windowId; }
    const DesktopPipLaunchRequest& request() const { return m_request; }
    bool loaded() const { return m_loaded; }
    bool ready() const { return m_ready; }
    bool closing() const { return m_closing; }
    std::optional<QString> errorText() const { return m_errorText; }
    SystemPipView* view() const { return m_view; }
    std::shared_ptr<ShellMediaPlayer> player() const { return m_player; }

    QCoro::Task<QVariant> handleWindowMethod(QString method, QVariant arguments);
    // Ends the session by the action; answers true once the main window accepted it.
    QCoro::Task<bool> finishSession(DesktopPipExitAction action);

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QCoro::Task<> initialize();
    bool aborted() const { return m_closing; }
    QCoro::Task<> selectRequestedTracks(DesktopPipLaunchRequest request);
    QCoro::Task<> seekToRequestedPosition(qint64 positionMs);
    QCoro::Task<> applyRequest(DesktopPipLaunchRequest request, bool boundedOpen);
    QCoro::Task<> waitForFirstFrame();
    DesktopPipPlaybackState snapshot() const;
    QCoro::Task<> publishState();
    QCoro::Task<> publishBounds();
    void scheduleBoundsPublish();
    void startStateTimer();
    void stopTimers();
    QCoro::Task<DesktopPipPlaybackState> replacePlayback(DesktopPipLaunchRequest request);
    QCoro::Task<> disposeAndClose();
    QCoro::Task<> runDisposeAndClose();
    void disposePlayer();
    void buildView();
    void showLoaded();
    void showError();

    qint64 m_windowId;
    DesktopPipLaunchRequest m_request;
    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<ShellMediaPlayer> m_player;
    std::shared_ptr<VideoOutputController> m_videoController;
    DesktopPipEventChannel m_eventChannel;
    QPointer<SystemPipView> m_view;
    QWidget* m_spinner = nullptr;
    QLabel* m_message = nullptr;
    std::unique_ptr<ScheduledCall> m_stateTimer;
    std::unique_ptr<ScheduledCall> m_boundsTimer;
    bool m_stateInFlight = false;
    bool m_statePending = false;
    bool m_boundsInFlight = false;
    bool m_boundsPending = false;
    bool m_loaded = false;
    bool m_ready = false;
    bool m_closing = false;
    bool m_allowClose = false;
    bool m_playerDisposed = false;
    std::shared_ptr<Signal> m_closed;
    std::optional<QString> m_errorText;
};

// The entry of a secondary window whose launch JSON names the picture-in-picture window: builds
// the window hidden, hands it over, shapes and places it and starts it. Without a "playback" map
// there is nothing to show and no window is made.
QCoro::Task<> startPictureInPictureWindow(QJsonObject arguments, std::function<void(QWidget*)> attachWindow, qint64 windowId,
                                        PictureInPictureWindow::PlayerFactory createPlayer, std::shared_ptr<Clock> clock);

} // namespace tarvo
