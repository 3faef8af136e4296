/*
 * Turns providers, commands and hooks into callbacks that the home screen's execution views can
 * call without knowing the container. A user action enters through one of those callbacks, passes
 * through a logging wrapper or a small adapter, and ends in a command, the repository or a desktop
 * service. The detail dialog gets its own set of callbacks each time it opens, and finds the
 * session again by id when an action needs it. The same watched session query also feeds the
 * downloads list, together with the history summaries. Long-lived callbacks mostly hold weak or
 * guarded pointers and check them at the moment of use.
 */
#include "features/home/presentation/composition/home_execution_views_composition.h"

#include "core/errors/app_exception.h"
#include "features/player/presentation/providers/right_panel_notifier.h"
#include "core/process/process_helper.h"
#include "core/providers/provider_container.h"
#include "core/utils/file_utils.h"
#include "core/widgets/app_confirm_dialog.h"
#include "core/widgets/app_snack_bar.h"
#include "features/downloads/presentation/providers/download_file_checks.h"
#include "features/downloads/presentation/providers/download_list_state_providers.h"
#include "features/downloads/presentation/providers/downloads_notifier.h"
#include "features/home/presentation/history/download_history_providers.h"
#include "features/home/presentation/home/home_execution_downloads_view.h"
#include "features/home/presentation/home/home_execution_views.h"
#include "features/home/presentation/home/home_screen.h"
#include "features/home/presentation/list/downloads_list.h"
#include "features/home/presentation/home/execution_destination_change.h"
#include "features/home/presentation/home/hero_options_chooser.h"
#include "features/home/presentation/list/download_list_actions.h"
#include "features/home/presentation/providers/home_download_list_composition.h"
#include "features/home/presentation/providers/home_execution_composition.h"
#include "features/library/domain/repositories/library_destination_resolver.h"
#include "features/library/presentation/providers/library_providers.h"
#include "features/source_execution/presentation/providers/execution_runtime_composition.h"
#include "features/source_execution/presentation/providers/source_execution_providers.h"
#include "features/youtube_playlist/presentation/providers/playlist_execution_dialogs.h"
#include "features/youtube_playlist/presentation/providers/youtube_playlist_providers.h"

#include <QApplication>
#include <QClipboard>
#include <QCoroFuture>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QPointer>
#include <QUrl>

namespace tarvo {

namespace {

// The library's destinations for an execution whose folder could not be made.
ExecutionDestinationChangeServices executionDestinationServices(ProviderContainer& container, const ExecutionCommands& commands,
                                                                const HomeExecutionHooks& hooks)
{
    ExecutionDestinationChangeServices services;
    // One resolver serves both directions below: from a folder path to a collection, and from a
    // collection to its folder. Both read the library root again on every call, so a root changed
    // in between is picked up.
    const auto resolver = std::make_shared<LibraryDestinationResolver>(container.readShared(libraryRepositoryProvider));
    const auto libraryRoot = container.readShared(libraryRootReaderProvider);
    auto rootPath = [libraryRoot]() -> QCoro::Task<QString> {
        QCoro::Task<std::optional<QString>> reading = libraryRoot->confirmedRoot();
        const std::optional<QString> path = co_await std::move(reading);
        // Without a confirmed root the base is an empty string, and the resolver is still called
        // with it.
        co_return path.value_or(QString());
    };
    services.chooseDestination = hooks.chooseDestination;
    services.collectionForPath = [resolver, rootPath](QString path) -> QCoro::Task<std::optional<QString>> {
        QCoro::Task<QString> reading = rootPath();
        const QString base = co_await std::move(reading);
        QCoro::Task<Result<std::optional<QString>>> finding = resolver->resolveCollectionIdForExactPath(path, base);
        const Result<std::optional<QString>> found = co_await std::move(finding);
        // A failed lookup and a path that belongs to no collection give the same answer, nullopt,
        // so the caller cannot tell them apart.
        co_return found.isSuccess() ? *found.dataOrNull() : std::nullopt;
    };
    services.folderOf = [resolver, rootPath](std::optional<QString> collectionId) -> QCoro::Task<QString> {
        QCoro::Task<QString> reading = rootPath();
        const QString base = co_await std::move(reading);
        QCoro::Task<Result<LibraryDestination>> resolving = resolver->resolve(std::move(collectionId), base);
        const Result<LibraryDestination> destination = co_await std::move(resolving);
        // Unlike the lookup above, a failed resolution leaves here as an exception instead of an
        // empty value, so no caller can mistake it for a usable folder.
        co_return destination.dataOrThrow().folder;
    };
    services.canWrite = [](QString folder) { return FileUtils::canWriteToDirectory(folder); };
    const std::shared_ptr<SourceOrganizationRetry> source = container.readShared(sourceOrganizationRetryProvider);
    services.retryOrganization = [source](QString id, QString path) -> QCoro::Task<bool> {
        // Both optional layers are engaged: the outer one says a path is being given, the inner
        // one holds it. Passing a bare nullopt would be a different request.
        QFuture<bool> reopening = source->retryOrganizationPreparation(id, std::optional<std::optional<QString>>(path));
        co_return co_await reopening;
    };
    services.run = commands.run;
    return services;
}

// Runs the destination change and ends its failures here, so the caller can start it without
// waiting for it. The parameters are taken by value because the coroutine outlives the call that
// starts it.
QCoro::Task<> changeDestinationReporting(QPointer<QWidget> context, PlaylistExecutionSession session,
                                         ExecutionDestinationChangeServices services)
{
    try {
        QCoro::Task<> changing = changePlaylistExecutionDestination(context, std::move(session), std::move(services));
        co_await std::move(changing);
    } catch (const std::exception& e) {
        // The widget may have been closed while the change was running; the message is then
        // dropped.
        if (context)
            AppSnackBar::error(context, readableMessage(e));
    }
}

} // namespace

// Builds the views for one screen. The chooser may be null. The references to commands and hooks
// need to last only for this call, since the callbacks keep copies, but the container is kept by
// address and must outlive the views.
HomeExecutionViews* composeHomeExecutionViews(ProviderContainer& container, HomeScreen& screen, const ExecutionCommands& commands,
                                              const HomeExecutionHooks& hooks, HeroOptionsChooser* chooser)
{
    // Adapts a command that takes just an execution id, so that its failure is logged with that
    // id. For the id "a1" the log text reads "[Playlist execution] Command failed for a1".
    auto command = [](std::function<QCoro::Task<>(QString)> carry) {
        return [carry](QString id) -> QCoro::Task<> {
            QCoro::Task<> running =
                runLoggedExecutionTask(carry(id), QStringLiteral("[Playlist execution] Command failed for ") + id);
            co_await std::move(running);
        };
    };
    const std::shared_ptr<PlaylistExecutionRepository> repository = container.readShared(playlistExecutionRepositoryProvider);
    const std::shared_ptr<DownloadsNotifier> queue = container.readShared(downloadsNotifierProvider);
    // Callbacks that read the queue's state lock this on each use, and get an empty list once the
    // notifier is gone.
    const std::weak_ptr<DownloadsNotifier> weakQueue = queue;
    const std::shared_ptr<DownloadBatchSelection> selection = container.readShared(batchSelectionProvider);
    db::WatchQuery* sessions = &container.read(playlistExecutionSessionsProvider);
    DownloadItemMenuServices menu;
    // The hook must fill the menu before anything below runs: the player and browser openers are
    // copied out of it, and the detail dialog captures it whole. Entries set later would reach
    // none of them.
    if (hooks.menuEntries)
        hooks.menuEntries(menu);

    HomeExecutionViewServices services;
    services.retryForCurrentState = command(commands.retryForCurrentState);
    services.retryFailedItems = command(commands.retryFailedItems);
    services.pause = command(commands.pause);
    services.resume = command(commands.resume);
    services.cancel = command(commands.cancel);
    // Removal carries a second argument, whether to delete the files, so it cannot go through the
    // adapter above and repeats its logging.
    const auto removing = commands.remove;
    services.remove = [removing](QString id, bool deleteFiles) -> QCoro::Task<> {
        QCoro::Task<> running = runLoggedExecutionTask(removing(id, deleteFiles),
                                                       QStringLiteral("[Playlist execution] Command failed for ") + id);
        co_await std::move(running);
    };
    services.cancellationSummary = [repository](QString id) -> QCoro::Task<PlaylistExecutionCancellationSummary> {
        QFuture<PlaylistExecutionCancellationSummary> reading = repository->getCancellationSummary(id);
        co_return co_await reading;
    };
    services.confirmCancel = [](QWidget* context, PlaylistExecutionCancelCounts counts) {
        return confirmPlaylistExecutionCancel(context, counts.remainingCount, counts.completedCount,
                                                       counts.totalCount, counts.usePostWording);
    };
    services.confirmDelete = [](QWidget* context, QString title, QString body, QString confirm) {
        return AppConfirmDialog::show(context, title, body, confirm);
    };
    // Covers both a null chooser and one destroyed later; choosing options then finishes without
    // doing anything.
    QPointer<HeroOptionsChooser> choosing(chooser);
    services.chooseOptions = [choosing](PlaylistExecutionSession session) -> QCoro::Task<> {
        if (!choosing)
            co_return;
        QCoro::Task<> opening = choosing->chooseHeroDownloadOptions(session.id);
        co_await std::move(opening);
    };
    services.rightPanel = container.readShared(rightPanelProvider);
    services.downloads = [weakQueue] {
        const auto q = weakQueue.lock();
        return q ? q->state().downloads : DownloadList{};
    };
    services.clearSelection = [selection] {
        // An already empty selection is left alone, so set is called only when there is something
        // to clear.
        if (!selection->value().isEmpty())
            selection->set({});
    };
    const auto openPlayer = menu.openPlayer;
    services.play = [openPlayer](QList<DownloadEntity> playable) -> QCoro::Task<> {
        // The emptiness check protects first() below, which needs at least one element. Playback
        // opens at the first download, with the whole list passed along.
        if (!openPlayer || playable.isEmpty())
            co_return;
        QCoro::Task<> opening = openPlayer(playable.first(), playable);
        co_await std::move(opening);
    };
    // The result is an error text, and nullopt means the folder was opened. A failed exit code and
    // a thrown exception are both turned into such a text, so the caller has one thing to check.
    services.openFolder = [](QString folder) -> QCoro::Task<std::optional<QString>> {
        try {
            QCoro::Task<ProcessResult> opening = ProcessHelper::openDirectoryInFileManager(folder);
            const ProcessResult result = co_await std::move(opening);
            // The process's own error text is preferred, trimmed; when it is blank the exit code
            // stands in. Exit code 3 with only a newline on stderr gives "3".
            if (result.exitCode != 0)
                co_return result.stderrText.trimmed().isEmpty() ? QString::number(result.exitCode) : result.stderrText.trimmed();
        } catch (const std::exception& e) {
            co_return readableMessage(e);
        }
        co_return std::nullopt;
    };
    services.copyUrl = [](QString url) {
        // A blank address leaves the clipboard as it was and reports false. Trimming is only for
        // this test: any other address is copied with its surrounding spaces.
        if (url.trimmed().isEmpty())
            return false;
        QGuiApplication::clipboard()->setText(url);
        return true;
    };
    const auto browse = menu.openInBrowser;
    services.openInBrowser = [browse](QString url) {
        // The menu's opener goes first when the hook supplied one; otherwise the system's default
        // handler takes the address.
        if (browse)
            browse(url);
        else
            QDesktopServices::openUrl(QUrl(url));
    };
    QPointer<HomeScreen> mounted(&screen);
    services.notify = [mounted](QString kind, QString text) {
        if (!mounted)
            return;
        // Any kind other than "error" and "success" is shown as information, so an unknown kind
        // still reaches the user.
        if (kind == QLatin1String("error"))
            AppSnackBar::error(mounted, text);
        else if (kind == QLatin1String("success"))
            AppSnackBar::success(mounted, text);
        else
            AppSnackBar::info(mounted, text);
    };
    // The history's reload after a deletion in the dialog, as the home list's own deletions do.
    QPointer<DownloadHistoryController> history(&container.read(downloadHistoryControllerProvider));
    // Shared so that every copy of the dialog's callback refers to one function object. The
    // controller is guarded, and a reload asked for after its end does nothing.
    const auto refreshHistory = std::make_shared<DownloadHistoryDeletionCallback>([history]() -> QCoro::Task<> {
        if (!history)
            co_return;
        QCoro::Task<> reload = history->refreshAfterDeletion();
        co_await reload;
    });
    // The copying capture below would try to copy the container itself through the reference; a
    // pointer captures just its address.
    ProviderContainer* root = &container;
    auto* views = new HomeExecutionViews(&screen, services);
    // The views' own dialog callback refers back to them, so it uses a guarded pointer. It also
    // serves as the context that the started tasks report to.
    QPointer<HomeExecutionViews> viewing(views);
    // Called each time a detail dialog opens. The copying capture stores whole copies of commands
    // and hooks, which is what keeps them usable after this function has returned. The session
    // query is captured as a plain pointer and must stay alive as long as the views can open a
    // dialog.
    views->setDetailDialog([=](QWidget* context, PlaylistExecutionSession session) -> QCoro::Task<> {
        PlaylistExecutionDetailServices detail;
        detail.repository = repository;
        detail.sessions = sessions;
        detail.downloads = services.downloads;
        detail.onDownloadsChanged = [weakQueue](QObject* context, std::function<void()> changed) {
            // The connection belongs to the given context object, so Qt removes it when that
            // object is destroyed.
            if (const auto q = weakQueue.lock())
                QObject::connect(q.get(), &DownloadsNotifier::stateChanged, context, [changed] { changed(); });
        };
        detail.downloadsView = [queue, refreshHistory, menu](QWidget* dialog) -> ExecutionDownloadsView* {
            auto* view = new HomeExecutionDownloadsView(homeDownloadListQueue(queue), dialog);
            // The same missing-file set the home list's and the post view's bars act on.
            view->setFileMissingIds([weak = std::weak_ptr<DownloadsNotifier>(queue)] {
                const auto held = weak.lock();
                return held ? held->state().fileMissingIds : QSet<qint64>{};
            });
            view->actions().setMenuServices(menu);
            // A post's photos without a thumbnail get one from the queue's thumbnail service.
            std::weak_ptr<DownloadsNotifier> thumbnails = queue;
            view->setThumbnailBackfill([thumbnails](QList<DownloadEntity> photos) {
                if (const auto q = thumbnails.lock())
                    q->files().requestThumbnails(DownloadList(photos));
            });
            if (refreshHistory && *refreshHistory)
                view->actions().setHistoryRefresh(*refreshHistory);
            return view;
        };
        // Only the id is kept for later, because the session passed in is a snapshot that ages
        // while the dialog is open.
        const QString id = session.id;
        detail.onAction = [viewing, sessions, id](PlaylistExecutionAction action) {
            if (!viewing)
                return;
            // The list's current session, not the one the dialog opened with.
            for (const PlaylistExecutionSession& current : sessions->current().value<QList<PlaylistExecutionSession>>())
                if (current.id == id) {
                    // The task is started without being awaited, and its completion needs no
                    // follow-up. If no session has this id any more, the loop ends and the action
                    // is dropped.
                    QCoro::connect(viewing->handleAction(current, action), viewing.data(), [] {});
                    return;
                }
        };
        const auto retry = commands.retryForCurrentState;
        // Retrying needs just the id, so it goes straight to the command without searching the
        // current sessions.
        detail.onRetry = [retry, viewing, id] {
            if (viewing)
                QCoro::connect(runLoggedExecutionTask(retry(id), QStringLiteral("[Playlist execution] Retry failed for ") + id),
                               viewing.data(), [] {});
        };
        const auto retryItem = commands.retryItem;
        // Retries a single video of the execution. The log text names the execution, not the
        // video.
        detail.onRetryItem = [retryItem, viewing, id](QString videoId) {
            if (viewing)
                QCoro::connect(runLoggedExecutionTask(retryItem(id, videoId), QStringLiteral("[Playlist execution] Retry failed for ") + id),
                               viewing.data(), [] {});
        };
        const ExecutionDestinationChangeServices destinations = executionDestinationServices(*root, commands, hooks);
        detail.onChangeDestination = [sessions, id, destinations] {
            // Over the detail dialog, which is modal.
            QPointer<QWidget> over(QApplication::activeModalWidget());
            // The session is looked up at the click, so the change starts from its current state;
            // an execution no longer in the list is ignored.
            for (const PlaylistExecutionSession& current : sessions->current().value<QList<PlaylistExecutionSession>>())
                if (current.id == id) {
                    // Without a modal widget the task is tied to the application object, and a
                    // failure then has no widget to be shown on. The cast is needed because the
                    // two pointer types have no common type for the conditional.
                    QCoro::connect(changeDestinationReporting(over, current, destinations), over ? over.data() : static_cast<QObject*>(qApp), [] {});
                    return;
                }
        };
        QCoro::Task<> showing = presentPlaylistExecutionDetail(context, id, std::move(detail));
        co_await std::move(showing);
    });
    return views;
}

// Keeps the list supplied with sessions and summaries for as long as it lives. Both queries lead
// to one push that sends the two sets together, so a change in one never replaces the other with
// nothing.
void feedLiveListExecutions(ProviderContainer& container, DownloadsList& list)
{
    db::WatchQuery* sessions = &container.read(playlistExecutionSessionsProvider);
    db::WatchQuery* summaries = &container.read(playlistExecutionHistorySummariesProvider);
    QPointer<DownloadsList> target(&list);
    QPointer<db::WatchQuery> sessionsAlive(sessions);
    QPointer<db::WatchQuery> summariesAlive(summaries);
    auto push = [target, sessionsAlive, summariesAlive] {
        // Nothing is sent unless the list and both queries still exist, so the list never receives
        // half a set.
        if (!target || !sessionsAlive || !summariesAlive)
            return;
        LiveListExecutions executions;
        // Not loaded yet counts as none.
        executions.sessions = sessionsAlive->current().value<QList<PlaylistExecutionSession>>();
        executions.summaries = summariesAlive->current().value<QHash<QString, PlaylistExecutionHistorySummary>>();
        target->setLiveExecutions(std::move(executions));
    };
    // The list is the context of both connections, so they end with it.
    QObject::connect(sessions, &db::WatchQuery::changed, &list, push);
    QObject::connect(summaries, &db::WatchQuery::changed, &list, push);
    // The connections report only later changes; this first push delivers what the queries already
    // hold.
    push();
}

} // namespace tarvo
