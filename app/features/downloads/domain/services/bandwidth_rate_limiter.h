#pragma once

#include <QList>

namespace tarvo {

// Splits a bandwidth limit among downloads by their priority: high ones get twice a normal share,
// low ones half.
class BandwidthRateLimiter {
public:
    // 2.0 for a priority of 1 or more, 0.5 for a negative one, 1.0 otherwise.
    static double weightFor(int priority);
    static double totalWeightSum(const QList<int>& priorities);
    // Bytes per second for a download of this priority out of limitKbps (KB/s) shared by
    // totalWeight; 0 when there is no limit or no weight.
    static qint64 shareBytesPerSecond(int priority, int limitKbps, double totalWeight);
};

} // namespace tarvo
