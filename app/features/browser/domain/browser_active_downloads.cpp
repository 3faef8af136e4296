#include "features/browser/domain/browser_active_downloads.h"

#include "features/downloads/domain/entities/download_status.h"

#include <QSet>

namespace tarvo {

QList<DownloadEntity> BrowserActiveDownloads::of(const DownloadList& downloads, const LiveCounters& live)
{
    QList<DownloadEntity> active;
    for (const DownloadEntity& download : downloads) {
        if (!isActive(download.status))
            continue;
        DownloadEntity shown = download;
        if (live)
            if (const std::optional<DownloadProgressSnapshot> counters = live(download.id)) {
                shown.downloadedBytes = counters->downloadedBytes;
                shown.totalBytes = counters->totalBytes;
                shown.speed = counters->speed;
            }
        active.append(std::move(shown));
    }
    return active;
}

qint64 BrowserActiveDownloads::totalSpeed(const QList<DownloadEntity>& active)
{
    qint64 total = 0;
    for (const DownloadEntity& download : active)
        total += std::max<qint64>(0, download.speed);
    return total;
}

QList<qint64> BrowserActiveDownloads::merged(QList<qint64> order, const QList<DownloadEntity>& active)
{
    QSet<qint64> ids;
    for (const DownloadEntity& download : active)
        ids.insert(download.id);
    order.removeIf([&ids](qint64 id) { return !ids.contains(id); });
    for (const DownloadEntity& download : active)
        if (!order.contains(download.id))
            order.append(download.id);
    return order;
}

QList<qint64> BrowserActiveDownloads::visible(const QList<qint64>& order, const QList<DownloadEntity>& active)
{
    QSet<qint64> ids;
    for (const DownloadEntity& download : active)
        ids.insert(download.id);
    QList<qint64> shown;
    for (qint64 id : order) {
        if (shown.size() == kMaxRows)
            break;
        if (ids.contains(id))
            shown.append(id);
    }
    return shown;
}

QList<qint64> BrowserActiveDownloads::reordered(QList<qint64> order, const QList<qint64>& visibleNow)
{
    const QSet<qint64> moved(visibleNow.begin(), visibleNow.end());
    qsizetype next = 0;
    for (qint64& id : order)
        if (moved.contains(id) && next < visibleNow.size())
            id = visibleNow[next++];
    return order;
}

std::optional<DownloadEntity> BrowserActiveDownloads::failedAfterActive(const DownloadList& previous,
                                                                       const DownloadList& next)
{
    QSet<qint64> wereActive;
    for (const DownloadEntity& download : previous)
        if (isActive(download.status))
            wereActive.insert(download.id);
    if (wereActive.isEmpty())
        return std::nullopt;
    for (const DownloadEntity& download : next)
        if (download.status == DownloadStatus::failed && wereActive.contains(download.id))
            return download;
    return std::nullopt;
}

bool BrowserActiveDownloads::isProcessing(DownloadStatus status)
{
    return status == DownloadStatus::postProcessing || status == DownloadStatus::merging ||
           status == DownloadStatus::remuxing || status == DownloadStatus::converting;
}

} // namespace tarvo
