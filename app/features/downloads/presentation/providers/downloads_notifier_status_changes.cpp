#include "features/downloads/presentation/providers/downloads_notifier.h"

#include "core/errors/app_exception.h"
#include "core/logging/app_logger.h"
#include "features/downloads/domain/services/smart_queue_service.h"

namespace tarvo {

using namespace std::chrono_literals;

void DownloadsNotifier::handleDownloadStatusChanges(const QList<DownloadEntity>& previous,
                                                    DownloadsState& upcoming,
                                                    const std::optional<QSet<qint64>>& changedIds)
{
    const QList<DownloadEntity>& next = upcoming.downloads;
    // Only the statuses of downloads the holder keeps something for are looked up.
    QSet<qint64> kept(m_retainedExplicitStarts.begin(), m_retainedExplicitStarts.end());
    for (const auto& [id, entry] : m_pendingRecoveryReplays)
        kept.insert(id);
    QHash<qint64, DownloadStatus> nextStatus;
    if (!kept.isEmpty())
        for (const DownloadEntity& d : next)
            if (kept.contains(d.id))
                nextStatus.insert(d.id, d.status);

    // A start request lives only while its download can still be started by it.
    m_retainedExplicitStarts.removeIf([&](qint64 id) {
        const auto it = nextStatus.constFind(id);
        return it == nextStatus.constEnd()
            || (*it != DownloadStatus::queued && *it != DownloadStatus::pending);
    });
    for (auto it = m_pendingRecoveryReplays.begin(); it != m_pendingRecoveryReplays.end();) {
        const auto status = nextStatus.constFind(it->first);
        if (status == nextStatus.constEnd() || *status != it->second.status)
            it = m_pendingRecoveryReplays.erase(it);
        else
            ++it;
    }

    // A download is new when the previous list lacked it; with changedIds only those can be.
    QSet<qint64> known;
    for (const DownloadEntity& d : previous)
        if (!changedIds || changedIds->contains(d.id))
            known.insert(d.id);
    // The frequency of the list as published so far, counted once for every new download.
    const SmartQueueService smartQueue;
    std::optional<QHash<QString, int>> frequency;
    QSet<qint64> boosted;
    for (const DownloadEntity& d : next) {
        if (known.contains(d.id) || (changedIds && !changedIds->contains(d.id)))
            continue;
        try {
            if (!frequency)
                frequency = smartQueue.computePlatformFrequency(m_state.downloads);
            if (smartQueue.suggestPriority(d.platform, *frequency) == DownloadPriority::high) {
                boosted.insert(d.id);
                appLogger().info(
                    QStringLiteral("⚡ Smart Queue: boosted download %1 (platform: %2)").arg(d.id).arg(d.platform));
            }
        } catch (const std::exception& e) {
            appLogger().debug(QStringLiteral("Smart queue priority check skipped: ") + readableMessage(e));
        }
    }
    upcoming.smartBoostedIds.unite(boosted);

    // Bursts of changes lead to one pass, shortly after the last of them.
    armQueueKick(100ms);
}

} // namespace tarvo
