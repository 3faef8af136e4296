#include "network_test_support.h"

#include "core/services/remote_config_service.h"
#include "core/storage/preferences_store.h"
#include "support/temp_environment.h"
#include "support/fake_clock.h"

#include <QCoroFuture>
#include <QPromise>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// A fetch whose answers the test releases one by one.
struct ControlledFetch {
    int calls = 0;
    std::vector<std::shared_ptr<QPromise<Result<QList<RemoteConfigResponse>>>>> pending;

    RemoteConfigCacheService::Fetch fn()
    {
        return [this]() -> QCoro::Task<Result<QList<RemoteConfigResponse>>> {
            ++calls;
            auto promise = std::make_shared<QPromise<Result<QList<RemoteConfigResponse>>>>();
            promise->start();
            pending.push_back(promise);
            QFuture<Result<QList<RemoteConfigResponse>>> future = promise->future();
            co_await future;
            co_return future.result();
        };
    }
    void answer(const Result<QList<RemoteConfigResponse>>& result)
    {
        auto promise = pending.front();
        pending.erase(pending.begin());
        promise->addResult(result);
        promise->finish();
    }
};

const QList<RemoteConfigResponse> kServed{{QStringLiteral("youtube_download_policy_v1"), QStringLiteral("strict"), QStringLiteral("string")}};

class RemoteConfigTest : public TempEnvTest {
protected:
    void seedCache(qint64 ageMs)
    {
        preferences->setString(QStringLiteral("remote_config_cache_v1"), QStringLiteral(R"([{"key":"a","value":"1","value_type":"int"}])"));
        preferences->setInt(QStringLiteral("remote_config_fetched_at_v1"), clock.now().toMSecsSinceEpoch() - ageMs);
    }
    std::shared_ptr<RemoteConfigCacheService> makeService()
    {
        return std::make_shared<RemoteConfigCacheService>(preferences, fetch.fn(), clock.timeSource());
    }

    std::shared_ptr<PreferencesStore> preferences = std::make_shared<PreferencesStore>(env.path("prefs.json"));
    ControlledFetch fetch;
    test::FakeClock clock;
};

const qint64 kMinute = 60'000;

} // namespace

TEST_F(RemoteConfigTest, QuickReadIsFreshFor15MinutesThenRefreshesOnce)
{
    seedCache(10 * kMinute);
    auto service = makeService();
    auto read = service->loadCachedAndRefreshIfStale();
    EXPECT_TRUE(read.fresh);
    EXPECT_EQ(read.entries.size(), 1);
    EXPECT_EQ(fetch.calls, 0);

    clock.advance(std::chrono::milliseconds(10 * kMinute)); // 20 minutes old
    read = service->loadCachedAndRefreshIfStale();
    EXPECT_FALSE(read.fresh);
    EXPECT_EQ(read.entries.first().key, QStringLiteral("a"));
    EXPECT_EQ(fetch.calls, 1);
    service->loadCachedAndRefreshIfStale();
    EXPECT_EQ(fetch.calls, 1); // single flight

    fetch.answer(Result<QList<RemoteConfigResponse>>::success(kServed));
    ASSERT_TRUE(eventually([&] { return !service->refreshInFlight(); }));
    read = service->loadCachedAndRefreshIfStale();
    EXPECT_TRUE(read.fresh);
    EXPECT_EQ(read.entries, kServed);
    EXPECT_EQ(preferences->getInt(QStringLiteral("remote_config_fetched_at_v1")), clock.now().toMSecsSinceEpoch());
}

TEST_F(RemoteConfigTest, FailedRefreshPausesFurtherAttemptsFor60Seconds)
{
    seedCache(20 * kMinute);
    auto service = makeService();
    service->loadCachedAndRefreshIfStale();
    fetch.answer(Result<QList<RemoteConfigResponse>>::failure(Exception(QStringLiteral("offline"))));
    ASSERT_TRUE(eventually([&] { return !service->refreshInFlight(); }));
    clock.advance(std::chrono::seconds(59));
    service->loadCachedAndRefreshIfStale();
    EXPECT_EQ(fetch.calls, 1);
    clock.advance(std::chrono::seconds(1));
    const auto read = service->loadCachedAndRefreshIfStale();
    EXPECT_EQ(fetch.calls, 2);
    EXPECT_EQ(read.entries.size(), 1); // the cache survives a failure
}

TEST_F(RemoteConfigTest, WaitingReadUsesSixHoursAndKeepsOldEntriesOnFailure)
{
    seedCache(5 * 60 * kMinute);
    auto service = makeService();
    EXPECT_EQ(awaitTask(service->loadIfStale()).first().key, QStringLiteral("a"));
    EXPECT_EQ(fetch.calls, 0);

    clock.advance(std::chrono::milliseconds(2 * 60 * kMinute)); // 7 hours
    auto task = service->loadIfStale();
    ASSERT_TRUE(eventually([&] { return fetch.calls == 1; }));
    fetch.answer(Result<QList<RemoteConfigResponse>>::failure(Exception(QStringLiteral("offline"))));
    const auto entries = awaitTask(std::move(task));
    EXPECT_EQ(entries.first().key, QStringLiteral("a"));
}

TEST_F(RemoteConfigTest, FutureFetchTimeAndNonArrayCacheCountAsStale)
{
    seedCache(-60 * kMinute);
    auto service = makeService();
    EXPECT_FALSE(service->loadCachedAndRefreshIfStale().fresh);
    fetch.answer(Result<QList<RemoteConfigResponse>>::success({}));
    ASSERT_TRUE(eventually([&] { return !service->refreshInFlight(); }));
    // An empty answer replaces the cache with an empty list.
    EXPECT_EQ(preferences->getString(QStringLiteral("remote_config_cache_v1")), QStringLiteral("[]"));

    preferences->setString(QStringLiteral("remote_config_cache_v1"), QStringLiteral(R"({"key":"a"})"));
    preferences->setInt(QStringLiteral("remote_config_fetched_at_v1"), clock.now().toMSecsSinceEpoch());
    EXPECT_TRUE(makeService()->loadCachedAndRefreshIfStale().entries.isEmpty());
}

TEST_F(RemoteConfigTest, RefreshAgainstTheBackend)
{
    FakeBackend backend;
    backend.remoteConfig = QJsonArray{QJsonObject{{QStringLiteral("key"), QStringLiteral("k")}, {QStringLiteral("value"), QStringLiteral("v")}}};
    auto credentials = std::make_shared<InMemorySecureCredentialStore>();
    auto client = std::make_shared<BackendClient>(credentials, nullptr, nullptr, fakeConfig(backend), testRegistrationSources());
    auto backendService = std::make_shared<BackendService>(client, std::make_shared<TelemetryPolicy>());
    auto service = std::make_shared<RemoteConfigCacheService>(
        preferences, [backendService] { return backendService->getRemoteConfig(); }, clock.timeSource());
    // Not registered: the backend refuses the key, the client registers and repeats.
    const auto entries = awaitTask(service->loadIfStale());
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.first().valueType, QStringLiteral("string"));
    EXPECT_EQ(backend.countTo(QStringLiteral("/config/remote")), 2);
    EXPECT_EQ(awaitTask(service->loadIfStale()), entries);
    EXPECT_EQ(backend.countTo(QStringLiteral("/config/remote")), 2);
}

TEST(Announcements, VisibilityDismissalAndRefresh)
{
    TempEnvironment env;
    PreferencesStore preferences(env.path("prefs.json"));
    const QDateTime now(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    auto make = [](const char* id, const char* type, std::optional<QString> starts = {}, std::optional<QString> expires = {}) {
        AnnouncementResponse a;
        a.id = QString::fromLatin1(id);
        a.type = QString::fromLatin1(type);
        a.startsAt = starts;
        a.expiresAt = expires;
        return a;
    };
    const QList<AnnouncementResponse> all{
        make("expired", "info", std::nullopt, QStringLiteral("2026-02-28T00:00:00Z")),
        make("tomorrow", "info", QStringLiteral("2026-03-02T00:00:00Z")),
        make("crit", "critical"),
        make("info", "info"),
        make("bad-date", "info", QStringLiteral("not a date")),
    };
    auto ids = [](const QList<AnnouncementResponse>& list) {
        QStringList out;
        for (const auto& a : list)
            out << a.id;
        return out;
    };
    EXPECT_EQ(ids(visibleAnnouncements(all, {}, now, {})), (QStringList{"crit", "info", "bad-date"}));

    rememberAnnouncementDismissal(preferences, all[2]); // critical: this run only
    rememberAnnouncementDismissal(preferences, all[3]);
    const auto remembered = rememberedAnnouncementDismissals(preferences);
    EXPECT_EQ(ids(visibleAnnouncements(all, {QStringLiteral("crit")}, now, remembered)), QStringList{"bad-date"});
    EXPECT_EQ(ids(visibleAnnouncements(all, {}, now, remembered)), (QStringList{"crit", "bad-date"})); // next launch

    for (int i = 0; i < 200; ++i)
        rememberAnnouncementDismissal(preferences, make(QByteArray("n" + QByteArray::number(i)).constData(), "info"));
    const QStringList stored = *preferences.getStringList(QStringLiteral("announcements_dismissed_v1"));
    EXPECT_EQ(stored.size(), 200);
    EXPECT_FALSE(stored.contains(QStringLiteral("info")));

    EXPECT_FALSE(announcementsRefreshDue(std::nullopt, now));
    EXPECT_FALSE(announcementsRefreshDue(now.addSecs(-29 * 60), now));
    EXPECT_TRUE(announcementsRefreshDue(now.addSecs(-30 * 60), now));
}
