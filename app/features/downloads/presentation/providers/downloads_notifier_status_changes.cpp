#include "features/downloads/presentation/providers/downloads_notifier.h"

#include "features/downloads/presentation/services/download_notification_coordinator.h"
#include "core/errors/app_exception.h"
#include "core/errors/error_reporter.h"
#include "core/logging/app_logger.h"
#include "core/logging/redacted_log.h"
#include "core/services/circuit_breaker_service.h"
#include "core/storage/preferences_store.h"
#include "core/utils/id_membership.h"
#include "core/utils/platform_detector.h"
#include "features/downloads/domain/rules/yt_dlp_policies.h"
#include "features/downloads/domain/services/download_control_rules.h"
#include "features/downloads/domain/rules/download_error_classifier.h"
#include "features/downloads/domain/services/download_telemetry.h"
#include "features/downloads/domain/services/failure_recovery_rules.h"
#include "features/downloads/presentation/providers/rating_trigger.h"
#include "features/downloads/domain/services/retry_scheduler_service.h"
#include "features/downloads/domain/services/smart_queue_service.h"
#include "features/downloads/presentation/providers/download_queue_settings.h"
#include "features/downloads/data/services/download_thumbnail_service.h"

namespace tarvo {

using namespace std::chrono_literals;

void DownloadsNotifier::handleDownloadStatusChanges(const DownloadList& previous,
                                                    DownloadsState& upcoming,
                                                    const std::optional<QSet<qint64>>& changedIds,
                                                    const std::optional<QList<qsizetype>>& changedPlaces)
{
    const DownloadList& next = upcoming.downloads;
    if (m_disposed)
        return;
    if (m_coordinator)
        m_coordinator->updateSnapshot(next);
    const bool notificationsEnabled = settings().notificationsEnabled;
    // Only the statuses of downloads the holder keeps something for are looked up.
    QSet<qint64> kept(m_retainedExplicitStarts.begin(), m_retainedExplicitStarts.end());
    for (const auto& [id, entry] : std::as_const(m_pendingRecoveryReplays))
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

    // Asked for every record of both lists: with changedIds only those records may differ, and
    // only they are walked below (where they stand, when the watch said so).
    const QSet<qint64> noIds;
    const IdMembership changedMembers(changedIds ? *changedIds : noIds);
    const auto mayDiffer = [&](qint64 id) { return !changedIds || changedMembers.contains(id); };
    const auto differing = [&](const DownloadList& list) {
        std::vector<const DownloadEntity*> out;
        if (changedIds && changedPlaces && previous.size() == next.size()) {
            out.reserve(std::size_t(changedPlaces->size()));
            for (qsizetype i : *changedPlaces)
                if (i >= 0 && i < list.size())
                    out.push_back(&list[i]);
            return out;
        }
        out.reserve(std::size_t(changedIds ? changedIds->size() : list.size()));
        for (const DownloadEntity& d : list)
            if (mayDiffer(d.id))
                out.push_back(&d);
        return out;
    };
    const std::vector<const DownloadEntity*> previousDiffering = differing(previous);
    const std::vector<const DownloadEntity*> nextDiffering = differing(next);
    // A download is new when the previous list lacked it; with changedIds only those can be.
    QSet<qint64> known;
    for (const DownloadEntity* d : previousDiffering)
        known.insert(d->id);
    // The frequency of the list as published so far, counted once for every new download.
    const SmartQueueService smartQueue;
    std::optional<QHash<QString, int>> frequency;
    QSet<qint64> boosted;
    for (const DownloadEntity* record : nextDiffering) {
        const DownloadEntity& d = *record;
        if (known.contains(d.id))
            continue;
        const bool boost = smartQueueCheck(d.platform, [&] {
            if (!frequency)
                frequency = smartQueue.computePlatformFrequency(m_state.downloads);
            return smartQueue.suggestPriority(d.platform, *frequency) == DownloadPriority::high;
        }, m_deps.errorReporter);
        if (boost) {
            boosted.insert(d.id);
            appLogger().info(QStringLiteral("⚡ Smart Queue: boosted download %1 (platform: %2)").arg(d.id).arg(d.platform));
        }
    }
    upcoming.smartBoostedIds.unite(boosted);

    // Transitions of the records that may have changed, in list order.
    QHash<qint64, const DownloadEntity*> previousById;
    for (const DownloadEntity* d : previousDiffering)
        previousById.insert(d->id, d);
    // The ids of next that may have changed: an id outside it cannot have left the list.
    QSet<qint64> present;
    // A whole list is looked at: what was kept from earlier lists starts again from it.
    if (!changedIds) {
        m_vaultDownloadIds.clear();
        m_withoutThumbnail.clear();
    }
    for (const DownloadEntity* record : nextDiffering) {
        const DownloadEntity& d = *record;
        present.insert(d.id);
        const bool vault = download_control::looksLikeVaultInboxPath(d.savePath);
        if (vault)
            m_vaultDownloadIds.insert(d.id);
        else
            m_vaultDownloadIds.remove(d.id);
        // The service ignores a download it cannot make a thumbnail for: such a one is not kept.
        if (!vault && d.status == DownloadStatus::completed
            && d.localThumbnailPath.value_or(QString()).trimmed().isEmpty() && DownloadThumbnailService::isEligible(d)) {
            m_withoutThumbnail.insert(d.id, d);
            files().requestThumbnail(d);
        } else {
            m_withoutThumbnail.remove(d.id);
        }
        const DownloadEntity* before = previousById.value(d.id);
        if (!before) {
            followUp().breadcrumb(QStringLiteral("Download added"),
                       {{QStringLiteral("status"), toDbString(d.status)}, {QStringLiteral("method"), d.downloadMethod}});
            // A vault download that failed before this list first held it had no transition to
            // release its reservation on; nothing here will try it again either.
            if (vault && (d.status == DownloadStatus::failed || d.status == DownloadStatus::cancelled)) {
                QCoro::Task<> releasing = followUp().releaseFinalFailedVaultDownload(d.id);
                Q_UNUSED(releasing);
            }
            continue;
        }
        followUp().handleTransition(*before, d, notificationsEnabled);
    }

    // Start times live only as long as their downloads do.
    const auto left = [&](qint64 id) { return mayDiffer(id) && !present.contains(id); };
    for (const DownloadEntity* d : previousDiffering) {
        if (left(d->id)) {
            m_vaultDownloadIds.remove(d->id);
            m_withoutThumbnail.remove(d->id);
        }
    }
    // Every pass asks again for the thumbnails still missing, also of downloads that did not
    // change (those that did were asked above); the service drops a request whose job is queued
    // or whose inputs already made nothing.
    for (auto it = m_withoutThumbnail.cbegin(); it != m_withoutThumbnail.cend(); ++it)
        if (!present.contains(it.key()))
            files().requestThumbnail(it.value());
    // The vault downloads in the list keep an open vault from its idle lock, on every pass.
    if (!m_vaultDownloadIds.isEmpty() && m_deps.vault && m_deps.vault->isUnlocked())
        m_deps.vault->touch();

    // A record that left the list takes its thumbnail with it.
    for (const DownloadEntity* d : previousDiffering)
        if (left(d->id)
            && (d->status == DownloadStatus::completed || !d->localThumbnailPath.value_or(QString()).trimmed().isEmpty()))
            files().removeThumbnailDetached(d->id, d->localThumbnailPath);
    m_downloadStartedAt.removeIf([&](auto it) { return left(it.key()); });
    m_postProcessingStartedAt.removeIf([&](auto it) { return left(it.key()); });

    // Bursts of changes lead to one pass, shortly after the last of them.
    dispatch().armQueueKick(100ms);
}

} // namespace tarvo
