#include "core/network/backend_client.h"
#include "core/network/backend_service.h"
#include "core/network/telemetry_policy.h"
#include "core/services/backend_providers.h"
#include "core/storage/preferences_providers.h"
#include "core/storage/secure_credential_store.h"
#include "core/services/ticket_poll_service.h"
#include "startup/startup_service.h"
#include "support/await.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/temp_environment.h"
#include "../network/network_test_support.h"

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

const QString kHeartbeat = QStringLiteral("/devices/heartbeat");
const QString kAnnouncements = QStringLiteral("/announcements");

struct BackendStartCase {
    const char* name;
    bool registeredBefore;
    bool registrationFails;
    bool heartbeatFails;
    bool announcementDismissed;
    // What the start asked for.
    int heartbeats;
    int flags;
    int announcements;
    int visibleAnnouncements;
};

class BackendStart : public TempEnvTest, public ::testing::WithParamInterface<BackendStartCase> {
protected:
    void SetUp() override
    {
        backend.announcements = QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("a1")},
                                                       {QStringLiteral("title"), QStringLiteral("Maintenance")},
                                                       {QStringLiteral("content"), QStringLiteral("Tonight")}}};
        backend.flags = QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("x")}, {QStringLiteral("enabled"), true}}};
        container.overrideWithValue(backendClientConfigProvider, std::make_shared<BackendClientConfig>(fakeConfig(backend)));
        container.overrideWithValue(secureCredentialStoreProvider,
                                    std::static_pointer_cast<SecureCredentialStore>(credentials));
        container.overrideWithValue(deviceRegistrationSourcesProvider,
                                    std::make_shared<DeviceRegistrationSources>(testRegistrationSources()));
        container.overrideWithValue(sharedPreferencesProvider,
                                    std::make_shared<PreferencesStore>(env.path(QStringLiteral("support/p.json"))));
        container.overrideWithValue(telemetryPolicyProvider, std::make_shared<TelemetryPolicy>(false));
    }
    StartupService& service() { return container.read(startupServiceProvider); }

    FakeClock clock;
    FakeBackend backend;
    std::shared_ptr<InMemorySecureCredentialStore> credentials = std::make_shared<InMemorySecureCredentialStore>();
    ProviderContainer container;
    void useClock()
    {
        container.overrideWith(startupServiceProvider, [this](ProviderRef& ref) {
            return std::make_shared<StartupService>(ref.container(), StartupService::Options{clock.timeSource()});
        });
    }
};

TEST_P(BackendStart, StartsAgainstTheBackendAndRefreshesFromTheUpdateChecks)
{
    const BackendStartCase& c = GetParam();
    useClock();
    if (c.registeredBefore)
        registerForTest(container.readShared(backendClientProvider), credentials, backend);
    if (c.registrationFails)
        backend.setAlways(QStringLiteral("POST"), QStringLiteral("/devices/register"), FakeBackend::Scripted{500, "{}"});
    if (c.heartbeatFails)
        backend.setAlways(QStringLiteral("POST"), kHeartbeat, FakeBackend::Scripted{500, "{}"});
    if (c.announcementDismissed)
        container.read(dismissedAnnouncementIdsProvider).ids.insert(QStringLiteral("a1"));

    awaitTask(service().startBackend());
    // The heartbeat, flags, remote configuration and announcements run on after the start.
    const auto settled = [&] {
        return backend.countTo(kHeartbeat) == c.heartbeats && backend.countTo(QStringLiteral("/config/flags")) == c.flags &&
               backend.countTo(kAnnouncements) == c.announcements;
    };
    EXPECT_TRUE(eventually(settled, 10'000));
    QTest::qWait(200);
    EXPECT_TRUE(settled()) << "heartbeats " << backend.countTo(kHeartbeat) << ", flags "
                           << backend.countTo(QStringLiteral("/config/flags")) << ", announcements " << backend.countTo(kAnnouncements);
    EXPECT_EQ(container.read(announcementsProvider).value().size(), c.visibleAnnouncements);
    EXPECT_EQ(service().lastHeartbeatAt().has_value(), c.heartbeats > 0);

    // From the update checks: announcements again after 30 minutes, the heartbeat after 6 hours,
    // each only when this process started one.
    clock.setNow(clock.now().addSecs(29 * 60));
    service().refreshBackendData();
    QTest::qWait(200);
    EXPECT_EQ(backend.countTo(kAnnouncements), c.announcements);
    clock.setNow(clock.now().addSecs(60));
    service().refreshBackendData();
    EXPECT_TRUE(eventually([&] { return backend.countTo(kAnnouncements) == 2 * c.announcements; }, 10'000));
    clock.setNow(clock.now().addSecs(6 * 3600));
    service().refreshBackendData();
    EXPECT_TRUE(eventually([&] { return backend.countTo(kHeartbeat) == 2 * c.heartbeats; }, 10'000));
    QTest::qWait(200);
    EXPECT_EQ(backend.countTo(kHeartbeat), 2 * c.heartbeats);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BackendStart,
    ::testing::Values(
        BackendStartCase{"Registered", true, false, false, false, 1, 1, 1, 1},
        BackendStartCase{"FirstLaunchRegisters", false, false, false, false, 1, 1, 1, 1},
        // No heartbeat, flags or announcements in this process, and none later either.
        BackendStartCase{"RegistrationFails", false, true, false, false, 0, 0, 0, 0},
        BackendStartCase{"AFailedHeartbeatStillFetchesAnnouncements", true, false, true, false, 1, 1, 1, 1},
        BackendStartCase{"EverythingDismissedLeavesAnEmptyList", true, false, false, true, 1, 1, 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The ticket poll belongs to the container's start-up service: destroying the container while a
// poll is due (a request in flight, or the next tick armed) ends the poll with it.
TEST_F(TempEnvTest, TheTicketPollEndsWithItsContainer)
{
    for (bool requestInFlight : {false, true}) {
        FakeBackend backend;
        auto credentials = std::make_shared<InMemorySecureCredentialStore>();
        auto container = std::make_unique<ProviderContainer>();
        container->overrideWithValue(backendClientConfigProvider, std::make_shared<BackendClientConfig>(fakeConfig(backend)));
        container->overrideWithValue(secureCredentialStoreProvider, std::static_pointer_cast<SecureCredentialStore>(credentials));
        container->overrideWithValue(deviceRegistrationSourcesProvider,
                                     std::make_shared<DeviceRegistrationSources>(testRegistrationSources()));
        auto preferences = std::make_shared<PreferencesStore>(
            env.path(requestInFlight ? QStringLiteral("in-flight/p.json") : QStringLiteral("armed/p.json")));
        container->overrideWithValue(sharedPreferencesProvider, preferences);
        container->overrideWithValue(telemetryPolicyProvider, std::make_shared<TelemetryPolicy>(false));
        container->overrideWith(startupServiceProvider, [](ProviderRef& ref) {
            StartupService::Options options;
            options.ticketPollFirstDelay = std::chrono::milliseconds(0);
            options.ticketPollInterval = std::chrono::hours(1);
            return std::make_shared<StartupService>(ref.container(), options);
        });
        registerForTest(container->readShared(backendClientProvider), credentials, backend);
        if (requestInFlight)
            backend.setAlways(QStringLiteral("GET"), QStringLiteral("/tickets"), FakeBackend::Scripted{200, {}, {}, true});

        awaitTask(container->read(startupServiceProvider).startBackend());
        QPointer<TicketPollService> poll = container->read(startupServiceProvider).ticketPoll();
        ASSERT_TRUE(poll);
        if (requestInFlight) {
            ASSERT_TRUE(eventually([&] { return backend.countTo(QStringLiteral("/tickets")) == 1; }, 10'000));
        } else {
            // Answered (the answer is recorded), with the next tick armed.
            ASSERT_TRUE(eventually(
                [&] { return preferences->getString(QString::fromLatin1(TicketPollService::kStoreKey)).has_value(); }, 10'000));
        }

        container.reset();
        EXPECT_FALSE(poll) << "the poll outlived its container" << (requestInFlight ? " (in flight)" : " (armed)");
        // Whatever the gone poll left queued runs now and must find nothing to touch.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST(StartupServiceHeartbeat, RefreshIsDueAfterSixHours)
{
    const QDateTime now(QDate(2026, 3, 1), QTime(12, 0));
    EXPECT_FALSE(StartupService::heartbeatRefreshDue(std::nullopt, now));
    EXPECT_FALSE(StartupService::heartbeatRefreshDue(now.addSecs(-(5 * 3600 + 59 * 60)), now));
    EXPECT_TRUE(StartupService::heartbeatRefreshDue(now.addSecs(-6 * 3600), now));
}

} // namespace
