#include "shell/home_execution_composition.h"

#include "features/downloads/domain/entities/preset_download_config.h"
#include "core/binaries/binary_providers.h"
#include "core/database/app_database.h"
#include "core/errors/app_exception.h"
#include "core/logging/app_logger.h"
#include "core/providers/provider_container.h"
#include "core/services/process_work_admission_gate.h"
#include "core/services/source_execution_due_work.h"
#include "core/utils/clock_provider.h"
#include "core/widgets/app_snack_bar.h"
#include "features/downloads/data/datasources/download_engine_providers.h"
#include "features/downloads/data/datasources/gallery_dl_data_source_impl.h"
#include "features/downloads/domain/repositories/playlist_context_stamps.h"
#include "features/downloads/presentation/providers/download_queue_providers.h"
#include "features/downloads/presentation/providers/downloads_notifier.h"
#include "features/floating_capture/presentation/providers/floating_capture_providers.h"
#include "features/home/presentation/providers/home_header_providers.h"
#include "features/home/presentation/home/home_batch_controller.h"
#include "features/home/presentation/home/home_execution_views.h"
#include "features/home/presentation/home/home_screen.h"
#include "features/home/presentation/home/home_start_controller.h"
#include "features/home/presentation/list/downloads_list.h"
#include "features/library/presentation/providers/library_providers.h"
#include "features/library/data/services/library_root_service.h"
#include "features/source_execution/data/execution_organization.h"
#include "features/source_execution/data/home_execution_runtime.h"
#include "features/source_execution/presentation/providers/source_execution_providers.h"
#include "features/source_execution/data/source_execution_runtime.h"
#include "features/source_execution/presentation/providers/source_execution_runtime_providers.h"
#include "features/source_execution/domain/tiktok_execution_materialization.h"
#include "features/youtube_playlist/presentation/providers/youtube_playlist_providers.h"
#include "features/youtube_playlist/domain/rules/playlist_execution_preset_resolver.h"
#include "shell/hero_options_chooser.h"
#include "shell/home_execution_views_composition.h"
#include "shell/live_item_resume.h"
#include "shell/pending_hero_choices.h"

#include <QCoroFuture>
#include <QPointer>

namespace tarvo {

namespace {

PlaylistMaterializationResult hecResult(PlaylistMaterializationOutcome outcome, std::optional<QString> error = std::nullopt)
{
    PlaylistMaterializationResult result;
    result.outcome = outcome;
    result.errorMessage = std::move(error);
    return result;
}

// One claimed item through the screen's own start road: analysed, planned with its preset without
// asking, and started as a member of the execution's download group.
struct HecMaterializeServices {
    std::shared_ptr<PlaylistExecutionRepository> repository;
    std::shared_ptr<PlaylistContextStamps> playlistContext;
    QPointer<ExecutionOrganization> organization;
    std::shared_ptr<LibraryRepository> library;
    std::shared_ptr<LibraryRootService> libraryRoot;
    std::shared_ptr<TikTokExecutionMaterializer> tiktok;
    LiveItemResumeServices live;
    std::shared_ptr<PendingHeroChoices> heroChoices;
};

QCoro::Task<PlaylistMaterializationResult> hecMaterialize(QPointer<HomeScreen> screen, HecMaterializeServices services,
                                                          PlaylistExecutionSession session, PlaylistExecutionItem item,
                                                          VideoPreview preview)
{
    using Outcome = PlaylistMaterializationOutcome;
    const std::shared_ptr<PlaylistExecutionRepository> repository = services.repository;
    const std::shared_ptr<PlaylistContextStamps> playlistContext = services.playlistContext;
    if (!screen || !screen->services().analyse || !services.organization)
        co_return hecResult(Outcome::cancelled);
    // Its own folder and player playlist first; a failure goes to the coordinator as the item's.
    QCoro::Task<PlaylistExecutionSession> organizing = services.organization->ensure(session);
    session = co_await std::move(organizing);
    if (!screen)
        co_return hecResult(Outcome::cancelled);
    // A live item whose download exists goes on with that download, never a second one.
    QCoro::Task<std::optional<PlaylistMaterializationResult>> resuming = resumeLiveExecutionItem(item, services.live);
    if (const std::optional<PlaylistMaterializationResult> resumed = co_await std::move(resuming))
        co_return *resumed;
    if (!screen)
        co_return hecResult(Outcome::cancelled);
    if (services.tiktok && TikTokExecutionMaterializer::isTikTokItem(session, item)) {
        QCoro::Task<PlaylistMaterializationResult> posting = services.tiktok->materialize(session, item, preview);
        co_return co_await std::move(posting);
    }
    const QString url = item.canonicalUrl;
    QFuture<Result<VideoInfo>> analysing = screen->services().analyse(url);
    const Result<VideoInfo> analysed = co_await analysing;
    if (!screen)
        co_return hecResult(Outcome::cancelled);
    if (const Exception* failure = analysed.exceptionOrNull())
        co_return hecResult(Outcome::failed, readableMessage(*failure));
    const VideoInfo info = *analysed.dataOrNull();

    // The user may have paused or ended the execution while the item was analysed.
    QFuture<std::optional<PlaylistExecutionSession>> reading = repository->getSession(session.id);
    const std::optional<PlaylistExecutionSession> current = co_await reading;
    if (!screen || !current || isTerminal(current->state))
        co_return hecResult(Outcome::cancelled);
    if (current->controlIntent == PlaylistExecutionControlIntent::pause)
        co_return hecResult(Outcome::paused);

    const FormatPresetExtended preset = PlaylistExecutionPresetResolver::resolve(item, *current);
    auto stillMounted = [screen] { return !screen.isNull(); };
    // A one-click execution whose preset matched nothing waits for the user's choice over this
    // analysis, and starts with that choice once made.
    const std::shared_ptr<PendingHeroChoices> heroChoices = current->isHeroSingleRequest() ? services.heroChoices : nullptr;
    std::optional<BatchDownloadPlan> chosen;
    if (heroChoices)
        chosen = heroChoices->value(session.id).plan;
    BatchDownloadPlan plan;
    if (chosen) {
        plan = *chosen;
    } else {
        QCoro::Task<BatchDownloadPlan> planning =
            screen->batches().planBatchDownloadDecision(info, stillMounted, 1, false, HomePresetChoice{preset, false});
        plan = co_await planning;
    }
    if (!screen || plan.outcome == BatchDownloadPlanOutcome::cancelled)
        co_return hecResult(Outcome::cancelled);
    if (heroChoices && plan.outcome == BatchDownloadPlanOutcome::noMatch) {
        heroChoices->insert(session.id, PendingHeroChoice{info, std::nullopt, preset});
        co_return hecResult(Outcome::awaitingChoice);
    }
    if (plan.outcome == BatchDownloadPlanOutcome::skipped)
        co_return hecResult(Outcome::skipped);
    if (plan.outcome != BatchDownloadPlanOutcome::ready)
        co_return hecResult(Outcome::failed, QStringLiteral("playlist_preset_has_no_matching_format"));

    BatchDownloadPlan filed = plan;
    if (session.resolvedCollectionPath && !session.resolvedCollectionPath->isEmpty())
        filed.basePathOverride = session.resolvedCollectionPath;
    const QString groupId = current->downloadGroupId();
    const QString targetUrl = info.downloadTargetUrl();
    if (playlistContext)
        playlistContext->stampBatch({targetUrl}, groupId, QHash<QString, int>{{targetUrl, int(item.position)}}, current->title);
    // The group's stamp is removed on every way out, also when the start throws.
    struct Unstamp {
        std::shared_ptr<PlaylistContextStamps> context;
        QString url;
        QString group;
        ~Unstamp()
        {
            if (context)
                context->clearForUrls({url}, group);
        }
    } unstamp{playlistContext, targetUrl, groupId};
    QCoro::Task<BatchDownloadDecision> starting =
        screen->batches().executeBatchDownloadPlan(info, filed, stillMounted, screen->currentSettings());
    const BatchDownloadDecision decision = co_await starting;
    QList<qint64> ids = decision.startedDownloadIds;
    if (ids.isEmpty() && decision.downloadId)
        ids << *decision.downloadId;
    if (decision.outcome != BatchDownloadOutcome::started && ids.isEmpty()) {
        if (decision.outcome == BatchDownloadOutcome::skipped)
            co_return hecResult(Outcome::skipped);
        if (decision.outcome == BatchDownloadOutcome::cancelled)
            co_return hecResult(Outcome::cancelled);
        co_return hecResult(Outcome::failed, decision.message.value_or(QStringLiteral("download_start_failed")));
    }
    if (ids.isEmpty())
        co_return hecResult(Outcome::failed, QStringLiteral("download_row_not_found_after_start"));
    if (heroChoices)
        heroChoices->remove(session.id);
    // The execution's folder is in use now: it is no longer provisional.
    if (session.createFolder && session.resolvedCollectionId && services.library && services.libraryRoot) {
        QCoro::Task<std::optional<QString>> rooting = services.libraryRoot->confirmedRoot();
        const std::optional<QString> root = co_await std::move(rooting);
        if (root) {
            QCoro::Task<Result<void>> keeping =
                services.library->discardProvisionalCollection(*session.resolvedCollectionId, *root);
            co_await std::move(keeping);
        }
    }
    PlaylistMaterializationResult queued = hecResult(Outcome::queued);
    queued.downloadIds = ids;
    co_return queued;
}

// The quick download sheet over the analysis a one-click execution waits with.
QCoro::Task<std::optional<DownloadConfig>> hecChooseHeroConfig(QPointer<HomeScreen> screen, VideoInfo info, QString sourceUrl)
{
    if (!screen || !screen->start().services().chooseDownloadConfig)
        co_return std::nullopt;
    QCoro::Task<std::optional<DownloadConfig>> asking =
        screen->start().services().chooseDownloadConfig(screen.data(), std::move(info), std::move(sourceUrl));
    co_return co_await std::move(asking);
}

void temThrowIfFailed(const Result<void>& result)
{
    if (const Exception* failure = result.exceptionOrNull())
        failure->raise();
}

// The materialiser over the program's TikTok catalogue, the screen's start with a chosen quality,
// the download repository and the library; a screen that went away cancels.
std::shared_ptr<TikTokExecutionMaterializer> tiktokExecutionMaterializerOf(ProviderContainer& container,
                                                                           QPointer<HomeScreen> screen)
{
    TikTokExecutionMaterializer::Dependencies deps;
    const std::shared_ptr<TikTokCatalogDataSource> catalogue = container.readShared(tiktokCatalogDataSourceProvider);
    deps.refreshCatalogue = [catalogue](QString url) { return catalogue->refreshInfo(std::move(url)); };
    const std::shared_ptr<GalleryDlDataSource> gallery = container.readShared(galleryDlDataSourceProvider);
    deps.rememberCatalogue = [gallery](QString url, GalleryDlInfo info) { gallery->rememberResolvedInfo(url, info); };
    deps.start = [screen](VideoInfo info, Quality quality, DownloadConfig config, std::optional<QString> basePath,
                          DownloadCallContext context) -> QCoro::Task<DownloadStartResult> {
        if (!screen)
            co_return DownloadStartResult::cancelledStart();
        QCoro::Task<DownloadStartResult> starting = screen->start().startDownloadWithQuality(
            std::move(info), std::move(quality), screen->currentSettings(), std::move(basePath), false, std::move(config),
            std::move(context));
        co_return co_await std::move(starting);
    };
    const std::shared_ptr<DownloadRepository> downloads = container.readShared(downloadRepositoryProvider);
    deps.discard = [downloads](qint64 id) -> QCoro::Task<> {
        QCoro::Task<Result<void>> cancelling = downloads->cancelDownload(id);
        temThrowIfFailed(co_await std::move(cancelling));
        QCoro::Task<Result<void>> deleting = downloads->deleteDownload(id, true, true);
        temThrowIfFailed(co_await std::move(deleting));
    };
    deps.mounted = [screen] { return !screen.isNull(); };
    const std::shared_ptr<LibraryRepository> library = container.readShared(libraryRepositoryProvider);
    const std::shared_ptr<LibraryRootService> root = container.readShared(libraryRootServiceProvider);
    deps.keepCollection = [library, root](QString collectionId) -> QCoro::Task<> {
        QCoro::Task<std::optional<QString>> rooting = root->confirmedRoot();
        const std::optional<QString> folder = co_await std::move(rooting);
        if (!folder)
            co_return;
        QCoro::Task<Result<void>> keeping = library->discardProvisionalCollection(collectionId, *folder);
        co_await std::move(keeping);
    };
    deps.presetConfig = [](const FormatPresetExtended& preset, const Quality& quality) {
        return buildConfigFromPreset(preset, quality);
    };
    return std::make_shared<TikTokExecutionMaterializer>(std::move(deps));
}

// Downloads change often; one reconciliation runs at a time, then once more with the newest list.
struct ExecutionReconcileLoop {
    bool running = false;
    std::optional<DownloadList> next;
};

std::shared_ptr<std::function<void(DownloadList)>> reconcilingLoopOf(QPointer<HomeExecutionRuntime> live)
{
    auto loop = std::make_shared<ExecutionReconcileLoop>();
    auto reconcile = std::make_shared<std::function<void(DownloadList)>>();
    *reconcile = [live, loop, weak = std::weak_ptr<std::function<void(DownloadList)>>(reconcile)](DownloadList list) {
        if (!live || !live->recovered())
            return;
        if (loop->running) {
            loop->next = std::move(list);
            return;
        }
        loop->running = true;
        QCoro::Task<> reconciling = live->reconcile(std::move(list));
        QCoro::connect(std::move(reconciling), live.data(), [loop, weak] {
            loop->running = false;
            if (loop->next)
                if (const auto again = weak.lock())
                    (*again)(*std::exchange(loop->next, std::nullopt));
        });
    };
    return reconcile;
}

// What an execution does to its downloads, through the queue while it lives.
ExecutionDownloadQueue executionDownloadQueueOf(std::weak_ptr<DownloadsNotifier> weakQueue)
{
    ExecutionDownloadQueue downloads;
    downloads.pause = [weakQueue](qint64 id) -> QCoro::Task<> {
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

// The download list's execution rows: they open where they belong, their menu and their retry
// carry out the runtime's commands.
void serveExecutionRows(ProviderContainer& container, DownloadsList& list, HomeExecutionViews* views,
                        QPointer<HomeExecutionRuntime> live)
{
    DownloadsList::Callbacks callbacks = list.callbacks();
    QPointer<HomeExecutionViews> viewing(views);
    callbacks.openExecution = [viewing](PlaylistExecutionSession session) {
        if (viewing)
            QCoro::connect(viewing->openExecution(std::move(session)), viewing.data(), [] {});
    };
    callbacks.executionAction = [viewing](PlaylistExecutionSession session, PlaylistExecutionAction action) {
        if (viewing)
            QCoro::connect(viewing->handleAction(std::move(session), action), viewing.data(), [] {});
    };
    callbacks.retryExecution = [live](PlaylistExecutionSession session) -> QCoro::Task<> {
        if (!live)
            co_return;
        QCoro::Task<> retrying = live->retryFailedItems(session.id);
        co_await std::move(retrying);
    };
    list.setCallbacks(callbacks);
    feedLiveListExecutions(container, list);
}

} // namespace

HomeExecutionRuntime* composeHomeExecutions(ProviderContainer& container, HomeScreen& screen)
{
    QPointer<HomeScreen> mounted(&screen);
    const std::shared_ptr<DownloadsNotifier> queue = container.readShared(downloadsNotifierProvider);
    const std::weak_ptr<DownloadsNotifier> weakQueue = queue;

    // Kept here for the chooser and the item start; the runtime only drops entries with their execution.
    const std::shared_ptr<PendingHeroChoices> heroChoices = std::make_shared<PendingHeroChoices>();
    HomeExecutionRuntimeDependencies deps;
    deps.heroChoices.chosen = [heroChoices](const QString& id) { return bool(heroChoices->value(id).plan); };
    deps.heroChoices.drop = [heroChoices](const QString& id) { heroChoices->remove(id); };
    deps.heroChoices.dropAll = [heroChoices] { heroChoices->clear(); };
    deps.repository = container.readShared(playlistExecutionRepositoryProvider);
    deps.sourceRepository = container.readShared(sourceExecutionRepositoryProvider);
    deps.gate = container.readShared(processWorkAdmissionGateProvider);
    deps.preparationPermits = container.readShared(sourcePreparationPermitPoolProvider);
    deps.fetchPlaylist = playlistListingThrough(container.readShared(youtubePlaylistRepositoryProvider));
    const std::shared_ptr<LightweightPreviewService> previews = container.readShared(lightweightPreviewServiceProvider);
    deps.fetchPreview = [previews](QString url) -> QCoro::Task<VideoPreview> {
        QFuture<VideoPreview> fetching = previews->fetchPreview(url);
        co_return co_await fetching;
    };
    const std::shared_ptr<LibraryRootService> libraryRoot = container.readShared(libraryRootServiceProvider);
    ExecutionOrganization::Dependencies organizationDeps;
    organizationDeps.repository = deps.repository;
    organizationDeps.sourceRepository = deps.sourceRepository;
    organizationDeps.library = container.readShared(libraryRepositoryProvider);
    organizationDeps.libraryRoot = [libraryRoot]() -> QCoro::Task<std::optional<QString>> {
        QCoro::Task<std::optional<QString>> reading = libraryRoot->confirmedRoot();
        co_return co_await std::move(reading);
    };
    organizationDeps.database = container.readShared(db::databaseProvider);
    auto* organization = new ExecutionOrganization(organizationDeps, &screen);
    QPointer<ExecutionOrganization> organizer(organization);
    deps.organization.prepare = [organizer](PlaylistExecutionSession session) -> QCoro::Task<bool> {
        if (!organizer)
            co_return false;
        QCoro::Task<bool> preparing = organizer->prepare(std::move(session));
        co_return co_await std::move(preparing);
    };
    HecMaterializeServices materializing{deps.repository, container.readShared(playlistContextHolderProvider),
                                         organizer, organizationDeps.library, libraryRoot,
                                         tiktokExecutionMaterializerOf(container, mounted), {}, heroChoices};
    materializing.live.resumeDownload = [weakQueue](qint64 id) -> QCoro::Task<bool> {
        const auto q = weakQueue.lock();
        if (!q)
            co_return false;
        QCoro::Task<bool> resuming = q->retries().resumeDeferredLiveDownload(id);
        co_return co_await std::move(resuming);
    };
    const std::shared_ptr<Clock> clock = container.readShared(clockProvider);
    materializing.live.returnToLiveWatch = [source = deps.sourceRepository, clock](qint64 id) -> QCoro::Task<bool> {
        if (!source)
            co_return false;
        QCoro::Task<bool> requeueing = source->requeueLiveStartupDeferred(id, clock->now());
        co_return co_await std::move(requeueing);
    };
    deps.materializeItem = [mounted, materializing](PlaylistExecutionSession session, PlaylistExecutionItem item,
                                                    VideoPreview preview) {
        return hecMaterialize(mounted, materializing, std::move(session), std::move(item), std::move(preview));
    };
    deps.maxConcurrentDownloads = [mounted] { return mounted ? mounted->currentSettings().maxConcurrentDownloads : 1; };

    deps.downloads = executionDownloadQueueOf(weakQueue);

    const std::shared_ptr<SourceExecutionDueWork> dueWork = container.readShared(sourceExecutionDueWorkProvider);
    deps.publishPendingNotifications = [dueWork]() -> QCoro::Task<int> {
        QCoro::Task<int> publishing = dueWork->publishPendingNotifications();
        co_return co_await std::move(publishing);
    };
    deps.notify = [mounted](QString kind, QString text) {
        if (!mounted)
            return;
        if (kind == QLatin1String("warning"))
            AppSnackBar::warning(mounted, text);
        else
            AppSnackBar::info(mounted, text);
    };

    // An execution that stopped for a choice of format opens its chooser.
    auto* chooser = new HeroOptionsChooser(deps.repository, &screen);
    QPointer<HeroOptionsChooser> choosing(chooser);
    chooser->setPendingChoices(heroChoices);
    chooser->setChooseConfig([mounted](VideoInfo info, QString sourceUrl, FormatPresetExtended) {
        return hecChooseHeroConfig(mounted, std::move(info), std::move(sourceUrl));
    });
    deps.onAwaitingChoice = [choosing](QString executionId) {
        if (choosing)
            QCoro::connect(HomeExecutionRuntime::runLogged(choosing->chooseHeroDownloadOptions(executionId),
                                                           QStringLiteral("[Hero choice] ") + executionId),
                           choosing.data(), [] {});
    };
    auto* runtime = new HomeExecutionRuntime(std::move(deps), &screen);
    QPointer<HomeExecutionRuntime> live(runtime);
    chooser->setWake([live](QString executionId) {
        if (live)
            QCoro::connect(HomeExecutionRuntime::runLogged(live->runExecution(executionId),
                                                           QStringLiteral("[Hero choice] Resume failed for ") + executionId),
                           live.data(), [] {});
    });

    const std::shared_ptr<std::function<void(DownloadList)>> reconcile = reconcilingLoopOf(live);
    QObject::connect(queue.get(), &DownloadsNotifier::stateChanged, runtime,
                     [reconcile](const DownloadsState& state) { (*reconcile)(state.downloads); });

    if (const auto source = std::dynamic_pointer_cast<SourceExecutionRuntime>(dueWork)) {
        source->setPreparationHandOver([live](QString executionId) {
            if (live)
                live->wakeExecution(executionId);
        });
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
    auto* views = composeHomeExecutionViews(container, screen, runtime, chooser);
    if (DownloadsList* list = screen.downloadList())
        serveExecutionRows(container, *list, views, live);

    QObject::connect(runtime, &QObject::destroyed, [source = std::weak_ptr<SourceExecutionDueWork>(dueWork)] {
        if (const auto runtimeOwner = std::dynamic_pointer_cast<SourceExecutionRuntime>(source.lock())) {
            runtimeOwner->setPreparationHandOver({});
            runtimeOwner->setRecoveryFinished({});
        }
    });
    return runtime;
}

} // namespace tarvo
