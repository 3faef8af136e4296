/*
 * Decides which waiting downloads start, and when. A pass counts the free slots, then spends them
 * on waiting recoveries, on explicit user starts and on automatic picks, in that order. Starts of
 * queued downloads go through one routine that checks gate, network and duplicates before asking
 * for a slot. Passes never overlap: a request made during a pass sets a flag that brings one more
 * pass afterwards. Since state can change at each await, the code reads records and flags again
 * after waiting.
 */
#include "features/downloads/presentation/providers/downloads_notifier.h"

#include "core/logging/app_logger.h"
#include "core/services/circuit_breaker_service.h"
#include "core/utils/platform_detector.h"
#include "features/downloads/domain/repositories/download_repository.h"
#include "features/downloads/domain/services/download_dispatch_guard.h"
#include "features/downloads/domain/services/download_slot_admission_service.h"
#include "features/downloads/domain/services/download_slot_statuses.h"
#include "features/downloads/domain/services/queue_dispatch_rules.h"
#include "features/downloads/domain/services/queued_download_launcher.h"
#include "features/downloads/presentation/providers/download_queue_settings.h"

namespace tarvo {

namespace {

// Wider than the automatic phase, which takes queued downloads alone: an explicit start also
// accepts a pending one.
bool startableByExplicitStart(DownloadStatus status)
{
    return status == DownloadStatus::queued || status == DownloadStatus::pending;
}

// The test rests on the exact message text. If the repository words it differently, a missing
// record counts as an unreadable one and its recovery or start request is kept instead of dropped.
bool isNotFound(const Result<DownloadEntity>& read)
{
    return read.isFailure() && read.exceptionOrNull()->message() == QLatin1String("Download not found");
}

} // namespace

// Removes the id from the dispatches in flight however the start ends.
class DownloadsNotifier::DispatchClaim {
public:
    DispatchClaim(QSet<qint64>& inFlight, qint64 id) : m_inFlight(inFlight), m_id(id) {}
    // A copy would remove the id when the first of the two is destroyed, while the start is still
    // running.
    DispatchClaim(const DispatchClaim&) = delete;
    DispatchClaim& operator=(const DispatchClaim&) = delete;
    ~DispatchClaim() { m_inFlight.remove(m_id); }

private:
    QSet<qint64>& m_inFlight;
    qint64 m_id;
};

QCoro::Task<> DownloadsNotifier::processQueue()
{
    const Running running(*this);
    if (m_disposed || !workGateOpen())
        co_return;
    // Several requests during one pass collapse into a single rerun, because the flag holds no
    // count.
    if (m_processingQueue) {
        m_queueRerunRequested = true;
        co_return;
    }
    // Ending the hold starts a pass, so nothing needs recording here.
    if (m_automaticDispatchHoldCount > 0)
        co_return;
    m_processingQueue = true;
    PassContext pass;
    // The exception is kept until the timer is set and the busy flag is cleared. Leaving early
    // would keep the flag set, and later calls would do no more than ask for a rerun.
    std::exception_ptr failure;
    try {
        QCoro::Task<> run = runQueuePass(pass);
        co_await run;
    } catch (...) {
        failure = std::current_exception();
    }
    // Wakes the queue when the shortest circuit hold seen in this pass ends, as nothing else here
    // would retry a held download at that moment.
    if (pass.shortestHold && !m_disposed)
        m_breakerHoldTimer = m_deps.clock->callAfter(*pass.shortestHold, this, [this] {
            if (!m_disposed)
                kickQueue();
        });
    // Must come before the kick below, or a pass started from there would find the queue busy and
    // return.
    m_processingQueue = false;
    if (m_queueRerunRequested && !m_disposed) {
        m_queueRerunRequested = false;
        kickQueue();
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> DownloadsNotifier::runQueuePass(PassContext& pass)
{
    // With automatic start switched off, a pass still has work if the user asked for a start or a
    // recovery is waiting.
    if (!settings().autoStartDownloads && m_retainedExplicitStarts.isEmpty() && m_pendingRecoveryReplays.empty())
        co_return;
    QCoro::Task<bool> network = networkAllowsDispatch(QStringLiteral("queue"));
    if (!co_await network || m_disposed)
        co_return;
    const int limit = effectiveMaxConcurrent();
    int active = 0;
    for (const DownloadEntity& d : std::as_const(m_state.downloads))
        if (occupiesDownloadSlot(d.status))
            ++active;
    // The count can exceed the limit, for example after the limit was lowered. With a limit of 3
    // and 2 active downloads, 1 free slot remains.
    if (active >= limit)
        co_return;
    pass.freeSlots = limit - active;

    QCoro::Task<Result<QSet<qint64>>> ownership = m_deps.repository->getDaemonOwnedDownloadIds();
    const Result<QSet<qint64>> owned = co_await ownership;
    if (m_disposed)
        co_return;
    // Without the ownership list a download run by the daemon could be started a second time, so
    // the whole pass stops. Recoveries and explicit starts stay registered for a later one.
    if (owned.isFailure()) {
        appLogger().warning(QStringLiteral("[TDM] Queue ownership lookup failed; legacy auto-start is paused."));
        co_return;
    }
    const QSet<qint64> daemonOwned = *owned.dataOrNull();

    // Phase 1: recoveries that waited for admission.
    std::vector<std::pair<qint64, ReplayEntry>> replays(m_pendingRecoveryReplays.begin(),
                                                        m_pendingRecoveryReplays.end());
    for (const auto& [id, entry] : replays) {
        if (m_disposed || !workGateOpen() || pass.freeSlots <= 0)
            co_return;
        if (m_retriesInFlight.contains(id))
            continue;
        QCoro::Task<Result<DownloadEntity>> read = m_deps.repository->getDownloadById(id);
        const Result<DownloadEntity> current = co_await read;
        // The entry is looked up afresh after the wait, since the old iterator may be invalid. A
        // different serial means a newer replay was registered for this id, and that one is left
        // for its own turn.
        auto registered = m_pendingRecoveryReplays.find(id);
        if (registered == m_pendingRecoveryReplays.end() || registered->second.serial != entry.serial)
            continue;
        // An unreadable database is no reason to forget a recovery; a missing record is.
        if (current.isFailure() && !isNotFound(current))
            continue;
        // A recovery belongs to the status it was registered with. If the record is gone or has
        // moved on, replaying it would act on an outdated state.
        if (current.isFailure() || current.dataOrNull()->status != entry.status) {
            m_pendingRecoveryReplays.erase(registered);
            continue;
        }
        // A held recovery stays registered, and its waiting time feeds the timer set at the end of
        // the pass.
        if (holdFor(*current.dataOrNull(), pass))
            continue;
        // The token is taken before the replay so that a change of ownership during the replay can
        // be noticed: it is compared by pointer, not by value. Erasing the entry first lets an
        // entry found afterwards be recognised as newly registered by someone else.
        const std::shared_ptr<int> token = m_recoveryTokens.value(id);
        m_pendingRecoveryReplays.erase(registered);
        m_replaysInFlight.insert(id);
        bool started = false;
        // Kept for later because a catch block cannot contain co_await, and the record must be
        // read again before the exception goes on.
        std::exception_ptr thrown;
        try {
            QCoro::Task<bool> replay = entry.replay();
            started = co_await replay;
        } catch (...) {
            thrown = std::current_exception();
        }
        // Nobody took over this recovery, so its outcome decides. If the record still has the
        // registered status, the replay changed nothing and the entry returns with its old serial;
        // otherwise, or if the record can't be read, the token is dropped.
        if (!m_disposed && token && m_recoveryTokens.value(id) == token && !m_pendingRecoveryReplays.contains(id)) {
            QCoro::Task<Result<DownloadEntity>> reread = m_deps.repository->getDownloadById(id);
            const Result<DownloadEntity> after = co_await reread;
            if (!m_disposed && m_recoveryTokens.value(id) == token) {
                if (after.isSuccess() && after.dataOrNull()->status == entry.status)
                    m_pendingRecoveryReplays[id] = entry;
                else
                    m_recoveryTokens.remove(id);
            }
        }
        m_replaysInFlight.remove(id);
        if (thrown)
            std::rethrow_exception(thrown);
        // Only a replay that reports a start uses up a slot, so with 2 free slots and one refused
        // replay both remain.
        if (started)
            --pass.freeSlots;
    }

    // Phase 2: downloads the user asked to start now.
    const QList<qint64> explicitStarts = m_retainedExplicitStarts;
    // Walks a copy, since requests are removed inside the loop and new ones can arrive during the
    // waits.
    for (qint64 id : explicitStarts) {
        if (m_disposed || pass.freeSlots <= 0)
            co_return;
        // A recovery still waiting for the same download goes first; the start request is kept.
        if (m_pendingRecoveryReplays.contains(id))
            continue;
        QCoro::Task<Result<DownloadEntity>> read = m_deps.repository->getDownloadById(id);
        const Result<DownloadEntity> current = co_await read;
        // A failed read other than a missing record proves nothing about the download, so the
        // request survives until the next pass.
        if (current.isFailure() && !isNotFound(current))
            continue;
        if (current.isSuccess() && startableByExplicitStart(current.dataOrNull()->status) && !daemonOwned.contains(id)) {
            if (holdFor(*current.dataOrNull(), pass))
                continue;
            // The user asked for this start, so a network refusal is shown as an error here,
            // unlike in the automatic phase.
            QCoro::Task<bool> start = startQueuedDownload(*current.dataOrNull(), true);
            if (co_await start) {
                m_retainedExplicitStarts.removeAll(id);
                --pass.freeSlots;
            }
        } else {
            // The record is missing, has left the startable statuses or belongs to the daemon, so
            // the request can no longer be met.
            m_retainedExplicitStarts.removeAll(id);
        }
    }

    // Phase 3: automatic dispatch by priority.
    if (!settings().autoStartDownloads || pass.freeSlots <= 0 || m_disposed)
        co_return;
    // With every circuit closed no platform holds a download back, and the platform of each queued
    // link need not be worked out.
    const auto breaker = m_deps.circuitBreaker && !m_deps.circuitBreaker->allClosed() ? m_deps.circuitBreaker : nullptr;
    // Leaves out downloads the earlier phases are responsible for, and those whose platform has an
    // open circuit. Half-open platforms stay in, because one probe may go through; the hold check
    // below decides that.
    const auto skipped = [this, breaker](const DownloadEntity& d) {
        if (m_retainedExplicitStarts.contains(d.id) || m_pendingRecoveryReplays.contains(d.id))
            return true;
        return breaker
            && breaker->getState(videoPlatformName(PlatformDetector::detectPlatform(d.url)))
                   == CircuitBreakerState::open;
    };
    const QList<DownloadEntity> selected =
        selectQueuedDownloadsForDispatch(daemonOwned, m_state.downloads, skipped, pass.freeSlots);
    for (const DownloadEntity& chosen : selected) {
        if (m_disposed || !settings().autoStartDownloads)
            co_return;
        // The selection was made from the list in memory, and earlier starts in this loop have
        // waited since. The stored status decides, so a download paused or started meanwhile is
        // passed over.
        QCoro::Task<Result<DownloadEntity>> read = m_deps.repository->getDownloadById(chosen.id);
        const Result<DownloadEntity> current = co_await read;
        if (m_disposed)
            co_return;
        if (current.isFailure() || current.dataOrNull()->status != DownloadStatus::queued)
            continue;
        if (holdFor(*current.dataOrNull(), pass))
            continue;
        // The selection already bounds the number of starts; the answer is not counted.
        QCoro::Task<bool> start = startQueuedDownload(*current.dataOrNull());
        co_await start;
    }
    if (m_disposed || !m_deps.circuitBreaker || m_deps.circuitBreaker->allClosed())
        co_return;
    // Called for its effect on the shortest hold. Links of open platforms were left out of the
    // selection and never reached a hold check, so without this sweep no timer might be set for
    // them.
    for (const DownloadEntity& d : std::as_const(m_state.downloads))
        if (d.status == DownloadStatus::queued && !daemonOwned.contains(d.id))
            holdFor(d, pass);
}

// Returns how long the circuit of the download's platform keeps it back, or nothing if it may
// start. It also updates the pass: the shortest hold, and the platforms that have used their
// half-open turn.
std::optional<std::chrono::milliseconds> DownloadsNotifier::holdFor(const DownloadEntity& download, PassContext& pass)
{
    if (!m_deps.circuitBreaker)
        return std::nullopt;
    CircuitBreakerService& breaker = *m_deps.circuitBreaker;
    const QString platform = videoPlatformName(PlatformDetector::detectPlatform(download.url));
    const CircuitBreakerState state = breaker.getState(platform);
    if (state == CircuitBreakerState::closed)
        return std::nullopt;
    // The breaker may not know yet about a probe that this pass has just let through, so the pass
    // keeps its own set as well.
    const bool probeBusy = pass.halfOpenLetThrough.contains(platform) || breaker.hasHalfOpenProbeInFlight(platform);
    const auto hold = breakerDispatchHold(probeBusy, breaker.getRemainingCooldownSeconds(platform), state);
    if (!hold) {
        // The first download of a half-open platform takes the turn; a second one in the same pass
        // then sees the probe as busy.
        if (state == CircuitBreakerState::halfOpen)
            pass.halfOpenLetThrough.insert(platform);
        return std::nullopt;
    }
    const std::chrono::milliseconds ms = *hold;
    // Holds of 30000 and 12000 ms leave 12000, so the queue wakes for the platform that is ready
    // first.
    if (!pass.shortestHold || ms < *pass.shortestHold)
        pass.shortestHold = ms;
    return ms;
}

QCoro::Task<bool> DownloadsNotifier::networkAllowsDispatch(QString reason, bool exposeError)
{
    // Without a guard there is no network restriction, and dispatch is allowed.
    if (!m_deps.dispatchGuard)
        co_return true;
    QCoro::Task<bool> allows = m_deps.dispatchGuard->allowsDispatch();
    if (co_await allows)
        co_return true;
    appLogger().info(QStringLiteral("[WiFi-only] Dispatch blocked: ") + reason);
    if (exposeError && !m_disposed)
        setError(QStringLiteral("Wi-Fi-only mode requires a Wi-Fi connection."));
    co_return false;
}

// Returns true only when the slot service reports that the download was admitted. A false answer
// covers refusals that leave the record waiting as well as failures written to the repository.
QCoro::Task<bool> DownloadsNotifier::startQueuedDownload(DownloadEntity download, bool exposeNetworkError)
{
    const Running running(*this);
    if (!workGateOpen())
        co_return false;
    QCoro::Task<bool> network =
        networkAllowsDispatch(QStringLiteral("queued download %1").arg(download.id), exposeNetworkError);
    if (!co_await network)
        co_return false;
    // The gate may have closed while the network answer was awaited.
    if (!workGateOpen())
        co_return false;
    // No wait lies between this test and the insertion, so two starts of the same download cannot
    // both get past it.
    if (m_dispatchesInFlight.contains(download.id)) {
        appLogger().info(QStringLiteral("[Queue] Duplicate dispatch ignored for download %1").arg(download.id));
        co_return false;
    }
    m_dispatchesInFlight.insert(download.id);
    // Declared after the insertion and held in the coroutine frame, so the id is released on each
    // return below and when an exception leaves the coroutine.
    DispatchClaim claim(m_dispatchesInFlight, download.id);

    // A one-shot POST can't be repeated from a saved record, so the download is failed before a
    // launch is prepared.
    if (download.downloadMethod == download_method::ytdlpPostOnce) {
        QCoro::Task<Result<void>> fail = m_deps.repository->failDownload(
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
        setError(QStringLiteral("Couldn't refresh the browser sign-in in time. Please try again."));
        co_return false;
    }

    // The start function is handed over instead of being called here, and the limit goes along as
    // a function, so that the service can read the current value when it decides.
    QCoro::Task<Result<bool>> admission =
        m_deps.slotAdmission->runIfSlotAvailable(download, limitReader(), m_state.downloads, prepared.launch.start);
    const Result<bool> admitted = co_await admission;
    if (admitted.isSuccess()) {
        // Success with the value false means the download was not admitted. That is no error, and
        // the record is left as it is.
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
    // A native one-shot POST is failed after any start error. For other methods the error decides;
    // if it isn't terminal, the record is not changed here and a later pass can try again.
    if (download.downloadMethod == download_method::nativePostOnce || shouldTerminallyFailQueuedStart(failure)) {
        QCoro::Task<Result<void>> fail = m_deps.repository->failDownload(download.id, readableMessage(failure));
        co_await fail;
    }
    co_return false;
}

// Turns two expected exceptions into refusal values, so the caller can await its repository
// writes, which a catch block does not permit. Other exceptions pass through to the caller.
QCoro::Task<DownloadsNotifier::PreparedLaunch> DownloadsNotifier::prepareLaunch(DownloadEntity download,
                                                                                QueuedLaunchOptions options)
{
    PreparedLaunch prepared;
    try {
        QCoro::Task<QueuedDownloadLaunch> prepare = m_deps.launcher->prepare(download, options);
        prepared.launch = co_await prepare;
    } catch (const IncompatibleSavedPlanException&) {
        prepared.refusal = PreparedLaunch::Refusal::incompatiblePlan;
    } catch (const WebViewCookieSnapshotTimeoutException& e) {
        prepared.refusal = PreparedLaunch::Refusal::cookieTimeout;
        prepared.refusalText = readableMessage(e);
    }
    co_return prepared;
}

std::function<int()> DownloadsNotifier::limitReader()
{
    // Holding the notifier weakly keeps a stored reader from prolonging its life. Once it is gone
    // or disposed the reader answers 1.
    std::weak_ptr<DownloadsNotifier> weak = weak_from_this();
    return [weak] {
        const auto holder = weak.lock();
        return !holder || holder->m_disposed ? 1 : holder->effectiveMaxConcurrent();
    };
}

QCoro::Task<> DownloadsNotifier::rejectIncompatibleSavedPlan(DownloadEntity download, bool exposeError)
{
    static const QString message =
        QStringLiteral("This download's saved settings can't be read by this app version. Create the download again.");
    appLogger().warning(QStringLiteral("[Retry] Refusing incompatible saved plan for download %1").arg(download.id));
    QCoro::Task<Result<void>> fail = m_deps.repository->failDownload(download.id, message);
    const Result<void> failed = co_await fail;
    // A failed write is shown even if the caller wanted no errors exposed, because the refusal was
    // not recorded.
    if (failed.isFailure()) {
        appLogger().error(QStringLiteral("Failed to record incompatible plan for download %1").arg(download.id),
                          failed.exceptionOrNull()->toString());
        setError(readableMessage(*failed.exceptionOrNull()));
    } else if (exposeError) {
        setError(message);
    }
}

// Registers an explicit start, runs a pass and then checks whether the download has left the
// waiting statuses. With retainWhileBlocked the request is recorded even while the work gate is
// closed, for a pass that runs later.
QCoro::Task<> DownloadsNotifier::startNow(qint64 id, bool retainWhileBlocked)
{
    const Running running(*this);
    if (!workGateOpen() && !retainWhileBlocked)
        co_return;
    QCoro::Task<Result<DownloadEntity>> read = m_deps.repository->getDownloadById(id);
    const Result<DownloadEntity> found = co_await read;
    if (found.isFailure() || m_disposed)
        co_return;
    const DownloadEntity download = *found.dataOrNull();
    QCoro::Task<Result<bool>> ownership = m_deps.repository->isDaemonOwned(id);
    const Result<bool> owned = co_await ownership;
    if (owned.isFailure()) {
        setError(readableMessage(*owned.exceptionOrNull()));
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
    const int limit = effectiveMaxConcurrent();
    appLogger().info(QStringLiteral("▶️ [Queue] Start requested: ") + download.filename);
    // The list holds an id once, however often the user asks.
    if (!m_retainedExplicitStarts.contains(id))
        m_retainedExplicitStarts << id;
    // This can return at once if another pass is running. The request then stays in the list, and
    // the rerun flag brings the pass that will see it.
    QCoro::Task<> pass = processQueue();
    co_await pass;
    QCoro::Task<Result<DownloadEntity>> reread = m_deps.repository->getDownloadById(id);
    const Result<DownloadEntity> after = co_await reread;
    if (after.isSuccess() && startableByExplicitStart(after.dataOrNull()->status)) {
        appLogger().info(QStringLiteral("⏳ [Queue] Start request for %1 is waiting for a slot (limit=%2).")
                             .arg(download.filename)
                             .arg(limit));
        co_return;
    }
    // The download has started, otherwise left the waiting statuses or can't be read, so the
    // request is withdrawn.
    m_retainedExplicitStarts.removeAll(id);
}

int DownloadsNotifier::beginAutomaticDispatchHold()
{
    // Returns the number of holds before this one: 0 for the first, 1 for the second.
    return m_automaticDispatchHoldCount++;
}

void DownloadsNotifier::endAutomaticDispatchHold()
{
    // A surplus end is ignored, so the count never drops below zero. With two holds the first end
    // leaves 1 and does nothing more; the second reaches 0 and starts a pass.
    if (m_automaticDispatchHoldCount <= 0)
        return;
    if (--m_automaticDispatchHoldCount == 0 && !m_disposed)
        kickQueue();
}

void DownloadsNotifier::queueRecoveryReplay(qint64 id, RecoveryReplay replay, DownloadStatus status)
{
    if (m_disposed)
        return;
    // Replaces an earlier replay of the same download. The new serial lets a pass that is waiting
    // on the old entry notice the exchange. No pass is started from here.
    m_pendingRecoveryReplays[id] = ReplayEntry{std::move(replay), status, ++m_nextReplaySerial};
}

} // namespace tarvo
