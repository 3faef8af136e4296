/*
 * Wires the home screen's execution runtime to the stores, the library and the download queue, and
 * returns the commands that drive it. A claimed item passes through ercMaterialize, which
 * organises its execution and then resumes, posts or starts it. Changes of the queue flow back
 * through a loop that reconciles one list at a time. Runtime and organiser are children of the
 * owner, so the functions here hold them by QPointer and the queue by weak pointer, and check
 * these at the time of the call.
 */
#include "features/source_execution/presentation/providers/execution_runtime_composition.h"

#include "core/database/app_database.h"
#include "core/providers/provider_container.h"
#include "core/services/process_work_admission_gate.h"
#include "core/services/source_execution_due_work.h"
#include "core/utils/clock_provider.h"
#include "features/downloads/domain/entities/preset_download_config.h"
#include "features/downloads/presentation/providers/download_queue_providers.h"
#include "features/downloads/presentation/providers/download_record_providers.h"
#include "features/downloads/presentation/providers/downloads_notifier.h"
#include "features/library/presentation/providers/library_providers.h"
#include "features/source_execution/data/execution_organization.h"
#include "features/source_execution/data/home_execution_runtime.h"
#include "features/source_execution/data/source_execution_runtime.h"
#include "features/source_execution/data/source_execution_repository.h"
#include "features/source_execution/domain/live_item_resume.h"
#include "features/source_execution/domain/tiktok_execution_materialization.h"
#include "features/source_execution/presentation/providers/source_execution_providers.h"
#include "features/source_execution/presentation/providers/source_execution_runtime_providers.h"
#include "features/youtube_playlist/presentation/providers/youtube_playlist_providers.h"

#include <QPointer>

namespace tarvo {

namespace {

// Only the outcome is filled in; ercMaterialize returns this wherever it stops before anything was
// started for the item.
PlaylistMaterializationResult ercCancelled()
{
    PlaylistMaterializationResult result;
    result.outcome = PlaylistMaterializationOutcome::cancelled;
    return result;
}

// Confirms the execution's provisional folder once something is filed in it.
using KeepCollection = std::function<QCoro::Task<>(QString collectionId)>;

// Copied by value for each item, so a running materialisation keeps its own hold on the functions
// and on the TikTok materialiser. The organiser is the exception: it belongs to the owner, and its
// pointer turns null when it is deleted.
struct ErcMaterializeServices {
    QPointer<ExecutionOrganization> organization;
    std::shared_ptr<TikTokExecutionMaterializer> tiktok;
    LiveItemResumeServices live;
    KeepCollection keepCollection;
    std::function<bool()> canStart;
    std::function<bool()> mounted;
    std::function<QCoro::Task<PlaylistMaterializationResult>(PlaylistExecutionSession, PlaylistExecutionItem, VideoPreview)>
        startItem;
};

// A missing hook counts as a screen that is gone, so without it an item is cancelled right after
// its execution was organised.
bool ercMounted(const ErcMaterializeServices& services)
{
    return services.mounted && services.mounted();
}

// One claimed item: its execution organised first (a failure goes to the coordinator as the
// item's), a live item's existing download resumed, a TikTok post started here, any other item
// started by the screen.
QCoro::Task<PlaylistMaterializationResult> ercMaterialize(ErcMaterializeServices services, PlaylistExecutionSession session,
                                                          PlaylistExecutionItem item, VideoPreview preview)
{
    // Checked before the first await, so that no execution is organised for an item that could not
    // be started anyway. The TikTok materialiser is not required here; without one, a TikTok item
    // takes the ordinary start below.
    if (!services.canStart || !services.canStart() || !services.organization || !services.startItem)
        co_return ercCancelled();
    QCoro::Task<PlaylistExecutionSession> organizing = services.organization->ensure(session);
    // The organised session replaces the one passed in, since the steps below read its folder
    // choice and its resolved collection id.
    session = co_await std::move(organizing);
    // The screen may have gone away during the await. Nothing has been started for the item yet,
    // so cancelling leaves no download behind.
    if (!ercMounted(services))
        co_return ercCancelled();
    // A live item whose download exists goes on with that download, never a second one.
    QCoro::Task<std::optional<PlaylistMaterializationResult>> resuming = resumeLiveExecutionItem(item, services.live);
    // An empty answer means there was no download to go on with, and the item takes one of the
    // paths below. Any result, whatever its outcome, ends the work here.
    if (const std::optional<PlaylistMaterializationResult> resumed = co_await std::move(resuming))
        co_return *resumed;
    // Looking for a download to resume was another await, so the screen is checked again before
    // something new is started.
    if (!ercMounted(services))
        co_return ercCancelled();
    // This path returns before the folder step at the end of the function; the TikTok materialiser
    // was given its own keepCollection for that.
    if (services.tiktok && TikTokExecutionMaterializer::isTikTokItem(session, item)) {
        QCoro::Task<PlaylistMaterializationResult> posting = services.tiktok->materialize(session, item, preview);
        co_return co_await std::move(posting);
    }
    QCoro::Task<PlaylistMaterializationResult> starting = services.startItem(session, item, preview);
    const PlaylistMaterializationResult started = co_await std::move(starting);
    // The execution's folder is in use now: it is no longer provisional.
    if (started.outcome == PlaylistMaterializationOutcome::queued && session.createFolder && session.resolvedCollectionId &&
        services.keepCollection) {
        // Reached only for a queued start in an execution that makes its own folder and knows its
        // collection id. Any other outcome leaves the folder provisional, as nothing was filed in
        // it by this item.
        QCoro::Task<> keeping = services.keepCollection(*session.resolvedCollectionId);
        co_await std::move(keeping);
    }
    co_return started;
}

// Turns the failure carried in a result into a thrown exception, so that the coroutine calling it
// stops there. In the discard function below, a cancel that fails therefore keeps the delete from
// being tried.
void ercThrowIfFailed(const Result<void>& result)
{
    if (const Exception* failure = result.exceptionOrNull())
        failure->raise();
}

// The materialiser over the hooks' TikTok catalogue and start with a chosen quality, the download
// repository and the library.
std::shared_ptr<TikTokExecutionMaterializer> ercTikTokMaterializer(ProviderContainer& container,
                                                                   const ExecutionRuntimeHooks& hooks,
                                                                   KeepCollection keepCollection)
{
    TikTokExecutionMaterializer::Dependencies deps;
    deps.captureProxyUrl = hooks.captureProxyUrl;
    deps.refreshCatalogue = hooks.refreshTikTokCatalogue;
    deps.rememberCatalogue = hooks.rememberTikTokCatalogue;
    deps.start = hooks.startWithQuality;
    // Captured by the discard function as a shared pointer, so the repository stays alive for as
    // long as the materialiser may need to drop a download.
    const std::shared_ptr<DownloadRepository> downloads = container.readShared(downloadRepositoryProvider);
    // The download is cancelled before it is deleted, and each of the two results is checked on
    // its own.
    deps.discard = [downloads](qint64 id) -> QCoro::Task<> {
        QCoro::Task<Result<void>> cancelling = downloads->cancelDownload(id);
        ercThrowIfFailed(co_await std::move(cancelling));
        QCoro::Task<Result<void>> deleting = downloads->deleteDownload(id, true, true);
        ercThrowIfFailed(co_await std::move(deleting));
    };
    deps.mounted = hooks.mounted;
    deps.keepCollection = std::move(keepCollection);
    deps.presetConfig = [](const FormatPresetExtended& preset, const Quality& quality) {
        return buildConfigFromPreset(preset, quality);
    };
    return std::make_shared<TikTokExecutionMaterializer>(std::move(deps));
}

// Downloads change often; one reconciliation runs at a time, then once more with the newest list.
struct ExecutionReconcileLoop {
    // Set from just before a reconciliation begins until its completion callback runs.
    bool running = false;
    // Holds at most one waiting list, as a newer one overwrites it. If B and C arrive while A is
    // being reconciled, B is dropped and C runs next.
    std::optional<DownloadList> next;
};

// The function is returned behind a shared pointer because it has to call itself again. It holds
// itself only weakly, since a strong capture would form a cycle that is never freed; the callers'
// copies keep it alive, and once these are gone a waiting list is no longer run.
std::shared_ptr<std::function<void(DownloadList)>> ercReconcilingLoop(QPointer<HomeExecutionRuntime> live)
{
    auto loop = std::make_shared<ExecutionReconcileLoop>();
    auto reconcile = std::make_shared<std::function<void(DownloadList)>>();
    *reconcile = [live, loop, weak = std::weak_ptr<std::function<void(DownloadList)>>(reconcile)](DownloadList list) {
        // Lists that come before the runtime has recovered are dropped, not stored. The recovery
        // callback in composeExecutionRuntime makes up for them by passing in the queue's list of
        // that moment.
        if (!live || !live->recovered())
            return;
        if (loop->running) {
            loop->next = std::move(list);
            return;
        }
        // Set before the call because a QCoro task starts running at once: a queue change raised
        // inside reconcile would otherwise enter here again and start a second run.
        loop->running = true;
        QCoro::Task<> reconciling = live->reconcile(std::move(list));
        // The runtime is the context object, so the callback is not run once the runtime has been
        // destroyed.
        QCoro::connect(std::move(reconciling), live.data(), [loop, weak] {
            // Cleared before the follow-up call, which would otherwise take the run for unfinished
            // and only store its list again.
            loop->running = false;
            // The exchange empties the slot as the list is taken out, so the same list is not
            // reconciled a second time and a list arriving during the follow-up finds the slot
            // free.
            if (loop->next)
                if (const auto again = weak.lock())
                    (*again)(*std::exchange(loop->next, std::nullopt));
        });
    };
    return reconcile;
}

// What an execution does to its downloads, through the queue while it lives.
ExecutionDownloadQueue ercDownloadQueue(std::weak_ptr<DownloadsNotifier> weakQueue)
{
    // Each function locks the weak pointer when it is called, so the runtime does not prolong the
    // queue's life. With the queue gone, the commands do nothing, the queries answer false or an
    // empty list, and no retry counts as accepted.
    ExecutionDownloadQueue downloads;
    downloads.pause = [weakQueue](qint64 id) -> QCoro::Task<> {
        // The locked pointer lives in the coroutine's frame, so the queue cannot be destroyed
        // while the pause is being awaited. The other functions that await rely on the same.
        if (const auto q = weakQueue.lock()) {
            QCoro::Task<bool> pausing = q->control().pauseDownload(id);
            co_await std::move(pausing);
        }
    };
    downloads.resume = [weakQueue](qint64 id) -> QCoro::Task<> {
        if (const auto q = weakQueue.lock()) {
            QCoro::Task<bool> resuming = q->control().resumeDownload(id);
            co_await std::move(resuming);
        }
    };
    downloads.cancel = [weakQueue](qint64 id) -> QCoro::Task<> {
        if (const auto q = weakQueue.lock()) {
            QCoro::Task<> cancelling = q->control().cancelDownload(id);
            co_await std::move(cancelling);
        }
    };
    downloads.bulkPause = [weakQueue](QList<qint64> ids) -> QCoro::Task<> {
        if (const auto q = weakQueue.lock()) {
            QCoro::Task<DownloadBulkOperations::BulkCount> pausing = q->bulk().bulkPause(ids);
            co_await std::move(pausing);
        }
    };
    downloads.bulkResume = [weakQueue](QList<qint64> ids) -> QCoro::Task<> {
        if (const auto q = weakQueue.lock()) {
            QCoro::Task<DownloadBulkOperations::BulkCount> resuming = q->bulk().bulkResume(ids);
            co_await std::move(resuming);
        }
    };
    downloads.bulkDelete = [weakQueue](QList<qint64> ids, bool deleteFiles) -> QCoro::Task<QStringList> {
        const auto q = weakQueue.lock();
        if (!q)
            co_return QStringList{};
        QCoro::Task<BatchResult> deleting = q->bulk().bulkDelete(ids, deleteFiles);
        const BatchResult result = co_await std::move(deleting);
        QStringList errors = result.errors;
        // Fills the list up so that its length is at least the number of failures: 3 failed with 1
        // message gives that message and two generic lines. A list that is already long enough is
        // left as it is.
        while (errors.size() < result.failed)
            errors << QStringLiteral("not deleted");
        co_return errors;
    };
    downloads.bulkRetryAcceptedIds = [weakQueue](QList<qint64> ids) -> QCoro::Task<QSet<qint64>> {
        const auto q = weakQueue.lock();
        if (!q)
            co_return QSet<qint64>{};
        QCoro::Task<QSet<qint64>> retrying = q->bulk().bulkRetryAcceptedIds(ids);
        co_return co_await std::move(retrying);
    };
    downloads.hasPendingAutomaticFailureRecovery = [weakQueue](qint64 id) {
        const auto q = weakQueue.lock();
        return q && q->retries().hasPendingAutomaticFailureRecovery(id);
    };
    downloads.downloads = [weakQueue] {
        const auto q = weakQueue.lock();
        return q ? q->state().downloads : DownloadList{};
    };
    return downloads;
}

// A command on the runtime while it lives.
std::function<QCoro::Task<>(QString)> ercCommand(QPointer<HomeExecutionRuntime> live,
                                                 QCoro::Task<> (HomeExecutionRuntime::*method)(QString))
{
    // The runtime is looked up when the command is called, not when it is made, so a command kept
    // past the runtime's end completes without doing anything.
    return [live, method](QString id) -> QCoro::Task<> {
        if (!live)
            co_return;
        QCoro::Task<> running = (live.data()->*method)(id);
        co_await std::move(running);
    };
}

ExecutionCommands ercCommandsOf(QPointer<HomeExecutionRuntime> live)
{
    ExecutionCommands commands;
    commands.run = ercCommand(live, &HomeExecutionRuntime::runExecution);
    // A plain call with nothing to await, unlike the other commands set here, which return tasks.
    commands.wake = [live](QString id) {
        if (live)
            live->wakeExecution(id);
    };
    commands.pause = ercCommand(live, &HomeExecutionRuntime::pauseExecution);
    commands.resume = ercCommand(live, &HomeExecutionRuntime::resumeExecution);
    commands.cancel = ercCommand(live, &HomeExecutionRuntime::cancelExecution);
    commands.remove = [live](QString id, bool deleteFiles) -> QCoro::Task<> {
        if (!live)
            co_return;
        QCoro::Task<> removing = live->removeExecution(id, deleteFiles);
        co_await std::move(removing);
    };
    commands.retryForCurrentState = ercCommand(live, &HomeExecutionRuntime::retryForCurrentState);
    commands.retryFailedItems = ercCommand(live, &HomeExecutionRuntime::retryFailedItems);
    commands.retryItem = [live](QString id, QString videoId) -> QCoro::Task<> {
        if (!live)
            co_return;
        QCoro::Task<> retrying = live->retryItem(id, videoId);
        co_await std::move(retrying);
    };
    return commands;
}

} // namespace

ExecutionCommands composeExecutionRuntime(ProviderContainer& container, ExecutionRuntimeHooks hooks, QObject& owner)
{
    const std::shared_ptr<DownloadsNotifier> queue = container.readShared(downloadsNotifierProvider);
    // The strong pointer above ends with this function. What is kept longer captures this weak
    // one, so that the queue's lifetime stays with its other holders.
    const std::weak_ptr<DownloadsNotifier> weakQueue = queue;

    HomeExecutionRuntimeDependencies deps;
    deps.heroChoices = hooks.heroChoices;
    deps.repository = container.readShared(playlistExecutionRepositoryProvider);
    deps.sourceRepository = container.readShared(sourceExecutionRepositoryProvider);
    deps.gate = container.readShared(processWorkAdmissionGateProvider);
    deps.preparationPermits = container.readShared(sourcePreparationPermitPoolProvider);
    deps.fetchPlaylist = playlistListingThrough(container.readShared(youtubePlaylistRepositoryProvider));
    deps.fetchPreview = hooks.fetchPreview;
    const auto libraryRoot = container.readShared(libraryRootReaderProvider);
    ExecutionOrganization::Dependencies organizationDeps;
    organizationDeps.repository = deps.repository;
    organizationDeps.sourceRepository = deps.sourceRepository;
    organizationDeps.library = container.readShared(libraryRepositoryProvider);
    // The root is asked for on each call, so a library folder confirmed or changed later is picked
    // up without composing the runtime again.
    organizationDeps.libraryRoot = [libraryRoot]() -> QCoro::Task<std::optional<QString>> {
        QCoro::Task<std::optional<QString>> reading = libraryRoot->confirmedRoot();
        co_return co_await std::move(reading);
    };
    organizationDeps.database = container.readShared(db::databaseProvider);
    // The owner deletes it as its parent; the QPointer made from it then turns null, which the
    // functions below test before they use it.
    auto* organization = new ExecutionOrganization(organizationDeps, &owner);
    QPointer<ExecutionOrganization> organizer(organization);
    deps.organization.prepare = [organizer](PlaylistExecutionSession session) -> QCoro::Task<bool> {
        if (!organizer)
            co_return false;
        QCoro::Task<bool> preparing = organizer->prepare(std::move(session));
        co_return co_await std::move(preparing);
    };
    const std::shared_ptr<LibraryRepository> library = organizationDeps.library;
    KeepCollection keepCollection = [library, libraryRoot](QString collectionId) -> QCoro::Task<> {
        QCoro::Task<std::optional<QString>> rooting = libraryRoot->confirmedRoot();
        const std::optional<QString> root = co_await std::move(rooting);
        // Without a confirmed library root there is no folder to work on, and the collection is
        // left as it stands.
        if (!root)
            co_return;
        QCoro::Task<Result<void>> keeping = library->discardProvisionalCollection(collectionId, *root);
        co_await std::move(keeping);
    };
    // The values follow the order of the struct's fields. The empty braces stand for the live
    // services, whose two functions are set below, before the struct is copied into
    // materializeItem.
    ErcMaterializeServices materializing{organizer,     ercTikTokMaterializer(container, hooks, keepCollection),
                                         {},            keepCollection,
                                         hooks.canStart, hooks.mounted,
                                         hooks.startItem};
    materializing.live.resumeDownload = [weakQueue](qint64 id) -> QCoro::Task<bool> {
        const auto q = weakQueue.lock();
        if (!q)
            co_return false;
        QCoro::Task<bool> resuming = q->retries().resumeDeferredLiveDownload(id);
        co_return co_await std::move(resuming);
    };
    const std::shared_ptr<Clock> clock = container.readShared(clockProvider);
    // The clock is read when an item is returned to the watch, not when this is composed, so the
    // requeue carries the current time.
    materializing.live.returnToLiveWatch = [source = deps.sourceRepository, clock](qint64 id) -> QCoro::Task<bool> {
        if (!source)
            co_return false;
        QCoro::Task<bool> requeueing = source->requeueLiveStartupDeferred(id, clock->now());
        co_return co_await std::move(requeueing);
    };
    // The lambda keeps its own copy of the services, so they must be complete at this point: a
    // later change to the local struct would not reach it. ercMaterialize takes them by value
    // again, so its coroutine does not depend on this lambda staying alive.
    deps.materializeItem = [materializing](PlaylistExecutionSession session, PlaylistExecutionItem item, VideoPreview preview) {
        return ercMaterialize(materializing, std::move(session), std::move(item), std::move(preview));
    };
    deps.maxConcurrentDownloads = hooks.maxConcurrentDownloads;
    deps.downloads = ercDownloadQueue(weakQueue);

    const std::shared_ptr<SourceExecutionDueWork> dueWork = container.readShared(sourceExecutionDueWorkProvider);
    deps.publishPendingNotifications = [dueWork]() -> QCoro::Task<int> {
        QCoro::Task<int> publishing = dueWork->publishPendingNotifications();
        co_return co_await std::move(publishing);
    };
    deps.notify = hooks.notify;
    deps.historyRefreshAfterDeletion = hooks.historyRefreshAfterDeletion;
    deps.onAwaitingChoice = hooks.onAwaitingChoice;
    // The dependencies are moved away here, so anything still read from them, such as the source
    // repository captured above, has to be taken before this line.
    auto* runtime = new HomeExecutionRuntime(std::move(deps), &owner);
    QPointer<HomeExecutionRuntime> live(runtime);

    const std::shared_ptr<std::function<void(DownloadList)>> reconcile = ercReconcilingLoop(live);
    // With the runtime as context, the connection ends when the runtime or the queue is destroyed.
    // The lambda holds the loop strongly, which keeps the loop's weak pointer to itself valid in
    // the meantime.
    QObject::connect(queue.get(), &DownloadsNotifier::stateChanged, runtime,
                     [reconcile](const DownloadsState& state) { (*reconcile)(state.downloads); });

    // The two callbacks belong to SourceExecutionRuntime and not to the general due-work type.
    // With another implementation this block is skipped, and nothing here starts the runtime after
    // recovery.
    if (const auto source = std::dynamic_pointer_cast<SourceExecutionRuntime>(dueWork)) {
        source->setPreparationHandOver([live](QString executionId) {
            if (live)
                live->wakeExecution(executionId);
        });
        // The runtime is started first and the queue's list is read only when that has completed,
        // so the first reconciliation sees the present downloads and not those from before the
        // recovery.
        source->setRecoveryFinished([live, reconcile, weakQueue] {
            if (!live)
                return;
            QCoro::Task<> starting = live->startAfterRecovery();
            QCoro::connect(std::move(starting), live.data(), [reconcile, weakQueue] {
                if (const auto q = weakQueue.lock())
                    (*reconcile)(q->state().downloads);
            });
        });
    }
    // The due work is shared through the container and can outlive the runtime, so both callbacks
    // are taken out again when the runtime goes, which also frees the loop they hold. The weak
    // capture keeps this connection from holding the due work alive.
    QObject::connect(runtime, &QObject::destroyed, [source = std::weak_ptr<SourceExecutionDueWork>(dueWork)] {
        if (const auto runtimeOwner = std::dynamic_pointer_cast<SourceExecutionRuntime>(source.lock())) {
            runtimeOwner->setPreparationHandOver({});
            runtimeOwner->setRecoveryFinished({});
        }
    });
    // The commands hold only a guarded pointer; the runtime's lifetime stays with the owner.
    return ercCommandsOf(live);
}

QCoro::Task<> runLoggedExecutionTask(QCoro::Task<> task, QString label)
{
    return HomeExecutionRuntime::runLogged(std::move(task), std::move(label));
}

} // namespace tarvo
