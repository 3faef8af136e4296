/*
 * Runs a download again after a failure or a lost file, at the user's wish or as an automatic
 * recovery. The entry methods choose the options and hand over to retryDownloadWith, which lets
 * one attempt per id through and ties it to a token in m_recoveryTokens. retryDownloadOnce then
 * checks network, record, plan, vault reservation and ownership, waits out the backoff, and starts
 * the repository's retry: directly for a daemon-owned download, through admitRecovery otherwise.
 * The holder may be disposed or the token replaced during these waits, so both are checked again
 * before the start.
 */
#include "features/downloads/presentation/providers/downloads_notifier.h"

#include "core/errors/app_exception.h"
#include "core/logging/app_logger.h"
#include "features/downloads/domain/repositories/download_repository.h"
#include "features/downloads/domain/services/download_control_rules.h"
#include "features/downloads/domain/services/download_error_classifier.h"
#include "features/downloads/domain/services/failure_recovery_rules.h"
#include "features/downloads/domain/services/queued_download_launcher.h"
#include "features/downloads/domain/services/retry_plan_builder.h"
#include "features/downloads/domain/services/retry_scheduler_service.h"

#include <QCoroFuture>
#include <QPromise>
#include <QRandomGenerator>

namespace tarvo {

using namespace std::chrono_literals;

// An id counts as recovering while it is in any one of four places: scheduled, inside
// runAutomaticFailureRecovery, in a running replay, or stored as a waiting replay. Leaving one out
// would let an explicit retry clear the CDN refresh mark in the middle of a recovery.
bool DownloadsNotifier::hasPendingAutomaticFailureRecovery(qint64 id) const
{
    return m_retryScheduler->hasPendingRetry(id) || m_automaticRecoveryInFlight.contains(id)
        || m_replaysInFlight.contains(id) || m_pendingRecoveryReplays.count(id) > 0;
}

// An explicit retry gets a new CDN refresh, unless an automatic recovery is pending: that one may
// already have used its refresh, and the mark has to stay until it is over.
void DownloadsNotifier::resetCdnRefreshBudgetForExplicitRetry(qint64 id)
{
    if (!hasPendingAutomaticFailureRecovery(id))
        m_cdnRefreshAttempted.remove(id);
}

QCoro::Task<> DownloadsNotifier::retryDownload(qint64 id)
{
    const Running running(*this);
    resetCdnRefreshBudgetForExplicitRetry(id);
    QCoro::Task<bool> retry = retryDownloadWith(id, true, RetryOptions{});
    co_await retry;
}

// True also covers a replay that was already waiting for this id, so it means that the wish is
// taken up, not that this call started the download.
QCoro::Task<bool> DownloadsNotifier::retryDownloadAccepted(qint64 id)
{
    const Running running(*this);
    resetCdnRefreshBudgetForExplicitRetry(id);
    QCoro::Task<bool> retry = retryDownloadWith(id, true, RetryOptions{});
    co_return co_await retry;
}

QCoro::Task<bool> DownloadsNotifier::redownloadMissingFileAccepted(qint64 id)
{
    const Running running(*this);
    resetCdnRefreshBudgetForExplicitRetry(id);
    RetryOptions options;
    // Reaches the repository with the start and is captured by the replay as well, so a start that
    // is put off still restarts from the beginning.
    options.restartFromBeginning = true;
    QCoro::Task<bool> retry = retryDownloadWith(id, true, options);
    co_return co_await retry;
}

// Counts as automatic, yet neither waits for the backoff nor uses up a retry attempt, and leaves
// the CDN refresh mark as it is.
QCoro::Task<bool> DownloadsNotifier::resumeDeferredLiveDownload(qint64 id)
{
    const Running running(*this);
    RetryOptions options;
    options.applyRetryBackoff = false;
    options.consumeRetryAttempt = false;
    QCoro::Task<bool> retry = retryDownloadWith(id, false, options);
    co_return co_await retry;
}

// Marks the id for as long as body runs. Both ways out remove the mark; left behind by an
// exception, it would make the id look like a pending recovery from then on.
QCoro::Task<> DownloadsNotifier::runAutomaticFailureRecovery(qint64 id, std::function<QCoro::Task<>()> body)
{
    const Running running(*this);
    m_automaticRecoveryInFlight.insert(id);
    try {
        // body is a by-value parameter and lives in this coroutine's frame, which keeps its
        // captures alive until the run ends.
        QCoro::Task<> run = body();
        co_await run;
    } catch (...) {
        m_automaticRecoveryInFlight.remove(id);
        throw;
    }
    m_automaticRecoveryInFlight.remove(id);
}

QCoro::Task<bool> DownloadsNotifier::autoRetryDownload(qint64 id, bool browserRecipeFallback)
{
    RetryOptions options;
    options.browserRecipeFallback = browserRecipeFallback;
    QCoro::Task<bool> retry = retryDownloadWith(id, false, options);
    co_return co_await retry;
}

// Nothing is awaited between the checks and the insert into m_retriesInFlight, so two calls on the
// same thread cannot both pass for one id.
QCoro::Task<bool> DownloadsNotifier::retryDownloadWith(qint64 id, bool manual, RetryOptions options)
{
    const Running running(*this);
    if (!workGateOpen())
        co_return false;
    // A waiting replay will do this retry, so the caller is told that it was accepted.
    if (m_pendingRecoveryReplays.count(id))
        co_return true;
    // Only the identity of the pointer matters; the number inside is not read. An attempt whose
    // token is no longer the one in the map has been overtaken and must not start anything.
    std::shared_ptr<int> token = m_recoveryTokens.value(id);
    if (!token) {
        token = std::make_shared<int>(0);
        m_recoveryTokens.insert(id, token);
    }
    if (m_retriesInFlight.contains(id)) {
        appLogger().info(QStringLiteral("Duplicate retry dispatch ignored for download %1").arg(id));
        co_return false;
    }
    m_retriesInFlight.insert(id);
    // The token outlives the attempt while a replay is waiting or running, because that replay
    // takes it up again. A newer token under the same id belongs to someone else and is left
    // alone.
    const auto finish = [this, id, token] {
        m_retriesInFlight.remove(id);
        if (!m_pendingRecoveryReplays.count(id) && !m_replaysInFlight.contains(id) && m_recoveryTokens.value(id) == token)
            m_recoveryTokens.remove(id);
    };
    bool accepted = false;
    try {
        QCoro::Task<bool> once = retryDownloadOnce(id, manual, options, token);
        accepted = co_await once;
    } catch (...) {
        finish();
        throw;
    }
    finish();
    co_return accepted;
}

QCoro::Task<> DownloadsNotifier::waitOnClock(std::chrono::milliseconds delay)
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> done = promise->future();
    // The callback shares the promise, and the scheduled call is held in this coroutine's frame
    // until the wait is over.
    const std::unique_ptr<ScheduledCall> call = m_deps.clock->callAfter(delay, this, [promise] { promise->finish(); });
    co_await done;
}

QCoro::Task<bool> DownloadsNotifier::retryDownloadOnce(qint64 id, bool manual, RetryOptions options,
                                                       std::shared_ptr<int> token)
{
    const QString label = (manual ? QStringLiteral("manual retry %1") : QStringLiteral("automatic retry %1")).arg(id);
    QCoro::Task<bool> network = networkAllowsDispatch(label, manual);
    if (!co_await network)
        co_return false;
    QCoro::Task<Result<DownloadEntity>> read = m_deps.repository->getDownloadById(id);
    const Result<DownloadEntity> found = co_await read;
    if (found.isFailure()) {
        appLogger().error(QStringLiteral("Download %1 retry blocked because its record could not be read").arg(id),
                          found.exceptionOrNull()->toString());
        setError(readableMessage(*found.exceptionOrNull()));
        co_return false;
    }
    const DownloadEntity download = *found.dataOrNull();

    std::optional<RetryDownloadPlan> plan;
    // The handlers only note what happened, since co_await is not allowed inside a catch block and
    // the rejection has to be awaited. Other exceptions pass on to retryDownloadWith, which cleans
    // up and rethrows.
    bool incompatible = false;
    std::optional<QString> cookieTimeout;
    try {
        QCoro::Task<std::optional<RetryDownloadPlan>> build = m_retryPlans->build(download);
        plan = co_await build;
    } catch (const IncompatibleSavedPlanException&) {
        incompatible = true;
    } catch (const WebViewCookieSnapshotTimeoutException& e) {
        cookieTimeout = readableMessage(e);
    }
    if (incompatible) {
        invalidateRecovery(id);
        QCoro::Task<> reject = rejectIncompatibleSavedPlan(download, manual);
        co_await reject;
        co_return false;
    }
    if (cookieTimeout) {
        appLogger().info(QStringLiteral("Cookie refresh timed out for retry %1: %2").arg(id).arg(*cookieTimeout));
        setError(QStringLiteral("Couldn't refresh the browser sign-in in time. Please try again."));
        co_return false;
    }

    // A download into the vault runs again only into a reservation it still holds, or (asked for
    // by the user) one it takes back.
    if (m_deps.vault && download_control::looksLikeVaultInboxPath(download.savePath)) {
        QCoro::Task<std::optional<QString>> reacquiring = m_deps.vault->reacquireForRetry(id, manual);
        // A value is the reason for the refusal, shown to the user as it is; an empty optional
        // lets the retry go on.
        const std::optional<QString> refused = co_await reacquiring;
        if (refused) {
            setError(*refused);
            co_return false;
        }
    }

    // A caller's wish for the fallback stands. Otherwise only a manual retry derives it, from the
    // browser intent and the class of the last error message, where a missing message counts as
    // empty text.
    bool fallback = options.browserRecipeFallback;
    if (!fallback && manual)
        fallback = failure_recovery::shouldFallbackBrowserRecipeAfterFailure(
            download.browserIntentId, DownloadErrorClassifier::classifyMessage(download.errorMessage.value_or(QString())));

    QCoro::Task<Result<bool>> ownership = m_deps.repository->isDaemonOwned(id);
    const Result<bool> owned = co_await ownership;
    if (owned.isFailure())
        co_return false;
    const bool daemonOwned = *owned.dataOrNull();

    // The holder waits here, on its clock, so that the repository does not wait a second time
    // and a replay after a busy slot does not wait again.
    if (!daemonOwned && !manual && options.applyRetryBackoff) {
        // The wait doubles with each retry and gets up to 999 ms of jitter: retryCount 3 with a
        // jitter of 250 gives 1 << 3 = 8 s, so 8250 ms. The clamp keeps the shift valid for
        // negative counts and ends the growth at 2^20 seconds.
        const int jitter = m_deps.retryJitterMs ? std::clamp(m_deps.retryJitterMs(), 0, 999)
                                                 : int(QRandomGenerator::global()->bounded(1000));
        const qint64 seconds = qint64(1) << std::clamp(download.retryCount, 0, 20);
        QCoro::Task<> wait = waitOnClock(std::chrono::milliseconds(seconds * 1000 + jitter));
        co_await wait;
        options.applyRetryBackoff = false;
    }
    // A token removed meanwhile reads as null here and differs as well, so a cancelled recovery
    // stops at this point.
    if (m_disposed || m_recoveryTokens.value(id) != token)
        co_return false;

    RetryDownloadOptions repositoryOptions;
    repositoryOptions.manualRetry = manual;
    repositoryOptions.browserRecipeFallback = fallback;
    repositoryOptions.restartFromBeginning = options.restartFromBeginning;
    // Captured in place of this, so that start can run without touching the holder.
    const std::shared_ptr<DownloadRepository> repository = m_deps.repository;
    std::function<QCoro::Task<Result<void>>()> start = [repository, id, options, plan, repositoryOptions] {
        return repository->retryDownload(id, options.applyRetryBackoff, options.consumeRetryAttempt, plan,
                                         repositoryOptions);
    };
    Result<bool> outcome = Result<bool>::success(false);
    if (daemonOwned) {
        QCoro::Task<Result<void>> run = start();
        const Result<void> started = co_await run;
        outcome = started.isFailure() ? Result<bool>::failure(started.exceptionPtr()) : Result<bool>::success(true);
    } else {
        std::weak_ptr<DownloadsNotifier> weak = weak_from_this();
        // Holds the notifier weakly, so a stored replay does not keep it alive. Once locked, the
        // pointer lives in the coroutine's frame until the nested retry ends. That retry reads the
        // record and builds the plan anew, with the backoff already switched off.
        RecoveryReplay replay = [weak, id, manual, options]() -> QCoro::Task<bool> {
            const auto holder = weak.lock();
            if (!holder)
                co_return false;
            QCoro::Task<bool> again = holder->retryDownloadWith(id, manual, options);
            co_return co_await again;
        };
        QCoro::Task<Result<bool>> admit = admitRecovery(download, replay, start, token);
        outcome = co_await admit;
    }
    if (outcome.isFailure()) {
        appLogger().error(QStringLiteral("Failed to retry download %1").arg(id), outcome.exceptionOrNull()->toString());
        setError(readableMessage(*outcome.exceptionOrNull()));
        co_return false;
    }
    // A success that holds false is no error: nothing was accepted, and no message is shown.
    if (!*outcome.dataOrNull())
        co_return false;
    // For the log only: the video format wins, then the audio format, and without either it reads
    // "default".
    const QString container = plan && plan->videoFormat ? *plan->videoFormat
        : plan && plan->audioFormat                     ? *plan->audioFormat
                                                        : QStringLiteral("default");
    appLogger().info(QStringLiteral("🔄 Download %1 retry accepted (container=%2)").arg(id).arg(container));
    co_return true;
}

QCoro::Task<> DownloadsNotifier::notifyTerminalAfterFailedRecovery(qint64 id)
{
    if (m_disposed)
        co_return;
    for (const DownloadEntity& d : std::as_const(m_state.downloads)) {
        if (d.id != id)
            continue;
        // Only a download that ended (completed, failed, cancelled) is announced.
        if (!download_control::isCancellable(d.status) && !download_control::looksLikeVaultInboxPath(d.savePath)) {
            // announce takes its own copy, so the list may change during the wait; the loop is
            // left right after it and does not use its iterator again.
            QCoro::Task<> notice = announce(d);
            co_await notice;
        }
        co_return;
    }
}

// A notification that fails with a standard exception is logged and goes no further, so it cannot
// fail the recovery that led to it.
QCoro::Task<> DownloadsNotifier::announce(DownloadEntity download)
{
    if (!m_coordinator)
        co_return;
    try {
        QCoro::Task<> notice = m_coordinator->handleTerminal(std::move(download));
        co_await notice;
    } catch (const std::exception& e) {
        appLogger().warning(QStringLiteral("Download notification failed: ") + readableMessage(e));
    }
}

} // namespace tarvo
