#pragma once

#include "core/network/backend_client.h"

#include <QCoroTask>
#include <QFuture>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace tarvo {

class SecureCredentialStore;
class TelemetryPolicy;

// Registers this installation with the backend (unauthenticated), keeps the issued API key and
// device id in the secure credential store, sends the heartbeat, and reports the registration's
// progress as bootstrap events while optional telemetry is on.
class DeviceAuthService : public std::enable_shared_from_this<DeviceAuthService> {
public:
    DeviceAuthService(std::shared_ptr<BackendClient> client, std::shared_ptr<SecureCredentialStore> credentials,
                      std::shared_ptr<TelemetryPolicy> telemetryPolicy,
                      DeviceRegistrationSources sources = DeviceRegistrationSources::defaults());

    QCoro::Task<bool> isRegistered();
    // True on success; never throws.
    QCoro::Task<bool> registerDevice();
    // Sends the heartbeat when registered; never throws.
    QCoro::Task<void> heartbeat();

private:
    void trackBootstrapEvent(const QString& status, const QString& errorCode = {}, const QString& errorMessage = {},
                             const QVariantMap& metadata = {});
    QCoro::Task<QString> getOrCreateBootstrapInstallId();

    std::shared_ptr<BackendClient> m_client;
    std::shared_ptr<SecureCredentialStore> m_credentials;
    std::shared_ptr<TelemetryPolicy> m_telemetryPolicy;
    DeviceRegistrationSources m_sources;
    std::optional<QFuture<QString>> m_installIdLookup;
};

} // namespace tarvo
