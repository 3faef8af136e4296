#include "startup/browser_handoff_composition.h"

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
#include "features/browser/domain/browser_download_decision.h"
#include "features/downloads/domain/services/download_path_suggestion_service.h"
#include "features/downloads/domain/usecases/start_download_use_case.h"
#include "features/downloads/presentation/providers/download_queue_providers.h"
#include "features/downloads/presentation/providers/download_start_providers.h"
#include "features/home/presentation/home/home_start_controller.h"
#include "features/settings/presentation/active_preset_controller.h"
#include "features/settings/presentation/settings_providers.h"

#include <QDir>

namespace tarvo {

namespace {

// Free, so that the coroutine owns the use case it runs on.
QCoro::Task<Result<DownloadEntity>> startBrowserHandoff(std::shared_ptr<StartDownloadUseCase> useCase,
                                                        StartDownloadRequest request)
{
    QCoro::Task<Result<DownloadEntity>> starting = useCase->call(std::move(request));
    co_return co_await starting;
}

} // namespace

QCoro::Task<> handleBrowserDownloadInbox(ProviderContainer& container, QUrl uri)
{
    std::shared_ptr<db::AppDatabase> database = container.readShared(db::databaseProvider);
    std::shared_ptr<SettingsNotifier> settings = container.readShared(settingsProvider);
    std::shared_ptr<ActivePresetController> preset = container.readShared(activePresetProvider);
    std::shared_ptr<StartDownloadUseCase> useCase = container.readShared(startDownloadUseCaseProvider);

    BrowserDownloadMaterializerDependencies materializer;
    materializer.start = [useCase](StartDownloadRequest request) { return startBrowserHandoff(useCase, std::move(request)); };
    materializer.saveFolder = [settings, preset](QString address, MediaType mediaType) {
        const SettingsState state = settings->state();
        const std::optional<QString> override =
            BrowserDownloadDecision::saveLocationOverride(std::nullopt, preset->state().config.saveLocation);
        const QString base = QDir::cleanPath(HomeStartController::resolveBaseFolder(override, state.downloadPath));
        return QDir::cleanPath(DownloadPathSuggestionService::createOutputFolder(
            base, DownloadPathSuggestionService::suggestSubdirectory(PlatformDetector::detectPlatform(address), mediaType),
            state.usePlatformSubfolders));
    };
    materializer.proxyUrl = [settings] { return settings->state().proxyUrl; };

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
        const SettingsState state = settings->state();
        const std::optional<QString> override =
            BrowserDownloadDecision::saveLocationOverride(std::nullopt, preset->state().config.saveLocation);
        const QString base = QDir::cleanPath(HomeStartController::resolveBaseFolder(override, state.downloadPath));
        const QString subfolder = mediaType ? DownloadPathSuggestionService::suggestSubdirectory(platform, *mediaType)
                                            : QStringLiteral("Browser Downloads");
        return QDir::cleanPath(DownloadPathSuggestionService::createOutputFolder(base, subfolder, state.usePlatformSubfolders));
    };

    DownloadInboxHandler handler(DownloadInboxHandlerDependencies{
        .database = database.get(),
        .applicationSupportDir = AppPaths::applicationSupportDir(),
        .cookieVault = container.readShared(browserSessionCookieVaultProvider),
        .materializer = std::make_shared<BrowserDownloadIntentMaterializer>(std::move(materializer)),
        .now = {},
        .directFiles = std::move(direct)});
    QCoro::Task<> handling = handler.handle(std::move(uri));
    co_await handling;
}

QCoro::Task<> purgeExpiredBrowserVaultsAtStart()
{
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
