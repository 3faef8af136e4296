/*
 * Checks when a subscription is looked at again, counting from a fixed UTC instant so that the
 * clock has no say. After a failure the wait is the longer of the schedule's own interval and a
 * step that grows with earlier failures; after a success it is the interval alone.
 */
#include "features/youtube_channel/domain/subscription_check_timing.h"

#include "features/youtube_channel/domain/entities/subscription_values.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

TEST(SubscriptionCheckTimingTest, FailuresBackOffAndNeverCheckSoonerThanTheSchedule)
{
    const QDateTime now(QDate(2026, 3, 10), QTime(1, 0), Qt::UTC);
    struct Case {
        SubscriptionScanSchedule schedule;
        qint64 failuresSoFar;
        std::optional<qint64> hoursLater;
    };
    // One earlier failure makes a 3-hour step: hourly waits 3 hours, every6Hours keeps its 6. The
    // step stays at 12 from 3 failures to 9.
    const Case cases[] = {
        {SubscriptionScanSchedule::hourly, 0, 1},
        {SubscriptionScanSchedule::hourly, 1, 3},
        {SubscriptionScanSchedule::hourly, 2, 6},
        {SubscriptionScanSchedule::hourly, 3, 12},
        {SubscriptionScanSchedule::hourly, 9, 12},
        {SubscriptionScanSchedule::every6Hours, 1, 6},
        {SubscriptionScanSchedule::daily, 3, 24},
        {SubscriptionScanSchedule::every3Days, 0, 72},
        {SubscriptionScanSchedule::manual, 2, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto next = SubscriptionCheckTiming::nextAfterFailure(now, c.schedule, c.failuresSoFar);
        // No hoursLater means no next check.
        const auto expected = c.hoursLater ? std::optional(now.addSecs(*c.hoursLater * 3600)) : std::nullopt;
        EXPECT_EQ(next, expected) << toDbString(c.schedule).toStdString() << " " << c.failuresSoFar;
    }
    EXPECT_EQ(SubscriptionCheckTiming::nextAfterSuccess(now, SubscriptionScanSchedule::every12Hours),
              now.addSecs(12 * 3600));
    EXPECT_EQ(SubscriptionCheckTiming::nextAfterSuccess(now, SubscriptionScanSchedule::manual), std::nullopt);
}

} // namespace
} // namespace tarvo
