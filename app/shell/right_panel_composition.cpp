#include "shell/right_panel_composition.h"

#include "core/auth/data/cookie_snapshot_providers.h"
#include "core/logging/app_logger.h"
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
#include "shell/right_panel_dock.h"

#include <QPointer>
#include <QTimer>

namespace tarvo {

namespace {

// The platforms signed in now, for the failure cards' sign-in offer. Without a profile on disk
// nobody has signed in, and the web engine stays closed.
QCoro::Task<> publishSavedCookiePlatforms(ProviderContainer& container, QPointer<RightPanelContext> context)
{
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
    if (context)
        context->setSavedCookiePlatforms(names);
}

} // namespace

RightPanelDock* composeRightPanel(ProviderContainer& container, HomeDestination* home, QWidget* page, QWidget* parent)
{
    RightPanelNotifier& notifier = container.read(rightPanelProvider);
    auto* screen = qobject_cast<HomeScreen*>(home);
    DownloadListActions* actions = screen ? screen->findChild<DownloadListActions*>() : nullptr;
    if (!screen || !actions) {
        // A home without the download list (a placeholder) selects nothing into the pane: it
        // stays empty and asks nothing of the queue.
        auto* idle = new DownloadListActions(DownloadListQueue{}, parent);
        auto* context = new RightPanelContext(notifier, *idle, parent);
        auto* dock = new RightPanelDock(page, new RightPanel(*context), notifier, parent);
        context->setParent(dock);
        idle->setParent(dock);
        return dock;
    }
    auto* context = new RightPanelContext(notifier, *actions, parent);
    context->setProgressRegistry(&container.read(downloadProgressRegistryProvider));
    try {
        // The full player screens are not mounted yet; the video mini player is (with the playback).
        context->setPlayback(container.readShared(playbackCoreProvider), container.readShared(playerScreensProvider).get(), true);
    } catch (const std::exception& e) {
        appLogger().warning(QStringLiteral("Right panel without a player: ") + QString::fromUtf8(e.what()));
    }
    // After the first frame: reading the sessions may open the web engine.
    QPointer<RightPanelContext> guard(context);
    ProviderContainer* root = &container;
    QTimer::singleShot(0, context, [root, guard] { QCoro::connect(publishSavedCookiePlatforms(*root, guard), guard.data(), [] {}); });
    std::shared_ptr<DownloadsNotifier> downloads = container.readShared(downloadsNotifierProvider);
    QObject::connect(downloads.get(), &DownloadsNotifier::stateChanged, context,
                     [context](const DownloadsState& state) { context->setQueueState(state.downloads, state.fileMissingIds); });
    context->setQueueState(downloads->state().downloads, downloads->state().fileMissingIds);

    auto* panel = new RightPanel(*context);
    auto* dock = new RightPanelDock(page, panel, notifier, parent);
    context->setParent(dock);
    RightPanelNotifier* target = &notifier;
    actions->setDetailHandler([target](const DownloadEntity& download, bool autoPlay) { target->showDetail(download, autoPlay); });
    DownloadsListModel* model = screen->downloadList()->model();
    QObject::connect(model, &DownloadsListModel::selectionChanged, dock,
                     [dock](const QSet<qint64>& ids) { dock->setBatchSelectionActive(!ids.isEmpty()); });
    return dock;
}

} // namespace tarvo
