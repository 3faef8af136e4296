/*
 * Sums afresh on each call, so a speed left on a record in another status never counts.
 */
#include "features/downloads/domain/services/network_throughput_monitor.h"

namespace tarvo {

qint64 NetworkThroughputMonitor::aggregateThroughput(const DownloadList& downloads)
{
    qint64 total = 0;
    for (const DownloadEntity& d : downloads)
        if (d.status == DownloadStatus::downloading)
            total += d.speed;
    return total;
}

} // namespace tarvo
