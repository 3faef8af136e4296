/*
 * Replaces two providers of the root container, so that a failed download with a web page behind
 * it can be fetched again through the program's own browser. The launcher begins a recovery, opens
 * the sniff panel and sends the in-app browser to the page. The services supply that page's
 * cookies and turn a submitted envelope into a download. Both sides meet through the container
 * they all read from, which has to outlive the closures bound here.
 */
#include "startup/youtube_browser_recovery_composition.h"

#include "core/auth/data/cookie_snapshot_providers.h"
#include "core/navigation/browser_open_coordinator.h"
#include "features/browser/presentation/providers/youtube_browser_recovery_launcher.h"
#include "core/providers/provider_container.h"
#include "features/browser/domain/handoff/browser_download_intent_materializer.h"
#include "features/browser/presentation/providers/browser_media_providers.h"
#include "features/browser/presentation/providers/youtube_stream_capture.h"
#include "startup/browser_handoff_composition.h"

namespace tarvo {

namespace {

// Free, so that the coroutines own what they run on.
QCoro::Task<std::optional<QString>> recoveryPageCookies(std::shared_ptr<WebViewCookieSnapshots> snapshots, QString pageUrl)
{
    // The shared pointer is a parameter, so it lives in the coroutine's frame and keeps the
    // service alive until the answer is back, even if the closure that made the call is gone by
    // then.
    QCoro::Task<std::optional<QString>> reading = snapshots->netscapeForUrl(std::move(pageUrl));
    co_return co_await reading;
}

QCoro::Task<Result<DownloadEntity>> recoveryMaterialize(std::shared_ptr<BrowserDownloadIntentMaterializer> materializer,
                                                        BrowserDownloadEnvelope envelope, std::optional<QString> cookies,
                                                        BrowserHeaderScopes headers, std::optional<QString> token)
{
    // The caller moves its pointer in, so this frame keeps the materializer alive across the
    // await.
    QCoro::Task<Result<DownloadEntity>> materializing =
        materializer->materialize(std::move(envelope), std::move(cookies), std::move(headers), {}, std::move(token));
    co_return co_await materializing;
}

} // namespace

void bindYouTubeBrowserRecovery(ProviderContainer& root)
{
    // Captured by value as a plain address: the closures own nothing of the container.
    ProviderContainer* container = &root;
    root.overrideWith(youtubeBrowserRecoveryServicesProvider, [container](ProviderRef& ref) {
        auto services = std::make_shared<YouTubeBrowserRecoveryServices>();
        // Read once, when the services are built; the materializer below is built anew on each
        // call instead.
        std::shared_ptr<WebViewCookieSnapshots> snapshots = ref.readShared(webViewCookieSnapshotServiceProvider);
        services->cookiesForPage = [snapshots](QString pageUrl) { return recoveryPageCookies(snapshots, std::move(pageUrl)); };
        services->materialize = [container](BrowserDownloadEnvelope envelope, std::optional<QString> cookies, BrowserHeaderScopes headers,
                                            std::optional<QString> token) {
            // Made for each submission, so that it starts with the settings and preset in force.
            auto materializer = std::make_shared<BrowserDownloadIntentMaterializer>(browserHandoffMaterializerDependencies(*container));
            return recoveryMaterialize(std::move(materializer), std::move(envelope), std::move(cookies), std::move(headers),
                                       std::move(token));
        };
        return services;
    });
    root.overrideWith(youtubeBrowserRecoveryLauncherProvider, [container](ProviderRef&) {
        auto launcher = std::make_shared<YouTubeBrowserRecoveryLauncher>();
        launcher->launch = [container](DownloadEntity download) {
            // Only a web page can hand its streams back; anything else starts nothing.
            const std::optional<QUrl> page = BrowserOpenCoordinator::normalizeHttpUrl(download.browserUrl());
            if (!page)
                return;
            // Recovery and panel are both set before the page is asked for, so neither has to
            // catch up with a page already loading.
            container->read(youtubeBrowserRecoveryProvider).begin(download);
            container->read(sniffPanelOpenProvider).set(true);
            // The streams are captured by the program's own browser, whichever one opens links.
            BrowserOpenCoordinator& coordinator = container->read(browserOpenCoordinatorProvider);
            // The hook can be unset; the recovery is then begun and the panel open, but no page is
            // requested.
            if (coordinator.openInApp)
                coordinator.openInApp(page);
        };
        return launcher;
    });
}

} // namespace tarvo
