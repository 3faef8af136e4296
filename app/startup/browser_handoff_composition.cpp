#include "startup/browser_handoff_composition.h"

#include "core/database/app_database.h"
#include "core/providers/provider_container.h"
#include "core/services/secure_credential_providers.h"
#include "core/storage/app_paths.h"
#include "core/utils/platform_detector.h"
#include "features/browser/data/handoff/download_inbox_handler.h"
#include "features/browser/data/handoff/secure_browser_session_cookie_vault.h"
#include "features/browser/domain/browser_download_decision.h"
#include "features/downloads/domain/services/download_path_suggestion_service.h"
#include "features/downloads/domain/usecases/start_download_use_case.h"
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

    DownloadInboxHandler handler(DownloadInboxHandlerDependencies{
        .database = database.get(),
        .applicationSupportDir = AppPaths::applicationSupportDir(),
        .cookieVault = std::make_shared<SecureBrowserSessionCookieVault>(container.readShared(secureCredentialStoreProvider)),
        .materializer = std::make_shared<BrowserDownloadIntentMaterializer>(std::move(materializer)),
        .now = {}});
    QCoro::Task<> handling = handler.handle(std::move(uri));
    co_await handling;
}

} // namespace tarvo
