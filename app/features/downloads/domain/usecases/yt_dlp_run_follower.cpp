/*
 * Drives a yt-dlp run from its start to its terminal event inside a coroutine. The run's signals
 * only fill a queue; follow() takes one event at a time and awaits applyProgress(), which updates
 * counters, registry, record and phase before the next event is looked at. Two timers act beside
 * that loop: the stall check covers the transfer, and the watchdog takes over once a
 * post-processing phase appears. Neither timer ends the loop; each sets a flag and calls back, and
 * follow() returns once the run has finished or a progress step has thrown. Its per-attempt state
 * lives in the object, so follows must not overlap.
 */
#include "features/downloads/domain/usecases/yt_dlp_run_follower.h"

#include "core/logging/app_logger.h"
#include "core/process/one_shot_signal.h"

#include <QCoroSignal>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace tarvo {

namespace {

constexpr qint64 kWriteIntervalMs = 1000;
constexpr double kAlwaysWritePercentage = 99.5;

std::optional<DownloadStatus> phaseStatus(YtDlpDownloadStatus status)
{
    switch (status) {
    case YtDlpDownloadStatus::postProcessing: return DownloadStatus::postProcessing;
    case YtDlpDownloadStatus::merging: return DownloadStatus::merging;
    case YtDlpDownloadStatus::remuxing: return DownloadStatus::remuxing;
    case YtDlpDownloadStatus::converting: return DownloadStatus::converting;
    // Any status without a phase of its own, error included, answers none, and applyProgress()
    // then leaves the record's status and the watchdog alone.
    default: return std::nullopt;
    }
}

} // namespace

// ---- queue ---------------------------------------------------------------------------------

void YtDlpRunEventQueue::push(Event event)
{
    m_events.push_back(std::move(event));
    wake();
}

std::optional<YtDlpRunEventQueue::Event> YtDlpRunEventQueue::take()
{
    // An empty queue does not mean the run is over: the caller has to ask ended() as well, and
    // only after take() has come back empty, or events still queued would be dropped.
    if (m_events.empty())
        return std::nullopt;
    Event event = std::move(m_events.front());
    m_events.pop_front();
    return event;
}

void YtDlpRunEventQueue::end()
{
    m_ended = true;
    wake();
}

void YtDlpRunEventQueue::wake()
{
    // Pushes made before the timer fires share one wake-up, so five quick events give a single
    // arrived(). The reader must therefore drain the queue after waking instead of taking one
    // event per signal.
    if (m_wakePending)
        return;
    m_wakePending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the signal goes out, so that a push made while arrived() is being handled
        // can schedule a wake-up of its own.
        m_wakePending = false;
        Q_EMIT arrived();
    });
}

// ---- follower ------------------------------------------------------------------------------

YtDlpRunFollower::YtDlpRunFollower(Options options, QObject* parent)
    : QObject(parent),
      m_options(std::move(options)),
      m_liveGate(m_options.liveStartArmed && m_options.onLiveStarted, m_options.downloadId, m_options.onLiveStarted),
      m_highestDownloaded(std::max<qint64>(0, m_options.initialDownloadedBytes)),
      m_lastWrite(QDateTime::fromMSecsSinceEpoch(0))
{
}

YtDlpRunFollower::~YtDlpRunFollower() = default;

void YtDlpRunFollower::cancelWatchdog()
{
    if (m_watchdog) {
        m_watchdog->cancel();
        m_watchdog.reset();
    }
}

QCoro::Task<std::optional<YtDlpTerminalEvent>> YtDlpRunFollower::follow(std::shared_ptr<YtDlpDownloadRun> run)
{
    m_highestTotal = 0;
    m_conversionSeen = false;
    m_timedOut = false;
    m_budget = m_options.budget ? m_options.budget(std::nullopt, false) : std::chrono::seconds(0);
    cancelWatchdog();
    m_stalled = false;
    m_stallGuardOff = m_options.stallLimit <= std::chrono::milliseconds(0) || !m_options.clock;
    // Minus one lets a first report of 0 bytes, or of 0 ms recorded, count as growth and move the
    // stall window.
    m_attemptDownloaded = -1;
    m_attemptRecordedMs = -1;
    cancelStallCheck();
    // The window opens with the attempt: a resume that the server answers with nothing at all
    // never reports a byte.
    if (!m_stallGuardOff) {
        m_lastGrowth = m_options.clock->now();
        scheduleStallCheck();
    }

    // The queue lives in the coroutine frame and is the context object of the connections below,
    // so they are cut when the follow ends and no lambda can reach a deleted queue. The run
    // parameter likewise keeps raw alive across every await.
    auto queue = std::make_unique<YtDlpRunEventQueue>();
    YtDlpRunEventQueue* events = queue.get();
    YtDlpDownloadRun* raw = run.get();
    connect(raw, &YtDlpDownloadRun::progress, events, [events](const YtDlpProgress& p) { events->push(p); });
    connect(raw, &YtDlpDownloadRun::finished, events, [events, raw] {
        // The terminal event is pushed before the end mark, so the loop still takes it before it
        // sees an empty, ended queue and breaks.
        if (raw->terminal())
            events->push(*raw->terminal());
        events->end();
    });
    run->start();

    std::optional<YtDlpTerminalEvent> terminal;
    std::exception_ptr failure;
    while (true) {
        // Taking comes before waiting because arrived() may have fired while applyProgress() was
        // suspended, with nobody listening. Those events are found here; waiting first could hang
        // on a signal already spent.
        std::optional<YtDlpRunEventQueue::Event> next = events->take();
        if (!next) {
            if (events->ended())
                break;
            auto arrival = qCoro(events, &YtDlpRunEventQueue::arrived);
            co_await arrival;
            continue;
        }
        if (const auto* progress = std::get_if<YtDlpProgress>(&*next)) {
            try {
                co_await applyProgress(*progress);
            } catch (...) {
                // C++ allows no co_await inside a catch handler, so the exception is kept and
                // rethrown below, after the wait for the run's end.
                failure = std::current_exception();
                break;
            }
            continue;
        }
        cancelWatchdog();
        cancelStallCheck();
        terminal = std::get<YtDlpTerminalEvent>(std::move(*next));
    }
    cancelWatchdog();
    cancelStallCheck();
    if (failure) {
        // The caller stores the failure next: the record must not leave the running statuses,
        // and give its slot away, while the process still lives.
        if (!raw->isFinished()) {
            raw->cancel();
            OneShotSignal ended;
            connect(raw, &YtDlpDownloadRun::finished, events, [ended]() mutable { ended.complete(); });
            // Checked again after connecting: if cancel() finished the run at once, the signal
            // came before the connection, and waiting for it would use up the whole time limit.
            bool endedInTime = raw->isFinished();
            if (!endedInTime)
                endedInTime = co_await ended.wait(kRunEndWait);
            if (!endedInTime)
                appLogger().warning(QStringLiteral("%1 The run of download %2 did not end within %3 ms of its cancel")
                                        .arg(m_options.logTag)
                                        .arg(m_options.downloadId)
                                        .arg(kRunEndWait.count()));
        }
        std::rethrow_exception(failure);
    }
    co_return terminal;
}

QCoro::Task<void> YtDlpRunFollower::applyProgress(const YtDlpProgress& progress)
{
    // The total only rises within an attempt. When no byte count is reported it gives an estimate:
    // 25 % of a total of 2000 makes 500 bytes; without a total the count stays 0.
    if (progress.totalBytes && *progress.totalBytes >= 1)
        m_highestTotal = std::max(m_highestTotal, *progress.totalBytes);
    qint64 downloaded = 0;
    if (progress.downloadedBytes)
        downloaded = *progress.downloadedBytes;
    else if (m_highestTotal >= 1)
        downloaded = std::llround(progress.percentage * double(m_highestTotal) / 100.0);
    m_highestDownloaded = std::max(m_highestDownloaded, downloaded);
    // Gets this update's own count, not the highest one: if an earlier attempt reached 50 MB and
    // this one restarts at 1 MB, the highest stays at 50 MB although data is flowing.
    noteTransfer(downloaded, progress.recordedMs);
    const qint64 speed = progress.speed ? std::llround(*progress.speed) : 0;

    try {
        co_await m_liveGate.observe(downloaded, progress.percentage);
    } catch (const std::exception& e) {
        appLogger().warning(QStringLiteral("[Source execution] Could not persist live-start notification for Download #%1: %2")
                                .arg(m_options.downloadId)
                                .arg(readableMessage(e)));
        // The warning stays one line; where it was thrown from goes to the debug log.
        appLogger().debug(QStringLiteral("[Source execution] Live-start notification failure stack"), readableMessage(e));
    }

    if (m_options.registry)
        m_options.registry->recordLiveProgress(m_options.downloadId, m_highestDownloaded, m_highestTotal, speed);

    const QDateTime now = m_options.clock->now();
    // The last write time starts at the epoch and follow() does not reset it, so the first update
    // is written at once and the spacing carries over from one attempt to the next.
    if (m_lastWrite.msecsTo(now) >= kWriteIntervalMs || progress.percentage >= kAlwaysWritePercentage) {
        m_lastWrite = now;
        co_await m_options.writes.progress(m_highestDownloaded, speed, m_highestTotal);
    }

    if (progress.status == YtDlpDownloadStatus::error) {
        appLogger().error(QStringLiteral("❌ %1 FFmpeg/Merger error detected in stdout").arg(m_options.logTag));
    } else if (const std::optional<DownloadStatus> phase = phaseStatus(progress.status)) {
        // Post-processing writes no bytes; its own watchdog guards it from here.
        m_stallGuardOff = true;
        cancelStallCheck();
        // The first converting update drops a watchdog armed for an earlier phase, so that the
        // lines below arm a new one whose budget knows of the conversion. Further updates find the
        // timer set and leave it running, so they do not extend the deadline.
        if (progress.status == YtDlpDownloadStatus::converting && !m_conversionSeen) {
            m_conversionSeen = true;
            cancelWatchdog();
        }
        if (!m_watchdog)
            armWatchdog();
        co_await m_options.writes.status(*phase);
        appLogger().info(QStringLiteral("🔄 %1 Post-processing (%2)").arg(m_options.logTag, name(progress.status)));
    }
    appLogger().debug(QStringLiteral("%1 %2% | %3 | ETA: %4s")
                          .arg(m_options.logTag)
                          .arg(progress.percentage, 0, 'f', 1)
                          .arg(formatSpeed(progress.speed))
                          .arg(progress.etaSeconds.value_or(0)));
}

void YtDlpRunFollower::armWatchdog()
{
    if (!m_options.budget)
        return;
    // The larger counter stands for the file size, since either may lag or be missing; when both
    // are 0 the budget is asked for with no size.
    const qint64 size = std::max(m_highestDownloaded, m_highestTotal);
    m_budget = m_options.budget(size > 0 ? std::optional<qint64>(size) : std::nullopt, m_conversionSeen);
    m_watchdog = m_options.clock->callAfter(m_budget, this, [this] {
        m_watchdog.reset();
        m_timedOut = true;
        appLogger().error(
            QStringLiteral("⏰ [FFmpeg] Post-processing timeout (%1) — killing process").arg(formatDurationForLog(m_budget)));
        if (m_options.onWatchdogFired)
            m_options.onWatchdogFired(m_budget);
    });
}

void YtDlpRunFollower::noteTransfer(qint64 downloaded, std::optional<qint64> recordedMs)
{
    if (m_stallGuardOff || m_stalled)
        return;
    if (downloaded > m_attemptDownloaded) {
        m_attemptDownloaded = downloaded;
        m_lastGrowth = m_options.clock->now();
    }
    if (recordedMs && *recordedMs > m_attemptRecordedMs) {
        m_attemptRecordedMs = *recordedMs;
        m_lastGrowth = m_options.clock->now();
    }
}

void YtDlpRunFollower::scheduleStallCheck()
{
    // Looked at ten times per limit, so that a stall ends within a tenth of the limit of it.
    const std::chrono::milliseconds step =
        std::clamp(m_options.stallLimit / 10, std::chrono::milliseconds(50), std::chrono::milliseconds(15000));
    m_stallCheck = m_options.clock->callAfter(step, this, [this] {
        // The call that just ran is released first, because checkStall() may store the next one in
        // the same member.
        m_stallCheck.reset();
        checkStall();
    });
}

void YtDlpRunFollower::checkStall()
{
    const QDateTime now = m_options.clock->now();
    // A held run's window starts again when it goes on: the pause is not the server's silence.
    if (m_options.isHeld && m_options.isHeld()) {
        m_lastGrowth = now;
        scheduleStallCheck();
        return;
    }
    // Below the limit the check plans its successor; past it none is planned, so onStalled runs
    // once per attempt. With the default limit of 180000 ms the step of 18000 is clamped to 15000,
    // a look every 15 seconds.
    if (m_lastGrowth.msecsTo(now) < m_options.stallLimit.count()) {
        scheduleStallCheck();
        return;
    }
    m_stalled = true;
    appLogger().error(QStringLiteral("%1 Download %2 received nothing for %3 — stopping the attempt")
                          .arg(m_options.logTag)
                          .arg(m_options.downloadId)
                          .arg(formatDurationForLog(std::chrono::duration_cast<std::chrono::seconds>(m_options.stallLimit))));
    if (m_options.onStalled)
        m_options.onStalled();
}

void YtDlpRunFollower::cancelStallCheck()
{
    if (m_stallCheck) {
        m_stallCheck->cancel();
        m_stallCheck.reset();
    }
}

QString YtDlpRunFollower::formatSpeed(std::optional<double> bytesPerSecond)
{
    if (!bytesPerSecond || *bytesPerSecond <= 0)
        return QStringLiteral("0 B/s");
    const double v = *bytesPerSecond;
    if (std::isnan(v) || v >= 1048576.0)
        return QStringLiteral("%1 MB/s").arg(v / 1048576.0, 0, 'f', 1);
    if (v < 1024.0)
        return QStringLiteral("%1 B/s").arg(std::llround(v));
    return QStringLiteral("%1 KB/s").arg(v / 1024.0, 0, 'f', 1);
}

QString YtDlpRunFollower::formatDurationForLog(std::chrono::seconds duration)
{
    const qint64 s = duration.count();
    const qint64 h = s / 3600;
    // Counts all minutes, not those left after the hours: 5400 s gives h = 1 and m = 90, printed
    // as "1h 30m". Leftover seconds are dropped, so 90 s prints as "1m".
    const qint64 m = s / 60;
    if (h < 1 && m < 1)
        return QStringLiteral("%1s").arg(s);
    if (h < 1)
        return QStringLiteral("%1m").arg(m);
    if (m == h * 60)
        return QStringLiteral("%1h").arg(h);
    return QStringLiteral("%1h %2m").arg(h).arg(m - h * 60);
}

} // namespace tarvo
