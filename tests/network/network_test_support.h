/*
 * These helpers let the network tests run the real backend client against a FakeBackend, with
 * fixed device data and a reporter that only records. A test usually builds a client from
 * fakeConfig and testRegistrationSources, calls registerForTest if it needs an API key, and then
 * uses eventually to wait for requests that arrive in the background.
 */
#pragma once

#include "support/await.h"
#include "support/qt_printers.h"

#include "core/network/backend_client.h"
#include "core/network/backend_service.h"
#include "core/services/device_auth_service.h"
#include "core/services/error_reporter_service.h"
#include "core/errors/instrumentation.h"
#include "core/network/telemetry_policy.h"
#include "core/storage/secure_credential_store.h"
#include "support/fake_backend.h"

#include <QCoroTask>
#include <QTest>

#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include <ostream>

// Readable QString values in assertion messages.

namespace tarvo::test {

// Records what the backend client leaves for the error reporter.
class RecordingReporter : public ErrorReporterService {
public:
    // The scope is empty for a plain captureException, which lets a test tell the two ways of
    // capturing apart.
    struct Capture {
        QString message;
        std::optional<ReportScope> scope;
        QVariantMap metadata;
    };

    QCoro::Task<void> init() override { co_return; }
    // Switching off has no effect here: calls are recorded whatever the telemetry state.
    void setEnabled(bool) override {}
    void setBackendService(std::shared_ptr<BackendService>) override {}
    void addBreadcrumb(const QString& message, const std::optional<QVariantMap>& data) override
    {
        // Missing data is stored as an empty map, so a test cannot tell it from data that was
        // given but empty.
        breadcrumbs.emplace_back(message, data.value_or(QVariantMap{}));
    }
    QCoro::Task<void> captureException(std::shared_ptr<const Exception> error, QString, std::optional<QString>) override
    {
        captures.push_back({error->message(), std::nullopt, {}});
        co_return;
    }
    QCoro::Task<void> captureExceptionWithScope(std::shared_ptr<const Exception> error, ReportScope scope,
                                                QVariantMap metadata, QString) override
    {
        captures.push_back({error->message(), scope, metadata});
        co_return;
    }

    QStringList breadcrumbNames() const
    {
        QStringList names;
        for (const auto& [name, data] : breadcrumbs)
            names << name;
        return names;
    }
    // The operation is read from the metadata and not from the scope. A capture without one adds
    // an empty string, so positions match those in captures.
    QStringList captureOps() const
    {
        QStringList ops;
        for (const auto& c : captures)
            ops << c.metadata.value(QStringLiteral("op")).toString();
        return ops;
    }

    std::vector<std::pair<QString, QVariantMap>> breadcrumbs;
    std::vector<Capture> captures;
};

// Only the receive timeout can be varied, so a test can provoke that one while connecting and
// sending keep their 20 seconds.
inline BackendClientConfig fakeConfig(const FakeBackend& backend, int receiveTimeoutMs = 20'000)
{
    BackendClientConfig config;
    config.baseUrl = backend.baseUrl();
    config.connectTimeoutMs = 20'000;
    config.sendTimeoutMs = 20'000;
    config.receiveTimeoutMs = receiveTimeoutMs;
    return config;
}

inline DeviceRegistrationSources testRegistrationSources(std::optional<QString> strong = QStringLiteral("desktop_v2_0123456789abcdef"))
{
    // Sources not replaced below, such as installId, keep what defaults() provides.
    DeviceRegistrationSources s = DeviceRegistrationSources::defaults();
    // The fingerprint is captured by value because the lambda outlives this call.
    s.strongFingerprint = [strong] { return strong; };
    s.legacyFingerprint = [] { return QStringLiteral("desktop_0000abcd_testhost"); };
    s.deviceName = [] { return QStringLiteral("testhost"); };
    s.osVersion = [] { return QStringLiteral("Debian GNU/Linux 12 (bookworm)"); };
    return s;
}

// Registers the device through the client the way start-up does and forgets the requests that
// took, so that a test sees only its own.
inline void registerForTest(const std::shared_ptr<BackendClient>& client,
                            const std::shared_ptr<SecureCredentialStore>& credentials, FakeBackend& backend)
{
    // Telemetry is off for this service, so no bootstrap event can arrive late, after the list has
    // been cleared. The service is dropped at the end, while the key stays in the credential
    // store.
    auto auth = std::make_shared<DeviceAuthService>(client, credentials, std::make_shared<TelemetryPolicy>(false),
                                                    testRegistrationSources());
    // A failed ASSERT leaves only this helper. The calling test goes on, with the failure recorded
    // and the requests not cleared.
    ASSERT_TRUE(awaitTask(auth->registerDevice()));
    backend.clearRequests();
}

// Polls the event loop until the predicate holds or a generous deadline passes.
template <class F>
bool eventually(F predicate, int timeoutMs = 20'000)
{
    // The predicate runs repeatedly, so it must bear being called many times. A timeout only
    // returns false, so the caller has to check the result.
    return QTest::qWaitFor(predicate, timeoutMs);
}

} // namespace tarvo::test
