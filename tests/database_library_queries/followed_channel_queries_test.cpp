/*
 * Runs the followed-channel queries against a real database and checks both their return values
 * and the rows they leave behind. Rows are created through the subscribe query, then plain SQL
 * sets columns such as the next check time to exact values that a test needs. Times are small
 * epoch seconds, passed in by the test, so the expected results can be worked out by hand;
 * resuming a paused source is the exception and is compared with the real clock. The tests share
 * no rows, because the fixture opens its own database for each one.
 */
#include <gtest/gtest.h>
#include "core/database/queries/followed_channel_queries.h"

#include "database_library_queries/library_queries_test_support.h"

using namespace tarvo;
using namespace tarvo::db;
using tarvo::test::LibraryQueriesTest;

namespace {

class FollowedChannelQueriesTest : public LibraryQueriesTest {
protected:
    // Waits for the insert, so a refused insert throws out of this helper. The return value is the
    // id that the subscribe query reports, and `subscribedAt` is in epoch seconds.
    qint64 follow(const QString& channelId, qint64 subscribedAt = 1000)
    {
        return await(subscribeToChannel(
            database, SubscribedChannelsCompanion{.channelId = channelId,
                                                  .channelName = QStringLiteral("Name ") + channelId,
                                                  .webpageUrl = QStringLiteral("https://media.test/c/") + channelId,
                                                  .subscribedAt = QDateTime::fromSecsSinceEpoch(subscribedAt),
                                                  .hasNewVideos = false}));
    }
    QStringList idsOf(const QList<SubscribedChannel>& rows)
    {
        QStringList out;
        for (const auto& r : rows)
            out << r.channelId;
        return out;
    }
    // Reads the row again on each call, so call it after the write under test. The result is
    // dereferenced unchecked: the channel must already have been followed.
    SubscribedChannel channel(const QString& channelId)
    {
        return *await(getSubscribedChannelByChannelId(database, channelId));
    }
    static QDateTime at(qint64 seconds) { return QDateTime::fromSecsSinceEpoch(seconds); }
};

TEST_F(FollowedChannelQueriesTest, FollowingIsUniqueListsAreNewestFirstAndTheStreamFollowsChanges)
{
    follow(QStringLiteral("UCold"), 100);
    const qint64 id = follow(QStringLiteral("tiktok:new"), 200);
    EXPECT_GT(id, 0);
    // A second follow of the same channel id fails even with another time. Had it replaced the
    // row, 'UCold' would now carry 300 and sort ahead of 'tiktok:new' at 200 in the list below.
    EXPECT_ANY_THROW(follow(QStringLiteral("UCold"), 300));
    EXPECT_EQ(idsOf(await(getAllSubscribedChannels(database))), (QStringList{"tiktok:new", "UCold"}));
    EXPECT_TRUE(await(isChannelSubscribed(database, QStringLiteral("UCold"))));
    EXPECT_FALSE(await(isChannelSubscribed(database, QStringLiteral("UCnone"))));
    const SubscribedChannel fresh = channel(QStringLiteral("UCold"));
    // `follow` sets none of these three columns, so these are the defaults of a new subscription.
    // The empty next check time matters to the due query, which treats it as due.
    EXPECT_EQ(fresh.watchMode, QStringLiteral("notifyOnly"));
    EXPECT_EQ(fresh.autoDownloadLookbackHours, 24);
    EXPECT_EQ(fresh.nextCheckAt, std::nullopt);

    // Connect the spy before `start`, or the first list could be missed. Each `nextValue` removes
    // one emission, so the calls must stay in step with the changes.
    auto watch = watchSubscribedChannels(database);
    QSignalSpy lists(watch.get(), &WatchQuery::changed);
    watch->start();
    EXPECT_EQ(idsOf(nextValue(lists).value<QList<SubscribedChannel>>()), (QStringList{"tiktok:new", "UCold"}));
    // The result is the number of rows removed: 1 for a followed channel, 0 when it is already
    // gone, without an error.
    EXPECT_EQ(await(unsubscribeFromChannel(database, QStringLiteral("tiktok:new"))), 1);
    EXPECT_EQ(idsOf(nextValue(lists).value<QList<SubscribedChannel>>()), QStringList{"UCold"});
    EXPECT_EQ(await(unsubscribeFromChannel(database, QStringLiteral("tiktok:new"))), 0);
}

TEST_F(FollowedChannelQueriesTest, DueSourcesComeUnscheduledFirstThenLongestOverdueAndPausingTakesThemOut)
{
    for (const char* id : {"later", "overdue", "nullA", "future", "nullB"})
        follow(QLatin1String(id));
    // Seen from second 1000, 'overdue' (100) and 'later' (500) are due, 'future' (5000) is not,
    // and the two without a time are due as well, which makes four.
    execute(QStringLiteral("UPDATE subscribed_channels SET next_check_at = CASE channel_id WHEN 'later' THEN 500 "
                           "WHEN 'overdue' THEN 100 WHEN 'future' THEN 5000 ELSE NULL END"));
    const QStringList due = idsOf(await(getDueSubscribedChannels(database, at(1000))));
    // Stops the test on a wrong size, because the next lines index into the list.
    ASSERT_EQ(due.size(), 4);
    // Compared as a set, since the order of two sources that both lack a check time is left open.
    EXPECT_EQ((QSet<QString>{due[0], due[1]}), (QSet<QString>{"nullA", "nullB"}));
    EXPECT_EQ(due.mid(2), (QStringList{"overdue", "later"}));

    await(setSubscriptionPaused(database, QStringLiteral("nullA"), true));
    // An empty check time would by itself count as due, so it has to be the pause that keeps this
    // source out.
    EXPECT_FALSE(idsOf(await(getDueSubscribedChannels(database, at(1000)))).contains(QStringLiteral("nullA")));
    EXPECT_EQ(channel(QStringLiteral("nullA")).nextCheckAt, std::nullopt);
    // Taken before the resume and in whole seconds, so the time written by the resume cannot be
    // smaller.
    const qint64 beforeResume = QDateTime::currentSecsSinceEpoch();
    await(setSubscriptionPaused(database, QStringLiteral("nullA"), false));
    EXPECT_GE(channel(QStringLiteral("nullA")).nextCheckAt->toSecsSinceEpoch(), beforeResume);
    // Asks one second ahead, so that a check scheduled for the current second is already past.
    EXPECT_TRUE(idsOf(await(getDueSubscribedChannels(database, QDateTime::currentDateTime().addSecs(1))))
                    .contains(QStringLiteral("nullA")));
    await(setSubscriptionPaused(database, QStringLiteral("missing"), true)); // no row: no error
}

TEST_F(FollowedChannelQueriesTest, FailuresCountUpAndKeepTheLastSuccess)
{
    follow(QStringLiteral("UC"));
    execute(QStringLiteral("UPDATE subscribed_channels SET last_successful_check = 50, latest_video_id = 'v1'"));
    // The caller's back-off after 0, 1, 2 and 3 earlier failures with an hourly schedule.
    const qint64 hour = 3600;
    // The query stores the time it is given and works out no back-off itself. With 3 hours, for
    // example, the row must hold 10000 + 3 * 3600 = 20800.
    for (qint64 backoff : {1, 3, 6, 12}) {
        const qint64 failures = channel(QStringLiteral("UC")).consecutiveFailureCount;
        await(recordSubscriptionCheckFailure(database, at(10000), QStringLiteral("UC"), QStringLiteral("network"),
                                             at(10000 + backoff * hour)));
        const SubscribedChannel row = channel(QStringLiteral("UC"));
        EXPECT_EQ(row.nextCheckAt->toSecsSinceEpoch(), 10000 + backoff * hour);
        EXPECT_EQ(row.consecutiveFailureCount, failures + 1);
    }
    // Without a next time the schedule is cleared, yet the failure still counts: four from the
    // loop plus this one gives 5.
    await(recordSubscriptionCheckFailure(database, at(20000), QStringLiteral("UC"), QStringLiteral("source_check_failed"),
                                         std::nullopt));
    const SubscribedChannel row = channel(QStringLiteral("UC"));
    EXPECT_EQ(row.consecutiveFailureCount, 5);
    EXPECT_EQ(row.nextCheckAt, std::nullopt);
    EXPECT_EQ(row.lastCheckErrorCode, QStringLiteral("source_check_failed"));
    EXPECT_EQ(row.lastChecked->toSecsSinceEpoch(), 20000);
    EXPECT_EQ(row.lastSuccessfulCheck->toSecsSinceEpoch(), 50);
    EXPECT_EQ(row.latestVideoId, QStringLiteral("v1"));
    // An unknown channel is no error here.
    await(recordSubscriptionCheckFailure(database, at(1), QStringLiteral("missing"), QStringLiteral("network"), at(2)));

    // A check that fails after its source was paused writes nothing onto the paused source.
    await(setSubscriptionPaused(database, QStringLiteral("UC"), true));
    await(recordSubscriptionCheckFailure(database, at(30000), QStringLiteral("UC"), QStringLiteral("network"),
                                         at(30000 + hour)));
    const SubscribedChannel paused = channel(QStringLiteral("UC"));
    // The values below are still those of the failure at 20000; the one at 30000 left no trace.
    EXPECT_EQ(paused.nextCheckAt, std::nullopt);
    EXPECT_EQ(paused.consecutiveFailureCount, 5);
    EXPECT_EQ(paused.lastCheckErrorCode, QStringLiteral("source_check_failed"));
    EXPECT_EQ(paused.lastChecked->toSecsSinceEpoch(), 20000);
}

TEST_F(FollowedChannelQueriesTest, WatchConfigurationAndReschedulingWriteExactlyTheirColumns)
{
    follow(QStringLiteral("UC"));
    await(setSubscriptionWatchConfiguration(database, QStringLiteral("UC"), at(777), 48, QStringLiteral("{\"schemaVersion\":1}"),
                                            QStringLiteral("notifyAndAutoDownload")));
    SubscribedChannel row = channel(QStringLiteral("UC"));
    EXPECT_EQ(row.watchMode, QStringLiteral("notifyAndAutoDownload"));
    EXPECT_EQ(row.autoDownloadLookbackHours, 48);
    EXPECT_EQ(row.autoDownloadOptionsJson, QStringLiteral("{\"schemaVersion\":1}"));
    EXPECT_EQ(row.autoDownloadEnabledAt->toSecsSinceEpoch(), 777);
    // Passing no value writes NULL. It does not mean "leave the column as it is", so the earlier
    // 777 and the JSON disappear.
    await(setSubscriptionWatchConfiguration(database, QStringLiteral("UC"), std::nullopt, 24, std::nullopt,
                                            QStringLiteral("notifyOnly")));
    row = channel(QStringLiteral("UC"));
    EXPECT_EQ(row.autoDownloadEnabledAt, std::nullopt);
    EXPECT_EQ(row.autoDownloadOptionsJson, std::nullopt);

    follow(QStringLiteral("never"));
    follow(QStringLiteral("paused"));
    execute(QStringLiteral("UPDATE subscribed_channels SET last_successful_check = 1000 WHERE channel_id = 'UC'"));
    // A paused source with a recognisable time: if rescheduling touched it, 42 would change.
    execute(QStringLiteral("UPDATE subscribed_channels SET is_paused = 1, next_check_at = 42 WHERE channel_id = 'paused'"));
    // The next check is the last success plus the interval, 1000 + 10800 = 11800 for 'UC'. A
    // source that never succeeded gets the passed time, 9000.
    await(rescheduleActiveSubscriptions(database, std::chrono::hours(3), at(9000)));
    EXPECT_EQ(channel(QStringLiteral("UC")).nextCheckAt->toSecsSinceEpoch(), 1000 + 3 * 3600);
    EXPECT_EQ(channel(QStringLiteral("never")).nextCheckAt->toSecsSinceEpoch(), 9000);
    EXPECT_EQ(channel(QStringLiteral("paused")).nextCheckAt->toSecsSinceEpoch(), 42);
    // No interval clears the times of the active sources and still leaves the paused one alone.
    await(rescheduleActiveSubscriptions(database, std::nullopt, at(9000)));
    EXPECT_EQ(channel(QStringLiteral("UC")).nextCheckAt, std::nullopt);
    EXPECT_EQ(channel(QStringLiteral("never")).nextCheckAt, std::nullopt);
    EXPECT_EQ(channel(QStringLiteral("paused")).nextCheckAt->toSecsSinceEpoch(), 42);
}

} // namespace
