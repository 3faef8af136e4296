#include "features/downloads/presentation/providers/downloads_notifier.h"

#include "core/storage/preferences_store.h"
#include "features/downloads/domain/services/rating_trigger.h"

#include "core/utils/id_membership.h"

#include "core/errors/app_exception.h"
#include "core/logging/app_logger.h"
#include "core/logging/redacted_log.h"
#include "core/errors/error_reporter.h"
#include "core/services/circuit_breaker_service.h"
#include "core/utils/platform_detector.h"
#include "features/downloads/domain/engines/yt_dlp_policies.h"
#include "features/downloads/domain/services/download_control_rules.h"
#include "features/downloads/domain/services/download_error_classifier.h"
#include "features/downloads/domain/services/download_telemetry.h"
#include "features/downloads/domain/services/failure_recovery_rules.h"
#include "features/downloads/domain/services/retry_scheduler_service.h"
#include "features/downloads/domain/services/smart_queue_service.h"
#include "features/downloads/presentation/providers/download_queue_settings.h"

namespace tarvo {

using namespace std::chrono_literals;

namespace {

// Completed, failed or cancelled: nothing runs any more.
bool isTerminal(DownloadStatus status)
{
    return !download_control::isCancellable(status);
}

bool isPostProcessing(DownloadStatus status)
{
    return status == DownloadStatus::postProcessing || status == DownloadStatus::merging
        || status == DownloadStatus::remuxing || status == DownloadStatus::converting;
}

bool isVaultDownload(const DownloadEntity& d)
{
    return download_control::looksLikeVaultInboxPath(d.savePath);
}

// Detached work of the pass: it runs on the event loop, and its failure is logged, not lost.
QCoro::Task<> runDetached(std::shared_ptr<DownloadsNotifier> keepAlive, std::function<QCoro::Task<>()> work,
                          QString what)
{
    Q_UNUSED(keepAlive);
    try {
        QCoro::Task<> run = work();
        co_await run;
    } catch (const std::exception& e) {
        appLogger().error(what, readableMessage(e));
    }
}

} // namespace

void DownloadsNotifier::breadcrumb(const QString& message, const QVariantMap& data) const
{
    safeBreadcrumb(m_deps.errorReporter.get(), message, data);
}

void DownloadsNotifier::track(const QString& event, const QVariantMap& data) const
{
    if (m_deps.track)
        m_deps.track(event, data);
}

void DownloadsNotifier::submitDownloadError(const DownloadEntity& download) const
{
    if (!m_deps.submitDownloadError)
        return;
    try {
        const DownloadErrorCode code = download_telemetry::resolveTelemetryErrorCode(download);
        m_deps.submitDownloadError(name(code), download.errorMessage.value_or(QStringLiteral("unknown")),
                                   download_telemetry::classifyDownloadErrorPhase(download, code),
                                   download_telemetry::buildDownloadErrorMetadata(download, code), download.platform);
    } catch (const std::exception&) {
        // A report that cannot be built or sent is dropped.
    }
}

std::optional<std::chrono::milliseconds> DownloadsNotifier::circuitBreakerRetryDelay(const DownloadEntity& download) const
{
    int remaining = 0;
    if (m_deps.circuitBreaker)
        remaining = m_deps.circuitBreaker->getRemainingCooldownSeconds(
            videoPlatformName(PlatformDetector::detectPlatform(download.url)));
    return std::chrono::milliseconds(std::max(remaining + 2, 5) * 1000);
}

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

    // Transitions of the records that may have changed, in list order.
    QHash<qint64, const DownloadEntity*> previousById;
    for (const DownloadEntity* d : previousDiffering)
        previousById.insert(d->id, d);
    // The ids of next that may have changed: an id outside it cannot have left the list.
    QSet<qint64> present;
    bool vaultWorkSeen = false;
    for (const DownloadEntity* record : nextDiffering) {
        const DownloadEntity& d = *record;
        present.insert(d.id);
        const bool vault = isVaultDownload(d);
        vaultWorkSeen = vaultWorkSeen || vault;
        if (!vault && d.status == DownloadStatus::completed
            && d.localThumbnailPath.value_or(QString()).trimmed().isEmpty())
            requestThumbnail(d);
        const DownloadEntity* before = previousById.value(d.id);
        if (!before) {
            breadcrumb(QStringLiteral("Download added"),
                       {{QStringLiteral("status"), toDbString(d.status)}, {QStringLiteral("method"), d.downloadMethod}});
            // A vault download that failed before this list first held it had no transition to
            // release its reservation on; nothing here will try it again either.
            if (vault && (d.status == DownloadStatus::failed || d.status == DownloadStatus::cancelled)) {
                QCoro::Task<> releasing = releaseFinalFailedVaultDownload(d.id);
                Q_UNUSED(releasing);
            }
            continue;
        }
        handleTransition(*before, d, notificationsEnabled);
    }

    // Vault downloads at work keep an open vault from its idle lock.
    if (vaultWorkSeen && m_deps.vault && m_deps.vault->isUnlocked())
        m_deps.vault->touch();

    // Start times live only as long as their downloads do.
    const auto left = [&](qint64 id) { return mayDiffer(id) && !present.contains(id); };
    // A record that left the list takes its thumbnail with it.
    for (const DownloadEntity* d : previousDiffering)
        if (left(d->id)
            && (d->status == DownloadStatus::completed || !d->localThumbnailPath.value_or(QString()).trimmed().isEmpty()))
            removeThumbnailDetached(d->id, d->localThumbnailPath);
    m_downloadStartedAt.removeIf([&](auto it) { return left(it.key()); });
    m_postProcessingStartedAt.removeIf([&](auto it) { return left(it.key()); });

    // Bursts of changes lead to one pass, shortly after the last of them.
    armQueueKick(100ms);
}

void DownloadsNotifier::handleTransition(const DownloadEntity& before, const DownloadEntity& d, bool notificationsEnabled)
{
    const qint64 id = d.id;
    // Made only for a transition that reports it: turning the creation time into UTC reads the
    // time zone, which a walk over thousands of unchanged records must not pay for.
    const auto telemetryKey = [&] { return download_telemetry::buildDownloadTelemetryKey(d.createdAt, id); };
    if (before.status != DownloadStatus::downloading && d.status == DownloadStatus::downloading) {
        m_downloadStartedAt.insert(id, m_deps.clock->now());
        track(QStringLiteral("download_start"), {{QStringLiteral("method"), d.downloadMethod},
                                                 {QStringLiteral("platform"), d.platform},
                                                 {QStringLiteral("download_key"), telemetryKey()},
                                                 {QStringLiteral("attempt_index"), d.retryCount}});
    }
    if (!isPostProcessing(before.status) && isPostProcessing(d.status) && !m_postProcessingStartedAt.contains(id))
        m_postProcessingStartedAt.insert(id, m_deps.clock->now());
    if (!isTerminal(before.status) && (d.status == DownloadStatus::failed || d.status == DownloadStatus::cancelled)) {
        m_downloadStartedAt.remove(id);
        m_postProcessingStartedAt.remove(id);
        if (isVaultDownload(d) && d.status == DownloadStatus::cancelled) {
            QCoro::Task<> releasing = releaseFinalFailedVaultDownload(id);
            Q_UNUSED(releasing);
        }
    }
    if (before.status != DownloadStatus::completed && d.status == DownloadStatus::completed) {
        breadcrumb(QStringLiteral("Download completed"),
                   {{QStringLiteral("bytes"), d.totalBytes}, {QStringLiteral("method"), d.downloadMethod}});
        download_telemetry::CompletionFacts facts;
        facts.attemptIndex = d.retryCount;
        facts.completedAt = m_deps.clock->now();
        facts.telemetryKey = telemetryKey();
        facts.method = d.downloadMethod;
        facts.platform = d.platform;
        if (m_postProcessingStartedAt.contains(id))
            facts.postProcessingStartedAt = m_postProcessingStartedAt.take(id);
        facts.sizeBytes = d.totalBytes;
        if (m_downloadStartedAt.contains(id))
            facts.downloadStartedAt = m_downloadStartedAt.take(id);
        track(QStringLiteral("download_complete"), download_telemetry::buildDownloadCompleteEvent(facts));
        // A vault download stays in the inbox until the vault takes it; it is never announced.
        if (!isVaultDownload(d)) {
            std::weak_ptr<DownloadsNotifier> weak = weak_from_this();
            const DownloadEntity completed = d;
            QCoro::Task<> followUp = runDetached(
                shared_from_this(),
                [weak, completed, notificationsEnabled]() -> QCoro::Task<> {
                    const auto holder = weak.lock();
                    if (!holder)
                        co_return;
                    QCoro::Task<> run = holder->completionFollowUp(completed, notificationsEnabled);
                    co_await run;
                },
                QStringLiteral("Completion follow-up failed"));
            Q_UNUSED(followUp);
            checkRatingTrigger();
        } else {
            QCoro::Task<> ingesting = ingestCompletedVaultDownload(d);
            Q_UNUSED(ingesting);
        }
        return;
    }
    if (before.status == DownloadStatus::failed)
        return;
    if (d.status == DownloadStatus::failed)
        handleFailure(d, notificationsEnabled);
}

QCoro::Task<> DownloadsNotifier::completionFollowUp(DownloadEntity download, bool notify)
{
    const Running running(*this);
    QCoro::Task<DownloadEntity> sorting = applyPostCompletionRules(download);
    const DownloadEntity filed = co_await sorting;
    if (notify && !m_disposed) {
        QCoro::Task<> notice = announce(filed);
        co_await notice;
    }
}

void DownloadsNotifier::checkRatingTrigger()
{
    if (!m_deps.preferences)
        return;
    // A count that cannot be kept is no reason to disturb the completion it follows.
    try {
        PreferencesStore& preferences = *m_deps.preferences;
        if (preferences.getBool(QStringLiteral("rating_prompt_shown")).value_or(false))
            return;
        const qint64 count = preferences.getInt(QStringLiteral("rating_completed_count")).value_or(0) + 1;
        preferences.setInt(QStringLiteral("rating_completed_count"), count);
        if (count < 10)
            return;
        preferences.setBool(QStringLiteral("rating_prompt_shown"), true);
        if (m_deps.ratingTrigger)
            m_deps.ratingTrigger->set(true);
    } catch (...) {
    }
}

void DownloadsNotifier::handleFailure(const DownloadEntity& d, bool notificationsEnabled)
{
    const qint64 id = d.id;
    const DownloadErrorCode code = DownloadErrorClassifier::classifyMessage(d.errorMessage.value_or(QString()));
    const bool budgetUsed = m_cdnRefreshAttempted.contains(id);
    const bool youtubeIntent = failure_recovery::isYouTubeBrowserIntentDownload(d);
    const bool oneShot = d.isOneShotBrowserPost();
    const bool vault = isVaultDownload(d);
    const bool refresh = failure_recovery::shouldRefreshDirectCdnAfterFailure(d, code, budgetUsed);
    const bool fallback = !refresh && !youtubeIntent && !oneShot && !budgetUsed
        && failure_recovery::shouldFallbackBrowserRecipeAfterFailure(d.browserIntentId, code);
    const bool scheduled = !m_disposed && settings().autoRetryEnabled && !youtubeIntent
        && YtDlpProcessPolicy::allowsScheduledRetryForMethod(d.downloadMethod) && DownloadErrorCodeX::isRetryable(code)
        && !oneShot && d.retryCount < RetrySchedulerService::kMaxRetries;

    const QString errorText = RedactedLog(vault).text(d.errorMessage.value_or(QStringLiteral("unknown")), name(code));
    breadcrumb(QStringLiteral("Download failed"),
               {{QStringLiteral("error"), errorText}, {QStringLiteral("method"), d.downloadMethod}});
    const DownloadErrorCode stored = d.errorCode().value_or(
        DownloadErrorClassifier::classifyMessage(d.errorMessage.value_or(QStringLiteral("unknown"))));
    track(QStringLiteral("download_error"),
          {{QStringLiteral("method"), d.downloadMethod},
           {QStringLiteral("error"), errorText},
           {QStringLiteral("error_code"), name(stored)},
           {QStringLiteral("error_phase"), download_telemetry::classifyDownloadErrorPhase(d, stored)},
           {QStringLiteral("platform"), d.platform},
           {QStringLiteral("download_key"), download_telemetry::buildDownloadTelemetryKey(d.createdAt, id)},
           {QStringLiteral("attempt_index"), d.retryCount}});
    if (!vault)
        submitDownloadError(d);

    // One notice per failure: now when nothing will try again, else once the follow-up gave up.
    if (notificationsEnabled && !refresh && !fallback && !scheduled && !vault) {
        QCoro::Task<> notice = runDetached(
            shared_from_this(),
            [weak = weak_from_this(), d]() -> QCoro::Task<> {
                const auto holder = weak.lock();
                if (!holder)
                    co_return;
                QCoro::Task<> run = holder->announce(d);
                co_await run;
            },
            QStringLiteral("Failure notice failed"));
        Q_UNUSED(notice);
    }
    if (m_disposed)
        return;
    std::weak_ptr<DownloadsNotifier> weak = weak_from_this();
    // The body of one recovery: the follow-up, then the late notice when it did not take the
    // download back.
    const auto recover = [weak, id](std::function<QCoro::Task<bool>(DownloadsNotifier&)> attempt) {
        const auto holder = weak.lock();
        if (!holder)
            return;
        QCoro::Task<> run = runDetached(
            holder,
            [weak, id, attempt]() -> QCoro::Task<> {
                const auto self = weak.lock();
                if (!self)
                    co_return;
                std::function<QCoro::Task<>()> body = [weak, id, attempt]() -> QCoro::Task<> {
                    const auto inner = weak.lock();
                    if (!inner)
                        co_return;
                    QCoro::Task<bool> tried = attempt(*inner);
                    const bool accepted = co_await tried;
                    if (!accepted) {
                        QCoro::Task<> notice = inner->notifyTerminalAfterFailedRecovery(id);
                        co_await notice;
                    }
                };
                QCoro::Task<> recovery = self->runAutomaticFailureRecovery(id, body);
                co_await recovery;
            },
            QStringLiteral("Automatic recovery of download %1 failed").arg(id));
        Q_UNUSED(run);
    };
    if (refresh) {
        m_cdnRefreshAttempted.insert(id);
        const DownloadEntity failed = d;
        recover([failed](DownloadsNotifier& holder) -> QCoro::Task<bool> {
            if (holder.m_deps.refreshDirectLink) {
                QCoro::Task<bool> replaced = holder.m_deps.refreshDirectLink(failed);
                co_return co_await replaced;
            }
            QCoro::Task<bool> refreshed = holder.refreshCdnUrlAndRetry(failed);
            co_return co_await refreshed;
        });
    } else if (fallback) {
        m_cdnRefreshAttempted.insert(id);
        recover([id](DownloadsNotifier& holder) { return holder.autoRetryDownload(id, true); });
    } else if (scheduled) {
        const std::optional<std::chrono::milliseconds> minimum =
            code == DownloadErrorCode::circuitBreakerOpen ? circuitBreakerRetryDelay(d) : std::nullopt;
        m_retryScheduler->scheduleRetry(d.retryCount, id, minimum, [recover](qint64 downloadId) {
            recover([downloadId](DownloadsNotifier& holder) { return holder.autoRetryDownload(downloadId); });
        });
    } else if (vault) {
        QCoro::Task<> releasing = releaseFinalFailedVaultDownload(id);
        Q_UNUSED(releasing);
    }
}

QCoro::Task<> DownloadsNotifier::ingestCompletedVaultDownload(DownloadEntity download)
{
    std::shared_ptr<DownloadsNotifier> keepAlive = shared_from_this();
    std::shared_ptr<VaultGate> vault = m_deps.vault;
    if (!vault)
        co_return;
    try {
        if (!vault->isInboxPath(download.savePath))
            co_return;
        QCoro::Task<std::optional<VaultMoveOutcome>> moving = vault->moveCompletedDownload(download.id);
        const std::optional<VaultMoveOutcome> outcome = co_await moving;
        if (outcome)
            settleInboxMove(*outcome, download.savePath);
    } catch (const std::exception& e) {
        appLogger().error(QStringLiteral("Vault inbox ingestion failed"), readableMessage(e));
    }
}

QCoro::Task<> DownloadsNotifier::releaseFinalFailedVaultDownload(qint64 downloadId)
{
    std::shared_ptr<DownloadsNotifier> keepAlive = shared_from_this();
    std::shared_ptr<VaultGate> vault = m_deps.vault;
    if (!vault)
        co_return;
    bool released = false;
    try {
        QCoro::Task<bool> releasing = vault->releaseAfterFinalStop(downloadId);
        released = co_await releasing;
    } catch (const std::exception&) {
        released = false;
    }
    if (!released)
        appLogger().warning(QStringLiteral("Vault download cleanup requires attention"));
}

} // namespace tarvo
