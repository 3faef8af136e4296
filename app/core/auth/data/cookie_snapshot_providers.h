#pragma once

#include "core/auth/data/native_cookie_extractor.h"
#include "core/auth/data/web_view_cookie_snapshot_service.h"
#include "core/binaries/binary_providers.h"
#include "core/providers/provider_container.h"
#include "core/services/web_view_environment_providers.h"
#include "core/utils/clock_provider.h"

namespace tarvo {

// The cookies of the process's shared web-view profile.
inline const Provider<NativeCookieExtractor> nativeCookieExtractorProvider{
    [](ProviderRef& ref) { return std::make_shared<NativeCookieExtractor>(ref.read(webViewEnvironmentServiceProvider)); },
    "nativeCookieExtractorProvider"};

// The in-app browser's signed-in sessions as cookie text for the engines and the browser.
inline const Provider<WebViewCookieSnapshots> webViewCookieSnapshotServiceProvider{
    [](ProviderRef& ref) -> std::shared_ptr<WebViewCookieSnapshots> {
        std::shared_ptr<NativeCookieExtractor> extractor = ref.readShared(nativeCookieExtractorProvider);
        std::shared_ptr<Clock> clock = ref.readShared(clockProvider);
        return std::make_shared<WebViewCookieSnapshotService>(
            [extractor](QString domain) { return extractor->getCookiesForDomain(std::move(domain)); },
            std::chrono::seconds(3), [clock] { return clock->now(); });
    },
    "webViewCookieSnapshotServiceProvider"};

// The platforms signed in now: read once, on first use, and kept for the run.
inline const Provider<AsyncValue<QList<PlatformCookie>>> allPlatformCookiesProvider{
    [](ProviderRef& ref) {
        std::shared_ptr<WebViewCookieSnapshots> snapshots = ref.readShared(webViewCookieSnapshotServiceProvider);
        std::shared_ptr<Clock> clock = ref.readShared(clockProvider);
        return std::make_shared<AsyncValue<QList<PlatformCookie>>>([snapshots, clock]() -> QCoro::Task<QList<PlatformCookie>> {
            QCoro::Task<QList<PlatformCookie>> reading = allPlatformCookies(*snapshots, clock->now());
            co_return co_await reading;
        });
    },
    "allPlatformCookiesProvider"};

} // namespace tarvo
