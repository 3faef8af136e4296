#pragma once

#include "features/player/presentation/providers/playback_host.h"
#include "core/platform/secondary_windows.h"
#include "core/providers/provider_container.h"
#include "core/utils/clock.h"
#include "core/utils/clock_waits.h"
#include "features/player/presentation/surfaces/desktop_pip_protocol.h"

#include <QCoroTask>
#include <QObject>
#include <QRectF>
#include <QVariant>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

// The main window's side of the desktop picture-in-picture window: it opens the window for a
// launch request and waits until the window reports ready, follows its states and bounds, replaces
// what it plays, asks it to end the session, hands the end of a session to the shell only once
// the window is gone, and closes everything at quit. One session at a time.
class DesktopPipWindowService final : public QObject, public DesktopPipWindow {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kReadyLimit{10000};
    static constexpr std::chrono::milliseconds kQuitCallLimit{1000};
    static constexpr std::chrono::milliseconds kIdleLimit{3000};
    static constexpr std::chrono::milliseconds kIdlePoll{20};
    static constexpr std::chrono::milliseconds kTeardownProbeFallback{500};

    // hostBounds: the main window's frame, none when it cannot be read.
    DesktopPipWindowService(std::shared_ptr<SecondaryWindows> windows, std::shared_ptr<Clock> clock,
                            std::function<std::optional<QRectF>()> hostBounds, QObject* parent = nullptr);
    ~DesktopPipWindowService() override;

    DesktopPipSessionPhase phase() const override { return m_coordinator.phase(); }
    bool isActive() const { return phase() != DesktopPipSessionPhase::idle; }
    std::optional<DesktopPipPlaybackState> lastState() const override { return m_coordinator.lastState(); }
    std::optional<QRectF> lastBounds() const override { return m_lastBounds; }
    const DesktopPipSessionCoordinator& coordinator() const { return m_coordinator; }
    std::optional<qint64> windowId() const { return m_windowId; }

    QString createSessionId() override;
    QCoro::Task<> open(DesktopPipLaunchRequest request) override;
    QCoro::Task<DesktopPipPlaybackState> replacePlayback(DesktopPipLaunchRequest request) override;
    // Cancels a starting session, else asks the window to end it as a restore.
    QCoro::Task<> requestTerminal() override;
    QCoro::Task<> waitUntilIdle() override;
    void completeTerminal(const QString& sessionId) override;
    QCoro::Task<std::optional<DesktopPipPlaybackState>> disposeForQuit() override;
    void setListeners(TerminalListener onTerminal, StateListener onState) override;

private:
    QCoro::Task<QVariant> handleIncoming(QString method, QVariant arguments);
    bool emitTerminal(DesktopPipExitAction action, const DesktopPipPlaybackState& state);
    QCoro::Task<> dispatchTerminalAfterChildTeardown(TerminalListener listener, DesktopPipEvent event);
    QCoro::Task<> waitForChildTeardown(QString sessionId);
    QCoro::Task<> waitForWindowChange(std::chrono::milliseconds timeout);
    QCoro::Task<> closeFailedWindow();
    QCoro::Task<QVariant> invokeChild(qint64 windowId, QString method, QVariant arguments = {});
    void hideChildQuietly(qint64 windowId);
    void watchWindowsOnce();

    std::shared_ptr<SecondaryWindows> m_windows;
    std::shared_ptr<Clock> m_clock;
    std::function<std::optional<QRectF>()> m_hostBounds;
    DesktopPipSessionCoordinator m_coordinator;
    std::optional<qint64> m_windowId;
    std::shared_ptr<Signal> m_ready;
    std::optional<QRectF> m_lastBounds;
    TerminalListener m_onTerminal;
    StateListener m_onState;
    std::shared_ptr<Signal> m_windowChange;
    bool m_windowsWatched = false;
};

} // namespace tarvo
