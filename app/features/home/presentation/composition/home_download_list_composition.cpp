#include "features/home/presentation/providers/home_download_list_composition.h"

#include "core/config/brand_config.h"
#include "core/logging/app_logger.h"
#include "core/navigation/browser_open_coordinator.h"
#include "core/providers/provider_container.h"
#include "features/downloads/presentation/providers/download_list_providers.h"
#include "features/downloads/presentation/providers/download_list_state_providers.h"
#include "features/downloads/presentation/providers/download_queue_providers.h"
#include "features/home/presentation/download_manager/download_manager_panel.h"
#include "features/home/presentation/download_manager/download_manager_rules.h"
#include "features/home/presentation/header/download_login_providers.h"
#include "features/home/presentation/history/clipboard_radar_notifier.h"
#include "features/home/presentation/history/download_history_providers.h"
#include "features/home/presentation/history/download_history_query_provider.h"
#include "features/home/presentation/history/downloads_history_screen.h"
#include "features/home/presentation/history/downloads_list_history_binding.h"
#include "features/home/presentation/home/home_screen.h"
#include "features/home/presentation/list/batch_operations_bar.h"
#include "features/home/presentation/list/download_list_actions.h"
#include "features/home/presentation/list/download_list_toolbar.h"
#include "features/home/presentation/list/downloads_list.h"
#include "features/home/presentation/list/downloads_list_model.h"
#include "features/home/presentation/providers/home_data_providers.h"
#include "features/player/presentation/providers/right_panel_notifier.h"
#include "features/settings/presentation/providers/settings_providers.h"

#include <QPointer>
#include <QStandardPaths>

#include <qcoro/qcorofuture.h>

namespace tarvo {

namespace {

// The row menus' entries, as the window's composition fills them.
DownloadItemMenuServices menuServicesOf(const HomeDownloadListHooks& hooks)
{
    DownloadItemMenuServices menu;
    if (hooks.menuEntries)
        hooks.menuEntries(menu);
    return menu;
}

// The retry after a sign-in, through the queue's admission like any other.
QCoro::Task<> retryThroughQueue(std::weak_ptr<DownloadRetryRequests> queue, qint64 id)
{
    if (const auto retries = queue.lock()) {
        QCoro::Task<> retry = retries->retryDownload(id);
        co_await retry;
    }
}

// A failed download's sign-in opens the platform's login and retries the download once after it;
// an execution row's sign-in runs its own retry the same way.
void attachSignIn(ProviderContainer& container, const HomeDownloadListHooks& hooks, DownloadListActions& actions,
                  QWidget* context, DownloadsList* list)
{
    LoginRetryServices services = loginRetryServicesOf(container);
    services.invalidateCookiesFile = hooks.invalidateCookiesFile;
    std::weak_ptr<DownloadRetryRequests> retries = actions.queue().retries;
    QPointer<QWidget> view(context);
    actions.setSignInAndRetry([services, retries, view](DownloadEntity download) {
        return showDownloadLoginAndRetry(view, std::move(download), std::nullopt, services,
                                         [retries](qint64 id) { return retryThroughQueue(retries, id); });
    });
    actions.setSourceSignIn([services, view](QString key, QString address, std::function<QCoro::Task<>()> retry) {
        return showSourceLoginAndRetry(view, std::move(retry), std::move(key), services, std::move(address));
    });
    if (!list)
        return;
    DownloadsList::Callbacks callbacks = list->callbacks();
    QPointer<DownloadsList> guard(list);
    callbacks.signInAndRetry = [services, guard](QString key, QString sourceUrl, std::function<QCoro::Task<>()> retry) {
        return showSourceLoginAndRetry(guard, std::move(retry), std::move(key), services, std::move(sourceUrl));
    };
    list->setCallbacks(callbacks);
}

// Member pages of a history group, for the bulk actions of its row.
DownloadListActions::MemberPages memberPagesOf(DownloadHistoryRepository& history)
{
    DownloadHistoryRepository* repository = &history;
    return [repository](DownloadHistoryEntry entry, std::optional<DownloadHistoryMemberCursor> cursor)
        -> QCoro::Task<std::optional<DownloadHistoryMemberPage>> {
        try {
            QFuture<DownloadHistoryMemberPage> load = repository->loadMemberPage(entry, cursor);
            co_return co_await load;
        } catch (const std::exception& e) {
            appLogger().warning(QStringLiteral("Failed to load the members of a download group"), QString::fromUtf8(e.what()));
            co_return std::nullopt;
        }
    };
}

// The list's view mode follows the setting, and a choice in the menu is saved there.
void followViewMode(ProviderContainer& container, DownloadsList& list, DownloadViewModeMenu* menu)
{
    std::shared_ptr<SettingsNotifier> settings = container.readShared(settingsProvider);
    DownloadsList* target = &list;
    auto apply = [target, menu](const SettingsState& state) {
        target->setViewMode(state.downloadsViewMode);
        if (menu)
            menu->setValue(state.downloadsViewMode);
    };
    QObject::connect(settings.get(), &SettingsNotifier::stateChanged, target, apply);
    apply(settings->state());
    if (!menu)
        return;
    std::weak_ptr<SettingsNotifier> weak = settings;
    QObject::connect(menu, &DownloadViewModeMenu::selected, target, [target, weak](const QString& mode) {
        target->setViewMode(mode);
        if (const auto holder = weak.lock())
            QCoro::connect(holder->updateDownloadsViewMode(mode), holder.get(), [] {});
    });
}

// A row URL the user copies previews in the home header's clipboard radar, which the shell holds
// for as long as the container lives.
void previewCopiesOnHome(ProviderContainer& container, DownloadListActions& actions)
{
    std::weak_ptr<ClipboardRadarNotifier> radar = container.readShared(clipboardRadarProvider);
    actions.setHomePreview([radar](const QString& url) {
        if (const auto holder = radar.lock())
            holder->previewUrl(url);
    });
}

} // namespace

void followListFilter(DownloadHistoryController& history, FilterNotifier& filter, QObject* context)
{
    // Nothing in this program reports watch progress yet: no download counts as watched.
    auto* source = new DownloadHistoryQuerySource(filter.state(), {}, context);
    QObject::connect(&filter, &FilterNotifier::stateChanged, source,
                     [source](const FilterState& state) { source->setFilter(state); });
    followHistoryQueries(history, *source);
}

void bindDownloadListSelection(ProviderContainer& container, DownloadsListModel& model)
{
    DownloadBatchSelection& selection = container.read(batchSelectionProvider);
    FocusedDownloadItem& focusedItem = container.read(focusedDownloadItemProvider);
    FocusedDownloadIndex& focusedIndex = container.read(focusedDownloadIndexProvider);
    QPointer<DownloadsListModel> list(&model);
    QPointer<DownloadBatchSelection> selectionGuard(&selection);
    QPointer<FocusedDownloadItem> itemGuard(&focusedItem);
    QPointer<FocusedDownloadIndex> indexGuard(&focusedIndex);
    // Whichever side holds a selection already gives it to the other.
    if (selection.value().isEmpty())
        selection.set(model.selectedIds());
    else
        model.setSelectedIds(selection.value());
    QObject::connect(&model, &DownloadsListModel::selectionChanged, &selection, [selectionGuard](const QSet<qint64>& ids) {
        if (selectionGuard)
            selectionGuard->set(ids);
    });
    QObject::connect(&selection, &ValueHolderBase::changed, &model, [list, selectionGuard] {
        if (list && selectionGuard)
            list->setSelectedIds(selectionGuard->value());
    });
    const auto publishFocus = [list, itemGuard, indexGuard](const std::optional<QString>& identity) {
        if (!list || !itemGuard || !indexGuard)
            return;
        const int row = identity ? list->rowOfIdentity(*identity) : -1;
        itemGuard->set(identity);
        indexGuard->set(row >= 0 ? std::optional<int>(row) : std::nullopt);
    };
    publishFocus(model.focusedIdentity());
    QObject::connect(&model, &DownloadsListModel::focusedIdentityChanged, &focusedItem, publishFocus);
    // Rows move when the list is rebuilt, or when rows enter or leave above the focused one: its
    // position follows its identity.
    const auto followFocus = [list, publishFocus] {
        if (list)
            publishFocus(list->focusedIdentity());
    };
    QObject::connect(&model, &QAbstractItemModel::modelReset, &focusedItem, followFocus);
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, &focusedItem, followFocus);
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &focusedItem, followFocus);
    QObject::connect(&focusedItem, &ValueHolderBase::changed, &model, [list, itemGuard] {
        if (list && itemGuard)
            list->setFocusedIdentity(itemGuard->value());
    });
}

// The list calls the parts of the one queue holder directly. Each handle is an alias of the
// holder, so it expires with it and the list then asks nothing more.
DownloadListQueue homeDownloadListQueue(const std::shared_ptr<DownloadsNotifier>& notifier)
{
    DownloadListQueue queue;
    if (!notifier)
        return queue;
    queue.control = std::shared_ptr<DownloadControl>(notifier, &notifier->control());
    queue.starts = std::shared_ptr<DownloadStartRequests>(notifier, &notifier->dispatch());
    queue.retries = std::shared_ptr<DownloadRetryRequests>(notifier, &notifier->retries());
    queue.bulk = std::shared_ptr<DownloadBulkActions>(notifier, &notifier->bulk());
    queue.schedules = std::shared_ptr<DownloadScheduling>(notifier, &notifier->schedules());
    queue.playlistSessions = std::shared_ptr<PlaylistSessionControl>(notifier, &notifier->playlistSessions());
    queue.files = std::shared_ptr<DownloadFileRevalidation>(notifier, &notifier->files());
    queue.snapshot = notifier;
    return queue;
}

void composeHomeDownloadList(ProviderContainer& container, HomeScreen& screen, const HomeDownloadListHooks& hooks)
{
    DownloadsList* list = screen.downloadList();
    std::shared_ptr<DownloadsNotifier> downloads = container.readShared(downloadsNotifierProvider);
    list->setProgressRegistry(&container.read(downloadProgressRegistryProvider));
    list->setRecoveryRegistry(&container.read(downloadRecoveryAttemptsProvider));

    auto* actions = new DownloadListActions(homeDownloadListQueue(downloads), &screen);
    actions->setMemberPages(memberPagesOf(container.read(downloadHistoryRepositoryProvider)));
    actions->setMenuServices(menuServicesOf(hooks));
    // A download played from the playlist view plays on through the entry it was opened from.
    std::shared_ptr<DownloadListNotifier> playlists = container.readShared(downloadListProvider);
    QPointer<HomeScreen> home(&screen);
    actions->setPlaylistLibrary([playlists] { return playlists->playlistLibrary(); },
                                [home]() -> std::optional<QString> {
                                    const auto* panel = home ? home->findChild<DownloadManagerPanel*>() : nullptr;
                                    return panel ? panel->openPlaylistKey() : std::nullopt;
                                });
    previewCopiesOnHome(container, *actions);
    attachDownloadListActions(*list, *actions);
    attachSignIn(container, hooks, *actions, &screen, list);
    // An empty list offers the browser, opened without an address.
    DownloadsList::Callbacks callbacks = list->callbacks();
    std::weak_ptr<BrowserOpenCoordinator> browser = container.readShared(browserOpenCoordinatorProvider);
    callbacks.openBrowser = [browser] {
        if (const auto coordinator = browser.lock())
            coordinator->openLater(QString());
    };
    list->setCallbacks(callbacks);
    DownloadHistoryController& history = container.read(downloadHistoryControllerProvider);
    QPointer<DownloadHistoryController> historyGuard(&history);
    actions->setHistoryRefresh([historyGuard]() -> QCoro::Task<> {
        if (!historyGuard)
            co_return;
        QCoro::Task<> reload = historyGuard->refreshAfterDeletion();
        co_await reload;
    });

    auto* bar = new BatchOperationsBar(actions, &actions->queue(), list);
    list->setTopBar(bar);
    QObject::connect(bar, &BatchOperationsBar::selectionChanged, list,
                     [list](const QSet<qint64>& ids) { list->model()->setSelectedIds(ids); });
    // The bar acts on what the list shows: a selected download that a filter hides is left alone.
    auto barOver = [list, bar](const DownloadsState& state) {
        const QSet<qint64>& selection = list->model()->selectedIds();
        bar->setState(selection.isEmpty() ? DownloadList() : list->shownAmong(state.downloads), selection, state.fileMissingIds);
    };
    auto showQueue = [list, barOver](const DownloadsState& state) {
        list->setFileMissingIds(state.fileMissingIds);
        list->setActiveSession(state.activePlaylist);
        barOver(state);
    };
    QObject::connect(downloads.get(), &DownloadsNotifier::stateChanged, list, showQueue);
    std::weak_ptr<DownloadsNotifier> weak = downloads;
    auto followRows = [barOver, weak] {
        if (const auto holder = weak.lock())
            barOver(holder->state());
    };
    QObject::connect(list->model(), &DownloadsListModel::selectionChanged, bar, followRows);
    QObject::connect(list->model(), &QAbstractItemModel::modelReset, bar, followRows);
    QObject::connect(list->model(), &QAbstractItemModel::rowsInserted, bar, followRows);
    QObject::connect(list->model(), &QAbstractItemModel::rowsRemoved, bar, followRows);
    showQueue(downloads->state());
    bindDownloadListSelection(container, *list->model());

    // Only the layout that pages shows the history here (it follows the list filter); the others
    // show the manager's filtered list.
    if (downloadManagerLayoutFor(BrandConfig::current().brand()) == DownloadManagerLayout::pelkin) {
        followHistoryQueries(history, hooks.historyQuery());
        bindDownloadsListToHistory(*list, history, container.read(downloadHistoryRepositoryProvider).watchRevision());
    }
    // The download manager composed over this list brings the toolbar, the search, the view
    // mode and the playlist library.
}

QWidget* createDownloadsHistoryScreen(ProviderContainer& container, const HomeDownloadListHooks& hooks,
                                      QWidget* parent)
{
    std::shared_ptr<DownloadsNotifier> downloads = container.readShared(downloadsNotifierProvider);
    std::weak_ptr<DownloadsNotifier> weak = downloads;
    DownloadsHistoryScreen::Dependencies deps;
    deps.queue = homeDownloadListQueue(downloads);
    deps.exportFolder = [] {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        return folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) : folder;
    };
    std::shared_ptr<FilterNotifier> filter = container.readShared(filterProvider);
    std::weak_ptr<FilterNotifier> weakFilter = filter;
    deps.filter = filter;
    auto* screen = new DownloadsHistoryScreen(std::move(deps), parent);
    screen->actions()->setMenuServices(menuServicesOf(hooks));
    // A row of this page shows beside the list, as on home: the detail pane stands beside every
    // page of downloads.
    RightPanelNotifier* panel = &container.read(rightPanelProvider);
    screen->actions()->setDetailHandler(
        [panel](const DownloadEntity& download, bool autoPlay) { panel->showDetail(download, autoPlay); });
    // Deletions here reload home's history too, when it is kept.
    ProviderContainer* root = &container;
    screen->actions()->setHistoryRefresh([root]() -> QCoro::Task<> {
        if (!root->exists(downloadHistoryControllerProvider))
            co_return;
        QPointer<DownloadHistoryController> history(&root->read(downloadHistoryControllerProvider));
        QCoro::Task<> reload = history->refreshAfterDeletion();
        co_await reload;
    });
    previewCopiesOnHome(container, *screen->actions());
    attachSignIn(container, hooks, *screen->actions(), screen, nullptr);
    screen->list()->setProgressRegistry(&container.read(downloadProgressRegistryProvider));
    screen->list()->setRecoveryRegistry(&container.read(downloadRecoveryAttemptsProvider));
    // The shared filter narrows and orders the queue's downloads; the export takes them all.
    std::shared_ptr<DownloadListNotifier> filtered = container.readShared(downloadListProvider);
    std::weak_ptr<DownloadListNotifier> weakList = filtered;
    auto show = [screen, weak, weakList, weakFilter] {
        const auto holder = weak.lock();
        const auto list = weakList.lock();
        const auto filterHolder = weakFilter.lock();
        if (!holder || !list || !filterHolder)
            return;
        screen->setQueueDownloads(holder->state().downloads);
        screen->list()->setUserPlaylistMemberships(list->memberships());
        screen->setDownloads(list->filteredDownloads(), holder->state().fileMissingIds);
        screen->setFilter(filterHolder->state(), list->availablePlatformsForCurrentTab(), list->platformCountsForCurrentTab());
    };
    QObject::connect(downloads.get(), &DownloadsNotifier::stateChanged, screen, show);
    QObject::connect(filtered.get(), &DownloadListNotifier::changed, screen, show);
    show();
    followViewMode(container, *screen->list(), nullptr);
    return screen;
}

} // namespace tarvo
