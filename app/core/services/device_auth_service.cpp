#include "core/services/device_auth_service.h"

#include "core/config/brand_config.h"
#include "core/logging/app_logger.h"
#include "core/network/backend_records.h"
#include "core/utils/pii_scrubber.h"
#include "core/network/telemetry_policy.h"
#include "core/storage/secure_credential_store.h"

#include <QCoroFuture>
#include <QJsonDocument>
#include <QPromise>

namespace tarvo {

namespace {
const QString kApiKey = QStringLiteral("backend_api_key");
const QString kDeviceId = QStringLiteral("device_id");
const QString kInstallId = QStringLiteral("bootstrap_install_id");
} // namespace

DeviceAuthService::DeviceAuthService(std::shared_ptr<BackendClient> client, std::shared_ptr<SecureCredentialStore> credentials,
                                     std::shared_ptr<TelemetryPolicy> telemetryPolicy, DeviceRegistrationSources sources)
    : m_client(std::move(client)),
      m_credentials(std::move(credentials)),
      m_telemetryPolicy(std::move(telemetryPolicy)),
      m_sources(std::move(sources))
{
}

QCoro::Task<bool> DeviceAuthService::isRegistered() { co_return co_await m_credentials->containsKey(kApiKey); }

QCoro::Task<bool> DeviceAuthService::registerDevice()
{
    auto self = shared_from_this();
    try {
        const QString legacy = m_sources.legacyFingerprint();
        const std::optional<QString> strong = m_sources.strongFingerprint();
        QJsonObject body;
        body.insert(QStringLiteral("hardware_id"), strong ? *strong : legacy);
        body.insert(QStringLiteral("os"), m_sources.platformOsName());
        body.insert(QStringLiteral("os_version"), m_sources.osVersion());
        body.insert(QStringLiteral("app_version"), AppConstants::appVersion());
        body.insert(QStringLiteral("device_name"), m_sources.deviceName());
        if (strong)
            body.insert(QStringLiteral("legacy_hardware_id"), legacy);
        body.insert(QStringLiteral("brand"), m_sources.brandName());

        trackBootstrapEvent(QStringLiteral("started"), {}, {},
                            {{QStringLiteral("has_strong_fingerprint"), strong.has_value()},
                             {QStringLiteral("has_legacy_fingerprint"), !legacy.isEmpty()}});
        const BackendRequestOptions defaults;
        const QJsonValue data = co_await m_client->postData(QStringLiteral("/devices/register"), body, defaults, true);
        const RegisterResponse answer = RegisterResponse::fromJson(data);
        co_await m_credentials->write(kApiKey, answer.apiKey);
        co_await m_credentials->write(kDeviceId, answer.deviceId);
        appLogger().info(QStringLiteral("Device registered: %1 (%2)")
                             .arg(answer.isNew ? QStringLiteral("new") : QStringLiteral("existing"), answer.deviceId));
        trackBootstrapEvent(QStringLiteral("succeeded"), {}, {}, {{QStringLiteral("is_new"), answer.isNew}});
        co_return true;
    } catch (const NetworkException& e) {
        appLogger().warning(QStringLiteral("Device registration failed (non-critical): ") + e.toString());
        trackBootstrapEvent(QStringLiteral("failed"), QStringLiteral("network"), readableMessage(e));
    } catch (const Exception& e) {
        appLogger().warning(QStringLiteral("Device registration failed (non-critical): ") + e.toString());
        trackBootstrapEvent(QStringLiteral("failed"), QStringLiteral("exception"), readableMessage(e));
    } catch (const std::exception& e) {
        appLogger().warning(QStringLiteral("Device registration failed (non-critical): ") + QString::fromUtf8(e.what()));
        trackBootstrapEvent(QStringLiteral("failed"), QStringLiteral("exception"), readableMessage(e));
    }
    co_return false;
}

QCoro::Task<void> DeviceAuthService::heartbeat()
{
    auto self = shared_from_this();
    try {
        if (!co_await isRegistered())
            co_return;
        const QJsonObject body{{QStringLiteral("app_version"), AppConstants::appVersion()},
                               {QStringLiteral("brand"), m_sources.brandName()}};
        BackendRequestOptions options;
        options.suppressBackendErrorReport = true;
        const QJsonValue answer = co_await m_client->postData(QStringLiteral("/devices/heartbeat"), body, options);
        HeartbeatResponse::fromJson(answer);
        appLogger().debug(QStringLiteral("Heartbeat sent"));
    } catch (const std::exception& e) {
        appLogger().debug(QStringLiteral("Heartbeat failed (non-critical): ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<QString> DeviceAuthService::getOrCreateBootstrapInstallId()
{
    // The events of one registration run side by side; they share one lookup so that they cannot
    // create two different ids.
    if (!m_installIdLookup) {
        auto promise = std::make_shared<QPromise<QString>>();
        promise->start();
        m_installIdLookup = promise->future();
        auto lookup = [](std::shared_ptr<DeviceAuthService> self, std::shared_ptr<QPromise<QString>> promise) -> QCoro::Task<void> {
            QString id;
            try {
                const std::optional<QString> stored = co_await self->m_credentials->read(kInstallId);
                if (stored && !stored->isEmpty()) {
                    id = *stored;
                } else {
                    id = self->m_sources.installId();
                    co_await self->m_credentials->write(kInstallId, id);
                }
            } catch (...) {
                self->m_installIdLookup.reset();
            }
            promise->addResult(id);
            promise->finish();
        };
        lookup(shared_from_this(), promise);
    }
    QFuture<QString> future = *m_installIdLookup;
    if (!future.isFinished())
        co_await future;
    const QString id = future.resultCount() > 0 ? future.result() : QString();
    if (id.isEmpty())
        throw Exception(QStringLiteral("The installation id could not be stored"));
    co_return id;
}

void DeviceAuthService::trackBootstrapEvent(const QString& status, const QString& errorCode, const QString& errorMessage,
                                            const QVariantMap& metadata)
{
    if (!m_telemetryPolicy || !m_telemetryPolicy->optionalTelemetryEnabled())
        return;
    // Runs on its own: a bootstrap event never delays or fails the registration.
    auto send = [](std::shared_ptr<DeviceAuthService> self, QString status, QString errorCode, QString errorMessage,
                   QVariantMap metadata) -> QCoro::Task<void> {
        try {
            QJsonObject body;
            const QString installId = co_await self->getOrCreateBootstrapInstallId();
            body.insert(QStringLiteral("install_id"), installId);
            body.insert(QStringLiteral("brand"), self->m_sources.brandName());
            body.insert(QStringLiteral("os"), self->m_sources.platformOsName());
            body.insert(QStringLiteral("os_version"), self->m_sources.osVersion());
            body.insert(QStringLiteral("app_version"), AppConstants::appVersion());
            body.insert(QStringLiteral("stage"), QStringLiteral("register"));
            body.insert(QStringLiteral("status"), status);
            if (!errorCode.isEmpty())
                body.insert(QStringLiteral("error_code"), errorCode);
            if (!errorMessage.isEmpty())
                body.insert(QStringLiteral("error_message"), scrubString(errorMessage));
            if (!metadata.isEmpty())
                body.insert(QStringLiteral("metadata"),
                            QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(scrubStructuredMap(metadata)))
                                                  .toJson(QJsonDocument::Compact)));
            BackendRequestOptions options;
            options.suppressBackendErrorReport = true;
            co_await self->m_client->postData(QStringLiteral("/bootstrap/events"), body, options, true);
        } catch (const std::exception& e) {
            appLogger().debug(QStringLiteral("Bootstrap telemetry failed (non-critical): ") + QString::fromUtf8(e.what()));
        }
    };
    send(shared_from_this(), status, errorCode, errorMessage, metadata);
}

} // namespace tarvo
