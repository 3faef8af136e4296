// The home screen over the application's download services: the analysis, the start use case,
// the settings and active preset, and the queue whose downloads it lists.
#include "shell/home_screen_composition.h"
#include "shell/browser_composition.h"
#include "core/navigation/navigation_notifier.h"

#include "features/home/presentation/providers/home_capture_composition.h"
#include "shell/mixed_batch_composition.h"
#include "features/settings/presentation/providers/proxy_route_providers.h"
#include "shell/explore_composition.h"
#include "shell/home_execution_composition.h"

#include "core/navigation/browser_open_coordinator.h"
#include "features/vault/domain/repositories/vault_gate.h"

#include "features/downloads/presentation/providers/rating_trigger.h"

#include "core/binaries/binary_providers.h"
#include "core/config/brand_config.h"
#include "core/database/app_database.h"
#include "core/database/queries/download_rows.h"
#include "core/errors/app_exception.h"
#include "core/logging/app_logger.h"
#include "core/services/analytics_service.h"
#include "core/storage/preferences_providers.h"
#include "core/services/circuit_breaker_service.h"
#include "core/services/notification_center_service.h"
#include "core/services/backend_providers.h"
#include "core/utils/platform_detector.h"
#include "features/downloads/domain/repositories/cookie_files_for_urls.h"
#include "features/downloads/presentation/providers/download_engine_access.h"
#include "features/home/presentation/providers/download_login_dialog.h"
#include "features/downloads/presentation/providers/download_dispatcher.h"
#include "features/downloads/presentation/providers/download_queue_providers.h"
#include "features/downloads/presentation/providers/download_start_providers.h"
#include "features/downloads/presentation/providers/extraction_history_notifier.h"
#include "features/downloads/presentation/providers/extraction_providers.h"
#include "features/downloads/domain/rules/platform_preference_resolution.h"
#include "features/downloads/presentation/widgets/quick_download_sheet.h"
#include "features/home/presentation/providers/home_header_providers.h"
#include "features/home/presentation/providers/home_hero_composition.h"
#include "features/floating_capture/presentation/providers/floating_capture_providers.h"
#include "features/home/presentation/home/home_screen.h"
#include "features/home/domain/entities/batch_download_plan.h"
#include "features/downloads/domain/entities/preset_download_config.h"
#include "features/library/presentation/providers/library_destination_roads.h"
#include "features/library/presentation/providers/library_providers.h"
#include "features/home/presentation/providers/home_library_composition.h"
#include "features/settings/presentation/providers/browser_cookie_arguments.h"
#include "features/settings/presentation/providers/active_preset_controller.h"
#include "features/settings/presentation/providers/platform_preferences_notifier.h"
#include "features/settings/presentation/providers/settings_providers.h"
#include "shell/home_destination.h"
#include "shell/download_manager_composition.h"
#include "shell/home_download_list_composition.h"
#include "features/home/presentation/providers/home_data_providers.h"
#include "shell/home_header_composition.h"
#include "shell/playlist_sheet_composition.h"
#include "shell/home_source_composition.h"
#include "shell/tiktok_profile_composition.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLineEdit>

namespace tarvo {

HomeBatchSessions batchSessionsFor(std::shared_ptr<DownloadsNotifier> queue)
{
    HomeBatchSessions sessions;
    sessions.anyActive = [queue] {
        const std::optional<PlaylistSession>& active = queue->state().activePlaylist;
        return active && active->isActive;
    };
    sessions.start = [queue](QString id, int total, QString groupId, QString title) {
        return queue->playlistSessions().startPlaylistSession(id, total, groupId, title);
    };
    sessions.isActive = [queue](QString id) { return queue->playlistSessions().isPlaylistSessionActive(id); };
    sessions.completed = [queue](QString id) { queue->playlistSessions().incrementPlaylistCompleted(id); };
    sessions.skipped = [queue](QString id) { queue->playlistSessions().incrementPlaylistSkipped(id); };
    sessions.queueing = [queue](QString id) { queue->playlistSessions().updatePlaylistPhase(id); };
    sessions.current = [queue](QString id) -> std::optional<PlaylistSession> {
        const std::optional<PlaylistSession>& session = queue->state().activePlaylist;
        if (session && session->id == id)
            return session;
        return std::nullopt;
    };
    sessions.failed = [queue](QString id, std::optional<qint64> failure) { queue->playlistSessions().incrementPlaylistFailed(id, failure); };
    sessions.end = [queue](QString id) { queue->playlistSessions().endPlaylistSession(id); };
    return sessions;
}

void bindBatchImport(HomeScreenDependencies& deps, const BrandConfig& brand, MixedBatchServices services)
{
    deps.batch.showMixedBatchImport = nullptr;
    if (!brand.importsMixedBatches() || !services.createDraftSession)
        return;
    deps.batch.showMixedBatchImport = [services](QWidget* context, QString text, MixedBatchAccept accept,
                                           std::function<void(QString)> onDraft) {
        return showMixedBatchImportDialog(context, std::move(text), std::move(accept), std::move(onDraft), services);
    };
}

namespace {

QCoro::Task<std::optional<VideoInfo>> cachedAnalysis(std::shared_ptr<ExtractionHistoryNotifier> history, QString url)
{
    QCoro::Task<std::optional<VideoInfo>> lookup = history->getCachedAsync(std::move(url));
    co_return co_await lookup;
}

QCoro::Task<> refreshedHistory(std::shared_ptr<ExtractionHistoryNotifier> history)
{
    QCoro::Task<void> refresh = history->refresh();
    co_await refresh;
}

// Best effort: a copied link that cannot be kept is only logged.
QCoro::Task<> rememberedClipboardUrl(std::shared_ptr<ExtractionHistoryNotifier> history, QString url)
{
    try {
        QCoro::Task<void> remember = history->rememberClipboardUrl(std::move(url));
        co_await remember;
    } catch (const std::exception& e) {
        appLogger().debug(QStringLiteral("Clipboard history save failed: ") + readableMessage(e));
    }
}

} // namespace

HomeExtractionHistory extractionHistoryFor(std::shared_ptr<ExtractionHistoryNotifier> history)
{
    HomeExtractionHistory port;
    port.cached = [history](QString url) { return cachedAnalysis(history, std::move(url)); };
    port.remember = [history](QString url, VideoInfo info) {
        QCoro::connect(history->addExtraction(std::move(url), std::move(info)), history.get(), [] {});
    };
    port.refresh = [history] { return refreshedHistory(history); };
    port.rememberClipboard = [history](QString url) {
        QCoro::connect(rememberedClipboardUrl(history, std::move(url)), history.get(), [] {});
    };
    return port;
}

namespace {

QCoro::Task<> rememberActivePreset(std::shared_ptr<ActivePresetController> controller, FormatPresetExtended config)
{
    controller->clearMediaTypeSnapshots();
    QCoro::Task<bool> update = controller->updateConfig(std::move(config));
    co_await update;
    QCoro::Task<bool> manual = controller->setManualMode(false);
    co_await manual;
}

QCoro::Task<> readAvailability(std::shared_ptr<AsyncValue<bool>> check, std::shared_ptr<bool> available)
{
    try {
        QCoro::Task<bool> answer = check->get();
        *available = co_await answer;
    } catch (...) {
        *available = false;
    }
}

} // namespace

ExtractionCookieSources extractionCookieSourcesOf(ProviderContainer& container)
{
    BrowserCookieArguments browsers = browserCookieArgumentsOf(container);
    ExtractionCookieSources sources;
    sources.browser = std::move(browsers.chosen);
    sources.fallback = std::move(browsers.fallback);
    if (!browsers.fallbackChain.isEmpty())
        sources.fallbackChain = std::move(browsers.fallbackChain);
    return sources;
}

QuickSheetServices quickSheetServicesOf(ProviderContainer& container)
{
    std::shared_ptr<SettingsNotifier> settings = container.readShared(settingsProvider);
    std::shared_ptr<ActivePresetController> preset = container.readShared(activePresetProvider);
    // Whether ffmpeg is installed: asked once, false until known (the time range needs it).
    auto ffmpeg = std::make_shared<bool>(false);
    std::shared_ptr<AsyncValue<bool>> ffmpegCheck = container.readShared(binaryAvailableProvider(BinaryType::ffmpeg));
    return [settings, preset, ffmpeg, ffmpegCheck] {
        // Asked when a sheet opens (answered once, then kept by the provider).
        QCoro::Task<> ffmpegKnown = readAvailability(ffmpegCheck, ffmpeg);
        QCoro::connect(std::move(ffmpegKnown), QCoreApplication::instance(), [] {});
        QuickDownloadSheetServices services;
        services.ffmpegAvailable = [ffmpeg] { return *ffmpeg; };
        services.settings = [settings] { return settings->state(); };
        services.activePresetInitial = [preset] { return preset->state().initialConfig; };
        services.activePreset = [preset] { return preset->state().config; };
        services.rememberPreset = [preset](FormatPresetExtended config) { return rememberActivePreset(preset, std::move(config)); };
        return services;
    };
}

namespace {

namespace {

// The site's sign-in of a link as a cookies file; none once the window's cookie files are gone.
QCoro::Task<std::shared_ptr<const CookieFileLease>> hscSiteCookieFileOf(std::weak_ptr<CookieFilesForUrls> weak, QString url)
{
    const std::shared_ptr<CookieFilesForUrls> files = weak.lock();
    if (!files)
        co_return std::shared_ptr<const CookieFileLease>();
    QCoro::Task<std::shared_ptr<const CookieFileLease>> reading = files->read(std::move(url));
    co_return co_await std::move(reading);
}

} // namespace

// What the screen and all its roads share: the analysis, the remembered analyses, the settings
// and active preset, the repository, the field's message, the clipboard radar and link previews.
void composeSharedHomeServices(ProviderContainer& container, HomeScreenDependencies& deps)
{
    LinkAnalysis analysis = linkAnalysisOf(container);
    deps.analyse = [analysis](QString url) { return analysis(std::move(url), std::nullopt, {}); };
    deps.extraction = container.readShared(extractionProvider);
    deps.extractionHistory = extractionHistoryFor(container.readShared(extractionHistoryProvider));
    ProviderContainer* cookies = &container;
    // Read each time: the user may pick another browser in the settings meanwhile.
    deps.cookieSources = [cookies] { return extractionCookieSourcesOf(*cookies); };
    // The cookie files the window's download queue made when it started; home does not make them
    // while it is put together, which would start the credential stores behind them before any
    // link needs them.
    deps.cookiesFileForUrl = [cookies](QString url) {
        std::weak_ptr<CookieFilesForUrls> files;
        if (cookies->exists(cookiesFileForUrlProvider))
            files = cookies->readShared(cookiesFileForUrlProvider);
        return hscSiteCookieFileOf(std::move(files), std::move(url));
    };
    deps.proxyRoute = [proxies = sharedProxyResolverOf(container)] { return captureProxyRoute(proxies); };
    deps.repository = container.readShared(downloadRepositoryProvider);
    std::shared_ptr<SettingsNotifier> settings = container.readShared(settingsProvider);
    deps.settings = [settings] { return settings->state(); };
    std::shared_ptr<ActivePresetController> preset = container.readShared(activePresetProvider);
    deps.activePreset = [preset] { return HomePresetChoice{preset->state().config, preset->state().useManualMode}; };
    deps.clipboardRadar = container.readShared(clipboardRadarProvider);
    std::shared_ptr<ClipboardPreviewResolver> previews = container.readShared(clipboardPreviewCoordinatorProvider);
    deps.linkPreview = [previews](QString url) { return previews->resolve(url); };
    deps.urlFieldError = container.readShared(urlFieldErrorProvider);
}

// Edited from the notice of a start, the choice names its quality by the label and media type.
PlatformQualityPreference homeEditedPlatformChoice(const DownloadConfig& config)
{
    PlatformQualityPreference choice;
    if (config.videoCodecPreference)
        choice.videoCodec = toDbString(*config.videoCodecPreference);
    if (config.audioCodecPreference)
        choice.audioCodec = toDbString(*config.audioCodecPreference);
    if (config.containerFormatOverride)
        choice.containerFormat = toDbString(*config.containerFormatOverride);
    if (config.fpsPreference)
        choice.fpsPreference = toDbString(*config.fpsPreference);
    choice.maxResolution = config.maxResolution;
    choice.subtitlesEnabled = config.subtitlesEnabled;
    choice.subtitlesLanguages = config.subtitlesLanguages;
    choice.subtitlesFormat = config.subtitlesFormat;
    choice.sponsorBlockEnabled = config.sponsorBlockEnabled;
    choice.sponsorBlockAction = config.sponsorBlockAction;
    choice.sponsorBlockCategories = config.sponsorBlockCategories;
    choice.embedThumbnail = config.embedThumbnail;
    choice.embedMetadata = config.embedMetadata;
    choice.embedChapters = config.embedChapters;
    return choice;
}

// The start road: the start use case, usage events, bandwidth and Wi-Fi, the quick download
// sheet, the platforms' remembered choices, and the queue's record of a failed analysis.
HomeStartServices homeStartServicesOf(ProviderContainer& container, const QuickSheetServices& sheetServices)
{
    HomeStartServices start;
    std::weak_ptr<AnalyticsService> analytics = container.readShared(analyticsServiceProvider);
    start.track = [analytics](QString event, QVariantMap properties) {
        if (const auto service = analytics.lock())
            service->track(event, properties);
    };
    std::shared_ptr<db::AppDatabase> database = container.readShared(db::databaseProvider);
    start.downloadBySourceReference = [database](QString link) -> QCoro::Task<std::optional<qint64>> {
        QFuture<std::optional<db::Download>> finding = db::getDownloadBySourceReference(*database, link);
        const std::optional<db::Download> found = co_await finding;
        if (!found)
            co_return std::nullopt;
        co_return found->id;
    };
    // A TikTok post's outputs are created under the queue's hold and may then be started at once.
    std::weak_ptr<DownloadsNotifier> holding = container.readShared(downloadsNotifierProvider);
    start.beginDispatchHold = [holding] {
        if (const auto held = holding.lock())
            held->dispatch().beginAutomaticDispatchHold();
    };
    start.endDispatchHold = [holding] {
        if (const auto held = holding.lock())
            held->dispatch().endAutomaticDispatchHold();
    };
    start.startNow = [holding](qint64 id) -> QCoro::Task<> {
        if (const auto held = holding.lock()) {
            QCoro::Task<> now = held->dispatch().startNow(id);
            co_await now;
        }
    };
    // The use case, the bandwidth limit, the Wi-Fi test, the vault's inbox and the library's filing
    // are the program's one start's own (set below).
    start.chooseDownloadConfig = [sheetServices](QWidget* context, VideoInfo info, QString sourceUrl) {
        const VideoPlatform platform = PlatformDetector::detectPlatform(info.url);
        return QuickDownloadSheet::show(context, std::move(info), platform, sheetServices(), std::nullopt, 0,
                                        std::move(sourceUrl));
    };
    std::shared_ptr<PlatformPreferencesNotifier> saved = container.readShared(platformPreferencesProvider);
    start.savedPlatformChoice = [saved](const VideoInfo& info) -> std::optional<SavedPlatformStart> {
        const std::optional<PlatformQualityPreference> preference =
            saved->getPreference(PlatformDetector::detectPlatform(info.url));
        if (!preference || !canApplySavedChoice(info))
            return std::nullopt;
        const PlatformPreferenceResolution resolution =
            resolveQualityForPlatformPreference(*preference, info.availableQualities);
        if (!resolution.resolved || !resolution.quality)
            return SavedPlatformStart{Quality{}, std::nullopt, false, false};
        return SavedPlatformStart{*resolution.quality, buildConfigFromPreference(*preference, *resolution.quality),
                                  resolution.warning.has_value(), true};
    };
    start.saveSavedChoice = [saved](VideoPlatform platform, DownloadConfig config) {
        return saved->savePreference(platform, config.selectedQualities.first().qualityText,
                                     config.selectedQualities.first().mediaType, homeEditedPlatformChoice(config));
    };
    std::shared_ptr<ActivePresetController> active = container.readShared(activePresetProvider);
    start.presetDescription = [active](const FormatPresetExtended& preset) {
        const ActivePresetState& state = active->state();
        // A preset given for this start alone (a website's quality, the popup's snapshot) is
        // named by itself.
        if (!(state.config == preset))
            return preset.name.trimmed();
        return HomeStartController::activePresetDownloadDescription(state.initialConfig.name, state.presetId,
                                                                    state.isModified(), state.config);
    };
    std::shared_ptr<DownloadsNotifier> queue = container.readShared(downloadsNotifierProvider);
    start.recordExtractionFailure = [queue](QString error, std::optional<QString> thumbnail, std::optional<QString> title,
                                            std::optional<QString> uploader, QString url) {
        return queue->failedAnalyses().recordExtractionFailure(error, thumbnail, title, uploader, url);
    };
    // The vault's inbox and the library's filing are the program's start's own.
    if (std::shared_ptr<VaultGate> vault = container.readShared(vaultGateProvider))
        start.ensureVaultUnlocked = [vault](QWidget* context) { return vault->ensureUnlocked(context); };
    start.starts = container.readShared(downloadStartsProvider);
    if (BrandConfig::current().keepsLibrary()) {
        ProviderContainer* root = &container;
        start.ensureLibraryRootConfirmed = [root](QWidget* context) { return confirmLibraryRoot(*root, context); };
        std::shared_ptr<LibraryRootService> roots = container.readShared(libraryRootServiceProvider);
        std::shared_ptr<SettingsNotifier> current = container.readShared(settingsProvider);
        start.libraryTakesAutomaticStarts = [roots, current]() -> QCoro::Task<bool> {
            const SettingsState settings = current->state();
            if (settings.postDownloadAction == PostDownloadAction::moveToFolder
                || settings.postDownloadAction == PostDownloadAction::deleteAfterMove)
                co_return false;
            QCoro::Task<bool> confirming = roots->isConfirmed(settings.downloadPath.trimmed());
            co_return co_await confirming;
        };
    }
    return start;
}

// The batch road: analysis with the batch's options, the per-platform circuit, the queue's
// tracked batch and groups, the remembered choices, quality fallback notices and the import.
HomeBatchServices homeBatchServicesOf(ProviderContainer& container, const QuickSheetServices& sheetServices)
{
    HomeBatchServices batch;
    LinkAnalysis analysis = linkAnalysisOf(container);
    batch.analyseWith = [analysis](QString url, std::optional<QString> cookiesFile, ExtractVideoInfoOptions options) {
        return analysis(std::move(url), std::move(cookiesFile), std::move(options));
    };
    batch.circuitBreaker = container.readShared(circuitBreakerProvider);
    std::weak_ptr<NotificationCenterService> notices = container.readShared(notificationCenterServiceProvider);
    batch.notify = [notices](QString title, QString body) {
        if (const auto center = notices.lock())
            center->add(AppNotificationType::qualityFallbackApplied, title, body);
    };
    std::shared_ptr<PreferencesStore> preferences = container.readShared(sharedPreferencesProvider);
    batch.qualityFallbackEnabled = [preferences] {
        return preferences->getBool(QStringLiteral("quality_fallback_enabled")).value_or(true);
    };
    batch.playlistContext = container.readShared(playlistContextHolderProvider);
    batch.batchSessions = batchSessionsFor(container.readShared(downloadsNotifierProvider));
    batch.batchDraft = container.readShared(batchUrlDraftProvider);
    std::shared_ptr<SettingsNotifier> settings = container.readShared(settingsProvider);
    batch.setMaxConcurrentDownloads = [settings](int count) {
        QCoro::connect(settings->updateMaxConcurrentDownloads(count), settings.get(), [] {});
    };
    batch.followMaxConcurrentDownloads = [settings](QObject* owner, std::function<void()> changed) {
        // Only that one field: the other settings' changes leave the batch import alone.
        auto last = std::make_shared<int>(settings->state().maxConcurrentDownloads);
        QObject::connect(settings.get(), &SettingsNotifier::stateChanged, owner, [last, changed](const SettingsState& state) {
            if (state.maxConcurrentDownloads == *last)
                return;
            *last = state.maxConcurrentDownloads;
            changed();
        });
    };
    batch.chooseBatchDownloadConfig = [sheetServices](QWidget* context, VideoInfo info, HomePresetChoice choice,
                                                      int remainingCount) {
        const VideoPlatform platform = PlatformDetector::detectPlatform(info.url);
        const std::optional<FormatPresetExtended> proposed =
            choice.useManualMode ? std::nullopt : std::optional<FormatPresetExtended>(choice.config);
        return QuickDownloadSheet::show(context, std::move(info), platform, sheetServices(), proposed, remainingCount);
    };
    std::shared_ptr<PlatformPreferencesNotifier> saved = container.readShared(platformPreferencesProvider);
    batch.savedChoiceForBatch = [saved](const VideoInfo& info) -> std::optional<HomeSavedChoice> {
        const VideoPlatform platform = PlatformDetector::detectPlatform(info.url);
        const std::optional<PlatformQualityPreference> preference = saved->getPreference(platform);
        if (!preference || !canApplySavedChoice(info))
            return std::nullopt;
        const PlatformPreferenceResolution resolution =
            resolveQualityForPlatformPreference(*preference, info.availableQualities);
        if (!resolution.resolved || !resolution.quality)
            return std::nullopt;
        return HomeSavedChoice{*resolution.quality, buildConfigFromPreference(*preference, *resolution.quality),
                               resolution.warning.has_value(),
                               platformDisplayName(platform)};
    };
    batch.canApplySavedChoice = [](const VideoInfo& info) { return canApplySavedChoice(info); };
    if (BrandConfig::current().keepsLibrary())
        batch.organization = libraryBatchOrganization(container);
    return batch;
}

namespace {

// A cookie file for the link made anew from the signed-in sessions; the lease goes at once, the
// answer only says whether a session could be exported.
QCoro::Task<std::optional<QString>> freshCookieFileOf(std::weak_ptr<CookieFilesForUrls> weak, QString url)
{
    const std::shared_ptr<CookieFilesForUrls> files = weak.lock();
    if (!files)
        co_return std::nullopt;
    files->invalidate(url);
    QCoro::Task<std::shared_ptr<const CookieFileLease>> reading = files->read(url);
    const std::shared_ptr<const CookieFileLease> lease = co_await reading;
    if (!lease)
        co_return std::nullopt;
    co_return lease->path();
}

} // namespace

} // namespace

// The recovery road: the queue's retries and failed analysis rows, the JavaScript runtime's
// repair, and a login wall's fresh cookies or the platform's login dialog.
HomeRecoveryServices homeRecoveryServicesOf(ProviderContainer& container)
{
    HomeRecoveryServices recovery;
    std::weak_ptr<CookieFilesForUrls> cookieFiles = container.readShared(cookiesFileForUrlProvider);
    recovery.freshCookiesFileForUrl = [cookieFiles](QString url) { return freshCookieFileOf(cookieFiles, std::move(url)); };
    // The user's own download failed: the sign-in explains itself before the platform's page.
    recovery.showLoginDialog = explainedLoginDialogOf(container, nullptr);
    std::shared_ptr<DownloadsNotifier> queue = container.readShared(downloadsNotifierProvider);
    recovery.retryDownload = [queue](qint64 id) { QCoro::connect(queue->retries().retryDownload(id), queue.get(), [] {}); };
    recovery.hasPendingAutomaticFailureRecovery = [queue](qint64 id) { return queue->retries().hasPendingAutomaticFailureRecovery(id); };
    recovery.enrichFailedExtractionMetadata = [queue](std::optional<QString> thumbnail, std::optional<QString> title,
                                                      std::optional<QString> uploader, QString url) {
        return queue->failedAnalyses().enrichFailedExtractionMetadata(thumbnail, title, uploader, url);
    };
    std::shared_ptr<BinaryManager> binaries = container.readShared(binaryManagerProvider);
    recovery.repairJsRuntime = [binaries] { return binaries->triggerRepair(BinaryType::deno); };
    return recovery;
}

namespace {

HomeDestination* createHomeScreen(ProviderContainer& container, QWidget* parent)
{
    HomeScreenDependencies deps;
    composeSharedHomeServices(container, deps);
    const QuickSheetServices sheetServices = quickSheetServicesOf(container);
    deps.start = homeStartServicesOf(container, sheetServices);
    deps.start.searchWords = searchSheetOpener(container);
    auto sourceRoad = std::make_shared<HomeSourceRoad>();
    deps.start.browseSource = homeSourceBrowsing(container, sourceRoad);
    deps.hero = homeHeroStartServicesOf(container, [sourceRoad](QString executionId) { sourceRoad->wake(executionId); });
    deps.history = homeHistoryHandoff();
    deps.start.tiktokProfile = homeTikTokProfileChooser(container);
    deps.start.organizeTikTokPost = homeTikTokPostOrganizer(container);
    deps.batch = homeBatchServicesOf(container, sheetServices);
    bindBatchImport(deps, BrandConfig::current(), mixedBatchServicesOf(container));
    deps.batch.acceptMixedBatchDraft = mixedBatchAcceptance(container, sourceRoad);
    deps.recovery = homeRecoveryServicesOf(container);
    deps.clipboard.clipboardText = [] { return QGuiApplication::clipboard()->text(); };
    // Coming back to the window looks at the clipboard on home and on pages 4 to 999 only: a link
    // copied meanwhile must not land in home's field while explore, following, the converter, the
    // settings pages or support are in front.
    NavigationNotifier* navigation = &container.read(navigationProvider);
    deps.clipboard.checkOnReturn = [navigation] {
        const int code = navigation->state();
        return code == 0 || (code >= 4 && code <= 999);
    };
    deps.capture = homeCaptureServicesOf(container);
    bindPlaylistSheet(container, deps);
    ProviderContainer* root = &container;
    deps.openInBrowser = [root](QString url) { root->read(browserOpenCoordinatorProvider).openLater(url); };
    auto* screen = new HomeScreen(std::move(deps), parent);
    // The header's badge counts the copied links that still wait for a download.
    PendingExtractionHistory& pending = container.read(pendingExtractionHistoryProvider);
    QObject::connect(&pending, &PendingExtractionHistory::stateChanged, screen,
                     [screen](const QList<CacheEntry>& entries) { screen->setPendingHistoryCount(int(entries.size())); });
    screen->setPendingHistoryCount(int(pending.state().size()));
    // The list follows the queue holder, which follows the downloads watch.
    std::shared_ptr<DownloadsNotifier> downloads = container.readShared(downloadsNotifierProvider);
    QObject::connect(downloads.get(), &DownloadsNotifier::stateChanged, screen,
                     [screen](const DownloadsState& state) { screen->setDownloads(state.downloads); });
    screen->setDownloads(downloads->state().downloads);
    // No rating is asked for in this build: home lowers the flag whenever the queue raises it.
    std::shared_ptr<RatingTrigger> rating = container.readShared(ratingTriggerProvider);
    QObject::connect(rating.get(), &RatingTrigger::changed, screen, [rating = std::weak_ptr<RatingTrigger>(rating)](bool raised) {
        if (const auto trigger = rating.lock(); trigger && raised)
            trigger->set(false);
    });
    rating->set(false);
    composeHomeDownloadList(container, *screen, homeDownloadListHooksOf(container));
    composeDownloadManager(container, *screen, homeDownloadManagerHooksOf(container));
    composeHomeHeader(container, *screen);
    sourceRoad->executions = composeHomeExecutions(container, *screen, homeExecutionHooksOf(container));
    sourceRoad->clearInput = [home = QPointer<HomeScreen>(screen)] {
        if (home)
            home->urlField()->clear();
    };
    return screen;
}

} // namespace

const Provider<HomeDestinationFactory> homeDestinationFactoryProvider{
    [](ProviderRef&) { return std::make_shared<HomeDestinationFactory>(HomeDestinationFactory{&createHomeScreen}); },
    "homeDestinationFactoryProvider"};

PlatformQualityPreference platformChoiceOfSheet(const DownloadConfig& config) { return homeEditedPlatformChoice(config); }

} // namespace tarvo
