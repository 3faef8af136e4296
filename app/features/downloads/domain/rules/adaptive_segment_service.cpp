/*
 * Picks a segment count from the combined throughput of the given downloads, in steps of 2, 4, 8
 * and 16, and logs each adaptive choice.
 */
#include "features/downloads/domain/rules/adaptive_segment_service.h"

#include "core/logging/app_logger.h"
#include "features/downloads/domain/services/network_throughput_monitor.h"

#include <cmath>

namespace tarvo {

namespace {
constexpr qint64 kMiB = 1024 * 1024;
} // namespace

int AdaptiveSegmentService::recommendedSegmentCount(bool adaptiveSegments, int configuredSegments,
                                                    const DownloadList& downloads)
{
    if (!adaptiveSegments)
        return configuredSegments;
    const qint64 throughput = NetworkThroughputMonitor::aggregateThroughput(downloads);
    int segments = 16;
    // Comparisons are strict, so exactly 5 MiB/s already gives 4 segments, and from 50 MiB/s on
    // the initial 16 stands.
    if (throughput <= 0)
        segments = configuredSegments;
    else if (throughput < 5 * kMiB)
        segments = 2;
    else if (throughput < 20 * kMiB)
        segments = 4;
    else if (throughput < 50 * kMiB)
        segments = 8;
    appLogger().info(logMessage(segments, throughput));
    return segments;
}

QString AdaptiveSegmentService::logMessage(int segments, qint64 bandwidth)
{
    // Rounds to the nearest whole number, halves away from zero: 1.5 MiB/s is shown as 2.
    const qint64 mib = std::llround(double(bandwidth) / double(kMiB));
    return QStringLiteral("Adaptive segments: %1 (bandwidth: %2 MiB/s)").arg(segments).arg(mib);
}

} // namespace tarvo
