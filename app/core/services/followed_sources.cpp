/*
 * Maps each scan schedule to its interval in hours, with an empty result for the one that has no
 * timer.
 */
#include "core/services/followed_sources.h"

namespace tarvo {

std::optional<std::chrono::hours> scanInterval(SubscriptionScanSchedule schedule)
{
    switch (schedule) {
    case SubscriptionScanSchedule::hourly: return std::chrono::hours(1);
    case SubscriptionScanSchedule::every3Hours: return std::chrono::hours(3);
    case SubscriptionScanSchedule::every6Hours: return std::chrono::hours(6);
    case SubscriptionScanSchedule::every12Hours: return std::chrono::hours(12);
    case SubscriptionScanSchedule::daily: return std::chrono::hours(24);
    case SubscriptionScanSchedule::every3Days: return std::chrono::hours(72);
    // Manual leaves the switch for the empty result below, which a caller has to check before
    // adding the interval to a time.
    case SubscriptionScanSchedule::manual: break;
    }
    return std::nullopt;
}

} // namespace tarvo
