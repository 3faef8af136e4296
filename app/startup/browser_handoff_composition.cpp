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
#include "features/downloads/domain/entities/download_config_request.h"
#include "features/browser/domain/entities/browser_download_decision.h"
#include "features/downloads/domain/usecases/extract_video_info_use_case.h"
#include "features/downloads/domain/usecases/start_download_use_case.h"
#include "features/downloads/data/link_analysis_providers.h"
#include "features/downloads/presentation/providers/download_queue_providers.h"
#include "features/downloads/presentation/providers/download_referer_providers.h"
#include "features/downloads/presentation/providers/download_start_providers.h"
#include "features/home/presentation/home/home_start_controller.h"
#include "features/library/presentation/providers/library_providers.h"
#include "features/settings/presentation/providers/active_preset_controller.h"
#include "features/settings/presentation/providers/settings_providers.h"

#include <QDir>

namespace tarvo {

namespace {

// Free, so that the coroutine owns the use case it runs on.
QCoro::Task<Result<DownloadEntity>> startBrowserHandoff(std::shared_ptr<AnalysedDownloadStarts> useCase,
                                                        StartDownloadRequest request)
{
    QCoro::Task<Result<DownloadEntity>> starting = useCase->call(std::move(request));
    co_return co_await starting;
}

// The folder of a browser download: the preset's or the settings' base, then the platform's and
// media type's subfolder (or "Browser Downloads" for a type of no table).
QString browserHandoffFolder(const SettingsState& state, const std::optional<QString>& presetLocation,
                             VideoPlatform platform, std::optional<MediaType> mediaType)
{
    const std::optional<QString> override = BrowserDownloadDecision::saveLocationOverride(std::nullopt, presetLocation);
    const QString base = QDir::cleanPath(HomeStartController::resolveBaseFolder(override, state.downloadPath));
    const QString subfolder = mediaType ? DownloadPathSuggestionService::suggestSubdirectory(platform, *mediaType)
                                        : QStringLiteral("Browser Downloads");
    return QDir::cleanPath(DownloadPathSuggestionService::createOutputFolder(base, subfolder, state.usePlatformSubfolders));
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
    std::shared_ptr<AnalysedDownloadStarts> useCase = container.readShared(startDownloadUseCaseProvider);
    BrowserDownloadMaterializerDependencies materializer;
    materializer.start = [useCase](StartDownloadRequest request) { return startBrowserHandoff(useCase, std::move(request)); };
    materializer.saveFolder = [settings, preset](QString address, MediaType mediaType) {
        return browserHandoffFolder(settings->state(), preset->state().config.saveLocation,
                                    PlatformDetector::detectPlatform(address), mediaType);
    };
    materializer.proxyUrl = [settings] { return settings->state().proxyUrl; };
    materializer.referers = container.readShared(downloadRefererMemoryProvider);
    materializer.library = handoffLibraryOf(container, settings);
    return materializer;
}

QCoro::Task<> handleBrowserDownloadInbox(ProviderContainer& container, QUrl uri)
{
    std::shared_ptr<db::AppDatabase> database = container.readShared(db::databaseProvider);
    std::shared_ptr<SettingsNotifier> settings = container.readShared(settingsProvider);
    std::shared_ptr<ActivePresetController> preset = container.readShared(activePresetProvider);
    std::shared_ptr<AnalysedDownloadStarts> useCase = container.readShared(startDownloadUseCaseProvider);

    BrowserDownloadMaterializerDependencies materializer = browserHandoffMaterializerDependencies(container);
    const BrowserHandoffLibrary library = materializer.library;
    std::shared_ptr<DownloadRefererMemory> referers = materializer.referers;

    std::shared_ptr<DownloadRepository> repository = container.readShared(downloadRepositoryProvider);
    DownloadInboxDirectFiles direct;
    direct.vault = container.readShared(browserDirectRequestVaultProvider);
    direct.create = [repository](CreateDownloadRequest request) { return repository->createDownload(std::move(request)); };
    direct.remove = [repository](qint64 id) { return repository->deleteDownload(id); };
    direct.start = [repository, settings](qint64 id) {
        return repository->startDownload(id, DownloadStartOptions{.proxyUrl = settings->state().proxyUrl});
    };
    direct.fail = [repository](qint64 id, QString message) { return repository->failDownload(id, std::move(message)); };
    direct.autoStart = [settings] { return settings->state().autoStartDownloads; };
    direct.folder = [settings, preset](VideoPlatform platform, std::optional<MediaType> mediaType) {
        return browserHandoffFolder(settings->state(), preset->state().config.saveLocation, platform, mediaType);
    };

    std::shared_ptr<ExtractVideoInfoUseCase> analysis = container.readShared(extractVideoInfoUseCaseProvider);
    DownloadInboxPageRequests page;
    page.analyse = [analysis, settings](QString target, std::optional<QString> cookieFile, DownloadCallContext context) {
        const SettingsState state = settings->state();
        ExtractVideoInfoOptions options;
        options.engine = state.downloadEngine;
        options.proxyUrl = state.proxyUrl;
        return analyseBrowserHandoff(analysis, std::move(target), std::move(cookieFile), std::move(options), std::move(context));
    };
    page.defaults = [settings, preset](const VideoInfo& info, const Quality& quality) {
        return BrowserPresetDownloadDefaults::resolve(
            preset->state().config, settings->state(),
            {.videoInfo = info, .mediaAllowsSubtitles = quality.mediaType != MediaType::audio,
             .resolveSubtitlesInSingleYtDlpPass = true});
    };
    page.start = [useCase, settings, preset](DownloadInboxPageStart start) {
        const SettingsState state = settings->state();
        const std::optional<QString> presetLocation =
            start.defaults ? start.defaults->saveLocation : preset->state().config.saveLocation;
        const QString folder = start.folder ? *start.folder
                                            : browserHandoffFolder(state, presetLocation,
                                                                   PlatformDetector::detectPlatform(start.info.url),
                                                                   start.quality.mediaType);
        const bool oneShot = start.adaptiveOneShotRequest.has_value();
        StartRequestRun run;
        run.savePath = folder;
        run.startPaused = !oneShot && !state.autoStartDownloads;
        StartDownloadRequest request = startRequestFromSettings(start.info, start.quality, state, run);
        request.cookiesNetscapeContent = start.cookieText;
        if (const std::optional<BrowserPresetDownloadDefaults>& d = start.defaults) {
            request.videoCodecPreference = d->videoCodecPreference;
            request.audioCodecPreference = d->audioCodecPreference;
            request.fpsPreference = d->fpsPreference;
            request.subtitlesEnabled = d->subtitlesEnabled;
            request.subtitlesLanguages = d->subtitlesLanguages;
            request.subtitlesFormat = d->subtitlesFormat;
            request.postProcessing.embedSubtitles = d->embedSubtitles;
            request.includeAutoSubs = d->includeAutoSubs;
            request.autoSubsOnly = d->autoSubsOnly;
            request.requireSubtitles = d->requireSubtitles;
            request.postProcessing.writeThumbnail = d->writeThumbnail;
            request.postProcessing.embedThumbnail = d->embedThumbnail;
            request.postProcessing.embedMetadata = d->embedMetadata;
            request.postProcessing.embedChapters = d->embedChapters;
        }
        request.adaptiveOneShotRequest = start.adaptiveOneShotRequest;
        request.callContext = start.callContext;
        return startBrowserHandoff(useCase, std::move(request));
    };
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
