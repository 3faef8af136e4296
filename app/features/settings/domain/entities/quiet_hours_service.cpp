/*
 * Decides whether a minute of the day lies in the quiet-hours window and, from that, which
 * bandwidth limit applies.
 */
#include "features/settings/domain/entities/quiet_hours_service.h"

#include <algorithm>

namespace tarvo {

bool QuietHoursService::isInsideWindow(int minuteOfDay, int startMinute, int endMinute)
{
    // Equal start and end give an empty window, not a full day.
    if (startMinute <= endMinute)
        return startMinute <= minuteOfDay && minuteOfDay < endMinute;
    // With 1320 to 420, minutes 1380 and 60 are inside, 420 is not.
    return minuteOfDay >= startMinute || minuteOfDay < endMinute;
}

int QuietHoursService::getEffectiveLimitKbps(bool quietHoursEnabled, int endMinute, int globalLimitKbps,
                                             const QDateTime& now, int quietHoursLimitKbps, int startMinute)
{
    const QTime local = now.toLocalTime().time();
    const int minuteOfDay = local.hour() * 60 + local.minute();
    if (!quietHoursEnabled || !isInsideWindow(minuteOfDay, startMinute, endMinute))
        return globalLimitKbps;
    // Zero means no limit, so std::min(0, 1024) would wrongly lift the quiet limit.
    if (globalLimitKbps <= 0)
        return quietHoursLimitKbps;
    // Quiet hours can only tighten the global limit: 5000 and 1024 give 1024, 500 and 1024 give
    // 500.
    if (quietHoursLimitKbps > 0)
        return std::min(globalLimitKbps, quietHoursLimitKbps);
    return globalLimitKbps;
}

} // namespace tarvo
