#pragma once

#include "core/services/followed_sources.h"

#include <QDateTime>

#include <chrono>
#include <optional>

namespace tarvo {

// When a followed source is scanned next.
struct SubscriptionCheckTiming {
    // 1, 3, 6 or 12 hours for 0, 1, 2 or 3 and more failures recorded before this one.
    static std::chrono::hours failureBackoff(qint64 failuresSoFar);
    // After a success: now plus the interval; none under the manual schedule.
    static std::optional<QDateTime> nextAfterSuccess(const QDateTime& now, SubscriptionScanSchedule schedule);
    // After a failure: now plus the longer of the interval and the back-off; none under the manual schedule.
    static std::optional<QDateTime> nextAfterFailure(const QDateTime& now, SubscriptionScanSchedule schedule,
                                                     qint64 failuresSoFar);
};

} // namespace tarvo
