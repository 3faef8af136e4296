#pragma once

#include <QDateTime>

namespace tarvo {

// The download queue's bandwidth rule: which limit (KB/s, 0 or less meaning none) is in force at
// a given local time, given the global limit and the quiet-hours window.
class QuietHoursService {
public:
    // The window runs from startMinute (inclusive) to endMinute (exclusive), minutes after local
    // midnight; an end before the start crosses midnight.
    static int getEffectiveLimitKbps(bool quietHoursEnabled, int endMinute, int globalLimitKbps, const QDateTime& now,
                                     int quietHoursLimitKbps, int startMinute);

    static bool isInsideWindow(int minuteOfDay, int startMinute, int endMinute);
};

} // namespace tarvo
