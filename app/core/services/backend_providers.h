#pragma once

#include "core/network/backend_client.h"
#include "core/network/backend_service.h"
#include "core/network/network_monitor_service.h"
#include "core/providers/provider_container.h"
#include "core/services/analytics_service.h"
#include "core/services/device_auth_service.h"
#include "core/services/error_reporter_service.h"
#include "core/services/remote_config_service.h"
#include "core/network/telemetry_policy.h"
#include "core/storage/preferences_providers.h"
#include "core/services/secure_credential_providers.h"

namespace tarvo {

// The backend's address and time-outs; tests override it with their server on 127.0.0.1.
inline const Provider<BackendClientConfig> backendClientConfigProvider{
    [](ProviderRef&) { return std::make_shared<BackendClientConfig>(BackendClientConfig::forCurrentBrand()); },
    "backendClientConfigProvider"};

// What a registration sends about this machine; tests override the fingerprints.
inline const Provider<DeviceRegistrationSources> deviceRegistrationSourcesProvider{
    [](ProviderRef&) { return std::make_shared<DeviceRegistrationSources>(DeviceRegistrationSources::defaults()); },
    "deviceRegistrationSourcesProvider"};

inline const Provider<BackendClient> backendClientProvider{
    [](ProviderRef& ref) {
        auto client = std::make_shared<BackendClient>(
            ref.readShared(secureCredentialStoreProvider), ref.readShared(errorReporterServiceProvider),
            ref.readShared(networkMonitorServiceProvider), ref.read(backendClientConfigProvider),
            ref.read(deviceRegistrationSourcesProvider));
        ref.onDispose([weak = std::weak_ptr<BackendClient>(client)] {
            if (auto c = weak.lock())
                c->dispose();
        });
        return client;
    },
    "backendClientProvider"};

inline const Provider<BackendService> backendServiceProvider{
    [](ProviderRef& ref) {
        return std::make_shared<BackendService>(ref.readShared(backendClientProvider), ref.readShared(telemetryPolicyProvider));
    },
    "backendServiceProvider"};

inline const Provider<AppUpdateOfferHolder> appUpdateProvider{
    [](ProviderRef&) { return std::make_shared<AppUpdateOfferHolder>(); }, "appUpdateProvider"};

inline const Provider<AnalyticsService> analyticsServiceProvider{
    [](ProviderRef& ref) {
        auto service =
            std::make_shared<AnalyticsService>(ref.readShared(backendServiceProvider), ref.readShared(telemetryPolicyProvider));
        ref.onDispose([service] { service->dispose(); });
        return service;
    },
    "analyticsServiceProvider"};

inline const Provider<DeviceAuthService> deviceAuthServiceProvider{
    [](ProviderRef& ref) {
        return std::make_shared<DeviceAuthService>(ref.readShared(backendClientProvider),
                                                   ref.readShared(secureCredentialStoreProvider),
                                                   ref.readShared(telemetryPolicyProvider),
                                                   ref.read(deviceRegistrationSourcesProvider));
    },
    "deviceAuthServiceProvider"};

inline const Provider<RemoteConfigCacheService> remoteConfigCacheServiceProvider{
    [](ProviderRef& ref) {
        std::weak_ptr<BackendService> backend = ref.readShared(backendServiceProvider);
        return std::make_shared<RemoteConfigCacheService>(
            ref.readShared(sharedPreferencesProvider), [backend]() -> QCoro::Task<Result<QList<RemoteConfigResponse>>> {
                auto service = backend.lock();
                if (!service)
                    co_return Result<QList<RemoteConfigResponse>>::failure(Exception(QStringLiteral("Backend disposed")));
                co_return co_await service->getRemoteConfig();
            });
    },
    "remoteConfigCacheServiceProvider"};

inline const Provider<RemoteConfigHolder> remoteConfigProvider{
    [](ProviderRef&) { return std::make_shared<RemoteConfigHolder>(); }, "remoteConfigProvider"};
inline const Provider<FeatureFlagsHolder> featureFlagsProvider{
    [](ProviderRef&) { return std::make_shared<FeatureFlagsHolder>(); }, "featureFlagsProvider"};
inline const Provider<AnnouncementsHolder> announcementsProvider{
    [](ProviderRef&) { return std::make_shared<AnnouncementsHolder>(); }, "announcementsProvider"};
inline const Provider<DismissedAnnouncementIds> dismissedAnnouncementIdsProvider{
    [](ProviderRef&) { return std::make_shared<DismissedAnnouncementIds>(); }, "dismissedAnnouncementIdsProvider"};

} // namespace tarvo
