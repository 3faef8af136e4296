// The parts the shell takes once the start has them: the consent to update installs (with the
// tray's count of running work following it) and the players that outlive their screen, with the
// picture-in-picture window.
#include "shell/app_scaffold.h"

#include "core/database/app_database.h"
#include "core/database/queries/conversion_job_queries.h"
#include "core/desktop/keyboard_service.h"
#include "core/desktop/window_service.h"
#include "core/logging/app_logger.h"
#include "core/providers/provider_container.h"
#include "core/update/source_execution_activity.h"
#include "features/downloads/domain/entities/download_slot_statuses.h"
#include "features/downloads/presentation/providers/download_list_providers.h"
#include "features/downloads/presentation/providers/downloads_notifier.h"
#include "features/player/presentation/providers/desktop_pip_window_provider.h"
#include "features/player/presentation/providers/player_screens.h"
#include "features/player/presentation/providers/right_panel_notifier.h"
#include "shell/desktop_pip_handoff.h"
#include "shell/mini_players_composition.h"
#include "shell/persistent_playback.h"
#include "shell/update_install_binding.h"

#include <QCoroTimer>
#include <QPointer>
#include <QTimer>

namespace tarvo {

void AppScaffold::mountUpdateInstallWork(UpdateInstallWorkParts parts)
{
    std::shared_ptr<DownloadsNotifier> downloads = parts.downloads;
    m_updateWork = std::make_unique<UpdateInstallWork>(parts.bind());
    m_updateWork->attach();
    // The tray's tooltip follows the number of downloads that are running.
    if (downloads) {
        connect(downloads.get(), &DownloadsNotifier::stateChanged, this, [this](const DownloadsState& state) {
            int live = 0;
            for (const DownloadEntity& d : state.downloads)
                live += occupiesDownloadSlot(d.status) ? 1 : 0;
            if (live == m_liveDownloadCount)
                return;
            m_liveDownloadCount = live;
            QCoro::Task<> refreshing = refreshTrayStatus();
            Q_UNUSED(refreshing);
        });
        QCoro::Task<> refreshing = refreshTrayStatus();
        Q_UNUSED(refreshing);
    }
    // ... and the number of active executions, which run without a live download of their own
    // while they list and prepare.
    if (parts.executions) {
        if (std::unique_ptr<db::WatchQuery> watch = parts.executions->watchActiveExecutionCount()) {
            connect(watch.get(), &db::WatchQuery::changed, this, [this](const QVariant&) {
                QCoro::Task<> refreshing = refreshTrayStatus();
                Q_UNUSED(refreshing);
            });
            connect(watch.get(), &db::WatchQuery::failed, this, [](const QString& error) {
                appLogger().warning(QStringLiteral("Durable active-work change stream failed: ") + error);
            });
            watch->start();
            m_executionCountWatch = std::move(watch);
        }
    }
    QPointer<UpdateInstallWork> work(m_updateWork.get());
    QTimer::singleShot(0, m_updateWork.get(), [work] {
        if (!work)
            return;
        QCoro::Task<> resuming = work->resumeWorkPausedForUpdate();
        Q_UNUSED(resuming);
        QCoro::Task<> refreshing = work->refreshUpdateReadySurfaces();
        Q_UNUSED(refreshing);
    });
}

void AppScaffold::mountPlayback(std::shared_ptr<PlaybackCore> core, std::shared_ptr<DesktopPipWindow> window)
{
    QPointer<AppScaffold> self(this);
    PersistentPlayback::Hooks hooks;
    hooks.mounted = [self] { return !self.isNull(); };
    hooks.syncRightPanel = [self](const DownloadEntity& download) {
        if (self)
            syncVisibleRightPanelToPersistentPlayback(self->m_container.read(rightPanelProvider), download);
    };
    m_pip.reset();
    m_playback = std::make_unique<PersistentPlayback>(core, std::move(hooks));
    m_playback->setupPlayerStateListeners();
    std::function<DesktopPipHandoff*()> pip;
    if (window)
        pip = [self] { return self ? self->m_pip.get() : nullptr; };
    mountMiniPlayers(m_container, this, std::move(core), *m_playback, std::move(pip));
    // Without a picture-in-picture window, the overlays stay in the main window.
    m_pipWindow = window;
    if (!window)
        return;
    // The full video screen hands its player to the same window, and takes it back from it.
    m_container.overrideWithValue(desktopPipWindowProvider, window);
    DesktopPipHandoff::Hooks pipHooks;
    pipHooks.pushVideoPlayer = [self](VideoPlayerLaunch launch) {
        const std::shared_ptr<PlayerScreens> screens = self ? self->m_container.readShared(playerScreensProvider) : nullptr;
        if (!screens)
            return;
        PlayerScreenLaunch screen;
        screen.download = launch.download;
        screen.player = launch.player;
        screen.videoController = launch.videoController;
        screen.initialPositionMs = launch.startPositionMs;
        screen.autoPlay = launch.playing;
        // The player grows out of the corner where the picture-in-picture window stood, as it
        // does from the mini player.
        screen.growFromCorner = true;
        QCoro::Task<std::optional<PlayerHandoffResult>> opening = screens->openVideoPlayerScreen(screen);
        Q_UNUSED(opening);
    };
    pipHooks.showMainWindow = []() -> QCoro::Task<> {
        QCoro::Task<> showing = WindowService::show();
        co_await showing;
    };
    pipHooks.seekWait = []() -> QCoro::Task<> {
        using namespace std::chrono_literals;
        co_await QCoro::sleepFor(90ms);
    };
    pipHooks.rebuild = [self] {
        if (self)
            self->update();
    };
    m_pip = std::make_unique<DesktopPipHandoff>(*m_playback, window, std::move(pipHooks));
    bindDesktopPipListeners(*window, *m_pip);
    KeyboardService::onTogglePip = [self] {
        appLogger().debug(QStringLiteral("Toggle PiP shortcut triggered"));
        if (self && self->m_pip) {
            QCoro::Task<> toggling = self->m_pip->togglePip();
            Q_UNUSED(toggling);
        }
    };
}

} // namespace tarvo
