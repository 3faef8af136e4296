#include "network_test_support.h"

#include "core/services/analytics_service.h"
#include "core/services/device_auth_service.h"
#include "support/temp_environment.h"

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

class AnalyticsTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        credentials = std::make_shared<InMemorySecureCredentialStore>();
        auto client = std::make_shared<BackendClient>(credentials, nullptr, nullptr, fakeConfig(backend), testRegistrationSources());
        backendService = std::make_shared<BackendService>(client, policy);
        analytics = std::make_shared<AnalyticsService>(backendService, policy, std::chrono::milliseconds(200));
        // Registered up front so that every upload is answered on its first attempt.
        registerForTest(client, credentials, backend);
    }

    QList<int> batchSizes() const
    {
        QList<int> sizes;
        for (const auto& r : backend.requestsTo(QStringLiteral("/analytics/events")))
            sizes << r.json().value(QStringLiteral("events")).toArray().size();
        return sizes;
    }
    QStringList sentTypes() const
    {
        QStringList types;
        for (const auto& r : backend.requestsTo(QStringLiteral("/analytics/events")))
            for (const auto& e : r.json().value(QStringLiteral("events")).toArray())
                types << e.toObject().value(QStringLiteral("event_type")).toString();
        return types;
    }

    FakeBackend backend;
    std::shared_ptr<InMemorySecureCredentialStore> credentials;
    std::shared_ptr<TelemetryPolicy> policy = std::make_shared<TelemetryPolicy>(true);
    std::shared_ptr<BackendService> backendService;
    std::shared_ptr<AnalyticsService> analytics;
};

} // namespace

TEST_F(AnalyticsTest, FortyNineEventsWaitAndTheFiftiethUploadsAtOnce)
{
    for (int i = 0; i < 49; ++i)
        analytics->track(QStringLiteral("e%1").arg(i));
    EXPECT_TRUE(analytics->flushScheduled());
    EXPECT_EQ(backend.countTo(QStringLiteral("/analytics/events")), 0);
    analytics->track(QStringLiteral("e49"), {{QStringLiteral("quality"), QStringLiteral("1080p")}});
    ASSERT_TRUE(eventually([&] { return analytics->queueLength() == 0 && batchSizes() == QList<int>{50}; }));
    const auto first = backend.requestsTo(QStringLiteral("/analytics/events"))[0].json().value(QStringLiteral("events")).toArray();
    EXPECT_EQ(first[49].toObject().value(QStringLiteral("event_data")).toString(), QStringLiteral(R"({"quality":"1080p"})"));
    EXPECT_FALSE(first[0].toObject().contains(QStringLiteral("event_data")));
}

TEST_F(AnalyticsTest, TimerFlushesWhatWaits)
{
    analytics->track(QStringLiteral("app_open"));
    ASSERT_TRUE(eventually([&] { return batchSizes() == QList<int>{1}; }));
    EXPECT_FALSE(analytics->flushScheduled());
}

TEST_F(AnalyticsTest, BatchesOfFiftyInQueueOrderAndAFailedBatchGoesBackInFront)
{
    backend.enqueue(QStringLiteral("POST"), QStringLiteral("/analytics/events"), {200, FakeBackend::envelope(QJsonValue())});
    backend.enqueue(QStringLiteral("POST"), QStringLiteral("/analytics/events"), {500, "{}"});
    // The fiftieth event starts the upload; the other 70 queue behind it and go out in the same run.
    for (int i = 0; i < 120; ++i)
        analytics->track(QStringLiteral("e%1").arg(i));
    ASSERT_TRUE(eventually([&] { return analytics->queueLength() == 0 && batchSizes().size() == 4; }));
    EXPECT_EQ(batchSizes(), (QList<int>{50, 50, 50, 20}));
    const QStringList types = sentTypes();
    // The first batch went out once, the failed second batch is repeated before the rest.
    EXPECT_EQ(types.mid(0, 50).first(), QStringLiteral("e0"));
    EXPECT_EQ(types.mid(50, 50).first(), QStringLiteral("e50")); // the failed attempt
    EXPECT_EQ(types.mid(100).first(), QStringLiteral("e50"));    // and its retry
    EXPECT_EQ(types.last(), QStringLiteral("e119"));
    EXPECT_EQ(types.size(), 170);
}

TEST_F(AnalyticsTest, FlushAnswersFalseWhenABatchFailsAndKeepsTheQueueCapped)
{
    backend.setAlways(QStringLiteral("POST"), QStringLiteral("/analytics/events"), FakeBackend::Scripted{500, "{}"});
    for (int i = 0; i < 160; ++i)
        analytics->track(QStringLiteral("e%1").arg(i));
    EXPECT_FALSE(awaitTask(analytics->flush()));
    EXPECT_LE(analytics->queueLength(), AnalyticsService::kMaxQueue);
    EXPECT_EQ(analytics->queue().first().value(QStringLiteral("event_type")).toString(), QStringLiteral("e0"));
    EXPECT_TRUE(analytics->flushScheduled()); // retried with the next scheduled flush
}

TEST_F(AnalyticsTest, TelemetryOffQueuesNothingAndDropsWhatWaits)
{
    analytics->track(QStringLiteral("a"));
    analytics->track(QStringLiteral("b"));
    policy->setOptionalTelemetryEnabled(false);
    EXPECT_EQ(analytics->queueLength(), 0);
    analytics->track(QStringLiteral("c"));
    EXPECT_EQ(analytics->queueLength(), 0);
    EXPECT_TRUE(awaitTask(analytics->flush()));
    QTest::qWait(300);
    EXPECT_TRUE(backend.requests().isEmpty());
}

TEST_F(AnalyticsTest, StartAndDisposeTrackOpenAndClose)
{
    analytics->start();
    awaitTask(analytics->dispose());
    EXPECT_EQ(sentTypes(), (QStringList{QStringLiteral("app_open"), QStringLiteral("app_close")}));
}

// A flush whose upload answers without waiting (nothing queued, or a backend that drops events
// itself because its own telemetry switch is off) must still answer its caller.
TEST_F(AnalyticsTest, FlushThatFinishesAtOnceStillAnswers)
{
    struct Case {
        const char* name;
        int queued;
        bool backendTelemetry;
    };
    const Case cases[] = {
        {"nothing queued", 0, true},
        {"backend drops the batch itself", 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto backendPolicy = std::make_shared<TelemetryPolicy>(c.backendTelemetry);
        auto client = std::make_shared<BackendClient>(credentials, nullptr, nullptr, fakeConfig(backend), testRegistrationSources());
        auto service = std::make_shared<BackendService>(client, backendPolicy);
        auto subject = std::make_shared<AnalyticsService>(service, policy, std::chrono::seconds(60));
        for (int i = 0; i < c.queued; ++i)
            subject->track(QStringLiteral("e%1").arg(i));
        EXPECT_TRUE(awaitTask(subject->flush()));
        EXPECT_EQ(subject->queueLength(), 0);
        EXPECT_FALSE(subject->flushScheduled());
        // And again, now that the first flush is over.
        EXPECT_TRUE(awaitTask(subject->flush()));
    }
    EXPECT_EQ(backend.countTo(QStringLiteral("/analytics/events")), 0);
}
