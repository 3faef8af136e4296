/*
 * Turns priorities into weights and gives each download the part of the limit that its weight has
 * in the total.
 */
#include "features/downloads/domain/services/bandwidth_rate_limiter.h"

#include <cmath>

namespace tarvo {

double BandwidthRateLimiter::weightFor(int priority)
{
    if (priority >= 1)
        return 2.0;
    if (priority < 0)
        return 0.5;
    return 1.0;
}

double BandwidthRateLimiter::totalWeightSum(const QList<int>& priorities)
{
    double sum = 0.0;
    for (int p : priorities)
        sum += weightFor(p);
    return sum;
}

qint64 BandwidthRateLimiter::shareBytesPerSecond(int priority, int limitKbps, double totalWeight)
{
    if (limitKbps <= 0 || totalWeight <= 0.0)
        return 0;
    // At 1000 KB/s with priorities 1, 0 and -1 the total is 3.5, giving 585142, 292571 and 146285;
    // rounding down keeps the sum within the limit.
    return qint64(std::floor(weightFor(priority) * double(limitKbps) * 1024.0 / totalWeight));
}

} // namespace tarvo
