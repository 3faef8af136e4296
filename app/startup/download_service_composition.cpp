// The download services that need the whole application to be put together: the repository over
// every engine, the settings as the queue follows them, the engine start of a record, and the
// start of a new download.
#include "features/settings/presentation/providers/proxy_route_providers.h"
#include "features/vault/presentation/vault_providers.h"
#include "startup/source_execution_notices_composition.h"
#include "core/binaries/binary_manager.h"
#include "core/binaries/binary_providers.h"
#include "core/database/app_database.h"
#include "core/errors/app_exception.h"
#include "features/browser/data/handoff/browser_vault_providers.h"
#include "features/browser/domain/handoff/envelope_recipe_reader.h"
#include "features/downloads/data/cookie_lease_providers.h"
#include "features/downloads/data/datasources/download_engine_providers.h"
#include "features/downloads/data/datasources/download_local_data_source.h"
#include "features/downloads/data/datasources/download_recovery_providers.h"
#include "features/downloads/data/datasources/yt_dlp_data_source_providers.h"
#include "core/network/backend_service.h"
#include "core/services/backend_providers.h"
#include "core/services/disk_space_service.h"
#include "core/storage/preferences_providers.h"
#include "core/utils/clock_provider.h"
#include "features/downloads/data/link_analysis_providers.h"
#include "features/downloads/data/repositories/download_repository_impl.h"
#include "features/downloads/data/repositories/repository_download_starter.h"
#include "features/downloads/domain/usecases/start_download_use_case.h"
#include "features/downloads/presentation/providers/download_start_providers.h"
#include "features/downloads/presentation/services/download_queue_service_providers.h"

#include <QJsonDocument>
#include <QJsonObject>
#include "features/downloads/presentation/providers/download_queue_providers.h"
#include "features/downloads/presentation/services/settings_retry_plan_builder.h"
#include "core/network/proxy_configuration.h"
#include "features/settings/data/browser_cookie_import_service.h"
#include "features/settings/presentation/providers/active_preset_controller.h"
#include "features/settings/presentation/providers/settings_providers.h"
#include "startup/gate_work_admission.h"
#include "startup/source_execution_composition.h"

namespace tarvo {

namespace {

// Whether a YouTube HLS fallback may take a lower quality; the settings screen writes it, absent
// means yes.
std::function<bool()> qualityFallbackPreference(ProviderRef& ref)
{
    std::shared_ptr<PreferencesStore> preferences = ref.readShared(sharedPreferencesProvider);
    return [preferences] { return preferences->getBool(QStringLiteral("quality_fallback_enabled")).value_or(true); };
}

} // namespace

// A queued record starts on its engine through the repository: a yt-dlp one as its first retry run.
const Provider<DownloadStarter> downloadStarterProvider{
    [](ProviderRef& ref) -> std::shared_ptr<DownloadStarter> {
        return std::make_shared<RepositoryDownloadStarter>(ref.readShared(downloadRepositoryProvider));
    },
    "downloadStarterProvider"};

const Provider<DownloadQueueSettings> downloadQueueSettingsProvider{
    [](ProviderRef& ref) {
        std::shared_ptr<SettingsNotifier> settings = ref.readShared(settingsProvider);
        auto feed = std::make_shared<DownloadQueueSettings>(settings->state());
        QObject::connect(settings.get(), &SettingsNotifier::stateChanged, feed.get(),
                         [raw = feed.get()](const SettingsState& state) { raw->update(state); });
        return feed;
    },
    "downloadQueueSettingsProvider"};

const Provider<DownloadCookieSources> downloadCookieSourcesProvider{
    [](ProviderRef& ref) {
        std::weak_ptr<BrowserCookieImportService> cookies = ref.readShared(browserCookieImportServiceProvider);
        auto sources = std::make_shared<DownloadCookieSources>();
        std::shared_ptr<CookieFilesForUrls> cookieFiles = ref.readShared(cookiesFileForUrlProvider);
        sources->fileForUrl = [cookieFiles](QString url) { return cookieFiles->read(std::move(url)); };
        sources->browser = [cookies]() -> std::optional<QString> {
            const auto service = cookies.lock();
            return service ? service->cookiesFromBrowserArg() : std::nullopt;
        };
        sources->browserFallback = [cookies]() -> std::optional<QString> {
            const auto service = cookies.lock();
            const std::optional<BrowserType> browser = service ? service->suggestFallbackBrowser() : std::nullopt;
            return browser ? std::optional<QString>(cookiesArgument(*browser)) : std::nullopt;
        };
        sources->browserFallbackChain = [cookies] {
            QStringList arguments;
            if (const auto service = cookies.lock())
                for (BrowserType browser : service->suggestFallbackBrowserChain())
                    arguments.append(cookiesArgument(browser));
            return arguments;
        };
        return sources;
    },
    "downloadCookieSourcesProvider"};

const Provider<RetryPlanBuilder> retryPlanBuilderProvider{
    [](ProviderRef& ref) -> std::shared_ptr<RetryPlanBuilder> {
        std::weak_ptr<SettingsNotifier> settings = ref.readShared(settingsProvider);
        std::weak_ptr<ActivePresetController> presets = ref.readShared(activePresetProvider);
        std::weak_ptr<BrowserCookieImportService> cookies = ref.readShared(browserCookieImportServiceProvider);
        SettingsRetryPlanBuilder::Dependencies deps;
        deps.settings = [settings] {
            const auto notifier = settings.lock();
            return notifier ? notifier->state() : SettingsState{};
        };
        deps.activePreset = [presets]() -> std::optional<FormatPresetExtended> {
            const auto controller = presets.lock();
            if (!controller)
                return std::nullopt;
            return controller->state().config;
        };
        // Every retry takes a fresh snapshot of the page's sign-in; the plan holds the file until
        // its run ends.
        std::shared_ptr<CookieFilesForUrls> cookieFiles = ref.readShared(cookiesFileForUrlProvider);
        deps.cookiesFileForUrl = [cookieFiles](QString url) {
            cookieFiles->invalidate(url);
            return cookieFiles->read(std::move(url));
        };
        deps.cookiesFromBrowser = [cookies]() -> std::optional<QString> {
            const auto service = cookies.lock();
            return service ? service->cookiesFromBrowserArg() : std::nullopt;
        };
        // The window's one rotation over the proxy list; the single proxy setting is the builder's
        // fallback.
        deps.nextProxy = sharedProxyResolverOf(ref);
        return std::make_shared<SettingsRetryPlanBuilder>(std::move(deps));
    },
    "retryPlanBuilderProvider"};

const Provider<DownloadRepository> downloadRepositoryProvider{
    [](ProviderRef& ref) -> std::shared_ptr<DownloadRepository> {
        // Read for its start only: the maintenance of retained workspaces runs from the first use
        // of the repository and stops with it.
        ref.read(mediaOutputRetentionProvider);
        DownloadRepositoryDependencies deps;
        deps.localDataSource = ref.readShared(downloadLocalDataSourceProvider);
        deps.ytDlp = ref.readShared(ytdlpDataSourceProvider);
        deps.native = ref.readShared(downloadNativeDataSourceProvider);
        deps.galleryDl = ref.readShared(galleryDlDataSourceProvider);
        deps.fileIntegrity = ref.readShared(fileIntegrityServiceProvider);
        deps.daemon = daemonDownloadOwnershipServiceForRepository(ref);
        deps.daemonDirectEngineEnabled = ref.read(daemonDirectEngineEnabledProvider);
        deps.workAdmission = std::make_shared<GateWorkAdmission>(ref.readShared(processWorkAdmissionGateProvider));
        deps.clock = ref.readShared(clockProvider);
        deps.progressRegistry = ref.readShared(queueProgressRegistryProvider).get();
        deps.diskProbe = [](QString path, qint64 bytes) { return DiskSpaceService::hasEnoughSpace(path, bytes); };
        deps.qualityFallbackEnabled = qualityFallbackPreference(ref);
        deps.playlistContext = ref.readShared(queuePlaylistContextHolderProvider);
        deps.vaultAdmission = ref.readShared(vaultDirectDownloadAdmissionProvider);
        deps.vaultCleanup = ref.readShared(vaultDirectDownloadCleanupProvider);
        deps.requeueLiveStartupDeferred = sourceExecutionLiveRequeue(ref.container());
        deps.markLiveDownloadStarted = sourceExecutionLiveStartRecorder(ref.container());
        deps.directRequestVault = ref.readShared(browserDirectRequestVaultProvider);
        deps.sessionCookieVault = ref.readShared(browserSessionCookieVaultProvider);
        deps.browserRecipes = std::make_shared<EnvelopeRecipeReader>();
        return std::make_shared<DownloadRepositoryImpl>(std::move(deps));
    },
    "downloadRepositoryProvider"};

const Provider<AnalysedDownloadStarts> startDownloadUseCaseProvider{
    [](ProviderRef& ref) -> std::shared_ptr<AnalysedDownloadStarts> {
        StartDownloadDependencies deps;
        deps.repository = ref.readShared(downloadRepositoryProvider);
        deps.ytDlp = ref.readShared(ytdlpDataSourceProvider);
        deps.galleryDl = ref.readShared(galleryDlDataSourceProvider);
        deps.fileIntegrity = ref.readShared(fileIntegrityServiceProvider);
        const std::shared_ptr<BackendService> backend = ref.readShared(backendServiceProvider);
        deps.onDownloadFailure = [backend](DownloadFailureReport report) {
            const QString metadata =
                QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(report.metadata)).toJson(QJsonDocument::Compact));
            // Sent without anyone waiting; a failed report never disturbs the download.
            QCoro::Task<Result<void>> sent = backend->submitDownloadError(
                name(report.errorCode), report.errorMessage, report.errorPhase, metadata, report.download.platform);
            Q_UNUSED(sent);
        };
        deps.dispatchGuard = ref.readShared(downloadDispatchGuardProvider);
        deps.progressRegistry = ref.readShared(queueProgressRegistryProvider).get();
        deps.cookieSourceRegistry = ref.readShared(extractionBrowserCookieSourceRegistryProvider);
        deps.workAdmission = std::make_shared<GateWorkAdmission>(ref.readShared(processWorkAdmissionGateProvider));
        deps.slotAdmission = ref.readShared(downloadSlotAdmissionServiceProvider);
        const std::shared_ptr<DownloadQueueSettings> settings = ref.readShared(downloadQueueSettingsProvider);
        deps.concurrencyLimit = [settings] { return std::min(settings->current().maxConcurrentDownloads, 10); };
        deps.clock = ref.readShared(clockProvider);
        deps.isQualityFallbackEnabled = qualityFallbackPreference(ref);
        deps.onLiveStartupDeferred = sourceExecutionLiveRequeue(ref.container());
        deps.onLiveDownloadStarted = sourceExecutionLiveStartRecorder(ref.container());
        return std::make_shared<StartDownloadUseCase>(std::move(deps));
    },
    "startDownloadUseCaseProvider"};

} // namespace tarvo
