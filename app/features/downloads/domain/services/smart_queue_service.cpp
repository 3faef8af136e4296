#include "features/downloads/domain/services/smart_queue_service.h"

namespace tarvo {

QHash<QString, int> SmartQueueService::computePlatformFrequency(const DownloadList& downloads) const
{
    QHash<QString, int> counts;
    for (const DownloadEntity& d : downloads)
        if (d.status == DownloadStatus::completed && !d.platform.isEmpty())
            ++counts[d.platform];
    return counts;
}

DownloadPriority SmartQueueService::suggestPriority(const QString& platform,
                                                    const QHash<QString, int>& frequencies) const
{
    const int n = frequencies.value(platform, 0);
    if (n >= 5)
        return DownloadPriority::high;
    if (n < 2)
        return DownloadPriority::low;
    return DownloadPriority::normal;
}

} // namespace tarvo
