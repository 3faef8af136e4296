/*
 * Decides when waiting downloads start and makes sure that each start passes the same gates.
 * Requests arrive through kickQueue, timers or startNow and meet in processQueue, which lets one
 * pass run at a time and remembers requests that come meanwhile. A pass fills the free slots in
 * three phases: recoveries waiting for admission, starts the user asked for, then queued downloads
 * by priority. All state lives in the queue holder and can change at every await, so the code
 * rereads records, tokens and the disposed flag after waiting. Recovery tokens mark which attempt
 * is current, and serial numbers mark which registered replay is.
 */
#include "features/downloads/presentation/providers/download_dispatcher.h"

#include "core/errors/app_exception.h"
#include "core/logging/app_logger.h"
#include "core/network/network_monitor_service.h"
#include "core/services/circuit_breaker_service.h"
#include "core/services/process_work_admission_gate.h"
#include "core/utils/platform_detector.h"
#include "features/downloads/domain/repositories/download_repository.h"
#include "features/downloads/domain/services/download_control_rules.h"
#include "features/downloads/domain/services/download_dispatch_guard.h"
#include "features/downloads/domain/services/download_progress_registry.h"
#include "features/downloads/domain/services/download_slot_admission_service.h"
#include "features/downloads/domain/entities/download_slot_statuses.h"
#include "features/downloads/domain/rules/queue_dispatch_rules.h"
#include "features/downloads/domain/repositories/queued_download_launcher.h"
#include "features/downloads/domain/services/retry_plan_builder.h"
#include "features/downloads/domain/services/retry_scheduler_service.h"
#include "features/downloads/domain/services/smart_queue_service.h"
#include "features/downloads/presentation/providers/download_queue_settings.h"
#include "features/downloads/presentation/providers/downloads_notifier.h"

#include <QDir>
#include <QFileInfo>
#include <QThreadPool>
#include <QTimer>

namespace tarvo {

using namespace std::chrono_literals;

namespace {

// A pass nobody awaits: its failure is logged here instead of being lost.
QCoro::Task<> runDetachedPass(std::shared_ptr<DownloadsNotifier> self)
{
    // The shared pointer passed in is kept in the coroutine's frame, so the holder cannot be
    // destroyed before the pass has ended.
    try {
        QCoro::Task<> pass = self->dispatch().processQueue();
        co_await pass;
    } catch (const std::exception& e) {
        appLogger().error(QStringLiteral("Queue pass failed"), readableMessage(e));
    }
}

bool startableByExplicitStart(DownloadStatus status)
{
    return status == DownloadStatus::queued || status == DownloadStatus::pending;
}

// Tells a missing record from a failed read by the exact message text. Passes forget a missing
// download but keep one that could not be read, so changing this text in the repository alone
// would make deleted downloads linger.
bool isNotFound(const Result<DownloadEntity>& read)
{
    return read.isFailure() && read.exceptionOrNull()->message() == QLatin1String("Download not found");
}

} // namespace

// Starts a pass without waiting for it. A QCoro task starts running at once and goes on after its
// handle is dropped, so part of the pass may already have run when this returns. The holder has to
// be owned by a shared pointer, as shared_from_this requires.
void DownloadDispatcher::kickQueue()
{
    if (m_queue.m_disposed)
        return;
    QCoro::Task<> pass = runDetachedPass(m_queue.shared_from_this());
    Q_UNUSED(pass);
}

// Kicks the queue after a delay. The callback tests the disposed flag again, because the holder
// may have been disposed while the timer was running.
void DownloadDispatcher::armQueueKick(std::chrono::milliseconds delay)
{
    m_queue.m_queueKickTimer = m_queue.m_deps.clock->callAfter(delay, &m_queue, [this] {
        if (!m_queue.m_disposed)
            kickQueue();
    });
}

// Forgets the waiting replay and the token of one download. Work already under way with the old
// token finds recoveryCurrent false at its next check and gives up. Erasing an id that is not
// registered changes nothing in either map.
void DownloadDispatcher::invalidateRecovery(qint64 id)
{
    m_queue.m_pendingRecoveryReplays.erase(id);
    m_queue.m_recoveryTokens.remove(id);
    // Every control operation that gives up a recovery also stops its back-off timer.
    m_queue.m_retryScheduler->cancelRetry(id);
}

// Compares the pointers, not the numbers behind them, so a newer token for the same id makes the
// older one stale. An id without an entry yields a null pointer, which matches only a null token.
bool DownloadDispatcher::recoveryCurrent(qint64 id, const std::shared_ptr<int>& token) const
{
    return !m_queue.m_disposed && m_queue.m_recoveryTokens.value(id) == token;
}

// Tries to run a recovery's start inside slot admission. It ends in one of four ways: a real
// failure is passed on, a finished recovery gives up its token, one that must wait is registered
// for phase 1 of a later pass, and a superseded one answers false and leaves the state alone.
QCoro::Task<Result<bool>> DownloadDispatcher::admitRecovery(DownloadEntity download, RecoveryReplay replay,
                                                           std::function<QCoro::Task<Result<void>>()> start,
                                                           std::shared_ptr<int> token)
{
    const DownloadsNotifier::Running running(m_queue);
    const qint64 id = download.id;
    const DownloadStatus expected = download.status;
    // Shared with the guarded action, because an admission that succeeds does not prove that the
    // start ran: the action also reports success when it backs out.
    auto started = std::make_shared<bool>(false);
    std::weak_ptr<DownloadsNotifier> weak = m_queue.weak_from_this();
    // Admission may run this after a wait, so it holds the queue holder weakly and checks
    // everything again just before the start: the record is readable, the token current, the gate
    // open and the status the same as at the call. If a check fails it reports success without
    // starting, and started stays false.
    DownloadSlotAdmissionService::StartAction guarded = [weak, id, expected, token, start,
                                                         started]() -> QCoro::Task<Result<void>> {
        const auto holder = weak.lock();
        if (!holder)
            co_return Result<void>::success();
        QCoro::Task<Result<DownloadEntity>> read = holder->m_deps.repository->getDownloadById(id);
        const Result<DownloadEntity> current = co_await read;
        if (current.isFailure() || !holder->dispatch().recoveryCurrent(id, token) || !holder->workGateOpenFor(id)
            || current.dataOrNull()->status != expected)
            co_return Result<void>::success();
        *started = true;
        QCoro::Task<Result<void>> run = start();
        co_return co_await run;
    };
    QCoro::Task<Result<bool>> admission =
        m_queue.m_deps.slotAdmission->runIfSlotAvailable(download, limitReader(), m_queue.m_state.downloads, guarded);
    const Result<bool> admitted = co_await admission;
    // A gate closed for an update arrives as a failure, recognised by its kind and exact message.
    // It means wait, not give up, so it must not reach the branch that drops the token.
    const auto* appFailure = admitted.appExceptionOrNull();
    const bool closedForUpdate = appFailure && appFailure->kind() == AppException::Kind::Download
        && appFailure->message() == QLatin1String("process_work_admission_closed_for_update");
    if (admitted.isFailure() && !closedForUpdate) {
        if (recoveryCurrent(id, token))
            m_queue.m_recoveryTokens.remove(id);
        co_return admitted;
    }
    // The recovery is settled if its start ran, or if admission granted a slot while the gate was
    // open but the guarded action backed out, for instance because the status had changed. In the
    // second case the answer is false. The test of closedForUpdate has to come before dataOrNull,
    // since a failed result has no data to read.
    if (recoveryCurrent(id, token) && !closedForUpdate
        && (*started || (*admitted.dataOrNull() && m_queue.workGateOpenFor(id)))) {
        m_queue.m_recoveryTokens.remove(id);
        co_return Result<bool>::success(*started);
    }
    // What is left is a recovery that found no slot or a closed gate. The record is read again and
    // the token checked on both sides of the await, so that a download cancelled or changed
    // meanwhile is not registered.
    if (recoveryCurrent(id, token)) {
        QCoro::Task<Result<DownloadEntity>> reread = m_queue.m_deps.repository->getDownloadById(id);
        const Result<DownloadEntity> after = co_await reread;
        if (recoveryCurrent(id, token) && after.isSuccess() && after.dataOrNull()->status == expected) {
            // The fresh serial marks this entry as newer than any copy a running pass may hold.
            m_queue.m_pendingRecoveryReplays[id] = DownloadsNotifier::ReplayEntry{replay, expected, ++m_queue.m_nextReplaySerial};
            appLogger().info(QStringLiteral("Recovery for %1 is waiting for download admission.").arg(id));
            // Admission reported a closed gate although the gate is now open for this id, so a
            // short timer brings the next pass.
            if (closedForUpdate && m_queue.workGateOpenFor(id) && !m_queue.m_disposed)
                armQueueKick(100ms);
            // For a waiting recovery the answer is whether the gate is open, not whether the start
            // ran.
            co_return Result<bool>::success(m_queue.workGateOpenFor(id));
        }
    }
    co_return Result<bool>::success(false);
}

// Removes the id from the dispatches in flight however the start ends.
class DownloadsNotifier::DispatchClaim {
public:
    // The caller puts the id into the set and the claim only takes it out. It keeps a reference,
    // so the set has to outlive it, and a copy would release the id too early, which is why
    // copying is deleted.
    DispatchClaim(QSet<qint64>& inFlight, qint64 id) : m_inFlight(inFlight), m_id(id) {}
    DispatchClaim(const DispatchClaim&) = delete;
    DispatchClaim& operator=(const DispatchClaim&) = delete;
    ~DispatchClaim() { m_inFlight.remove(m_id); }

private:
    QSet<qint64>& m_inFlight;
    qint64 m_id;
};

// Runs at most one pass at a time. A caller that arrives during a pass, a closed gate or a hold
// returns at once, so awaiting this does not mean that a pass has run.
QCoro::Task<> DownloadDispatcher::processQueue()
{
    const DownloadsNotifier::Running running(m_queue);
    // While a pending update closes the gate, a pass still starts the downloads a recovery takes up.
    if (m_queue.m_disposed || !m_queue.workGateOpenForAny())
        co_return;
    // Requests made during a pass collapse into one flag: three of them lead to a single further
    // pass. No await lies between this test and setting m_processingQueue, so two callers cannot
    // both get through.
    if (m_queue.m_processingQueue) {
        m_queue.m_queueRerunRequested = true;
        co_return;
    }
    // Ending the hold starts a pass, so nothing needs recording here.
    if (m_queue.m_automaticDispatchHoldCount > 0)
        co_return;
    m_queue.m_processingQueue = true;
    PassContext pass;
    // The exception is kept until the timer is armed and the flag cleared. Rethrown earlier, it
    // would leave m_processingQueue set and every later pass would return at once.
    std::exception_ptr failure;
    try {
        QCoro::Task<> run = runQueuePass(pass);
        co_await run;
    } catch (...) {
        failure = std::current_exception();
    }
    // Downloads held back by a circuit breaker need a pass once the cooldown is over, so one is
    // scheduled for the shortest hold this pass met.
    if (pass.shortestHold && !m_queue.m_disposed)
        m_queue.m_breakerHoldTimer = m_queue.m_deps.clock->callAfter(*pass.shortestHold, &m_queue, [this] {
            if (!m_queue.m_disposed)
                kickQueue();
        });
    // Cleared before the rerun below, because kickQueue begins the new pass immediately. With the
    // flag still set, that pass would only ask for another rerun and return.
    m_queue.m_processingQueue = false;
    if (m_queue.m_queueRerunRequested && !m_queue.m_disposed) {
        m_queue.m_queueRerunRequested = false;
        kickQueue();
    }
    if (failure)
        std::rethrow_exception(failure);
}

// One pass over the three phases, whose order is their precedence for the free slots. Early
// returns are normal here: what was not started stays registered or queued for a later pass.
QCoro::Task<> DownloadDispatcher::runQueuePass(PassContext& pass)
{
    // With automatic start off, a pass still has work if the user asked for a start or a recovery
    // is waiting.
    if (!m_queue.settings().autoStartDownloads && m_queue.m_retainedExplicitStarts.isEmpty() && m_queue.m_pendingRecoveryReplays.empty())
        co_return;
    QCoro::Task<bool> network = networkAllowsDispatch(QStringLiteral("queue"));
    if (!co_await network || m_queue.m_disposed)
        co_return;
    const int limit = m_queue.effectiveMaxConcurrent();
    int active = 0;
    for (const DownloadEntity& d : std::as_const(m_queue.m_state.downloads))
        if (occupiesDownloadSlot(d.status))
            ++active;
    if (active >= limit)
        co_return;
    // With a limit of 3 and two downloads occupying slots, one slot is free. The number is counted
    // down by hand during the pass rather than read again from the list.
    pass.freeSlots = limit - active;

    QCoro::Task<Result<QSet<qint64>>> ownership = m_queue.m_deps.repository->getDaemonOwnedDownloadIds();
    const Result<QSet<qint64>> owned = co_await ownership;
    if (m_queue.m_disposed)
        co_return;
    // Without the set of daemon-owned downloads a pass cannot tell which ones the daemon already
    // runs, so it starts nothing rather than risk starting one twice.
    if (owned.isFailure()) {
        appLogger().warning(QStringLiteral("[TDM] Queue ownership lookup failed; legacy auto-start is paused."));
        co_return;
    }
    const QSet<qint64> daemonOwned = *owned.dataOrNull();

    // Phase 1: recoveries that waited for admission.
    std::vector<std::pair<qint64, DownloadsNotifier::ReplayEntry>> replays(m_queue.m_pendingRecoveryReplays.begin(),
                                                        m_queue.m_pendingRecoveryReplays.end());
    // Goes over a copy, since replays and cancellations change the map during the awaits. Each
    // entry therefore has to be looked up again before it is used.
    for (const auto& [id, entry] : replays) {
        if (m_queue.m_disposed || pass.freeSlots <= 0)
            co_return;
        if (!m_queue.workGateOpenFor(id) || m_queue.m_retriesInFlight.contains(id))
            continue;
        QCoro::Task<Result<DownloadEntity>> read = m_queue.m_deps.repository->getDownloadById(id);
        const Result<DownloadEntity> current = co_await read;
        // The entry counts only if it is still the one that was copied. If the copy has serial 4
        // and the recovery was registered again as 5 during the read, this round leaves the new
        // entry for a later pass.
        auto registered = m_queue.m_pendingRecoveryReplays.find(id);
        if (registered == m_queue.m_pendingRecoveryReplays.end() || registered->second.serial != entry.serial)
            continue;
        // An unreadable database is no reason to forget a recovery; a missing record is.
        if (current.isFailure() && !isNotFound(current))
            continue;
        // The recovery was meant for the status it was registered with. Once the record is gone or
        // has moved on, the replay no longer applies.
        if (current.isFailure() || current.dataOrNull()->status != entry.status) {
            m_queue.m_pendingRecoveryReplays.erase(registered);
            continue;
        }
        // Comes before the entry is erased, so a recovery held back by its platform stays
        // registered.
        if (holdFor(*current.dataOrNull(), pass))
            continue;
        // The token is noted and the entry removed before the replay runs, because the replay may
        // register itself again. Erasing afterwards would throw that new entry away.
        const std::shared_ptr<int> token = m_queue.m_recoveryTokens.value(id);
        m_queue.m_pendingRecoveryReplays.erase(registered);
        m_queue.m_replaysInFlight.insert(id);
        bool started = false;
        std::exception_ptr thrown;
        try {
            QCoro::Task<bool> replay = entry.replay();
            started = co_await replay;
        } catch (...) {
            thrown = std::current_exception();
        }
        // The token is still current and no new entry exists, so the replay ended without
        // settling, replacing or cancelling the recovery. If the status is unchanged, the same
        // entry goes back for a later pass; otherwise the token is dropped. Both steps are skipped
        // if the token changed during the reread.
        if (!m_queue.m_disposed && token && m_queue.m_recoveryTokens.value(id) == token && !m_queue.m_pendingRecoveryReplays.contains(id)) {
            QCoro::Task<Result<DownloadEntity>> reread = m_queue.m_deps.repository->getDownloadById(id);
            const Result<DownloadEntity> after = co_await reread;
            if (!m_queue.m_disposed && m_queue.m_recoveryTokens.value(id) == token) {
                if (after.isSuccess() && after.dataOrNull()->status == entry.status)
                    m_queue.m_pendingRecoveryReplays[id] = entry;
                else
                    m_queue.m_recoveryTokens.remove(id);
            }
        }
        // The mark goes before the rethrow, so a replay that threw does not leave its id listed as
        // in flight.
        m_queue.m_replaysInFlight.remove(id);
        if (thrown)
            std::rethrow_exception(thrown);
        if (started)
            --pass.freeSlots;
    }

    // Phase 2: downloads the user asked to start now.
    const QList<qint64> explicitStarts = m_queue.m_retainedExplicitStarts;
    // Also a copy, because a successful start removes its id from the retained list inside the
    // loop.
    for (qint64 id : explicitStarts) {
        if (m_queue.m_disposed || pass.freeSlots <= 0)
            co_return;
        // Recoveries belong to phase 1. The request stays retained, so it is considered again once
        // the recovery is settled.
        if (m_queue.m_pendingRecoveryReplays.contains(id))
            continue;
        QCoro::Task<Result<DownloadEntity>> read = m_queue.m_deps.repository->getDownloadById(id);
        const Result<DownloadEntity> current = co_await read;
        if (current.isFailure() && !isNotFound(current))
            continue;
        // A download that is still startable and not owned by the daemon is tried, and its request
        // is dropped only when the start succeeds. A missing record, another status or daemon
        // ownership ends the request in the else branch. A read error, handled above, keeps it.
        if (current.isSuccess() && startableByExplicitStart(current.dataOrNull()->status) && !daemonOwned.contains(id)) {
            if (holdFor(*current.dataOrNull(), pass))
                continue;
            QCoro::Task<bool> start = startQueuedDownload(*current.dataOrNull(), true);
            if (co_await start) {
                m_queue.m_retainedExplicitStarts.removeAll(id);
                --pass.freeSlots;
            }
        } else {
            m_queue.m_retainedExplicitStarts.removeAll(id);
        }
    }

    // Phase 3: automatic dispatch by priority.
    if (!m_queue.settings().autoStartDownloads || pass.freeSlots <= 0 || m_queue.m_disposed)
        co_return;
    // With every circuit closed no platform holds a download back, and the platform of each queued
    // link need not be worked out.
    const auto breaker = m_queue.m_deps.circuitBreaker && !m_queue.m_deps.circuitBreaker->allClosed() ? m_queue.m_deps.circuitBreaker : nullptr;
    // Downloads that belong to the first two phases are passed over, so a failed attempt there is
    // not repeated here in the same pass. Of the circuit states only open excludes a download now;
    // half-open ones are left to holdFor, which can let one through.
    const auto skipped = [this, breaker](const DownloadEntity& d) {
        if (m_queue.m_retainedExplicitStarts.contains(d.id) || m_queue.m_pendingRecoveryReplays.contains(d.id))
            return true;
        return breaker
            && breaker->getState(videoPlatformName(PlatformDetector::detectPlatform(d.url)))
                   == CircuitBreakerState::open;
    };
    const QList<DownloadEntity> selected =
        selectQueuedDownloadsForDispatch(daemonOwned, m_queue.m_state.downloads, skipped, pass.freeSlots);
    for (const DownloadEntity& chosen : selected) {
        // Starting a download can take a while, so the setting is read again before each one and
        // switching automatic start off takes effect in the middle of a pass.
        if (m_queue.m_disposed || !m_queue.settings().autoStartDownloads)
            co_return;
        QCoro::Task<Result<DownloadEntity>> read = m_queue.m_deps.repository->getDownloadById(chosen.id);
        const Result<DownloadEntity> current = co_await read;
        if (m_queue.m_disposed)
            co_return;
        // The selection came from the in-memory list; the stored record decides. Unlike an
        // explicit start, automatic dispatch does not accept the pending status.
        if (current.isFailure() || current.dataOrNull()->status != DownloadStatus::queued)
            continue;
        if (holdFor(*current.dataOrNull(), pass))
            continue;
        // The selection already bounds the number of starts; the answer is not counted.
        QCoro::Task<bool> start = startQueuedDownload(*current.dataOrNull());
        co_await start;
    }
    if (m_queue.m_disposed || !m_queue.m_deps.circuitBreaker || m_queue.m_deps.circuitBreaker->allClosed())
        co_return;
    // Downloads passed over for an open circuit never reached holdFor. They go through it here
    // only so that their remaining cooldown counts towards the timer processQueue sets; the
    // answers are not used.
    for (const DownloadEntity& d : std::as_const(m_queue.m_state.downloads))
        if (d.status == DownloadStatus::queued && !daemonOwned.contains(d.id))
            holdFor(d, pass);
}

// No value means the download may go ahead. Otherwise the wait is returned and also lowers the
// pass's shortest hold: after holds of 30 and 8 seconds, the next pass is timed for 8.
std::optional<std::chrono::milliseconds> DownloadDispatcher::holdFor(const DownloadEntity& download, PassContext& pass)
{
    if (!m_queue.m_deps.circuitBreaker)
        return std::nullopt;
    CircuitBreakerService& breaker = *m_queue.m_deps.circuitBreaker;
    const QString platform = videoPlatformName(PlatformDetector::detectPlatform(download.url));
    const CircuitBreakerState state = breaker.getState(platform);
    if (state == CircuitBreakerState::closed)
        return std::nullopt;
    // A half-open platform is being tested with a probe. One counts as busy if the breaker has it
    // in flight or if this pass already let one through that the breaker may not know of yet.
    const bool probeBusy = pass.halfOpenLetThrough.contains(platform) || breaker.hasHalfOpenProbeInFlight(platform);
    const auto hold = breakerDispatchHold(probeBusy, breaker.getRemainingCooldownSeconds(platform), state);
    // Letting a download through on a half-open platform is noted in the pass, so a second one
    // from the same platform meets a busy probe.
    if (!hold) {
        if (state == CircuitBreakerState::halfOpen)
            pass.halfOpenLetThrough.insert(platform);
        return std::nullopt;
    }
    const std::chrono::milliseconds ms = *hold;
    if (!pass.shortestHold || ms < *pass.shortestHold)
        pass.shortestHold = ms;
    return ms;
}

// Without a guard there is no network restriction. The refusal is always logged, but shown to the
// user only if exposeError is set, as it is for starts the user asked for.
QCoro::Task<bool> DownloadDispatcher::networkAllowsDispatch(QString reason, bool exposeError)
{
    if (!m_queue.m_deps.dispatchGuard)
        co_return true;
    QCoro::Task<bool> allows = m_queue.m_deps.dispatchGuard->allowsDispatch();
    if (co_await allows)
        co_return true;
    appLogger().info(QStringLiteral("[WiFi-only] Dispatch blocked: ") + reason);
    if (exposeError && !m_queue.m_disposed)
        m_queue.setError(QStringLiteral("Wi-Fi-only mode requires a Wi-Fi connection."));
    co_return false;
}

// Only downloads saved into the Vault's inbox are restricted; other paths, or having no Vault,
// pass. An inbox download needs an unlocked Vault and must not be daemon-owned.
bool DownloadDispatcher::vaultAllowsDispatch(const DownloadEntity& download, bool daemonOwned)
{
    if (!download_control::looksLikeVaultInboxPath(download.savePath))
        return true;
    try {
        const std::shared_ptr<VaultGate>& vault = m_queue.m_deps.vault;
        if (!vault || !vault->isInboxPath(download.savePath))
            return true;
        if (daemonOwned) {
            appLogger().warning(QStringLiteral("Vault download %1 cannot run while daemon-owned.").arg(download.id));
            return false;
        }
        if (vault->isUnlocked()) {
            vault->touch();
            return true;
        }
        appLogger().warning(QStringLiteral("Vault download %1 remains queued until Vault is unlocked.").arg(download.id));
    } catch (const std::exception& e) {
        // If the check itself throws, the answer is no, so a download that may belong to the Vault
        // does not start on an unresolved path.
        appLogger().error(QStringLiteral("Vault dispatch gate could not resolve inbox ownership"), readableMessage(e));
    }
    return false;
}

// Answers true only if admission granted the start. Most refusals leave the record untouched, so a
// later pass can try again; the exceptions are the branches that call failDownload.
QCoro::Task<bool> DownloadDispatcher::startQueuedDownload(DownloadEntity download, bool exposeNetworkError)
{
    const DownloadsNotifier::Running running(m_queue);
    if (!m_queue.workGateOpenFor(download.id))
        co_return false;
    QCoro::Task<bool> network =
        networkAllowsDispatch(QStringLiteral("queued download %1").arg(download.id), exposeNetworkError);
    if (!co_await network)
        co_return false;
    if (!vaultAllowsDispatch(download))
        co_return false;
    // The gate is tested a second time because it may have closed during the network check.
    if (!m_queue.workGateOpenFor(download.id))
        co_return false;
    // Catches a second start of the same download while the first is still preparing. There is no
    // await between the test and the insert, so two starts cannot both take the id.
    if (m_queue.m_dispatchesInFlight.contains(download.id)) {
        appLogger().info(QStringLiteral("[Queue] Duplicate dispatch ignored for download %1").arg(download.id));
        co_return false;
    }
    m_queue.m_dispatchesInFlight.insert(download.id);
    // Declared right after the insert, so every return below, and an exception too, releases the
    // id.
    DownloadsNotifier::DispatchClaim claim(m_queue.m_dispatchesInFlight, download.id);

    // A one-shot POST that has to come out of the queue is failed for good, because its request
    // must not be sent again.
    if (download.downloadMethod == download_method::ytdlpPostOnce) {
        QCoro::Task<Result<void>> fail = m_queue.m_deps.repository->failDownload(
            download.id, QStringLiteral("The one-shot browser POST is no longer available; replay is disabled."));
        co_await fail;
        co_return false;
    }

    QCoro::Task<PreparedLaunch> prepare = prepareLaunch(download, QueuedLaunchOptions{});
    const PreparedLaunch prepared = co_await prepare;
    if (prepared.refusal == PreparedLaunch::Refusal::incompatiblePlan) {
        QCoro::Task<> reject = rejectIncompatibleSavedPlan(download, exposeNetworkError);
        co_await reject;
        co_return false;
    }
    if (prepared.refusal == PreparedLaunch::Refusal::cookieTimeout) {
        appLogger().info(QStringLiteral("Cookie refresh timed out for queued download %1: ").arg(download.id)
                         + prepared.refusalText);
        m_queue.setError(QStringLiteral("Couldn't refresh the browser sign-in in time. Please try again."));
        co_return false;
    }

    // The launch is fully prepared before a slot is asked for, so slow preparation does not take
    // place inside admission. The start action is handed over and not called here.
    QCoro::Task<Result<bool>> admission =
        m_queue.m_deps.slotAdmission->runIfSlotAvailable(download, limitReader(), m_queue.m_state.downloads, prepared.launch.start);
    const Result<bool> admitted = co_await admission;
    if (admitted.isSuccess()) {
        // No slot was available. That is no error, and the download keeps its place in the queue.
        if (!*admitted.dataOrNull())
            co_return false;
        appLogger().info(QStringLiteral("✅ [Queue] Queued download %1 started (container=%2)")
                             .arg(download.id)
                             .arg(prepared.launch.container));
        co_return true;
    }
    const Exception& failure = *admitted.exceptionOrNull();
    appLogger().error(QStringLiteral("❌ [Queue] Failed to start queued download %1").arg(download.id),
                      failure.toString());
    // A failed start normally leaves the download as it is for another attempt. It is marked
    // failed if the error is one that repeating cannot mend, or if the download is a native
    // one-shot POST, which is not repeated whatever the error was.
    if (download.downloadMethod == download_method::nativePostOnce || shouldTerminallyFailQueuedStart(failure)) {
        QCoro::Task<Result<void>> fail = m_queue.m_deps.repository->failDownload(download.id, readableMessage(failure));
        co_await fail;
    }
    co_return false;
}

// Turns the two expected exceptions into a refusal value, since C++ does not allow co_await inside
// a catch handler and the caller has to await the rejection. Any other exception goes on to the
// caller.
QCoro::Task<DownloadDispatcher::PreparedLaunch> DownloadDispatcher::prepareLaunch(DownloadEntity download,
                                                                                QueuedLaunchOptions options)
{
    PreparedLaunch prepared;
    try {
        QCoro::Task<QueuedDownloadLaunch> prepare = m_queue.m_deps.launcher->prepare(download, options);
        prepared.launch = co_await prepare;
    } catch (const IncompatibleSavedPlanException&) {
        prepared.refusal = PreparedLaunch::Refusal::incompatiblePlan;
    } catch (const WebViewCookieSnapshotTimeoutException& e) {
        prepared.refusal = PreparedLaunch::Refusal::cookieTimeout;
        prepared.refusalText = readableMessage(e);
    }
    co_return prepared;
}

// Returns a function rather than a number, so admission sees the limit as it is when it asks. It
// holds the holder weakly and answers 1 once the holder is gone or disposed.
std::function<int()> DownloadDispatcher::limitReader()
{
    std::weak_ptr<DownloadsNotifier> weak = m_queue.weak_from_this();
    return [weak] {
        const auto holder = weak.lock();
        return !holder || holder->m_disposed ? 1 : holder->effectiveMaxConcurrent();
    };
}

QCoro::Task<> DownloadDispatcher::rejectIncompatibleSavedPlan(DownloadEntity download, bool exposeError)
{
    static const QString message =
        QStringLiteral("This download's saved settings can't be read by this app version. Create the download again.");
    appLogger().warning(QStringLiteral("[Retry] Refusing incompatible saved plan for download %1").arg(download.id));
    QCoro::Task<Result<void>> fail = m_queue.m_deps.repository->failDownload(download.id, message);
    const Result<void> failed = co_await fail;
    // If the rejection cannot be stored, that error is shown whatever exposeError says. The
    // message about the saved plan appears only when exposeError is set.
    if (failed.isFailure()) {
        appLogger().error(QStringLiteral("Failed to record incompatible plan for download %1").arg(download.id),
                          failed.exceptionOrNull()->toString());
        m_queue.setError(readableMessage(*failed.exceptionOrNull()));
    } else if (exposeError) {
        m_queue.setError(message);
    }
}

// Records the user's wish in m_retainedExplicitStarts and runs a pass, so the start goes through
// phase 2 with its usual checks. With retainWhileBlocked the wish is recorded even while the gate
// is closed, and a later pass can act on it.
QCoro::Task<> DownloadDispatcher::startNow(qint64 id, bool retainWhileBlocked)
{
    const DownloadsNotifier::Running running(m_queue);
    if (!m_queue.workGateOpenFor(id) && !retainWhileBlocked)
        co_return;
    QCoro::Task<Result<DownloadEntity>> read = m_queue.m_deps.repository->getDownloadById(id);
    const Result<DownloadEntity> found = co_await read;
    if (found.isFailure() || m_queue.m_disposed)
        co_return;
    const DownloadEntity download = *found.dataOrNull();
    QCoro::Task<Result<bool>> ownership = m_queue.m_deps.repository->isDaemonOwned(id);
    const Result<bool> owned = co_await ownership;
    if (owned.isFailure()) {
        m_queue.setError(readableMessage(*owned.exceptionOrNull()));
        co_return;
    }
    if (*owned.dataOrNull()) {
        appLogger().info(QStringLiteral("[TDM] Start-now ignored for daemon-owned download %1; the daemon scheduler "
                                        "already owns dispatch.")
                             .arg(id));
        co_return;
    }
    if (!startableByExplicitStart(download.status)) {
        appLogger().info(QStringLiteral("▶️ [Queue] Start-now ignored, download %1 is already %2")
                             .arg(id)
                             .arg(toDbString(download.status)));
        co_return;
    }
    if (!vaultAllowsDispatch(download))
        co_return;
    const int limit = m_queue.effectiveMaxConcurrent();
    appLogger().info(QStringLiteral("▶️ [Queue] Start requested: ") + download.filename);
    // Added before the pass so that the wish survives if the pass returns early or finds no free
    // slot. The test keeps an id from being listed twice.
    if (!m_queue.m_retainedExplicitStarts.contains(id))
        m_queue.m_retainedExplicitStarts << id;
    QCoro::Task<> pass = processQueue();
    co_await pass;
    QCoro::Task<Result<DownloadEntity>> reread = m_queue.m_deps.repository->getDownloadById(id);
    const Result<DownloadEntity> after = co_await reread;
    // The pass may have skipped this download, or another pass may have been running, so the
    // stored status decides. If the download is still startable, the request stays retained for a
    // later pass.
    if (after.isSuccess() && startableByExplicitStart(after.dataOrNull()->status)) {
        appLogger().info(QStringLiteral("⏳ [Queue] Start request for %1 is waiting for a slot (limit=%2).")
                             .arg(download.filename)
                             .arg(limit));
        co_return;
    }
    // The download has left the startable states, or its record could not be read again, so the
    // request is dropped.
    m_queue.m_retainedExplicitStarts.removeAll(id);
}

// Holds can be nested, and passes stay off until each has been ended. The answer is the number of
// holds before this one, so the first caller gets 0.
int DownloadDispatcher::beginAutomaticDispatchHold()
{
    return m_queue.m_automaticDispatchHoldCount++;
}

// Only the end of the last hold starts a pass: with two holds open, the first end just lowers the
// count to 1. An end without a matching begin is ignored, which keeps the count from going
// negative.
void DownloadDispatcher::endAutomaticDispatchHold()
{
    if (m_queue.m_automaticDispatchHoldCount <= 0)
        return;
    if (--m_queue.m_automaticDispatchHoldCount == 0 && !m_queue.m_disposed)
        kickQueue();
}

// Replaces any replay already waiting for the id. The higher serial lets a pass working from an
// older copy notice the change and leave the new entry alone. It starts no pass itself.
void DownloadDispatcher::queueRecoveryReplay(qint64 id, RecoveryReplay replay, DownloadStatus status)
{
    if (m_queue.m_disposed)
        return;
    m_queue.m_pendingRecoveryReplays[id] = DownloadsNotifier::ReplayEntry{std::move(replay), status, ++m_queue.m_nextReplaySerial};
}

} // namespace tarvo
