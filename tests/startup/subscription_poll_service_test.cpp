#include "core/services/subscription_poll_service.h"
#include "support/await.h"
#include "support/fake_clock.h"

#include <QCoroTimer>
#include <QFuture>
#include <QPromise>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// The followed-channels feature as the poll sees it, recording what it is asked.
class RecordingSources : public FollowedSources {
public:
    SubscriptionScanSchedule schedule = SubscriptionScanSchedule::hourly;
    QStringList due;
    QStringList events;
    int notices = 0;
    int running = 0;
    int maxRunning = 0;
    QList<QStringList> admitted;
    std::shared_ptr<QPromise<int>> recoveryGate;
    std::shared_ptr<QPromise<void>> checkGate;

    QCoro::Task<int> recoverInterruptedAdmissions() override
    {
        if (recoveryGate) {
            QFuture<int> wait = recoveryGate->future();
            co_return co_await wait;
        }
        co_return 0;
    }
    QStringList interrupted;
    QCoro::Task<QStringList> interruptedAdmissionSources() override
    {
        const QStringList copy = interrupted;
        co_return copy;
    }
    QCoro::Task<SubscriptionScanSchedule> scanSchedule() override
    {
        const SubscriptionScanSchedule copy = schedule;
        co_return copy;
    }
    // A copy: co_return of a member would move it out.
    QCoro::Task<QStringList> dueSources(QDateTime) override
    {
        const QStringList copy = due;
        co_return copy;
    }
    QCoro::Task<> deliverPendingNotifications() override
    {
        ++notices;
        co_return;
    }
    QCoro::Task<int> checkChannel(QString channelId, SubscriptionScanSchedule) override
    {
        events << QStringLiteral("start ") + channelId;
        maxRunning = std::max(maxRunning, ++running);
        if (checkGate) {
            QFuture<void> wait = checkGate->future();
            co_await wait;
        } else {
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(5);
            co_await timer;
        }
        --running;
        events << QStringLiteral("end ") + channelId;
        if (channelId == QLatin1String("bad"))
            throw std::runtime_error("channel gone");
        co_return 1;
    }
    QCoro::Task<> admitAutomaticDownloads(QStringList channelIds) override
    {
        admitted << channelIds;
        co_return;
    }
};

class SubscriptionPoll : public ::testing::Test {
protected:
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<RecordingSources> sources = std::make_shared<RecordingSources>();
};

TEST_F(SubscriptionPoll, ChecksDueSourcesInPairsThenAdmitsOnce)
{
    sources->due = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("bad"), QStringLiteral("4"), QStringLiteral("5")};
    SubscriptionPollService service(sources, clock);
    QSignalSpy passes(&service, &SubscriptionPollService::passFinished);
    service.start();
    service.start();
    clock->advance(std::chrono::seconds(59));
    EXPECT_EQ(sources->notices, 0);
    clock->advance(std::chrono::seconds(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return passes.count() == 1; }, 5000)) << "waited for: passes.count() == 1";
    EXPECT_EQ(sources->maxRunning, 2);
    EXPECT_EQ(sources->events.indexOf(QStringLiteral("start 2")), 1);
    EXPECT_GT(sources->events.indexOf(QStringLiteral("start bad")), sources->events.indexOf(QStringLiteral("end 2")));
    EXPECT_GT(sources->events.indexOf(QStringLiteral("start 5")), sources->events.indexOf(QStringLiteral("end 4")));
    ASSERT_EQ(sources->admitted.size(), 1);
    EXPECT_EQ(sources->admitted.first(), sources->due);
    EXPECT_EQ(sources->notices, 1);

    clock->advance(std::chrono::seconds(60));
    ASSERT_TRUE(QTest::qWaitFor([&] { return passes.count() == 2; }, 5000)) << "waited for: passes.count() == 2";
    EXPECT_EQ(sources->notices, 2); // one loop, although start was called twice
}

TEST_F(SubscriptionPoll, ManualScheduleOnlyDeliversNotices)
{
    sources->schedule = SubscriptionScanSchedule::manual;
    sources->due = {QStringLiteral("1")};
    SubscriptionPollService service(sources, clock);
    QSignalSpy passes(&service, &SubscriptionPollService::passFinished);
    service.start();
    clock->advance(std::chrono::seconds(60));
    ASSERT_TRUE(QTest::qWaitFor([&] { return passes.count() == 1; }, 5000)) << "waited for: passes.count() == 1";
    EXPECT_EQ(sources->notices, 1);
    EXPECT_TRUE(sources->events.isEmpty());
    EXPECT_TRUE(sources->admitted.isEmpty());
}

TEST_F(SubscriptionPoll, FirstPassWaitsForTheRecoveryAndSlowPassesAreNotOverlapped)
{
    sources->recoveryGate = std::make_shared<QPromise<int>>();
    sources->recoveryGate->start();
    sources->checkGate = std::make_shared<QPromise<void>>();
    sources->checkGate->start();
    sources->due = {QStringLiteral("1")};
    SubscriptionPollService service(sources, clock);
    QSignalSpy passes(&service, &SubscriptionPollService::passFinished);
    service.start();
    clock->advance(std::chrono::seconds(120));
    EXPECT_EQ(sources->notices, 0);
    sources->recoveryGate->addResult(3);
    sources->recoveryGate->finish();
    QTest::qWait(50);
    clock->advance(std::chrono::seconds(60));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sources->notices == 1; }, 5000)) << "waited for: sources->notices == 1";
    EXPECT_TRUE(service.isPolling());
    clock->advance(std::chrono::seconds(60)); // the next tick finds the slow pass still running
    QTest::qWait(20);
    EXPECT_EQ(sources->notices, 1);
    sources->checkGate->finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return passes.count() == 1; }, 5000)) << "waited for: passes.count() == 1";
    EXPECT_FALSE(service.isPolling());
}

TEST_F(SubscriptionPoll, AdmissionsCutShortByTheLastRunAreAdmittedAgainAtTheFirstPassOnly)
{
    sources->recoveryGate = std::make_shared<QPromise<int>>();
    sources->recoveryGate->start();
    sources->recoveryGate->addResult(1);
    sources->recoveryGate->finish();
    sources->interrupted = {QStringLiteral("UCskyline")};
    SubscriptionPollService service(sources, clock);
    QSignalSpy passes(&service, &SubscriptionPollService::passFinished);
    service.start();
    QTest::qWait(20);
    clock->advance(std::chrono::seconds(60));
    ASSERT_TRUE(QTest::qWaitFor([&] { return passes.count() == 1; }, 5000)) << "waited for: passes.count() == 1";
    EXPECT_EQ(sources->admitted, QList<QStringList>{QStringList{"UCskyline"}}) << "not due, admitted all the same";
    clock->advance(std::chrono::seconds(60));
    ASSERT_TRUE(QTest::qWaitFor([&] { return passes.count() == 2; }, 5000)) << "waited for: passes.count() == 2";
    EXPECT_EQ(sources->admitted.size(), 1) << "a refused one does not come back every minute";
}

TEST(SubscriptionScanSchedule, Intervals)
{
    EXPECT_EQ(scanInterval(SubscriptionScanSchedule::every3Days), std::chrono::hours(72));
    EXPECT_EQ(scanInterval(SubscriptionScanSchedule::hourly), std::chrono::hours(1));
    EXPECT_FALSE(scanInterval(SubscriptionScanSchedule::manual));
}

} // namespace
