/*
 * Puts together the home screen's right panel and the dock that holds it. The panel reads from a
 * RightPanelContext, which is fed with the download queue, the player, the tracks and the
 * signed-in platforms. The list's detail handler opens a download in the panel, and its selection
 * signal shows or hides the batch selection. The container and its notifier are held without
 * ownership, so both must outlive the dock.
 */
#include "features/home/presentation/providers/home_right_panel_composition.h"

#include "core/auth/data/cookie_snapshot_providers.h"
#include "core/logging/app_logger.h"
#include "core/services/error_reporter_service.h"
#include "features/player/presentation/providers/right_panel_notifier.h"
#include "features/player/presentation/providers/player_screens.h"
#include "core/providers/provider_container.h"
#include "features/downloads/presentation/providers/download_queue_providers.h"
#include "features/home/presentation/home/home_screen.h"
#include "features/home/presentation/list/download_list_actions.h"
#include "features/home/presentation/list/downloads_list.h"
#include "features/home/presentation/list/downloads_list_model.h"
#include "features/home/presentation/right_panel/right_panel.h"
#include "features/home/presentation/right_panel/right_panel_item_view.h"
#include "features/player/presentation/providers/player_providers.h"

#include <QPointer>
#include <QTimer>

namespace tarvo {

namespace {

// The platforms signed in now, for the failure cards' sign-in offer. Without a profile on disk
// nobody has signed in, and the web engine stays closed.
QCoro::Task<> publishSavedCookiePlatforms(ProviderContainer& container, QPointer<RightPanelContext> context)
{
    // An empty list is a real answer here, unlike the failed reading below, which publishes
    // nothing. The container is used by reference and must outlive the task.
    if (!container.read(webViewEnvironmentServiceProvider).hasProfile()) {
        context->setSavedCookiePlatforms(QStringList{});
        co_return;
    }
    std::shared_ptr<AsyncValue<QList<PlatformCookie>>> platforms = container.readShared(allPlatformCookiesProvider);
    QStringList names;
    try {
        QCoro::Task<QList<PlatformCookie>> reading = platforms->get();
        for (const PlatformCookie& cookie : co_await reading)
            names << cookie.platform;
    } catch (const std::exception&) {
        co_return;
    }
    // The panel may have been closed during the reading, so the context is tested again.
    if (context)
        context->setSavedCookiePlatforms(names);
}

} // namespace

// The dock hook is called on both paths and must be set. The context is created under the parent
// because the panel needs it before a dock exists, and then moves to the dock so that the two are
// destroyed together.
QWidget* composeHomeRightPanel(ProviderContainer& container, HomeDestination* home, QWidget* parent,
                               HomeRightPanelHooks hooks)
{
    RightPanelNotifier& notifier = container.read(rightPanelProvider);
    auto* screen = qobject_cast<HomeScreen*>(home);
    // Searches the whole tree below the screen; no result leads to the idle panel.
    DownloadListActions* actions = screen ? screen->findChild<DownloadListActions*>() : nullptr;
    if (!screen || !actions) {
        // A home without the download list (a placeholder) selects nothing into the pane: it
        // stays empty and asks nothing of the queue.
        auto* idle = new DownloadListActions(DownloadListQueue{}, parent);
        auto* context = new RightPanelContext(notifier, *idle, parent);
        QWidget* dock = hooks.dock(new RightPanel(*context));
        context->setParent(dock);
        idle->setParent(dock);
        return dock;
    }
    auto* context = new RightPanelContext(notifier, *actions, parent);
    context->setProgressRegistry(&container.read(downloadProgressRegistryProvider));
    ProviderContainer* reporting = &container;
    context->setTrackCells(container.readShared(currentAudioTrackProvider), container.readShared(currentSubtitleTrackProvider));
    // Looked up when a report is made, so composing the panel does not create the reporter.
    context->setErrorReporter([reporting]() -> std::shared_ptr<ErrorReporter> {
        return reporting->readShared(errorReporterServiceProvider);
    });
    // An exception from the playback hook or the player screens costs only the player: it is
    // logged, and the panel is still built.
    try {
        // The full player screens are not mounted yet; the video mini player is (with the playback).
        context->setPlayback(hooks.playback(), container.readShared(playerScreensProvider).get(), true);
    } catch (const std::exception& e) {
        appLogger().warning(QStringLiteral("Right panel without a player: ") + QString::fromUtf8(e.what()));
    }
    // After the first frame: reading the sessions may open the web engine.
    QPointer<RightPanelContext> guard(context);
    ProviderContainer* root = &container;
    // Runs when the event loop next turns, and not at all if the context is destroyed before that.
    QTimer::singleShot(0, context, [root, guard] { QCoro::connect(publishSavedCookiePlatforms(*root, guard), guard.data(), [] {}); });
    std::shared_ptr<DownloadsNotifier> downloads = container.readShared(downloadsNotifierProvider);
    QObject::connect(downloads.get(), &DownloadsNotifier::stateChanged, context,
                     [context](const DownloadsState& state) { context->setQueueState(state.downloads, state.fileMissingIds); });
    // The signal carries later changes only, so the present queue is handed over once by hand.
    context->setQueueState(downloads->state().downloads, downloads->state().fileMissingIds);

    auto* panel = new RightPanel(*context);
    QWidget* dock = hooks.dock(panel);
    context->setParent(dock);
    RightPanelNotifier* target = &notifier;
    // Holds the notifier as a plain pointer; calls go straight to it, not through the context.
    actions->setDetailHandler([target](const DownloadEntity& download, bool autoPlay) { target->showDetail(download, autoPlay); });
    DownloadsListModel* model = screen->downloadList()->model();
    // Tells the hook only whether anything is selected: two ids give true, and clearing them gives
    // false. The connection ends with the dock.
    QObject::connect(model, &DownloadsListModel::selectionChanged, dock,
                     [dock, show = hooks.showBatchSelection](const QSet<qint64>& ids) { show(dock, !ids.isEmpty()); });
    return dock;
}

} // namespace tarvo
