/*
 * Connects the open coordinator and the web view's catalog sources to the root container, and runs
 * the update hand-off for an inbox link. The coordinator's callbacks hold a plain pointer to the
 * container and look up their providers when called, so the container must outlive them. Binding
 * the companion also installs the catalog overrides, so one call at start-up covers both.
 */
#include "startup/browser_companion_composition.h"

#include "core/errors/app_exception.h"
#include "core/logging/app_logger.h"
#include "core/navigation/browser_navigation_request.h"
#include "core/navigation/browser_open_coordinator.h"
#include "core/navigation/navigation_notifier.h"
#include "core/network/shared_http_client_providers.h"
#include "core/storage/app_paths.h"
#include "features/browser/data/companion/tarvo_browser_install_controller.h"
#include "features/browser/presentation/providers/tarvo_browser_providers.h"
#include "features/browser/data/handoff/browser_update_inbox_handler.h"
#include "features/browser/data/services/web_view_extension_providers.h"
#include "features/downloads/data/datasources/tiktok_catalog_data_source.h"
#include "features/downloads/data/datasources/tikwm_data_source.h"
#include "features/downloads/data/datasources/yt_dlp_data_source_providers.h"

#include <QCoroTask>

namespace tarvo {

void bindBrowserCompanion(ProviderContainer& root)
{
    ProviderContainer* container = &root;
    BrowserOpenCoordinator& coordinator = root.read(browserOpenCoordinatorProvider);
    coordinator.openInApp = [container](std::optional<QUrl> address) {
        if (address)
            openInAppBrowser(*container, address->toString());
        else
            container->read(navigationProvider).navigateToTab(destination::browser);
    };
    // The container is read before the first suspension; after it the coroutine needs nothing but
    // its own locals.
    coordinator.openInstalled = [container](QString address) -> QCoro::Task<bool> {
        QCoro::Task<bool> opening = container->read(tarvoBrowserInstallControllerProvider).openIfInstalled(address);
        const bool opened = co_await opening;
        co_return opened;
    };
    // The address is set before the tab changes, so it is already pending when the browser tab
    // comes forward.
    coordinator.showLauncher = [container](std::optional<QString> address) {
        container->read(browserPendingChromiumUrlProvider).set(address);
        container->read(navigationProvider).navigateToTab(destination::browser);
    };
    coordinator.onOpenFailed = [container](const std::exception& failure) {
        // The pointer form of the cast gives null for a foreign exception instead of throwing;
        // such a failure is logged by its what() text.
        const auto* known = dynamic_cast<const Exception*>(&failure);
        appLogger().warning(QStringLiteral("Could not open installed Tarvo Browser"),
                            known ? known->toString() : QString::fromUtf8(failure.what()));
        container->read(tarvoBrowserInstallControllerProvider).refreshLater();
    };
    bindWebViewCatalogSources(root);
}

void bindWebViewCatalogSources(ProviderContainer& root)
{
    // The page agent's TikTok catalogs keep a catalogue (and its cache) apart from the downloads'.
    root.overrideWith(webViewTikTokCatalogResolverProvider, [](ProviderRef& ref) {
        auto catalogue = std::make_shared<TikTokCatalogDataSource>(
            std::make_shared<TikwmDataSource>(ref.read(sharedHttpClientProvider), TikwmDataSource::Options{}));
        auto resolver = std::make_shared<WebViewTikTokCatalogResolver>();
        // The closure shares ownership of the catalogue, which therefore lives as long as the
        // resolver's callback does.
        resolver->extractInfo = [catalogue](QString url) { return catalogue->extractInfo(std::move(url)); };
        return resolver;
    });
    root.overrideWith(webViewYtDlpCatalogResolverProvider, [](ProviderRef& ref) {
        // The provider's value is itself a shared pointer, hence a pointer to a pointer; the
        // engine inside is the one the downloads provider holds, not a second one.
        return std::make_shared<std::shared_ptr<YtDlpEngine>>(ref.readShared(ytdlpDataSourceProvider));
    });
}

QCoro::Task<> handleBrowserUpdateInbox(ProviderContainer& container, QUrl uri)
{
    ProviderContainer* root = &container;
    // The handler lives in this coroutine's frame, so the handling has to be awaited here to the
    // end. The container is held by reference and must outlast the task.
    BrowserUpdateInboxHandler handler(BrowserUpdateInboxHandlerDependencies{
        .applicationSupportDir = AppPaths::applicationSupportDir(),
        .navigateToBrowser = [root] { root->read(navigationProvider).navigateToTab(destination::browser); },
        .controller = &container.read(tarvoBrowserInstallControllerProvider)});
    QCoro::Task<> handling = handler.handle(std::move(uri));
    co_await handling;
}

} // namespace tarvo
