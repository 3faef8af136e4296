#include "shell/shell_window_follow.h"

#include "core/logging/app_logger.h"
#include "core/providers/provider_container.h"
#include "core/services/due_work_wake.h"
#include "features/player/presentation/providers/player_providers.h"
#include "features/settings/presentation/providers/settings_providers.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>

namespace tarvo {

ShellWindowFollow::ShellWindowFollow(ProviderContainer& container, PowerEventService& power,
                                     std::function<bool()> pictureInPictureActive, QObject* parent)
    : QObject(parent), m_container(container), m_power(power), m_pictureInPictureActive(std::move(pictureInPictureActive))
{
    QPointer<ShellWindowFollow> self(this);
    m_power.start([self](PowerEvent event) -> QCoro::Task<> {
        if (self)
            self->handlePowerEvent(event);
        co_return;
    });

    // Back in front after a while away: scheduled downloads may have fallen due meanwhile. Players
    // follow the window: a blur applies the background-audio rule, a focus ends the background.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &ShellWindowFollow::handleApplicationState);
}

ShellWindowFollow::~ShellWindowFollow() { m_power.stop(); }

void ShellWindowFollow::handleApplicationState(Qt::ApplicationState state)
{
    if (state == Qt::ApplicationActive)
        appLogger().info(QStringLiteral("App resumed - players continue in their state"));
    else if (state == Qt::ApplicationHidden)
        appLogger().info(QStringLiteral("App hidden - players continue (Phase 2D.3 fix)"));
    else
        appLogger().info(QStringLiteral("App backgrounded - players continue in their state"));
    if (state == Qt::ApplicationActive) {
        m_container.read(dueWorkWakeProvider).wake();
        if (m_windowBlurred) {
            m_windowBlurred = false;
            appLogger().debug(QStringLiteral("Window focused"));
            m_container.read(playerManagerProvider).onWindowFocused();
        }
        return;
    }
    if (m_windowBlurred)
        return;
    m_windowBlurred = true;
    appLogger().debug(QStringLiteral("Window blurred"));
    const bool pipActive = m_pictureInPictureActive && m_pictureInPictureActive();
    // Read only once the settings exist: a blur must not start their loading.
    const bool backgroundAudio =
        !m_container.exists(settingsProvider) || m_container.read(settingsProvider).state().backgroundAudioEnabled;
    PlayerManager& players = m_container.read(playerManagerProvider);
    players.setBackgroundAudio(pipActive || backgroundAudio);
    QCoro::Task<> blurring = players.onWindowBlurred();
    Q_UNUSED(blurring);
}

void ShellWindowFollow::handlePowerEvent(PowerEvent event)
{
    if (event == PowerEvent::resume) {
        appLogger().info(QStringLiteral("System resume detected - media remains paused"));
        // Back from sleep the window counts as in front again: the players' background state
        // ends and their pending disposals are called off; they stay paused.
        m_windowBlurred = false;
        m_container.read(playerManagerProvider).onWindowFocused();
        m_container.read(dueWorkWakeProvider).wake();
        return;
    }
    // Before the system sleeps, video surfaces are let go and every video player pauses; audio
    // plays on.
    QPointer<ShellWindowFollow> self(this);
    auto quiesce = [](QPointer<ShellWindowFollow> self) -> QCoro::Task<> {
        QElapsedTimer watch;
        watch.start();
        appLogger().warning(QStringLiteral("Quiescing video surfaces: system suspend"));
        if (!self)
            co_return;
        try {
            if (self->m_closeVideoOverlays) {
                QCoro::Task<> closing = self->m_closeVideoOverlays();
                co_await closing;
            }
            if (self) {
                QCoro::Task<> pausing = self->m_container.read(playerManagerProvider).pauseVideoPlayers();
                co_await pausing;
            }
        } catch (const std::exception& e) {
            appLogger().warning(QStringLiteral("Failed to quiesce video surfaces: ") + QString::fromUtf8(e.what()));
        }
        appLogger().info(QStringLiteral("Video surface quiesce completed: reason=system suspend duration_ms=%1 close_overlays=true")
                             .arg(watch.elapsed()));
    };
    QCoro::Task<> quiescing = quiesce(self);
    Q_UNUSED(quiescing);
}

} // namespace tarvo
