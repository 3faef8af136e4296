/*
 * The tests drive device registration, the heartbeat and the whole start-up sequence against a
 * FakeBackend, then judge them by the requests it recorded and by what was left in the credential
 * store. makeAuth gives the client and the auth service the same credential store, so a key saved
 * by a registration is there for the client's later requests. Telemetry is chosen per test: with
 * it on, a registration also sends bootstrap events, which may arrive after the registration call
 * has finished. The start-up test builds its own containers instead and runs the sequence twice
 * over one preferences store to imitate two launches.
 */
#include "network_test_support.h"

#include "core/services/backend_providers.h"
#include "core/services/backend_startup.h"
#include "core/services/device_auth_service.h"
#include "core/storage/preferences_store.h"
#include "support/temp_environment.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// GoogleTest builds a new fixture for each test, so the request list, the stored credentials and
// the install id counter start fresh. The policy and client pointers stay null until makeAuth
// fills them.
class DeviceAuthTest : public TempEnvTest {
protected:
    // Passing std::nullopt for the strong fingerprint stands for a machine that cannot supply one.
    // A second call in the same test would replace the policy and the client but keep the
    // credentials, the reporter and the counter.
    std::shared_ptr<DeviceAuthService> makeAuth(bool telemetry, std::optional<QString> strong = QStringLiteral("desktop_v2_0123456789abcdef"))
    {
        policy = std::make_shared<TelemetryPolicy>(telemetry);
        client = std::make_shared<BackendClient>(credentials, reporter, nullptr, fakeConfig(backend), testRegistrationSources(strong));
        auto sources = testRegistrationSources(strong);
        // Numbering the ids shows how often a new one was made: a second call would give
        // install-2. The lambda captures the fixture, so the service must not be used after the
        // fixture is gone.
        sources.installId = [this] { return QStringLiteral("install-%1").arg(++installIds); };
        return std::make_shared<DeviceAuthService>(client, credentials, policy, sources);
    }

    FakeBackend backend;
    std::shared_ptr<InMemorySecureCredentialStore> credentials = std::make_shared<InMemorySecureCredentialStore>();
    std::shared_ptr<RecordingReporter> reporter = std::make_shared<RecordingReporter>();
    std::shared_ptr<TelemetryPolicy> policy;
    std::shared_ptr<BackendClient> client;
    int installIds = 0;
};

} // namespace

TEST_F(DeviceAuthTest, WithoutMachineIdRegistersWithTheLegacyFingerprint)
{
    auto auth = makeAuth(true, std::nullopt);
    ASSERT_TRUE(awaitTask(auth->registerDevice()));
    ASSERT_TRUE(eventually([&] { return backend.countTo(QStringLiteral("/bootstrap/events")) == 2; }));
    const QJsonObject body = backend.requestsTo(QStringLiteral("/devices/register"))[0].json();
    EXPECT_EQ(body.value(QStringLiteral("hardware_id")).toString(), QStringLiteral("desktop_0000abcd_testhost"));
    // Without a strong fingerprint the legacy one moves into hardware_id itself and the separate
    // legacy field is left out. When both exist, the legacy value travels in legacy_hardware_id,
    // as the next test checks.
    EXPECT_FALSE(body.contains(QStringLiteral("legacy_hardware_id")));
    EXPECT_EQ(body.value(QStringLiteral("os")).toString(), QStringLiteral("linux"));
    EXPECT_EQ(body.value(QStringLiteral("brand")).toString(), QStringLiteral("tarvo"));

    const auto events = backend.requestsTo(QStringLiteral("/bootstrap/events"));
    // The started event is found by its status, so the check does not depend on which of the two
    // events arrived first.
    QJsonObject started;
    for (const auto& e : events)
        if (e.json().value(QStringLiteral("status")).toString() == QLatin1String("started"))
            started = e.json();
    EXPECT_FALSE(events[0].hasHeader("X-API-Key"));
    // The metadata field is a JSON document stored as a string inside the event, so it needs a
    // second parse. Comparing objects rather than text makes the key order irrelevant.
    EXPECT_EQ(QJsonDocument::fromJson(started.value(QStringLiteral("metadata")).toString().toUtf8()).object(),
              (QJsonObject{{QStringLiteral("has_strong_fingerprint"), false}, {QStringLiteral("has_legacy_fingerprint"), true}}));
    // Both events of the registration carry the one installation id, created once.
    EXPECT_EQ(events[0].json().value(QStringLiteral("install_id")), events[1].json().value(QStringLiteral("install_id")));
    EXPECT_EQ(installIds, 1);
    EXPECT_EQ(credentials->values().at(QStringLiteral("bootstrap_install_id")), QStringLiteral("install-1"));
}

TEST_F(DeviceAuthTest, WithTelemetryOffOnlyTheRegistrationIsSent)
{
    auto auth = makeAuth(false);
    ASSERT_TRUE(awaitTask(auth->registerDevice()));
    // A request that should not come cannot be waited for, so a fixed pause gives a stray event
    // time to arrive before the count.
    QTest::qWait(50);
    ASSERT_EQ(backend.requests().size(), 1);
    // The default strong fingerprint is in use here, so the legacy one goes into its own field.
    EXPECT_EQ(backend.requests()[0].json().value(QStringLiteral("legacy_hardware_id")).toString(),
              QStringLiteral("desktop_0000abcd_testhost"));
}

TEST_F(DeviceAuthTest, UnsuccessfulEnvelopeStoresNothingAndReportsANetworkFailure)
{
    auto auth = makeAuth(true);
    // The answer has HTTP status 200 and the error sits only in the body, so the client has to
    // read the envelope to notice the failure.
    backend.enqueue(QStringLiteral("POST"), QStringLiteral("/devices/register"),
                    {200, FakeBackend::errorEnvelope(QStringLiteral("RATE_LIMITED"), QStringLiteral("Slow down"))});
    EXPECT_FALSE(awaitTask(auth->registerDevice()));
    EXPECT_FALSE(credentials->values().count(QStringLiteral("backend_api_key")));
    ASSERT_TRUE(eventually([&] {
        for (const auto& e : backend.requestsTo(QStringLiteral("/bootstrap/events")))
            if (e.json().value(QStringLiteral("status")).toString() == QLatin1String("failed"))
                return true;
        return false;
    }));
    // The wait above guarantees at least one failed event, so the checks in this loop cannot be
    // skipped unnoticed.
    for (const auto& e : backend.requestsTo(QStringLiteral("/bootstrap/events"))) {
        const QJsonObject body = e.json();
        if (body.value(QStringLiteral("status")).toString() != QLatin1String("failed"))
            continue;
        // The code is the general "network" and not the envelope's RATE_LIMITED, while the message
        // is passed on word for word.
        EXPECT_EQ(body.value(QStringLiteral("error_code")).toString(), QStringLiteral("network"));
        EXPECT_EQ(body.value(QStringLiteral("error_message")).toString(), QStringLiteral("Slow down"));
    }
}

TEST_F(DeviceAuthTest, HeartbeatOnlyWhenRegistered)
{
    auto auth = makeAuth(false);
    awaitTask(auth->heartbeat());
    // With telemetry off there are no bootstrap events, so an empty list proves that the heartbeat
    // itself sent nothing.
    EXPECT_TRUE(backend.requests().isEmpty());
    ASSERT_TRUE(awaitTask(auth->registerDevice()));
    awaitTask(auth->heartbeat());
    const auto beats = backend.requestsTo(QStringLiteral("/devices/heartbeat"));
    ASSERT_EQ(beats.size(), 1);
    EXPECT_EQ(beats[0].header("X-API-Key"), backend.lastIssuedKey().toUtf8());
}

TEST_F(DeviceAuthTest, StartUpRegistersOnceAndLaterLaunchesUseTheStoredKey)
{
    backend.flags = QJsonArray{QJsonObject{{QStringLiteral("key"), QStringLiteral("f1")}, {QStringLiteral("enabled"), true}}};
    backend.announcements = QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("a1")}}};
    // One store serves both launches, as the file on disk would, while each launch gets a new
    // container.
    auto preferences = std::make_shared<PreferencesStore>(env.path("prefs.json"));
    auto launch = [&] {
        ProviderContainer container;
        container.overrideWithValue(sharedPreferencesProvider, preferences);
        installTelemetry(container, preferences);
        container.overrideWithValue(backendClientConfigProvider, std::make_shared<BackendClientConfig>(fakeConfig(backend)));
        container.overrideWithValue(deviceRegistrationSourcesProvider,
                                    std::make_shared<DeviceRegistrationSources>(testRegistrationSources()));
        // A monitor that always answers "online" keeps the result independent of the network of
        // the machine running the test.
        container.overrideWith(networkMonitorServiceProvider,
                               [](ProviderRef&) { return std::make_shared<NetworkMonitorService>([] { return std::optional<bool>(true); }); });
        auto poll = awaitTask(runBackendStartup(container, {}));
        EXPECT_TRUE(poll);
        EXPECT_EQ(container.read(featureFlagsProvider).value().size(), 1);
        EXPECT_EQ(container.read(announcementsProvider).value().size(), 1);
        // The container is disposed before the next launch builds its own, so no provider state is
        // carried over in memory.
        container.dispose();
    };
    launch();
    launch();
    const auto registrations = backend.requestsTo(QStringLiteral("/devices/register"));
    ASSERT_EQ(registrations.size(), 1);
    EXPECT_FALSE(registrations[0].hasHeader("X-API-Key"));
    // Registration and bootstrap events are exempt because they can precede the key. Everything
    // else, from both launches, must carry the one key that the single registration issued.
    for (const auto& r : backend.requests()) {
        if (r.path == QLatin1String("/devices/register") || r.path == QLatin1String("/bootstrap/events"))
            continue;
        EXPECT_EQ(r.header("X-API-Key"), backend.lastIssuedKey().toUtf8()) << r.path.toStdString();
    }
    EXPECT_EQ(backend.countTo(QStringLiteral("/devices/heartbeat")), 2);
    // The key lives in the private credential file, never in the preferences file.
    EXPECT_FALSE(preferences->containsKey(QStringLiteral("backend_api_key")));
    // The raw file is searched for the key's value, so storing it under some other name would be
    // noticed too.
    QFile prefs(env.path("prefs.json"));
    ASSERT_TRUE(prefs.open(QIODevice::ReadOnly));
    EXPECT_FALSE(prefs.readAll().contains(backend.lastIssuedKey().toUtf8()));
}
