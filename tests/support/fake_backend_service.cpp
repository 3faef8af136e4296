/*
 * Builds the real client and service classes around a given address, replacing what would identify
 * the host with constants, so tests see the same device on whatever machine they run.
 */
#include "support/fake_backend_service.h"

#include "core/network/backend_client.h"
#include "core/network/backend_service.h"
#include "core/network/telemetry_policy.h"
#include "core/storage/secure_credential_store.h"

namespace tarvo::test {

std::shared_ptr<BackendService> backendServiceOn(const QUrl& baseUrl)
{
    BackendClientConfig config;
    config.baseUrl = baseUrl;
    // Starting from the defaults keeps any source not replaced below filled in.
    DeviceRegistrationSources sources = DeviceRegistrationSources::defaults();
    sources.strongFingerprint = [] { return std::optional<QString>(QStringLiteral("desktop_v2_0123456789abcdef")); };
    sources.legacyFingerprint = [] { return QStringLiteral("desktop_0000abcd_testhost"); };
    sources.deviceName = [] { return QStringLiteral("testhost"); };
    sources.osVersion = [] { return QStringLiteral("Debian GNU/Linux 12 (bookworm)"); };
    // Each call makes its own credential store, so two services share no stored key.
    auto client = std::make_shared<BackendClient>(std::make_shared<InMemorySecureCredentialStore>(), nullptr, nullptr, config, sources);
    return std::make_shared<BackendService>(client, std::make_shared<TelemetryPolicy>());
}

} // namespace tarvo::test
