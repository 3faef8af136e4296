/*
 * Computes when a followed source is due again, from the current time, the schedule's interval
 * and, after a failure, a stepped back-off that can lengthen the wait but not shorten it.
 */
#include "features/youtube_channel/domain/subscription_check_timing.h"

#include <algorithm>

namespace tarvo {

std::chrono::hours SubscriptionCheckTiming::failureBackoff(qint64 failuresSoFar)
{
    if (failuresSoFar <= 0)
        return std::chrono::hours(1);
    if (failuresSoFar == 1)
        return std::chrono::hours(3);
    if (failuresSoFar == 2)
        return std::chrono::hours(6);
    // The back-off stops growing here: the tenth failure in a row waits no longer than the fourth.
    return std::chrono::hours(12);
}

std::optional<QDateTime> SubscriptionCheckTiming::nextAfterSuccess(const QDateTime& now,
                                                                   SubscriptionScanSchedule schedule)
{
    const auto interval = scanInterval(schedule);
    if (!interval)
        return std::nullopt;
    return now.addSecs(std::chrono::seconds(*interval).count());
}

std::optional<QDateTime> SubscriptionCheckTiming::nextAfterFailure(const QDateTime& now,
                                                                   SubscriptionScanSchedule schedule,
                                                                   qint64 failuresSoFar)
{
    const auto interval = scanInterval(schedule);
    if (!interval)
        return std::nullopt;
    // With two earlier failures the back-off is 6 hours, so a shorter interval is stretched to 6
    // and a longer one is kept.
    return now.addSecs(std::chrono::seconds(std::max(*interval, failureBackoff(failuresSoFar))).count());
}

} // namespace tarvo
