/*
 * Builds the browser download hand-off from the container's shared services, runs it for an inbox
 * link, and purges both browser vaults at start-up. One helper gathers the parts, and both the
 * inbox run and the materialiser's dependencies wrap them in a BrowserHandoffService, so the two
 * start downloads from the same set. The purge takes no container and builds its own store. Each
 * coroutine keeps its handler or vaults in its own frame until the awaited work ends.
 */
#include "startup/browser_handoff_composition.h"

#include "core/database/app_database.h"
#include "core/providers/provider_container.h"
#include "core/services/secure_credential_providers.h"
#include "core/storage/app_paths.h"
#include "core/storage/preferences_store.h"
#include "core/storage/secure_credential_backends.h"
#include "core/storage/secure_credential_store_impl.h"
#include "features/browser/data/handoff/browser_handoff_service.h"
#include "features/browser/data/handoff/browser_vault_providers.h"
#include "features/browser/data/handoff/download_inbox_handler.h"
#include "features/downloads/domain/repositories/download_starts.h"
#include "features/downloads/presentation/providers/download_engine_access.h"
#include "features/downloads/presentation/providers/download_record_providers.h"
#include "features/downloads/presentation/providers/download_referer_providers.h"
#include "features/library/presentation/providers/library_providers.h"
#include "features/settings/presentation/providers/active_preset_controller.h"
#include "features/settings/presentation/providers/proxy_route_providers.h"
#include "features/settings/presentation/providers/settings_providers.h"

namespace tarvo {

namespace {

// The parts the hand-off is made of, as the container holds them.
BrowserHandoffParts browserHandoffPartsOf(ProviderContainer& container)
{
    BrowserHandoffParts parts;
    parts.starts = container.readShared(downloadStartsProvider);
    parts.analyse = linkAnalysisInContextOf(container);
    parts.repository = container.readShared(downloadRepositoryProvider);
    std::shared_ptr<SettingsNotifier> settings = container.readShared(settingsProvider);
    // The state is read at each call, so a setting changed after the parts were gathered still
    // counts; the captured pointer keeps the notifier alive. The preset below works the same way.
    parts.settings = [settings] { return settings->state(); };
    std::shared_ptr<ActivePresetController> preset = container.readShared(activePresetProvider);
    parts.preset = [preset] { return preset->state().config; };
    parts.proxy = sharedProxyResolverOf(container);
    parts.referers = container.readShared(downloadRefererMemoryProvider);
    parts.library = container.readShared(libraryStartGateProvider);
    return parts;
}

} // namespace

BrowserDownloadMaterializerDependencies browserHandoffMaterializerDependencies(ProviderContainer& container)
{
    // The service is a temporary that is gone once this returns, so the dependencies must own what
    // they need and not refer back to it.
    return BrowserHandoffService(browserHandoffPartsOf(container)).materializerDependencies();
}

QCoro::Task<> handleBrowserDownloadInbox(ProviderContainer& container, QUrl uri)
{
    BrowserHandoffParts parts = browserHandoffPartsOf(container);
    const BrowserHandoffService handoff(std::move(parts));
    // The handler gets a bare database pointer; this local shares ownership and keeps the database
    // open until the handling has finished.
    std::shared_ptr<db::AppDatabase> database = container.readShared(db::databaseProvider);
    DownloadInboxHandlerDependencies dependencies{
        .database = database.get(),
        .applicationSupportDir = AppPaths::applicationSupportDir(),
        .cookieVault = container.readShared(browserSessionCookieVaultProvider),
        .materializer = std::make_shared<BrowserDownloadIntentMaterializer>(handoff.materializerDependencies()),
        .referers = handoff.referers(),
        .now = {},
        .directFiles = handoff.directFiles(container.readShared(browserDirectRequestVaultProvider)),
        .pageRequests = handoff.pageRequests(),
        .library = handoff.library()};
    // The handler takes over the dependencies but stays in this frame, which is why its task is
    // awaited before returning.
    DownloadInboxHandler handler(std::move(dependencies));
    QCoro::Task<> handling = handler.handle(std::move(uri));
    co_await handling;
}

QCoro::Task<> purgeExpiredBrowserVaultsAtStart()
{
    // Start-up runs this before the root container is handed its preferences store.
    auto store = std::make_shared<PlatformSecureCredentialStore>(
        PreferencesStore::instance(), makeDesktopKeyring()->backend,
        std::make_shared<PrivateFileSecretBackend>(PrivateFileSecretBackend::defaultFilePath()));
    // Both vaults work over the one store, and the purges run in turn: an exception from the
    // cookie purge leaves the function before the request purge begins.
    SecureBrowserSessionCookieVault cookies(store);
    QCoro::Task<> purgingCookies = cookies.purgeExpired();
    co_await purgingCookies;
    SecureBrowserDirectRequestVault requests(store);
    QCoro::Task<> purgingRequests = requests.purgeExpired();
    co_await purgingRequests;
}

} // namespace tarvo
