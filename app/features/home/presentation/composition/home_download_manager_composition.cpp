/*
 * Builds the download manager panel of the home screen and joins it to the shared notifiers.
 * composeDownloadManager reads the providers, puts the panel where the downloads list stood in the
 * column and then starts the feed. Data flows in through one push that gathers filter, queue,
 * history and settings state into a single set of inputs, while the user's actions flow back
 * through ports that call the notifiers. The ports to the filter, the queue and the settings hold
 * weak pointers, so they do not keep those notifiers alive. The handoff functions find the panel
 * again among the screen's children.
 */
#include "features/home/presentation/providers/home_download_manager_composition.h"

#include "core/config/brand_config.h"
#include "core/database/app_database.h"
#include "core/providers/provider_container.h"
#include "core/widgets/app_confirm_dialog.h"
#include "features/downloads/presentation/providers/download_file_checks.h"
#include "features/downloads/presentation/providers/download_list_providers.h"
#include "features/downloads/presentation/providers/download_queue_providers.h"
#include "features/downloads/presentation/providers/download_record_providers.h"
#include "features/downloads/presentation/providers/extraction_notifier.h"
#include "features/downloads/presentation/providers/extraction_providers.h"
#include "features/home/presentation/download_manager/download_manager_panel.h"
#include "features/home/presentation/history/download_history_providers.h"
#include "features/home/presentation/history/downloads_history_screen.h"
#include "features/home/presentation/home/home_history_handoff.h"
#include "features/home/presentation/home/home_screen.h"
#include "features/home/presentation/list/batch_operations_bar.h"
#include "features/home/presentation/list/download_list_actions.h"
#include "features/home/presentation/list/downloads_list.h"
#include "features/home/presentation/list/downloads_list_model.h"
#include "features/player/presentation/providers/player_providers.h"
#include "features/player/presentation/providers/player_screens.h"
#include "features/player/presentation/providers/right_panel_notifier.h"
#include "features/settings/presentation/providers/settings_providers.h"
#include "features/youtube_playlist/presentation/providers/youtube_playlist_providers.h"

#include <QBoxLayout>
#include <QGuiApplication>
#include <QPointer>

namespace tarvo {

namespace {

// The two reads run one after the other, and the notifier may be destroyed during either wait, so
// the guard is tested once both are done and before the first write. The repository comes by value
// as a shared pointer, which keeps it alive in the coroutine frame while the caller moves on.
QCoro::Task<> loadUserPlaylists(std::shared_ptr<UserCollectionRepository> repository, QPointer<DownloadListNotifier> list)
{
    QCoro::Task<Result<QList<UserPlaylistSummary>>> summaries = repository->getUserPlaylists();
    const Result<QList<UserPlaylistSummary>> s = co_await summaries;
    QCoro::Task<Result<QList<UserPlaylistMembership>>> memberships = repository->getUserPlaylistMemberships();
    const Result<QList<UserPlaylistMembership>> m = co_await memberships;
    if (!list)
        co_return;
    // A failed load counts as none.
    list->setUserPlaylists(s.isSuccess() ? *s.dataOrNull() : QList<UserPlaylistSummary>{});
    // Each read falls back on its own: if the playlists fail and the memberships succeed, the list
    // gets no playlists but still gets the memberships.
    list->setMemberships(m.isSuccess() ? *m.dataOrNull() : QList<UserPlaylistMembership>{});
}

// What the panel asks of the filter, the queue, the settings, the history and the list's actions.
DownloadManagerPorts downloadManagerPorts(ProviderContainer& container, HomeScreen& screen,
                                          const std::shared_ptr<FilterNotifier>& filter,
                                          const std::shared_ptr<DownloadsNotifier>& downloads,
                                          const std::shared_ptr<SettingsNotifier>& settings, DownloadHistoryController* history)
{
    // The ports are moved into the panel and outlive this call, so they hold the notifiers weakly
    // and lock them at the moment of use.
    std::weak_ptr<FilterNotifier> weakFilter = filter;
    std::weak_ptr<DownloadsNotifier> weakQueue = downloads;
    // Works in two stages: the outer lambda takes a change such as selectTab, and the inner one is
    // what the port stores, accepting whatever arguments that port is called with. Choosing a tab
    // thus runs change(*holder, tab), with holder keeping the notifier alive for the call. Once
    // the notifier is gone the call does nothing.
    auto onFilter = [weakFilter](auto change) {
        return [weakFilter, change](auto... args) {
            if (const auto holder = weakFilter.lock())
                change(*holder, args...);
        };
    };
    DownloadManagerPorts ports;
    ports.selectTab = onFilter([](FilterNotifier& f, FilterTab tab) { f.selectTab(tab); });
    ports.selectPlatform = onFilter([](FilterNotifier& f, std::optional<VideoPlatform> p) { f.selectPlatform(p); });
    ports.updateSearchQuery = onFilter([](FilterNotifier& f, QString text) { f.updateSearchQuery(text); });
    ports.toggleStatusFilter = onFilter([](FilterNotifier& f, DownloadStatus s) { f.toggleStatusFilter(s); });
    ports.setStatusFilters = onFilter([](FilterNotifier& f, QSet<DownloadStatus> s) { f.setStatusFilters(s); });
    ports.setWatchFilter = onFilter([](FilterNotifier& f, WatchFilter w) { f.setWatchFilter(w); });
    ports.setDateRange = onFilter([](FilterNotifier& f, DownloadDateRange r) { f.setDateRange(r); });
    ports.updateSort = onFilter([](FilterNotifier& f, SortOption o) { f.updateSort(o); });
    ports.clearAllFilters = onFilter([](FilterNotifier& f) { f.clearAllFilters(); });
    ports.pauseAll = [weakQueue]() -> QCoro::Task<> {
        // Captures belong to the lambda and not to the coroutine frame, so weakQueue is read
        // before the first wait. The locked holder is a local of the frame and keeps the queue
        // alive until the bulk operation has ended. resumeAll and retryDownloads keep to the same
        // order.
        if (const auto holder = weakQueue.lock()) {
            QCoro::Task<> pause = holder->bulk().pauseAllDownloads();
            co_await pause;
        }
    };
    ports.resumeAll = [weakQueue]() -> QCoro::Task<> {
        if (const auto holder = weakQueue.lock()) {
            QCoro::Task<> resume = holder->bulk().resumeAllDownloads();
            co_await resume;
        }
    };
    QPointer<HomeScreen> context(&screen);
    // Makes the clear action for one status. The dialog receives the queue's downloads and a run
    // function that carries out the deletion with the flag it is called with. Nothing opens when
    // the screen or the queue is gone.
    auto clearWith = [weakQueue, context](DownloadStatus status) {
        return [weakQueue, context, status]() -> QCoro::Task<> {
            const auto holder = weakQueue.lock();
            if (!context || !holder)
                co_return;
            // The deletion locks the queue anew instead of carrying a strong pointer, so a copy of
            // run that is kept somewhere does not prolong the queue's life.
            std::function<QCoro::Task<>(bool)> run = [weakQueue, status](bool files) -> QCoro::Task<> {
                if (const auto queue = weakQueue.lock()) {
                    // There are two branches: completed deletes the completed downloads, and
                    // whatever else comes in takes the failed branch. Passing a third status to
                    // clearWith would therefore need a branch of its own here.
                    QCoro::Task<> clear = status == DownloadStatus::completed ? queue->bulk().deleteCompletedDownloads(files)
                                                                              : queue->bulk().deleteFailedDownloads(files);
                    co_await clear;
                }
            };
            QCoro::Task<> dialog = showClearDownloadsDialog(context, status, holder->state().downloads, run);
            co_await dialog;
        };
    };
    ports.clearCompleted = clearWith(DownloadStatus::completed);
    ports.clearFailed = clearWith(DownloadStatus::failed);

    std::weak_ptr<SettingsNotifier> weakSettings = settings;
    ports.setViewMode = [weakSettings](QString mode) {
        if (const auto holder = weakSettings.lock())
            QCoro::connect(holder->updateDownloadsViewMode(mode), holder.get(), [] {});
    };
    // The history controller comes from the container as a plain reference, so it cannot be locked
    // like the notifiers. refresh and loadMore test this guard instead and finish at once when the
    // controller has been destroyed.
    QPointer<DownloadHistoryController> historyGuard(history);
    ports.refreshHistory = [historyGuard]() -> QCoro::Task<> {
        if (historyGuard) {
            QCoro::Task<> refresh = historyGuard->refresh();
            co_await refresh;
        }
    };
    ports.loadMoreHistory = [historyGuard]() -> QCoro::Task<> {
        if (historyGuard) {
            QCoro::Task<> more = historyGuard->loadMore();
            co_await more;
        }
    };
    ports.retryDownloads = [weakQueue](QList<qint64> ids) -> QCoro::Task<> {
        if (const auto holder = weakQueue.lock()) {
            // The counts that bulkRetry returns are dropped, because the port's task carries no
            // result.
            QCoro::Task<DownloadBulkOperations::BulkCount> retry = holder->bulk().bulkRetry(std::move(ids));
            co_await retry;
        }
    };
    // Looked up once, so the list actions have to exist under the screen before the manager is
    // composed. With none found, playDownloads does nothing and prepareList attaches no actions.
    auto* actions = screen.findChild<DownloadListActions*>();
    QPointer<DownloadListActions> actionsGuard(actions);
    // Without a player of our own the first playable download opens as a row's does; the rest
    // wait for the play queue.
    ports.playDownloads = [actionsGuard, root = &container](QList<DownloadEntity> playable) {
        // An empty selection ends here, which the calls to first() below rely on.
        if (!actionsGuard || playable.isEmpty())
            return;
        // The playlist becomes the play queue; the player opens its first item as it stands.
        if (const std::shared_ptr<PlayerScreens> screens = root->readShared(playerScreensProvider)) {
            // The queue is filled before the player opens, starting at index 0, and seedQueue is
            // switched off so that opening does not seed it again. For a selection of A, B and C
            // the queue holds the three and the player opens on A.
            root->read(playbackQueueProvider).setQueue(playable, 0);
            OpenPlayerOptions options;
            options.seedQueue = false;
            QCoro::connect(screens->openPlayerForDownload(playable.first(), options), actionsGuard.data(), [] {});
            return;
        }
        // A detail handler takes precedence over openDownload. Either way just the first item is
        // passed on, and the rest of the selection is not queued from here.
        if (actionsGuard->detailHandler())
            actionsGuard->detailHandler()(playable.first(), true);
        else
            QCoro::connect(actionsGuard->openDownload(playable.first()), actionsGuard.data(), [] {});
    };
    // The progress registry is read when the ports are built, and the same one goes to each list
    // prepared later. It is set even when the list actions are gone; such a list merely gets no
    // actions attached.
    ports.prepareList = [actionsGuard, progress = &container.read(downloadProgressRegistryProvider)](DownloadsList& list) {
        list.setProgressRegistry(progress);
        if (actionsGuard)
            attachDownloadListActions(list, *actionsGuard);
    };
    return ports;
}

// The panel's inputs, pushed again whenever the filtered list, the executions, the analysis's busy
// flag, the view mode or (in the layout that pages) the history changes.
void feedDownloadManager(ProviderContainer& container, DownloadManagerPanel* panel, DownloadManagerLayout layout,
                         DownloadListNotifier* derived, const std::shared_ptr<DownloadsNotifier>& downloads,
                         const std::shared_ptr<SettingsNotifier>& settings, const std::shared_ptr<ExtractionNotifier>& extraction,
                         DownloadHistoryController* history, std::shared_ptr<const WatchProgressSource> watchProgress,
                         DownloadsList* rows)
{
    std::weak_ptr<DownloadsNotifier> weakQueue = downloads;
    std::weak_ptr<SettingsNotifier> weakSettings = settings;
    std::weak_ptr<ExtractionNotifier> weakExtraction = extraction;
    QPointer<DownloadHistoryController> historyGuard(history);
    QPointer<DownloadManagerPanel> target(panel);
    // The executions, so that a search that finds only an execution still shows its row.
    QPointer<db::WatchQuery> executionSessions(&container.read(playlistExecutionSessionsProvider));
    // The layout that pages lists an execution only once the history holds it: until then (a live
    // watch waiting for its stream) its row comes from the pending executions, with its summary.
    QPointer<db::WatchQuery> pendingExecutions;
    QPointer<db::WatchQuery> executionSummaries;
    // In the other layouts both queries stay null, and that null is what later skips their
    // connections and their share of the push.
    if (layout == DownloadManagerLayout::pelkin) {
        pendingExecutions = &container.read(pendingItemExecutionsProvider);
        executionSummaries = &container.read(playlistExecutionHistorySummariesProvider);
    }
    QPointer<DownloadsList> listRows(rows);
    // Rebuilds the inputs from the present state on each call, so a trigger need not say what
    // changed. It returns early without the panel or the queue. The settings, the extraction and
    // the execution queries are optional here: when one of them is gone, its field keeps its
    // default.
    auto push = [target, derived, weakQueue, weakSettings, weakExtraction, historyGuard, layout, watchProgress,
                 executionSessions, pendingExecutions, executionSummaries, listRows] {
        const auto queue = weakQueue.lock();
        if (!target || !queue)
            return;
        DownloadManagerInputs in;
        in.layout = layout;
        in.filter = derived->filter();
        in.downloads = queue->state().downloads;
        in.activePlaylistRunning = queue->state().activePlaylist.has_value();
        in.filteredDownloads = derived->filteredDownloads();
        in.playlistLibrary = derived->playlistLibrary();
        in.memberships = derived->memberships();
        if (executionSessions)
            in.executionSessions = executionSessions->current().value<QList<PlaylistExecutionSession>>();
        // The inputs carry a plain pointer. The shared pointer captured by this lambda keeps the
        // source alive for as long as a connection holds the lambda. It is null when no watch
        // progress was supplied.
        in.watch = watchProgress.get();
        if (const auto holder = weakExtraction.lock())
            in.extractionBusy = holder->state().isBusy();
        if (const auto holder = weakSettings.lock())
            in.viewMode = holder->state().downloadsViewMode;
        // Only the layout that pages fills the history view and the count of pending executions.
        // In the others both keep their defaults, and the list's pending rows are not touched.
        if (layout == DownloadManagerLayout::pelkin && historyGuard) {
            const DownloadHistoryState& h = historyGuard->state();
            DownloadManagerHistoryView view;
            view.downloads = downloadsFromHistoryEntries(h.entries);
            view.selectableDownloads = selectableDownloadsFromHistoryEntries(h.entries);
            view.isInitialLoading = h.isInitialLoading;
            view.matchingCount = h.matchingCount;
            view.loadedEntries = int(h.entries.size());
            view.isLoadingMore = h.isLoadingMore;
            view.hasMore = h.hasMore;
            view.hasPendingResults = h.hasPendingResults;
            view.error = h.error;
            view.loadMoreError = h.loadMoreError;
            // A post needs a group id to be listed here. An entry of that kind without one is left
            // out of tiktokPosts, though it is still counted in loadedEntries.
            for (const DownloadHistoryEntry& entry : h.entries)
                if (entry.kind == DownloadHistoryEntryKind::tiktokPost && entry.groupId)
                    view.tiktokPosts << DownloadManagerHistoryView::PostEntry{*entry.groupId, entry.title, entry.representative};
            in.history = view;
            QList<DownloadListItem> pending;
            // Built from the pending executions, the downloads the history has loaded so far and
            // the current time, so the rows are worked out again whenever another page of history
            // arrives.
            if (pendingExecutions)
                pending = buildPendingExecutionItems(pendingExecutions->current().value<QList<PlaylistExecutionSession>>(),
                                                     view.downloads, QDateTime::currentDateTime());
            if (executionSummaries) {
                const auto summaries = executionSummaries->current().value<QHash<QString, PlaylistExecutionHistorySummary>>();
                // Summaries are looked up by execution id. A row without an entry keeps the
                // summary it was built with, and rows of another kind pass untouched. The loop
                // changes the rows in place, so it has to run before they are given to the list.
                for (DownloadListItem& row : pending)
                    if (auto* execution = std::get_if<PlaylistExecutionListItem>(&row)) {
                        const auto found = summaries.constFind(execution->session->id);
                        if (found != summaries.constEnd())
                            execution->summary = *found;
                    }
            }
            // The count and the rows come from the same list, so the panel's number agrees with
            // what the list was given. The rows go in before setInputs runs, so the list already
            // holds them when the panel receives the inputs that count them.
            in.pendingExecutionItems = int(pending.size());
            if (listRows)
                listRows->setPendingExecutionRows(pending);
        }
        DownloadManagerCounts counts;
        // The counts come from the same notifier as the filtered downloads and are read in the
        // same push, so tabs, status chips and rows describe one state.
        counts.tabCounts = derived->downloadCounts();
        counts.statusCounts = derived->statusCountsForCurrentTab();
        counts.platformCounts = derived->platformCountsForCurrentTab();
        counts.availablePlatforms = derived->availablePlatformsForCurrentTab();
        target->setInputs(in, counts);
    };
    // The panel is the context object of these connections. Qt ends them when it is destroyed, and
    // the copies of push go with them, along with what they captured.
    QObject::connect(derived, &DownloadListNotifier::changed, panel, push);
    if (executionSessions)
        QObject::connect(executionSessions.data(), &db::WatchQuery::changed, panel, push);
    if (pendingExecutions)
        QObject::connect(pendingExecutions.data(), &db::WatchQuery::changed, panel, push);
    if (executionSummaries)
        QObject::connect(executionSummaries.data(), &db::WatchQuery::changed, panel, push);
    // The last seen flag lives behind a shared pointer because the lambda is not mutable and could
    // not change a plain captured value. It starts from the present state: if that is idle, the
    // run busy, busy, idle pushes twice, on the first busy and on the last idle.
    QObject::connect(extraction.get(), &ExtractionNotifier::stateChanged, panel, [push, busy = std::make_shared<bool>(extraction->state().isBusy())](
                                                                                    const ExtractionState& state) {
        // Only the busy flag matters here, not every step of an analysis.
        if (state.isBusy() == *busy)
            return;
        *busy = state.isBusy();
        push();
    });
    // The home list shows the view mode of the settings only in the layout that pages; the
    // other layouts list.
    auto shownMode = std::make_shared<std::optional<QString>>();
    // shownMode starts empty and so differs from any mode, which lets the first call through.
    // Later calls stop here when some other setting changed. In a layout that does not page, a new
    // mode is still pushed to the panel while the list itself stays in "list".
    auto applyViewMode = [rows, layout, push, shownMode](const SettingsState& state) {
        if (*shownMode == state.downloadsViewMode)
            return;
        *shownMode = state.downloadsViewMode;
        rows->setViewMode(layout == DownloadManagerLayout::pelkin ? state.downloadsViewMode : QStringLiteral("list"));
        push();
    };
    QObject::connect(settings.get(), &SettingsNotifier::stateChanged, panel, applyViewMode);
    // Called once by hand, since the signal reports later changes and not the state at the time of
    // connecting.
    applyViewMode(settings->state());
    if (layout == DownloadManagerLayout::pelkin)
        QObject::connect(history, &DownloadHistoryController::stateChanged, panel, push);
    push();
}

// The user playlists the list files downloads under, loaded again whenever they change, and the
// panel's playlist dialogs.
void serveDownloadManagerPlaylists(DownloadManagerPanel* panel, DownloadListNotifier* derived,
                                   const std::shared_ptr<UserCollectionRepository>& repository,
                                   const HomeDownloadManagerHooks& hooks)
{
    // The loads get this guard and not the plain pointer: one may still be waiting when the list
    // notifier is destroyed, and it then ends without writing.
    QPointer<DownloadListNotifier> guardList(derived);
    QCoro::connect(loadUserPlaylists(repository, guardList), panel, [] {});
    // Ownership passes into a shared pointer so that the lambda on destroyed below can hold it.
    // The watch may be null; the playlists are then loaded once here and again only through the
    // reload callback given to the dialogs.
    std::shared_ptr<UserPlaylistChangesWatch> watch(repository->watchUserPlaylistChanges().release());
    if (watch) {
        QObject::connect(watch.get(), &UserPlaylistChangesWatch::changed, panel, [repository, guardList, panel] {
            QCoro::connect(loadUserPlaylists(repository, guardList), panel, [] {});
        });
        // Started after the connection is made, so that a change reported from the start onwards
        // reaches the reload.
        watch->start();
        // The watch lives as long as the manager.
        QObject::connect(panel, &QObject::destroyed, [watch] {});
    }
    DownloadManagerPlaylistServices playlists;
    playlists.repository = repository;
    playlists.askName = &showPlaylistNameDialog;
    playlists.confirm = [](QWidget* context, QString title, QString message, QString confirmLabel) {
        return AppConfirmDialog::show(context, title, message, confirmLabel);
    };
    // The same reload is handed out twice: as playlistsChanged, and as the last argument of the
    // hook that adds downloads. Both ways therefore refresh playlists and memberships together.
    auto reload = [repository, guardList, panel] { QCoro::connect(loadUserPlaylists(repository, guardList), panel, [] {}); };
    playlists.playlistsChanged = reload;
    // The hook is copied, so the hooks object need not outlive this call. Without a hook
    // addDownloads stays unset.
    if (const auto add = hooks.addDownloadsToPlaylist)
        playlists.addDownloads = [add, reload](QWidget* context, QString playlistId, QString title) {
            return add(context, std::move(playlistId), std::move(title), reload);
        };
    panel->setPlaylistServices(std::move(playlists));
}

// A TikTok post's detail: retry, copy its link, open its folder; and the quick start it returns to.
void serveDownloadManagerPosts(ProviderContainer& container, HomeScreen& screen, DownloadManagerPanel* panel,
                               const std::shared_ptr<DownloadsNotifier>& downloads)
{
    std::weak_ptr<DownloadsNotifier> queueForDialog = downloads;
    RightPanelNotifier* pane = &container.read(rightPanelProvider);
    TikTokPostDetailView::Callbacks post;
    post.retry = [queueForDialog](qint64 id) {
        // The application object is the context here, so this connection is not tied to the life
        // of the panel or of the open post.
        if (const auto queue = queueForDialog.lock())
            QCoro::connect(queue->retries().retryDownload(id), qApp, [] {});
    };
    // Answers from the queue's state at the time of asking, and with an empty set once the queue
    // is gone.
    post.fileMissingIds = [queueForDialog] {
        const auto queue = queueForDialog.lock();
        return queue ? queue->state().fileMissingIds : QSet<qint64>{};
    };
    // The post's photos without a thumbnail get one from the queue's thumbnail service.
    post.ensureThumbnails = [queueForDialog](QList<DownloadEntity> photos) {
        if (const auto queue = queueForDialog.lock())
            queue->files().requestThumbnails(DownloadList(photos));
    };
    // The copied link previews in the home header, as a list row's copy does.
    post.copyUrl = DownloadListActions::homePreviewCopy(screen.findChild<DownloadListActions*>());
    // openFolder and makeBatchBar stay unset when the screen has no list actions.
    if (auto* actions = screen.findChild<DownloadListActions*>()) {
        QPointer<DownloadListActions> guard(actions);
        post.openFolder = [guard](const DownloadEntity& d) {
            if (guard)
                QCoro::connect(guard->openFileLocation(d), guard.data(), [] {});
        };
        // Inline in the post's footer: no count of its own, the post's downloads only.
        post.makeBatchBar = [guard](QWidget* parent) -> BatchOperationsBar* {
            // The guard is tested before the queue reference is taken from it. A null result means
            // that no bar could be made, and the caller has to allow for that.
            if (!guard)
                return nullptr;
            BatchOperationsBar::Fields fields;
            fields.embedded = true;
            fields.showSelectionCount = false;
            return new BatchOperationsBar(guard, &guard->queue(), std::move(fields), parent);
        };
    }
    panel->setPostServices([pane] { pane->showQuickStart(); }, post);
}

// Searches the screen's children on each call, so no pointer to the panel has to be stored. The
// result is null for a null screen and for one where no manager was composed.
DownloadManagerPanel* hhManagerOf(QWidget* screen)
{
    return screen ? screen->findChild<DownloadManagerPanel*>() : nullptr;
}

// The guard is taken by value and lives in the coroutine frame. A missing manager ends the task at
// once, so a caller that awaits it simply goes on.
QCoro::Task<> hhSynchronize(QPointer<DownloadManagerPanel> manager)
{
    if (!manager)
        co_return;
    QCoro::Task<> synchronizing = manager->synchronizeDownloadHistoryForHandoff();
    co_await std::move(synchronizing);
}

} // namespace

// The order of the steps matters: the ports need the list actions already under the screen, the
// panel needs the ports, and the three serving functions need the panel. The returned panel has
// the screen as its parent, so the caller need not delete it.
DownloadManagerPanel* composeDownloadManager(ProviderContainer& container, HomeScreen& screen,
                                             HomeDownloadManagerHooks hooks)
{
    std::shared_ptr<FilterNotifier> filter = container.readShared(filterProvider);
    std::shared_ptr<DownloadListNotifier> list = container.readShared(downloadListProvider);
    std::shared_ptr<DownloadsNotifier> downloads = container.readShared(downloadsNotifierProvider);
    std::shared_ptr<UserCollectionRepository> repository = container.readShared(userCollectionRepositoryProvider);
    // The player's watch progress narrows the list under the watch filter.
    std::shared_ptr<const WatchProgressSource> watchProgress = hooks.watchProgress;
    // Set before the feed, whose first push already reads the filtered list.
    if (watchProgress)
        list->setWatchProgress(watchProgress);
    const DownloadManagerLayout layout = downloadManagerLayoutFor(BrandConfig::current().brand());

    std::shared_ptr<SettingsNotifier> settings = container.readShared(settingsProvider);
    DownloadHistoryController* history = &container.read(downloadHistoryControllerProvider);
    DownloadManagerPorts ports = downloadManagerPorts(container, screen, filter, downloads, settings, history);
    DownloadsList* rows = screen.downloadList();
    std::shared_ptr<ExtractionNotifier> extraction = container.readShared(extractionProvider);

    auto* column = screen.columnLayout();
    // The position is read before the panel is built, because the panel is given the list and may
    // take it out of the column. A list at position 2 puts the panel at 2; a list outside the
    // column gives -1, and the panel goes to the end.
    const int index = column ? column->indexOf(rows) : -1;
    auto* panel = new DownloadManagerPanel(layout, std::move(ports), rows, systemClock(), &screen);
    // A screen without a column layout still gets its panel as a child, but it is not placed in
    // any layout here. The stretch factor of 1 lets the panel take the spare room of the column.
    if (column)
        column->insertWidget(index >= 0 ? index : column->count(), panel, 1);
    // The manager feeds the list from the filtered downloads; the queue's own order no longer.
    if (layout == DownloadManagerLayout::standard)
        screen.setDownloadListFedElsewhere(true);
    // The batch operations take the controls' place while something is selected.
    if (auto* bar = rows->findChild<BatchOperationsBar*>(QString(), Qt::FindDirectChildrenOnly))
        panel->setSelectionBar(bar);

    // This pushes the first inputs before it returns, and the playlists are requested only
    // afterwards.
    feedDownloadManager(container, panel, layout, list.get(), downloads, settings, extraction, history, watchProgress, rows);
    serveDownloadManagerPlaylists(panel, list.get(), repository, hooks);
    serveDownloadManagerPosts(container, screen, panel, downloads);
    return panel;
}

// The functions keep no state: the screen is passed in on each call and its manager looked up
// then. They can be handed out before a manager exists, and do nothing until one is found.
HomeHistoryHandoff homeHistoryHandoff()
{
    HomeHistoryHandoff handoff;
    handoff.reveal = [](QWidget* screen) {
        if (DownloadManagerPanel* manager = hhManagerOf(screen))
            manager->revealDownloadHistoryForRequest();
    };
    handoff.synchronize = [](QWidget* screen) { return hhSynchronize(hhManagerOf(screen)); };
    handoff.resetNavigation = [](QWidget* screen) {
        if (DownloadManagerPanel* manager = hhManagerOf(screen))
            manager->resetNavigation();
    };
    return handoff;
}

} // namespace tarvo
