/*
 * Connects the execution runtime to the home screen. composeHomeExecutions fills the runtime's
 * hooks, composes it and gives the resulting commands to the format chooser, the execution views
 * and the download list's rows. For each item the runtime starts, the screen analyses it, plans a
 * download and starts it, and the outcome goes back as a materialization result. The item start,
 * the chooser and the runtime share one store of pending choices, where a one-click execution
 * without a matching format leaves its analysis for a later start. The screen is held through a
 * guard that is tested again after waits.
 */
#include "features/home/presentation/providers/home_execution_composition.h"

#include "core/errors/app_exception.h"
#include "core/network/proxy_configuration.h"
#include "core/providers/provider_container.h"
#include "core/widgets/app_snack_bar.h"
#include "features/downloads/domain/repositories/playlist_context_stamps.h"
#include "features/downloads/presentation/providers/download_queue_providers.h"
#include "features/floating_capture/presentation/providers/floating_capture_providers.h"
#include "features/home/presentation/composition/home_execution_item_start.h"
#include "features/home/presentation/composition/home_execution_views_composition.h"
#include "features/home/presentation/history/download_history_providers.h"
#include "features/home/presentation/home/hero_options_chooser.h"
#include "features/home/presentation/home/home_batch_controller.h"
#include "features/home/presentation/home/home_execution_views.h"
#include "features/home/presentation/home/home_screen.h"
#include "features/home/presentation/home/home_road_support.h"
#include "features/home/presentation/home/home_start_controller.h"
#include "features/library/domain/entities/library_organization_context.h"
#include "features/home/presentation/home/pending_hero_choices.h"
#include "features/home/presentation/list/downloads_list.h"
#include "features/source_execution/presentation/providers/source_execution_providers.h"
#include "features/youtube_playlist/domain/rules/playlist_execution_preset_resolver.h"
#include "features/youtube_playlist/presentation/providers/youtube_playlist_providers.h"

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

using HecStartServices = HomeExecutionItemStart;

// A listed text, or the preview's when the listing had none.
std::optional<QString> hecKnownText(const std::optional<QString>& listed, const std::optional<QString>& previewed)
{
    // Trimming serves the test only, and the text comes back as it was. A listed text of blanks
    // with a preview "Clip" gives "Clip", while a listed " Clip " is returned with its blanks.
    if (listed && !listed->trimmed().isEmpty())
        return listed;
    if (previewed && !previewed->trimmed().isEmpty())
        return previewed;
    return std::nullopt;
}

// What an item is analysed with: the settings' engine and browser cookies, the route taken for
// this item, and the title and picture its source page listed (else those its preview found).
ExtractVideoInfoOptions hecAnalysisOptions(const HomeScreen& screen, const SettingsState& settings,
                                           const PlaylistExecutionItem& item, const VideoPreview& preview, bool articlePage)
{
    ExtractVideoInfoOptions options;
    home_road::fillAnalysisSources(options, settings, screen.services().cookieSources);
    options.sourcePageTitle = hecKnownText(item.title, preview.title);
    options.sourcePageThumbnail = hecKnownText(item.thumbnail, preview.thumbnailUrl);
    // The page is analysed; the media the listing found on it is the one to download.
    if (articlePage)
        options.preferredResolvedMediaUrl = item.canonicalUrl;
    return options;
}

// The sign-in file of the analysed site, held until the analysis ended; none when there is none
// or it cannot be written.
QCoro::Task<std::shared_ptr<const CookieFileLease>> hecCookiesFile(QPointer<HomeScreen> screen, QString url)
{
    // A null lease stands for three cases alike: the screen is gone, it has no service for sign-in
    // files, or reading the file threw. The item is then analysed without a file.
    if (!screen || !screen->services().cookiesFileForUrl)
        co_return std::shared_ptr<const CookieFileLease>();
    try {
        QCoro::Task<std::shared_ptr<const CookieFileLease>> reading = screen->services().cookiesFileForUrl(url);
        // Awaiting inside the try block matters: an exception from the task is thrown at the
        // co_await, so returning the task itself would let it pass this handler.
        co_return co_await std::move(reading);
    } catch (const std::exception&) {
        co_return std::shared_ptr<const CookieFileLease>();
    }
}

} // namespace

// Gives the page to analyse in place of the media address, or none when the item is not of this
// kind. A missing platform is not the same as "unknown" and gives none. The raw address is trimmed
// first: raw " A " with canonical "B" gives "A", whereas raw "A" with canonical "A" gives none,
// because there is no separate page to go to.
std::optional<QString> structuredArticleSourcePageUrl(const std::optional<QString>& canonicalMediaId,
                                                      const std::optional<QString>& canonicalUrl,
                                                      const std::optional<QString>& rawUrl,
                                                      const std::optional<QString>& sourcePlatform)
{
    if (sourcePlatform.value_or(QString()) != QLatin1String("unknown")
        || !canonicalMediaId.value_or(QString()).startsWith(QLatin1String("structured:")))
        return std::nullopt;
    const QString page = rawUrl.value_or(QString()).trimmed();
    if (page.isEmpty() || page == canonicalUrl.value_or(QString()))
        return std::nullopt;
    return page;
}

// Takes one item from analysis to started downloads: route, analysis (stored or new), a fresh look
// at the execution, plan, stamp, start. Each early return names the outcome that the runtime gets
// for the item. The parameters are passed by value because the coroutine frame has to own them
// across its waits.
QCoro::Task<PlaylistMaterializationResult> startHomeExecutionItem(QPointer<HomeScreen> screen, HomeExecutionItemStart services,
                                                                  PlaylistExecutionSession session, PlaylistExecutionItem item,
                                                                  VideoPreview preview)
{
    using Outcome = PlaylistMaterializationOutcome;
    const std::shared_ptr<PlaylistExecutionRepository> repository = services.repository;
    const std::shared_ptr<PlaylistContextStamps> playlistContext = services.playlistContext;
    // A screen that cannot analyse cancels the item instead of failing it, so no error message is
    // recorded for it.
    if (!screen || !screen->services().analyse)
        co_return hecResult(Outcome::cancelled);
    // One route of the user's proxies for the item: its analysis and its downloads go the same way.
    SettingsState settings = screen->currentSettings();
    // The route is captured once, into this copy of the settings. The analysis options and the
    // start of the plan both read that copy, so changing the user's settings meanwhile does not
    // split the item over two routes.
    if (services.resolveProxy)
        settings.proxyUrl = captureProxyRoute(services.resolveProxy).proxyUrl;
    const std::optional<QString> articlePage =
        structuredArticleSourcePageUrl(item.canonicalMediaId, item.canonicalUrl, item.rawUrl, item.sourcePlatform);
    // For an article this is the page and not the media found on it; the media address then
    // travels in the analysis options as the preferred one.
    const QString url = articlePage.value_or(item.canonicalUrl);
    // A one-click execution that waits with an analysis (and, once the user chose, a plan) starts
    // from that analysis, without a new one.
    std::optional<PendingHeroChoice> stored;
    // contains tells a waiting analysis from no entry at all. The entry is copied, so the analysis
    // and the plan stay usable here even if the runtime drops it from the store during a later
    // wait.
    if (session.isHeroSingleRequest() && services.heroChoices && services.heroChoices->contains(session.id))
        stored = services.heroChoices->value(session.id);
    VideoInfo info;
    if (stored) {
        info = stored->info;
    } else {
        // A site whose analyses keep failing is left alone until its circuit lets one through.
        QCoro::Task<bool> waiting = screen->batches().awaitExtractionBreaker(url, [] { return true; }, {});
        const bool waited = co_await std::move(waiting);
        // The screen may be destroyed during a wait, so it is tested again before it is used. A
        // wait that did not end in permission cancels the item as well.
        if (!screen || !waited)
            co_return hecResult(Outcome::cancelled);
        QCoro::Task<std::shared_ptr<const CookieFileLease>> leasing = hecCookiesFile(screen, url);
        // The lease is a local of this block and so outlives the wait for the analysis, which
        // reads the file by its path. Releasing it earlier could take the file away while it is
        // being read.
        const std::shared_ptr<const CookieFileLease> cookies = co_await std::move(leasing);
        if (!screen)
            co_return hecResult(Outcome::cancelled);
        // A lease with an empty path counts as no file.
        const std::optional<QString> cookiesFile =
            cookies && !cookies->path().isEmpty() ? std::optional<QString>(cookies->path()) : std::nullopt;
        // Only analyseWith receives the sign-in file, the route, the listed title and picture and
        // the preferred media. The screen's own analysis gets the address alone.
        QFuture<Result<VideoInfo>> analysing =
            services.analyseWith
                ? services.analyseWith(url, cookiesFile, hecAnalysisOptions(*screen, settings, item, preview, articlePage.has_value()))
                : screen->services().analyse(url);
        const Result<VideoInfo> analysed = co_await analysing;
        if (!screen)
            co_return hecResult(Outcome::cancelled);
        // The failure has to be handled first, since taking the data below relies on the analysis
        // having succeeded.
        if (const Exception* failure = analysed.exceptionOrNull())
            co_return hecResult(Outcome::failed, readableMessage(*failure));
        info = *analysed.dataOrNull();
    }

    // The user may have paused or ended the execution while the item was analysed.
    QFuture<std::optional<PlaylistExecutionSession>> reading = repository->getSession(session.id);
    const std::optional<PlaylistExecutionSession> current = co_await reading;
    // The execution read just now decides from here on, not the session passed in, which dates
    // from before the analysis. One that has been deleted reads as empty and cancels the item just
    // as an ended one does.
    if (!screen || !current || isTerminal(current->state))
        co_return hecResult(Outcome::cancelled);
    // Pausing is reported as its own outcome, so that it is not mistaken for a cancelled item.
    if (current->controlIntent == PlaylistExecutionControlIntent::pause)
        co_return hecResult(Outcome::paused);
    // The analysis is remembered like any other, for the clipboard history and a later start.
    if (const auto& remember = screen->services().extractionHistory.remember)
        remember(url, info);

    const FormatPresetExtended preset = PlaylistExecutionPresetResolver::resolve(item, *current);
    auto stillMounted = [screen] { return !screen.isNull(); };
    // A one-click execution whose preset matched nothing waits for the user's choice over this
    // analysis, and starts with that choice once made.
    const std::shared_ptr<PendingHeroChoices> heroChoices = current->isHeroSingleRequest() ? services.heroChoices : nullptr;
    std::optional<BatchDownloadPlan> chosen;
    // Without a stored copy the store is asked once more, because an entry may have arrived while
    // the item was being analysed. A stored entry that has no plan yet leaves this empty, and the
    // item is planned anew from the stored analysis.
    if (heroChoices)
        chosen = stored ? stored->plan : heroChoices->value(session.id).plan;
    BatchDownloadPlan plan;
    // There are three ways to a plan: the user's own choice as it stands, a one-click decision
    // with the preset as the wish, or the preset applied to a playlist item. The last two may
    // wait, and both are told through stillMounted when the screen has gone.
    if (chosen) {
        plan = *chosen;
    } else if (current->isHeroSingleRequest()) {
        QCoro::Task<BatchDownloadPlan> planning =
            screen->batches().planBatchDownloadDecision(info, stillMounted, 0, false, HomePresetChoice{preset, false});
        plan = co_await planning;
    } else {
        QCoro::Task<BatchDownloadPlan> planning = screen->batches().planPlaylistPresetDownload(stillMounted, preset, info);
        plan = co_await planning;
    }
    if (!screen || plan.outcome == BatchDownloadPlanOutcome::cancelled)
        co_return hecResult(Outcome::cancelled);
    // This test has to come before the one for plans that are not ready, which would report the
    // missing match as a failure. For a playlist item heroChoices is null, so there a missing
    // match does go on to that failure.
    if (heroChoices && plan.outcome == BatchDownloadPlanOutcome::noMatch) {
        // The entry has an analysis but no plan. That is what marks it as waiting: the runtime's
        // chosen hook answers false until a plan is filled in.
        heroChoices->insert(session.id, PendingHeroChoice{info, std::nullopt, preset});
        // The item shows what the analysis found while it waits for the user.
        const auto known = [](const std::optional<QString>& text) {
            // A blank title or picture is passed as none, not as an empty text.
            return text && !text->trimmed().isEmpty() ? text : std::nullopt;
        };
        QFuture<bool> previewing = repository->updatePreview(session.id, item.videoId, item.runtimeOwnerId, item.runtimeAttemptId,
                                                             known(std::optional<QString>(info.title)), std::nullopt, known(info.thumbnail));
        // The result of the update is not used, as the item waits for the choice whether or not
        // its preview was written.
        co_await previewing;
        if (!screen)
            co_return hecResult(Outcome::cancelled);
        co_return hecResult(Outcome::awaitingChoice);
    }
    if (plan.outcome == BatchDownloadPlanOutcome::skipped)
        co_return hecResult(Outcome::skipped);
    // What is left here is a plan that is neither cancelled, skipped nor ready, for instance a
    // playlist item whose preset matched nothing.
    if (plan.outcome != BatchDownloadPlanOutcome::ready)
        co_return hecResult(Outcome::failed, QStringLiteral("playlist_preset_has_no_matching_format"));

    BatchDownloadPlan filed = plan;
    // The execution's own folder replaces the plan's. When it is missing or empty, the folder the
    // plan came with stays in force.
    if (session.resolvedCollectionPath && !session.resolvedCollectionPath->isEmpty())
        filed.basePathOverride = session.resolvedCollectionPath;
    const QString groupId = current->downloadGroupId();
    const QString targetUrl = info.downloadTargetUrl();
    // The stamp has to be in place before the start below. It maps the download's target address
    // to the item's position, so an item at position 7 is stamped as target: 7, together with the
    // group and the execution's title.
    if (playlistContext)
        playlistContext->stampBatch({targetUrl}, groupId, QHash<QString, int>{{targetUrl, int(item.position)}}, current->title);
    // The group's stamp is removed on every way out, also when the start throws.
    struct Unstamp {
        std::shared_ptr<PlaylistContextStamps> context;
        QString url;
        QString group;
        // The guard is a local of the coroutine, so its destructor runs at each co_return below
        // and when an exception leaves the body. It clears by address and group together, and does
        // nothing when there are no stamps to keep.
        ~Unstamp()
        {
            if (context)
                context->clearForUrls({url}, group);
        }
    } unstamp{playlistContext, targetUrl, groupId};
    // The execution's collection and its own player playlist file every download it starts.
    DownloadCallContext filing;
    // With neither id present the filing context stays at its default, and the downloads are filed
    // as if they had been started by themselves.
    if (current->resolvedCollectionId || current->resolvedPlayerPlaylistId)
        filing = LibraryOrganizationContext::run(filing, current->resolvedCollectionId, std::nullopt,
                                                 current->resolvedPlayerPlaylistId);
    QCoro::Task<BatchDownloadDecision> starting =
        screen->batches().executeBatchDownloadPlan(info, filed, stillMounted, settings, filing);
    const BatchDownloadDecision decision = co_await starting;
    QList<qint64> ids = decision.startedDownloadIds;
    // A decision may name its download only in the single field. With an empty list and downloadId
    // 42 the ids become just 42.
    if (ids.isEmpty() && decision.downloadId)
        ids << *decision.downloadId;
    // Ids count for more than the outcome: a decision that is not marked as started but names
    // downloads goes on and is reported as queued. The returns in this block leave the user's
    // choice in the store, so a later start can use it again.
    if (decision.outcome != BatchDownloadOutcome::started && ids.isEmpty()) {
        // An item whose output is already on its way (its start said so in a notice) is skipped,
        // not cancelled: a cancelled item would end a one-click execution failed, and leave a row
        // that reads as a failure beside the running copy's.
        if (decision.outcome == BatchDownloadOutcome::skipped || decision.alreadyInFlight)
            co_return hecResult(Outcome::skipped);
        if (decision.outcome == BatchDownloadOutcome::cancelled)
            co_return hecResult(Outcome::cancelled);
        co_return hecResult(Outcome::failed, decision.message.value_or(QStringLiteral("download_start_failed")));
    }
    // The choice was used by this start, whatever it linked.
    if (heroChoices)
        heroChoices->remove(session.id);
    // The start was reported as done but named no download, so there is nothing the execution
    // could follow; the item fails instead of waiting for it.
    if (ids.isEmpty())
        co_return hecResult(Outcome::failed, QStringLiteral("download_row_not_found_after_start"));
    PlaylistMaterializationResult queued = hecResult(Outcome::queued);
    queued.downloadIds = ids;
    co_return queued;
}

// routed tells an absent route from an empty one. With routed set, an empty proxyUrl clears the
// proxy in the settings copy; without it, proxyUrl is ignored and the user's own setting stands.
// The arguments come by value because they must last through the wait.
QCoro::Task<DownloadStartResult> startHomeExecutionOutput(QPointer<HomeScreen> screen, VideoInfo info, Quality quality,
                                                          DownloadConfig config, std::optional<QString> basePath,
                                                          DownloadCallContext context, std::optional<QString> proxyUrl,
                                                          bool routed)
{
    if (!screen)
        co_return DownloadStartResult::cancelledStart();
    // The output goes the route its post took; the start reads it from its settings.
    SettingsState settings = screen->currentSettings();
    if (routed)
        settings.proxyUrl = proxyUrl;
    // The start is withdrawn at its next wait once the screen has gone.
    QCoro::Task<DownloadStartResult> starting = screen->start().startDownloadWithQuality(
        std::move(info), std::move(quality), std::move(settings), std::move(basePath), false, std::move(config),
        std::move(context), [screen] { return !screen.isNull(); });
    co_return co_await std::move(starting);
}

namespace {

// The quick download sheet over the analysis a one-click execution waits with.
QCoro::Task<std::optional<DownloadConfig>> hecChooseHeroConfig(QPointer<HomeScreen> screen, VideoInfo info, QString sourceUrl)
{
    // Without the screen or a sheet to show, the result is empty, which is the same answer as a
    // sheet that returns no configuration.
    if (!screen || !screen->start().services().chooseDownloadConfig)
        co_return std::nullopt;
    QCoro::Task<std::optional<DownloadConfig>> asking =
        screen->start().services().chooseDownloadConfig(screen.data(), std::move(info), std::move(sourceUrl));
    co_return co_await std::move(asking);
}

// Like the function above, but with a chooser supplied from outside that also gets the preset
// which matched nothing. The chooser is taken by value, so the coroutine frame keeps it alive
// while its task is awaited.
QCoro::Task<std::optional<DownloadConfig>> hecChooseHeroOptions(
    QPointer<HomeScreen> screen,
    std::function<QCoro::Task<std::optional<DownloadConfig>>(QWidget*, VideoInfo, QString, FormatPresetExtended)> choose,
    VideoInfo info, QString sourceUrl, FormatPresetExtended preset)
{
    if (!screen)
        co_return std::nullopt;
    QCoro::Task<std::optional<DownloadConfig>> asking = choose(screen.data(), std::move(info), std::move(sourceUrl), std::move(preset));
    co_return co_await std::move(asking);
}

// The download list's execution rows: they open where they belong, their menu and their retry
// carry out the runtime's commands.
void serveExecutionRows(ProviderContainer& container, DownloadsList& list, HomeExecutionViews* views,
                        ExecutionCommands commands)
{
    // The callbacks are read, changed in three places and written back as a whole. Starting from
    // an empty set would wipe out those that were given to the list earlier.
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
    // The command is copied out of the struct, so the callback does not depend on the life of the
    // commands parameter.
    const auto retry = commands.retryFailedItems;
    callbacks.retryExecution = [retry](PlaylistExecutionSession session) -> QCoro::Task<> {
        QCoro::Task<> retrying = retry(session.id);
        co_await std::move(retrying);
    };
    list.setCallbacks(callbacks);
    // Feeding begins after the callbacks are set, so the rows it brings can already be opened,
    // acted on and retried.
    feedLiveListExecutions(container, list);
}

// The execution is read afresh by its id, so the views open its present state. The guard on the
// views is tested after that read, since they may have gone meanwhile.
QCoro::Task<> hecOpenPendingExecution(QPointer<HomeExecutionViews> views, std::shared_ptr<PlaylistExecutionRepository> repository,
                                      QString executionId)
{
    QFuture<std::optional<PlaylistExecutionSession>> reading = repository->getSession(executionId);
    const std::optional<PlaylistExecutionSession> session = co_await reading;
    // A notice of an execution deleted meanwhile opens nothing.
    if (!session || !views)
        co_return;
    QCoro::Task<> opening = views->openExecution(*session);
    co_await std::move(opening);
}

} // namespace

// Watches a shared holder for the id of an execution to open, and looks at it once right away,
// because an id may have been put there before the views existed.
void openPendingExecutions(ProviderContainer& container, HomeExecutionViews* views,
                           std::shared_ptr<PlaylistExecutionRepository> repository)
{
    std::shared_ptr<ValueHolder<std::optional<QString>>> pending = container.readShared(pendingPlaylistExecutionOpenProvider);
    QPointer<HomeExecutionViews> viewing(views);
    const auto take = [pending, viewing, repository] {
        const std::optional<QString> id = pending->value();
        // Without the views the id is left in the holder, so it is not lost. An empty or blank id
        // is treated as no request.
        if (!viewing || !id || id->trimmed().isEmpty())
            return;
        // The id is cleared before the opening begins, so one request opens once. Clearing may
        // itself signal a change and come back into this lambda; it then finds no id and returns.
        // The local id is a copy and keeps its text.
        pending->set(std::nullopt);
        QCoro::connect(runLoggedExecutionTask(hecOpenPendingExecution(viewing, repository, *id),
                                              QStringLiteral("[Execution notice] Opening failed for ") + *id),
                       viewing.data(), [] {});
    };
    QObject::connect(pending.get(), &ValueHolderBase::changed, views, take);
    take();
}

// The chooser and the runtime need each other: the runtime calls the chooser when a choice is
// awaited, and the chooser resumes the execution through a runtime command. The order breaks that
// circle: chooser first, then the runtime with its hooks, then the chooser's wake function, and
// last the views and rows that use the commands.
ExecutionCommands composeHomeExecutions(ProviderContainer& container, HomeScreen& screen, const HomeExecutionHooks& hooks)
{
    QPointer<HomeScreen> mounted(&screen);
    const std::shared_ptr<PlaylistExecutionRepository> repository = container.readShared(playlistExecutionRepositoryProvider);

    // Kept here for the chooser and the item start; the runtime only drops entries with their execution.
    const std::shared_ptr<PendingHeroChoices> heroChoices = std::make_shared<PendingHeroChoices>();
    ExecutionRuntimeHooks runtime;
    // Answers true only when a plan was chosen. An entry that holds just an analysis still counts
    // as waiting.
    runtime.heroChoices.chosen = [heroChoices](const QString& id) { return bool(heroChoices->value(id).plan); };
    runtime.heroChoices.drop = [heroChoices](const QString& id) { heroChoices->remove(id); };
    runtime.heroChoices.dropAll = [heroChoices] { heroChoices->clear(); };
    const std::shared_ptr<LightweightPreviewService> previews = container.readShared(lightweightPreviewServiceProvider);
    // Turns the service's future into the task the runtime awaits. The shared pointer in the
    // capture keeps the service alive while the hook exists.
    runtime.fetchPreview = [previews](QString url) -> QCoro::Task<VideoPreview> {
        QFuture<VideoPreview> fetching = previews->fetchPreview(url);
        co_return co_await fetching;
    };
    // Asks for the same two things that the item start checks first, so the runtime can learn
    // beforehand that a start would only be cancelled.
    runtime.canStart = [mounted] { return mounted && mounted->services().analyse; };
    runtime.mounted = [mounted] { return !mounted.isNull(); };
    // The values are matched to the fields by position, so their order has to follow the order of
    // declaration in HomeExecutionItemStart.
    const HecStartServices starting{repository, container.readShared(playlistContextHolderProvider), heroChoices,
                                    hooks.analyseWith, hooks.resolveProxy};
    runtime.startItem = [mounted, starting](PlaylistExecutionSession session, PlaylistExecutionItem item, VideoPreview preview) {
        return startHomeExecutionItem(mounted, starting, std::move(session), std::move(item), std::move(preview));
    };
    // Settled once, when the runtime is composed: it records whether routes are captured at all,
    // which an empty proxy address alone could not tell.
    const bool routed = bool(hooks.resolveProxy);
    runtime.startWithQuality = [mounted, routed](VideoInfo info, Quality quality, DownloadConfig config,
                                                 std::optional<QString> basePath, DownloadCallContext context,
                                                 std::optional<QString> proxyUrl) {
        return startHomeExecutionOutput(mounted, std::move(info), std::move(quality), std::move(config), std::move(basePath),
                                        std::move(context), std::move(proxyUrl), routed);
    };
    // Without a resolver this hook stays unset, in keeping with routed being false above.
    if (hooks.resolveProxy)
        runtime.captureProxyUrl = [resolve = hooks.resolveProxy] { return captureProxyRoute(resolve).proxyUrl; };
    runtime.refreshTikTokCatalogue = hooks.refreshTikTokCatalogue;
    runtime.rememberTikTokCatalogue = hooks.rememberTikTokCatalogue;
    // With the screen gone there are no settings to read, and the limit falls back to one download
    // at a time.
    runtime.maxConcurrentDownloads = [mounted] { return mounted ? mounted->currentSettings().maxConcurrentDownloads : 1; };
    runtime.notify = [mounted](QString kind, QString text) {
        if (!mounted)
            return;
        // Just the kind "warning" is shown as a warning; whatever other kind arrives is shown as
        // information.
        if (kind == QLatin1String("warning"))
            AppSnackBar::warning(mounted, text);
        else
            AppSnackBar::info(mounted, text);
    };

    // An execution that stopped for a choice of format opens its chooser.
    auto* chooser = new HeroOptionsChooser(repository, &screen);
    // The callbacks reach the chooser through this guard because the runtime keeps them, while the
    // chooser is a child of the screen and goes with it.
    QPointer<HeroOptionsChooser> choosing(chooser);
    chooser->setPendingChoices(heroChoices);
    // The supplied chooser is preferred and receives the preset. The fallback is the screen's
    // quick download sheet, which takes no preset, so that argument is left unnamed.
    if (const auto chooseHero = hooks.chooseHeroOptions)
        chooser->setChooseConfig([mounted, chooseHero](VideoInfo info, QString sourceUrl, FormatPresetExtended preset) {
            return hecChooseHeroOptions(mounted, chooseHero, std::move(info), std::move(sourceUrl), std::move(preset));
        });
    else
        chooser->setChooseConfig([mounted](VideoInfo info, QString sourceUrl, FormatPresetExtended) {
            return hecChooseHeroConfig(mounted, std::move(info), std::move(sourceUrl));
        });
    // The runtime calls this with an execution id and does not wait for the user: the chooser's
    // task runs on its own, and its log label carries the id.
    runtime.onAwaitingChoice = [choosing](QString executionId) {
        if (choosing)
            QCoro::connect(runLoggedExecutionTask(choosing->chooseHeroDownloadOptions(executionId),
                                                  QStringLiteral("[Hero choice] ") + executionId),
                           choosing.data(), [] {});
    };
    ProviderContainer* root = &container;
    runtime.historyRefreshAfterDeletion = [root]() -> std::function<QCoro::Task<>()> {
        // Asked at the time of the deletion, not when composing, since the history may be opened
        // later. Only a controller that exists already is refreshed; otherwise an empty function
        // tells the runtime that there is nothing to reload.
        if (!root->exists(downloadHistoryControllerProvider))
            return {};
        QPointer<DownloadHistoryController> history(&root->read(downloadHistoryControllerProvider));
        return [history]() -> QCoro::Task<> {
            // The controller may be destroyed between handing out this function and calling it, so
            // the guard is tested again.
            if (!history)
                co_return;
            QCoro::Task<> reload = history->refreshAfterDeletion();
            co_await reload;
        };
    };
    // The hooks are moved into the runtime here, so each of them has to be set above this line.
    const ExecutionCommands commands = composeExecutionRuntime(container, std::move(runtime), screen);
    const auto run = commands.run;
    // Set after the runtime exists, because it needs the run command. Running the execution again
    // leads back to the item start, which then finds the stored analysis and the chosen plan.
    chooser->setWake([run, choosing](QString executionId) {
        if (choosing)
            QCoro::connect(runLoggedExecutionTask(run(executionId),
                                                  QStringLiteral("[Hero choice] Resume failed for ") + executionId),
                           choosing.data(), [] {});
    });

    auto* views = composeHomeExecutionViews(container, screen, commands, hooks, chooser);
    // A screen without a download list still gets its views and commands; just the rows are left
    // out.
    if (DownloadsList* list = screen.downloadList())
        serveExecutionRows(container, *list, views, commands);
    // Kept for last because it may open an execution at once, which needs the views to be
    // complete.
    openPendingExecutions(container, views, repository);
    return commands;
}

} // namespace tarvo
