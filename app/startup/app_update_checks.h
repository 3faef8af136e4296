#pragma once

#include "core/network/backend_records.h"
#include "core/providers/provider_container.h"

#include <QCoroTask>
#include <QUrl>

#include <optional>

namespace tarvo {

class AppUpdateCheckCoordinator;

// The maker's release host, a setting of the build: the brand's web site. Tests override it with
// their server on 127.0.0.1.
struct ReleaseHost {
    QUrl origin;
    static ReleaseHost forCurrentBrand();
};

inline const Provider<ReleaseHost> releaseHostProvider{
    [](ProviderRef&) { return std::make_shared<ReleaseHost>(ReleaseHost::forCurrentBrand()); }, "releaseHostProvider"};

// The periodic update check of a root container (see AppUpdateChecks::coordinator).
extern const Provider<AppUpdateCheckCoordinator> appUpdateCheckCoordinatorProvider;

// The check-and-offer half of the application's self-update: the backend first, the release
// host's version file second; a valid offer is published in the application-update provider, a
// mandatory one starts its download at once.
class AppUpdateChecks {
public:
    // Where the version file lives: "/releases/<brand word>/stable/version.json" on the release host.
    static QUrl versionFileUrl(const ReleaseHost& host);

    // The container's coordinator, made on first use with a jitter of 0 to 60 seconds.
    static AppUpdateCheckCoordinator& coordinator(ProviderContainer& container);
    // A check now, joining one in flight; true when an update was found and handled.
    static QCoro::Task<bool> checkForUpdatesNow(ProviderContainer& container);

    static QCoro::Task<bool> performUpdateCheck(ProviderContainer& container);
    static QCoro::Task<bool> checkVersionJsonFallback(ProviderContainer& container);
    static bool resolveAndNotifyUpdate(ProviderContainer& container, const UpdateCheckResponse& response,
                                       bool mandatoryAllowed);
    static void clearUpdateOffer(ProviderContainer& container);
};

} // namespace tarvo
