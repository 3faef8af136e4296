#include "startup/browser_handoff_composition.h"
#include "startup/library_start_gate.h"

#include "core/config/brand_config.h"
#include "core/database/app_database.h"
#include "core/providers/provider_container.h"
#include "core/services/secure_credential_providers.h"
#include "core/storage/app_paths.h"
#include "core/storage/preferences_store.h"
#include "core/storage/secure_credential_backends.h"
#include "core/storage/secure_credential_store_impl.h"
#include "core/utils/platform_detector.h"
#include "features/browser/data/handoff/download_inbox_handler.h"
#include "features/browser/data/handoff/browser_vault_providers.h"
#include "features/downloads/domain/rules/download_path_suggestion_service.h"
#include "features/settings/presentation/providers/proxy_route_providers.h"
#include "core/l10n/localization.h"
#include "features/downloads/domain/entities/download_config_request.h"
#include "features/browser/domain/entities/browser_download_decision.h"
#include "features/downloads/domain/usecases/extract_video_info_use_case.h"
#include "features/downloads/data/link_analysis_providers.h"
#include "features/downloads/domain/repositories/download_starts.h"
#include "features/downloads/presentation/providers/download_queue_providers.h"
#include "features/downloads/presentation/providers/download_referer_providers.h"
#include "features/home/presentation/home/home_start_controller.h"
#include "features/library/presentation/providers/library_providers.h"
#include "features/settings/presentation/providers/active_preset_controller.h"
#include "features/settings/presentation/providers/settings_providers.h"

#include <QDir>

namespace tarvo {

namespace {

// A hand-off's start as the program's one start ended: its download, or the failure that stopped it.
Result<DownloadEntity> handoffStartResult(const DownloadStartOutcome& started)
{
    if (started.download)
        return Result<DownloadEntity>::success(*started.download);
    if (started.failure)
        return Result<DownloadEntity>::failure(started.failure);
    const QString why = started.noticeText.isEmpty() ? l10n(QStringLiteral("downloads.startFailedGeneric")) : started.noticeText;
    return Result<DownloadEntity>::failure(AppException::download(why));
}

// A versioned envelope's start through the program's one start: the settings in force and the
// preset's folder under the media the recipe gave.
QCoro::Task<Result<DownloadEntity>> startHandoffEnvelope(std::shared_ptr<DownloadStarts> starts, SettingsState state,
                                                         std::optional<QString> presetLocation, DownloadStartChoices choices)
{
    choices.settings = std::move(state);
    choices.basePathOverride = BrowserDownloadDecision::saveLocationOverride(std::nullopt, presetLocation);
    QCoro::Task<DownloadStartOutcome> starting = starts->start(std::move(choices));
    const DownloadStartOutcome started = co_await starting;
    co_return handoffStartResult(started);
}

// The folder of a browser download: the preset's or the settings' base, then the platform's and
// media type's subfolder (or "Browser Downloads" for a type of no table).
QString browserHandoffFolder(DownloadStarts& starts, const SettingsState& state, const std::optional<QString>& presetLocation,
                             VideoPlatform platform, std::optional<MediaType> mediaType)
{
    const std::optional<QString> override = BrowserDownloadDecision::saveLocationOverride(std::nullopt, presetLocation);
    return starts.outputFolder(DownloadPathSuggestionService::baseFolder(override, state.downloadPath), platform, mediaType,
                               state.usePlatformSubfolders);
}

// A page request's start through the program's one start: the folder its filing chose or the
// preset's (a one-time request, which settles no preset, goes under the download folder setting),
// the cookies the browser handed over instead of the program's, the preset's subtitle and
// embedding choices, a one-time request's own start.
QCoro::Task<Result<DownloadEntity>> startHandoffPage(std::shared_ptr<DownloadStarts> starts, SettingsState state,
                                                     DownloadInboxPageStart start)
{
    DownloadStartChoices choices;
    choices.settings = std::move(state);
    choices.exactFolder = start.folder;
    choices.basePathOverride = BrowserDownloadDecision::saveLocationOverride(
        std::nullopt, start.defaults ? start.defaults->saveLocation : std::nullopt);
    choices.forceStartNow = start.adaptiveOneShotRequest.has_value();
    choices.useProgramCookies = false;
    choices.context = start.callContext;
    choices.adjustRequest = [start](StartDownloadRequest& request) {
        request.cookiesNetscapeContent = start.cookieText;
        if (start.defaults)
            start.defaults->applyTo(request);
        request.adaptiveOneShotRequest = start.adaptiveOneShotRequest;
        request.callContext = start.callContext;
    };
    choices.info = start.info;
    choices.quality = start.quality;
    choices.route = start.route;
    QCoro::Task<DownloadStartOutcome> starting = starts->start(std::move(choices));
    const DownloadStartOutcome started = co_await starting;
    co_return handoffStartResult(started);
}

QCoro::Task<Result<VideoInfo>> analyseBrowserHandoff(std::shared_ptr<ExtractVideoInfoUseCase> useCase, QString target,
                                                     std::optional<QString> cookieFile, ExtractVideoInfoOptions options,
                                                     DownloadCallContext context)
{
    QFuture<Result<VideoInfo>> analysing = useCase->call(std::move(target), std::move(cookieFile), std::move(options),
                                                         std::move(context));
    co_return co_await analysing;
}

// A hand-off of the library brand lands only in the confirmed root: in the collection the library
// chose, filed there.
QCoro::Task<Result<std::optional<BrowserHandoffDestination>>> libraryHandoffDestination(
    std::shared_ptr<LibraryRootService> roots, std::shared_ptr<LibraryDownloadDestinations> destinations, QString root,
    DownloadCallContext context)
{
    using Answer = Result<std::optional<BrowserHandoffDestination>>;
    QCoro::Task<Result<LibraryStartDestination>> resolving =
        confirmedLibraryDestination(std::move(roots), std::move(destinations), std::move(root), std::move(context));
    const Result<LibraryStartDestination> resolved = co_await resolving;
    if (resolved.isFailure())
        co_return Answer::failure(resolved.exceptionPtr());
    const LibraryStartDestination& found = resolved.dataOrThrow();
    co_return Answer::success(BrowserHandoffDestination{found.folder, found.context});
}

BrowserHandoffLibrary handoffLibraryOf(ProviderContainer& container, std::shared_ptr<SettingsNotifier> settings)
{
    if (!BrandConfig::current().keepsLibrary())
        return {};
    std::shared_ptr<LibraryRootService> roots = container.readShared(libraryRootServiceProvider);
    std::shared_ptr<LibraryDownloadDestinations> destinations = container.readShared(libraryDownloadDestinationsProvider);
    return [roots, destinations, settings](DownloadCallContext context) {
        return libraryHandoffDestination(roots, destinations, settings->state().downloadPath, std::move(context));
    };
}

} // namespace

BrowserDownloadMaterializerDependencies browserHandoffMaterializerDependencies(ProviderContainer& container)
{
    std::shared_ptr<SettingsNotifier> settings = container.readShared(settingsProvider);
    std::shared_ptr<ActivePresetController> preset = container.readShared(activePresetProvider);
    std::shared_ptr<DownloadStarts> starts = container.readShared(downloadStartsProvider);
    BrowserDownloadMaterializerDependencies materializer;
    materializer.start = [starts, settings, preset](DownloadStartChoices choices) {
        return startHandoffEnvelope(starts, settings->state(), preset->state().config.saveLocation, std::move(choices));
    };
    materializer.proxy = sharedProxyResolverOf(container);
    materializer.presetDefaults = [settings, preset](const std::optional<VideoInfo>& media, bool mediaAllowsSubtitles,
                                                     bool singlePass) {
        return BrowserPresetDownloadDefaults::resolve(preset->state().config, settings->state(),
                                                      {.videoInfo = media,
                                                       .mediaAllowsSubtitles = mediaAllowsSubtitles,
                                                       .resolveSubtitlesInSingleYtDlpPass = singlePass});
    };
    // The page's own subtitle tracks, read with the cookies the browser handed over; a sign-in wall
    // ends the read rather than trying every fallback.
    std::shared_ptr<ExtractVideoInfoUseCase> analysis = container.readShared(extractVideoInfoUseCaseProvider);
    materializer.analyse = [analysis, settings](QString url, std::optional<QString> cookieFile, DownloadCallContext context,
                                                ProxyRouteSnapshot route) {
        ExtractVideoInfoOptions options;
        options.engine = settings->state().downloadEngine;
        options.proxyUrl = route.proxyUrl;
        options.stopOnLoginRequired = true;
        return analyseBrowserHandoff(analysis, std::move(url), std::move(cookieFile), std::move(options), std::move(context));
    };
    materializer.referers = container.readShared(downloadRefererMemoryProvider);
    materializer.library = handoffLibraryOf(container, settings);
    return materializer;
}

QCoro::Task<> handleBrowserDownloadInbox(ProviderContainer& container, QUrl uri)
{
    std::shared_ptr<db::AppDatabase> database = container.readShared(db::databaseProvider);
    std::shared_ptr<SettingsNotifier> settings = container.readShared(settingsProvider);
    std::shared_ptr<ActivePresetController> preset = container.readShared(activePresetProvider);
    std::shared_ptr<DownloadStarts> starts = container.readShared(downloadStartsProvider);
    const ProxyResolver proxy = sharedProxyResolverOf(container);

    BrowserDownloadMaterializerDependencies materializer = browserHandoffMaterializerDependencies(container);
    const BrowserHandoffLibrary library = materializer.library;
    std::shared_ptr<DownloadRefererMemory> referers = materializer.referers;

    std::shared_ptr<DownloadRepository> repository = container.readShared(downloadRepositoryProvider);
    DownloadInboxDirectFiles direct;
    direct.vault = container.readShared(browserDirectRequestVaultProvider);
    direct.create = [repository](CreateDownloadRequest request) { return repository->createDownload(std::move(request)); };
    direct.remove = [repository](qint64 id) { return repository->deleteDownload(id); };
    direct.start = [repository, proxy](qint64 id) {
        return repository->startDownload(id, DownloadStartOptions{.proxyUrl = captureProxyRoute(proxy).proxyUrl});
    };
    direct.fail = [repository](qint64 id, QString message) { return repository->failDownload(id, std::move(message)); };
    direct.autoStart = [settings] { return settings->state().autoStartDownloads; };
    direct.folder = [starts, settings, preset](VideoPlatform platform, std::optional<MediaType> mediaType) {
        return browserHandoffFolder(*starts, settings->state(), preset->state().config.saveLocation, platform, mediaType);
    };
    direct.libraryFolder = [starts](QString folder) {
        return starts->outputFolder(folder, VideoPlatform::unknown, std::nullopt, false);
    };

    std::shared_ptr<ExtractVideoInfoUseCase> analysis = container.readShared(extractVideoInfoUseCaseProvider);
    DownloadInboxPageRequests page;
    page.captureRoute = [proxy] { return captureProxyRoute(proxy); };
    page.analyse = [analysis, settings](QString target, std::optional<QString> cookieFile, DownloadCallContext context,
                                        ProxyRouteSnapshot route) {
        ExtractVideoInfoOptions options;
        options.engine = settings->state().downloadEngine;
        options.proxyUrl = route.proxyUrl;
        return analyseBrowserHandoff(analysis, std::move(target), std::move(cookieFile), std::move(options), std::move(context));
    };
    page.defaults = [settings, preset](const VideoInfo& info, const Quality& quality) {
        return BrowserPresetDownloadDefaults::resolve(
            preset->state().config, settings->state(),
            {.videoInfo = info, .mediaAllowsSubtitles = quality.mediaType != MediaType::audio,
             .resolveSubtitlesInSingleYtDlpPass = true});
    };
    page.start = [starts, settings](DownloadInboxPageStart start) { return startHandoffPage(starts, settings->state(), std::move(start)); };
    page.find = [repository](qint64 id) -> QCoro::Task<std::optional<DownloadEntity>> {
        QCoro::Task<Result<DownloadEntity>> reading = repository->getDownloadById(id);
        const Result<DownloadEntity> found = co_await reading;
        co_return found.dataOrNull() ? std::optional(*found.dataOrNull()) : std::nullopt;
    };

    DownloadInboxHandler handler(DownloadInboxHandlerDependencies{
        .database = database.get(),
        .applicationSupportDir = AppPaths::applicationSupportDir(),
        .cookieVault = container.readShared(browserSessionCookieVaultProvider),
        .materializer = std::make_shared<BrowserDownloadIntentMaterializer>(std::move(materializer)),
        .referers = std::move(referers),
        .now = {},
        .directFiles = std::move(direct),
        .pageRequests = std::move(page),
        .library = library});
    QCoro::Task<> handling = handler.handle(std::move(uri));
    co_await handling;
}

QCoro::Task<> purgeExpiredBrowserVaultsAtStart()
{
    // Start-up runs this before the root container is handed its preferences store.
    auto store = std::make_shared<PlatformSecureCredentialStore>(
        PreferencesStore::instance(), makeDesktopKeyring()->backend,
        std::make_shared<PrivateFileSecretBackend>(PrivateFileSecretBackend::defaultFilePath()));
    SecureBrowserSessionCookieVault cookies(store);
    QCoro::Task<> purgingCookies = cookies.purgeExpired();
    co_await purgingCookies;
    SecureBrowserDirectRequestVault requests(store);
    QCoro::Task<> purgingRequests = requests.purgeExpired();
    co_await purgingRequests;
}

} // namespace tarvo
