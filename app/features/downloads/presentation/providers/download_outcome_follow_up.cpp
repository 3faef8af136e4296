/*
 * Reacts to changes in a download's status by comparing the record before and after.
 * handleTransition is the entry point: it keeps the start times, sends the usage events and passes
 * a completion or a new failure on. A completion is sorted and then announced, or goes to the
 * vault; handleFailure picks one recovery, a notice or the release of the vault reservation. The
 * slow steps run as detached coroutines on the queue holder's event loop, so they hold the holder
 * alive and look at its disposed flag again after a wait. The start times and the set of used
 * recoveries live in the holder, not here.
 */
#include "features/downloads/presentation/providers/download_outcome_follow_up.h"

#include "core/utils/concurrent_run.h"
#include "features/downloads/presentation/services/download_notification_coordinator.h"
#include "core/errors/app_exception.h"
#include "core/errors/error_reporter.h"
#include "core/l10n/app_localizations.h"
#include "core/logging/app_logger.h"
#include "core/logging/redacted_log.h"
#include "core/services/circuit_breaker_service.h"
#include "core/storage/preferences_store.h"
#include "core/utils/id_membership.h"
#include "core/utils/no_replace_promotion.h"
#include "core/utils/platform_detector.h"
#include "features/downloads/domain/rules/yt_dlp_policies.h"
#include "features/downloads/domain/repositories/download_repository.h"
#include "features/downloads/domain/services/download_control_rules.h"
#include "features/downloads/domain/rules/download_error_classifier.h"
#include "features/downloads/domain/services/download_telemetry.h"
#include "features/downloads/domain/services/failure_recovery_rules.h"
#include "features/downloads/domain/repositories/queued_download_launcher.h"
#include "features/downloads/presentation/providers/rating_trigger.h"
#include "features/downloads/domain/services/retry_plan_builder.h"
#include "features/downloads/domain/services/retry_scheduler_service.h"
#include "features/downloads/domain/services/smart_queue_service.h"
#include "features/downloads/domain/services/sorting_rule_service.h"
#include "features/downloads/domain/repositories/sorting_rules_source.h"
#include "features/downloads/presentation/providers/download_queue_settings.h"
#include "features/downloads/presentation/providers/downloads_notifier.h"

#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QPromise>
#include <QRandomGenerator>
#include <QtConcurrent/QtConcurrentRun>

namespace tarvo {

using namespace std::chrono_literals;

namespace {

// Completed, failed or cancelled: nothing runs any more.
bool isTerminal(DownloadStatus status)
{
    return !download_control::isCancellable(status);
}

// These four states count as one phase, so a step from merging to converting is not seen as a new
// start of post-processing.
bool isPostProcessing(DownloadStatus status)
{
    return status == DownloadStatus::postProcessing || status == DownloadStatus::merging
        || status == DownloadStatus::remuxing || status == DownloadStatus::converting;
}

// Decided from the save path alone, so the answer is the same when the holder was built without a
// vault.
bool isVaultDownload(const DownloadEntity& d)
{
    return download_control::looksLikeVaultInboxPath(d.savePath);
}

// Detached work of the pass: it runs on the event loop, and its failure is logged, not lost.
QCoro::Task<> runDetached(std::shared_ptr<DownloadsNotifier> keepAlive, std::function<QCoro::Task<>()> work,
                          QString what)
{
    // The parameter is never read; it sits in the coroutine frame and so keeps the holder alive
    // until the work has ended.
    Q_UNUSED(keepAlive);
    try {
        // work is a parameter and therefore part of this frame. The lambda coroutines passed in
        // read their captures from it after they resume, so it has to outlive the run.
        QCoro::Task<> run = work();
        co_await run;
    } catch (const std::exception& e) {
        appLogger().error(what, readableMessage(e));
    }
}

} // namespace

// Takes the record by value, because the caller's copy may be gone by the time the coordinator
// resumes. Without a coordinator nothing happens, and a failed notice ends as a warning here, so
// callers need not handle it.
QCoro::Task<> DownloadOutcomeFollowUp::announce(DownloadEntity download)
{
    if (!m_queue.m_coordinator)
        co_return;
    try {
        QCoro::Task<> notice = m_queue.m_coordinator->handleTerminal(std::move(download));
        co_await notice;
    } catch (const std::exception& e) {
        appLogger().warning(QStringLiteral("Download notification failed: ") + readableMessage(e));
    }
}

// Finds a rule, lets it move the file, then stores the new location. The file moves first and the
// record second, so a failed store update is answered by moving the file back. The returned record
// names the place where the file was left by these steps, which is what the notice is built from.
QCoro::Task<DownloadEntity> DownloadOutcomeFollowUp::applyPostCompletionRules(DownloadEntity download)
{
    if (!m_queue.m_deps.sortingRules)
        co_return download;
    // m_queue is only a reference; this handle keeps the holder behind it alive across the waits
    // below.
    const std::shared_ptr<DownloadsNotifier> self = m_queue.shared_from_this();
    const std::shared_ptr<SortingRulesSource> source = m_queue.m_deps.sortingRules;
    try {
        QCoro::Task<Result<void>> loading = source->firstLoad();
        const Result<void> loaded = co_await loading;
        if (loaded.isFailure()) {
            appLogger().warning(QStringLiteral("Skipping post-completion sorting because rules failed to load: ") +
                                loaded.exceptionOrNull()->toString());
            co_return download;
        }
        // The holder may have been disposed while the rules were loading; no file is moved after
        // that.
        if (m_queue.m_disposed)
            co_return download;
        const SortingRuleService sorting;
        const std::optional<SortingRule> rule = sorting.findMatchingRule(download, source->rules());
        if (!rule)
            co_return download;
        QCoro::Task<QString> applying = sorting.applyRule(download, *rule);
        const QString newPath = co_await applying;
        // Built from the untouched record, so it is both the test for "nothing moved" and the
        // target of the rollback further down.
        const QString oldPath = QDir(download.savePath).filePath(download.filename);
        if (m_queue.m_disposed || newPath == oldPath)
            co_return download;
        DownloadEntity moved = download;
        // Splits the new path into the two stored fields: "/media/Clips/a.mp4" gives the filename
        // "a.mp4" and the save path "/media/Clips".
        const QFileInfo target(newPath);
        moved.filename = target.fileName();
        moved.savePath = target.path();
        QCoro::Task<Result<void>> updating = m_queue.m_deps.repository->updateLocation(download.id, moved.filename, moved.savePath);
        const Result<void> updated = co_await updating;
        if (updated.isSuccess())
            co_return moved;
        // An exception with an empty message would leave the log line without a reason, so a
        // general localized text stands in for it.
        const QString reason = updated.exceptionOrNull()->message().isEmpty()
            ? AppLocalizations::downloadsLocationUpdateFailed()
            : updated.exceptionOrNull()->toString();
        appLogger().error(QStringLiteral("DB updateLocation after sorting failed; restoring the file: ") + reason);
        // Never onto a file that appeared at the old name meanwhile.
        QString rollbackError = QStringLiteral("the old name is taken");
        // A false result keeps the text set above, while an exception replaces it with its own
        // message. Only a true result means the file is back, and then the old record is right
        // again.
        try {
            QFuture<bool> restoring = runConcurrently([newPath, oldPath] { return NoReplacePromotion::moveTo(newPath, oldPath); });
            if (co_await restoring)
                co_return download;
        } catch (const std::exception& e) {
            rollbackError = readableMessage(e);
        }
        appLogger().error(QStringLiteral("Post-completion sorting rollback failed: %1 → %2: %3").arg(newPath, oldPath, rollbackError));
        if (!m_queue.m_disposed)
            m_queue.setError(QStringLiteral("The file was moved, but Library could not save its new location. Move the file "
                                    "again from Download History."));
        // The file stayed at the new path although the store still has the old one, so the caller
        // gets the record that matches the disk.
        co_return moved;
    } catch (const std::exception& e) {
        appLogger().error(QStringLiteral("Unexpected post-completion sorting failure: ") + readableMessage(e));
        co_return download;
    }
}

void DownloadOutcomeFollowUp::breadcrumb(const QString& message, const QVariantMap& data) const
{
    safeBreadcrumb(m_queue.m_deps.errorReporter.get(), message, data);
}

// The tracking callback is optional; a holder built without one drops the event.
void DownloadOutcomeFollowUp::track(const QString& event, const QVariantMap& data) const
{
    if (m_queue.m_deps.track)
        m_queue.m_deps.track(event, data);
}

// Building the report is inside the try as well as sending it, so a record that cannot be
// classified does not interrupt the failure handling that called this.
void DownloadOutcomeFollowUp::submitDownloadError(const DownloadEntity& download) const
{
    if (!m_queue.m_deps.submitDownloadError)
        return;
    try {
        const DownloadErrorCode code = download_telemetry::resolveTelemetryErrorCode(download);
        m_queue.m_deps.submitDownloadError(name(code), download.errorMessage.value_or(QStringLiteral("unknown")),
                                   download_telemetry::classifyDownloadErrorPhase(download, code),
                                   download_telemetry::buildDownloadErrorMetadata(download, code), download.platform);
    } catch (const std::exception&) {
        // A report that cannot be built or sent is dropped.
    }
}

// Waits two seconds beyond the remaining cooldown, and at least five in total. 30 seconds left
// gives 32000 ms; 1 second left gives 3, raised to 5000 ms; without a circuit breaker the
// remainder is 0 and the result is 5000 ms too.
std::optional<std::chrono::milliseconds> DownloadOutcomeFollowUp::circuitBreakerRetryDelay(const DownloadEntity& download) const
{
    int remaining = 0;
    if (m_queue.m_deps.circuitBreaker)
        remaining = m_queue.m_deps.circuitBreaker->getRemainingCooldownSeconds(
            videoPlatformName(PlatformDetector::detectPlatform(download.url)));
    return std::chrono::milliseconds(std::max(remaining + 2, 5) * 1000);
}

// Works on edges, not states: a record passed in again with the same status sends no event and
// starts no follow-up. The order matters, since the completion branch uses up the times noted by
// the first two checks and then returns.
void DownloadOutcomeFollowUp::handleTransition(const DownloadEntity& before, const DownloadEntity& d, bool notificationsEnabled)
{
    const qint64 id = d.id;
    // Made only for a transition that reports it: turning the creation time into UTC reads the
    // time zone, which a walk over thousands of unchanged records must not pay for.
    const auto telemetryKey = [&] { return download_telemetry::buildDownloadTelemetryKey(d.createdAt, id); };
    if (before.status != DownloadStatus::downloading && d.status == DownloadStatus::downloading) {
        // A retry that enters downloading again replaces the earlier time, so the duration covers
        // the last attempt only.
        m_queue.m_downloadStartedAt.insert(id, m_queue.m_deps.clock->now());
        track(QStringLiteral("download_start"), {{QStringLiteral("method"), d.downloadMethod},
                                                 {QStringLiteral("platform"), d.platform},
                                                 {QStringLiteral("download_key"), telemetryKey()},
                                                 {QStringLiteral("attempt_index"), d.retryCount}});
    }
    // Unlike the download start, the first time is kept: a download that leaves post-processing
    // and comes back still counts from its first entry.
    if (!isPostProcessing(before.status) && isPostProcessing(d.status) && !m_queue.m_postProcessingStartedAt.contains(id))
        m_queue.m_postProcessingStartedAt.insert(id, m_queue.m_deps.clock->now());
    // Both times are dropped when an attempt ends badly, so that a later attempt does not inherit
    // them. Only a cancelled vault download is released here; a failed one may still be retried,
    // and handleFailure decides about it.
    if (!isTerminal(before.status) && (d.status == DownloadStatus::failed || d.status == DownloadStatus::cancelled)) {
        m_queue.m_downloadStartedAt.remove(id);
        m_queue.m_postProcessingStartedAt.remove(id);
        if (isVaultDownload(d) && d.status == DownloadStatus::cancelled) {
            QCoro::Task<> releasing = releaseFinalFailedVaultDownload(id);
            // A QCoro task starts at once and keeps running after its handle is gone, so dropping
            // the handle does not stop the release.
            Q_UNUSED(releasing);
        }
    }
    if (before.status != DownloadStatus::completed && d.status == DownloadStatus::completed) {
        breadcrumb(QStringLiteral("Download completed"),
                   {{QStringLiteral("bytes"), d.totalBytes}, {QStringLiteral("method"), d.downloadMethod}});
        download_telemetry::CompletionFacts facts;
        facts.attemptIndex = d.retryCount;
        facts.completedAt = m_queue.m_deps.clock->now();
        facts.telemetryKey = telemetryKey();
        facts.method = d.downloadMethod;
        facts.platform = d.platform;
        // take reads and removes the entry, so a finished download leaves nothing behind in the
        // map. The check before it leaves the fact unset when the phase was never seen, instead of
        // passing on a default time.
        if (m_queue.m_postProcessingStartedAt.contains(id))
            facts.postProcessingStartedAt = m_queue.m_postProcessingStartedAt.take(id);
        facts.sizeBytes = d.totalBytes;
        if (m_queue.m_downloadStartedAt.contains(id))
            facts.downloadStartedAt = m_queue.m_downloadStartedAt.take(id);
        track(QStringLiteral("download_complete"), download_telemetry::buildDownloadCompleteEvent(facts));
        // A vault download stays in the inbox until the vault takes it; it is never announced.
        if (!isVaultDownload(d)) {
            std::weak_ptr<DownloadsNotifier> weak = m_queue.weak_from_this();
            const DownloadEntity completed = d;
            QCoro::Task<> followUp = runDetached(
                m_queue.shared_from_this(),
                [weak, completed, notificationsEnabled]() -> QCoro::Task<> {
                    // The holder is reached through a weak pointer inside the work; the strong
                    // handle given to runDetached is what keeps it alive meanwhile.
                    const auto holder = weak.lock();
                    if (!holder)
                        co_return;
                    QCoro::Task<> run = holder->followUp().completionFollowUp(completed, notificationsEnabled);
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
    // An update to a record that had already failed, such as a new error text, is not a new
    // failure and must not start a second recovery or notice.
    if (before.status == DownloadStatus::failed)
        return;
    if (d.status == DownloadStatus::failed)
        handleFailure(d, notificationsEnabled);
}

// Sorting comes before the notice because it can change the file's name and folder, and the notice
// should show the final ones. The disposed flag is read again after sorting, which may have taken
// long enough for the holder to be closed.
QCoro::Task<> DownloadOutcomeFollowUp::completionFollowUp(DownloadEntity download, bool notify)
{
    // Lives in the coroutine frame, so it spans both the sorting and the notice.
    const DownloadsNotifier::Running running(m_queue);
    QCoro::Task<DownloadEntity> sorting = applyPostCompletionRules(download);
    const DownloadEntity filed = co_await sorting;
    if (notify && !m_queue.m_disposed) {
        QCoro::Task<> notice = announce(filed);
        co_await notice;
    }
}

void DownloadOutcomeFollowUp::checkRatingTrigger()
{
    if (!m_queue.m_deps.preferences)
        return;
    // A count that cannot be kept is no reason to disturb the completion it follows.
    try {
        PreferencesStore& preferences = *m_queue.m_deps.preferences;
        if (preferences.getBool(QStringLiteral("rating_prompt_shown")).value_or(false))
            return;
        // A missing count reads as 0. With 8 stored the new count is 9 and the method stops; with
        // 9 stored it is 10 and the prompt is raised. Afterwards the shown flag ends the method
        // earlier, so the count stays at 10.
        const qint64 count = preferences.getInt(QStringLiteral("rating_completed_count")).value_or(0) + 1;
        preferences.setInt(QStringLiteral("rating_completed_count"), count);
        if (count < 10)
            return;
        // Stored before the trigger is set, so the prompt is marked as shown even if there is no
        // trigger or setting it throws.
        preferences.setBool(QStringLiteral("rating_prompt_shown"), true);
        if (m_queue.m_deps.ratingTrigger)
            m_queue.m_deps.ratingTrigger->set(true);
    } catch (...) {
    }
}

// Works out every possible follow-up first, since the notice below depends on none of them
// applying, and only then starts one. The order of preference is a refreshed link, the browser
// fallback, a scheduled retry, and last the release of a vault download.
void DownloadOutcomeFollowUp::handleFailure(const DownloadEntity& d, bool notificationsEnabled)
{
    const qint64 id = d.id;
    const DownloadErrorCode code = DownloadErrorClassifier::classifyMessage(d.errorMessage.value_or(QString()));
    // One mark per download id, shared by the link refresh and the browser fallback: once either
    // has been tried, a later failure can only get a scheduled retry.
    const bool budgetUsed = m_queue.m_cdnRefreshAttempted.contains(id);
    const bool youtubeIntent = failure_recovery::isYouTubeBrowserIntentDownload(d);
    const bool oneShot = d.isOneShotBrowserPost();
    const bool vault = isVaultDownload(d);
    const bool refresh = failure_recovery::shouldRefreshDirectCdnAfterFailure(d, code, budgetUsed);
    const bool fallback = !refresh && !youtubeIntent && !oneShot && !budgetUsed
        && failure_recovery::shouldFallbackBrowserRecipeAfterFailure(d.browserIntentId, code);
    // May be true together with refresh or fallback; the dispatch below then prefers those. A
    // retry count equal to kMaxRetries no longer qualifies.
    const bool scheduled = !m_queue.m_disposed && m_queue.settings().autoRetryEnabled && !youtubeIntent
        && YtDlpProcessPolicy::allowsScheduledRetryForMethod(d.downloadMethod) && DownloadErrorCodeX::isRetryable(code)
        && !oneShot && d.retryCount < RetrySchedulerService::kMaxRetries;

    // Breadcrumb and usage event both take this text, never the raw message, so the vault flag
    // governs what they carry.
    const QString errorText = RedactedLog(vault).text(d.errorMessage.value_or(QStringLiteral("unknown")), name(code));
    breadcrumb(QStringLiteral("Download failed"),
               {{QStringLiteral("error"), errorText}, {QStringLiteral("method"), d.downloadMethod}});
    // The event reports the code kept on the record when there is one. The recovery choice above
    // relies on the code read from the message instead, so the two can differ.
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
    // The report passes on the message as it stands, without the redaction used above, so vault
    // downloads are left out.
    if (!vault)
        submitDownloadError(d);

    // One notice per failure: now when nothing will try again, else once the follow-up gave up.
    if (notificationsEnabled && !refresh && !fallback && !scheduled && !vault) {
        QCoro::Task<> notice = runDetached(
            m_queue.shared_from_this(),
            [weak = m_queue.weak_from_this(), d]() -> QCoro::Task<> {
                const auto holder = weak.lock();
                if (!holder)
                    co_return;
                QCoro::Task<> run = holder->followUp().announce(d);
                co_await run;
            },
            QStringLiteral("Failure notice failed"));
        Q_UNUSED(notice);
    }
    // A disposed holder dispatches nothing; its vault download then has no follow-up to keep
    // the reservation for, and is released below like any other final failure.
    const bool dispatching = !m_queue.m_disposed;
    std::weak_ptr<DownloadsNotifier> weak = m_queue.weak_from_this();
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
                // body stays in this frame until the recovery has ended, which keeps its captures
                // valid while it is suspended. Inside it, inner keeps the holder alive for the
                // reference handed to attempt.
                std::function<QCoro::Task<>()> body = [weak, id, attempt]() -> QCoro::Task<> {
                    const auto inner = weak.lock();
                    if (!inner)
                        co_return;
                    QCoro::Task<bool> tried = attempt(*inner);
                    const bool accepted = co_await tried;
                    if (!accepted) {
                        QCoro::Task<> notice = inner->retries().notifyTerminalAfterFailedRecovery(id);
                        co_await notice;
                    }
                };
                QCoro::Task<> recovery = self->retries().runAutomaticFailureRecovery(id, body);
                co_await recovery;
            },
            QStringLiteral("Automatic recovery of download %1 failed").arg(id));
        Q_UNUSED(run);
    };
    if (dispatching && refresh) {
        // Marked before the attempt starts, so a failure that arrives while it is still running
        // already finds it used.
        m_queue.m_cdnRefreshAttempted.insert(id);
        const DownloadEntity failed = d;
        recover([failed](DownloadsNotifier& holder) -> QCoro::Task<bool> {
            // A supplied link refresher takes the place of the built-in refresh; its answer alone
            // decides whether the late notice is sent.
            if (holder.m_deps.refreshDirectLink) {
                QCoro::Task<bool> replaced = holder.m_deps.refreshDirectLink(failed);
                co_return co_await replaced;
            }
            QCoro::Task<bool> refreshed = holder.retries().refreshCdnUrlAndRetry(failed);
            co_return co_await refreshed;
        });
    } else if (dispatching && fallback) {
        m_queue.m_cdnRefreshAttempted.insert(id);
        recover([id](DownloadsNotifier& holder) { return holder.retries().autoRetryDownload(id, true); });
    } else if (dispatching && scheduled) {
        // Only an open circuit breaker sets a lower bound on the wait, as a retry inside the
        // cooldown would meet the open breaker again. Other errors leave the delay to the
        // scheduler.
        const std::optional<std::chrono::milliseconds> minimum =
            code == DownloadErrorCode::circuitBreakerOpen ? circuitBreakerRetryDelay(d) : std::nullopt;
        // The callback goes through recover as well, so a scheduled retry that is not accepted
        // ends in the late notice like the immediate ones.
        m_queue.m_retryScheduler->scheduleRetry(d.retryCount, id, minimum, [recover](qint64 downloadId) {
            recover([downloadId](DownloadsNotifier& holder) { return holder.retries().autoRetryDownload(downloadId); });
        });
    } else if (vault) {
        QCoro::Task<> releasing = releaseFinalFailedVaultDownload(id);
        Q_UNUSED(releasing);
    }
}

// Runs detached, so it holds the holder and the vault itself and catches its own errors. An empty
// outcome means there is no move to settle.
QCoro::Task<> DownloadOutcomeFollowUp::ingestCompletedVaultDownload(DownloadEntity download)
{
    std::shared_ptr<DownloadsNotifier> keepAlive = m_queue.shared_from_this();
    std::shared_ptr<VaultGate> vault = m_queue.m_deps.vault;
    if (!vault)
        co_return;
    try {
        // The vault's own check has the last word; the path test that led here is made without
        // asking the vault.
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

// A refusal and an exception end alike, in one warning that names neither the download nor the
// error.
QCoro::Task<> DownloadOutcomeFollowUp::releaseFinalFailedVaultDownload(qint64 downloadId)
{
    std::shared_ptr<DownloadsNotifier> keepAlive = m_queue.shared_from_this();
    std::shared_ptr<VaultGate> vault = m_queue.m_deps.vault;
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
