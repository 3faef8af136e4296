#pragma once

#include "core/utils/clock.h"
#include "features/downloads/domain/entities/download_status.h"
#include "features/downloads/domain/engines/live_download_started_signal_gate.h"
#include "features/downloads/domain/entities/yt_dlp_progress_event.h"
#include "features/downloads/domain/services/download_progress_registry.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace tarvo {

// Follows the engine runs of one yt-dlp download, one attempt at a time, for both the start's
// monitor and the repository's retry run: it pulls the run's events one by one, keeps the byte
// counters (downloaded bytes never go down across attempts, the total restarts with each attempt),
// feeds every update to the progress registry, writes the record at most once a second (and on
// every update at 99.5 % or more), writes post-processing phases, and guards post-processing with
// a one-shot watchdog. Each write is awaited before the next event is taken.
// The transfer itself is guarded too: yt-dlp asks a server that declared more bytes than it sends
// for the missing range again and again without ever counting a retry, so an attempt whose
// received bytes have not grown for the stall limit (paused time not counted) is stopped. A
// recording through ffmpeg counts no bytes: the media time ffmpeg has written counts as growth.
class YtDlpRunFollower : public QObject {
    Q_OBJECT
public:
    struct Writes {
        // Highest downloaded bytes, speed (bytes per second), highest total bytes.
        std::function<QCoro::Task<void>(qint64 downloaded, qint64 speed, qint64 total)> progress;
        std::function<QCoro::Task<void>(DownloadStatus status)> status;
    };
    // The post-processing budget for a file of that size (none when unknown); conversionSeen
    // tells whether the attempt has reached the converting phase.
    using Budget = std::function<std::chrono::seconds(std::optional<qint64> fileSize, bool conversionSeen)>;

    // How long a transfer may receive nothing before it counts as stalled.
    static constexpr std::chrono::milliseconds kStallLimit{std::chrono::minutes(3)};

    struct Options {
        qint64 downloadId = 0;
        std::shared_ptr<Clock> clock;
        QPointer<DownloadProgressRegistry> registry;
        Writes writes;
        Budget budget;
        // Asked to stop the engine when the watchdog fires; not awaited.
        std::function<void(std::chrono::seconds budget)> onWatchdogFired;
        // How long the received bytes of a transfer may stand still; zero turns the guard off.
        std::chrono::milliseconds stallLimit = kStallLimit;
        // True while the run is held (paused): held time never counts as a stall.
        std::function<bool()> isHeld;
        // Asked to stop the engine, keeping its partial files, when the transfer stalled; not awaited.
        std::function<void()> onStalled;
        // Told once when a live recording first receives bytes; may be absent.
        LiveDownloadStartedSignalGate::Callback onLiveStarted;
        bool liveStartArmed = false;
        // Downloaded bytes already on disk before the first attempt.
        qint64 initialDownloadedBytes = 0;
        // Tag of the log lines ("[yt-dlp]").
        QString logTag = QStringLiteral("[yt-dlp]");
    };

    // How long a follow that failed waits for the run it cancelled to end.
    static constexpr std::chrono::milliseconds kRunEndWait{15000};
    // What a stalled attempt fails with.
    static QString stalledMessage() { return QStringLiteral("The server stopped sending data"); }

    explicit YtDlpRunFollower(Options options, QObject* parent = nullptr);
    ~YtDlpRunFollower() override;

    // Starts the run (a new attempt: the attempt's counters and watchdog start afresh) and follows
    // it to its terminal event, which it answers; none when the run ended without one. Progress
    // steps that throw (a failing record write) end the follow with that error, after the run has
    // been asked to stop.
    QCoro::Task<std::optional<YtDlpTerminalEvent>> follow(std::shared_ptr<YtDlpDownloadRun> run);

    qint64 highestDownloadedBytes() const { return m_highestDownloaded; }
    qint64 highestTotalBytes() const { return m_highestTotal; }
    // Whether this attempt's watchdog fired, and the budget of the timer that fired.
    bool timedOut() const { return m_timedOut; }
    std::chrono::seconds lastBudget() const { return m_budget; }
    bool conversionSeen() const { return m_conversionSeen; }
    // Whether this attempt was stopped because its transfer stalled.
    bool stalled() const { return m_stalled; }
    void cancelWatchdog();

    // "0 B/s", "512 B/s", "1.5 KB/s", "3.0 MB/s".
    static QString formatSpeed(std::optional<double> bytesPerSecond);
    // "45s", "15m", "1h", "1h 30m".
    static QString formatDurationForLog(std::chrono::seconds duration);

private:
    QCoro::Task<void> applyProgress(const YtDlpProgress& progress);
    void armWatchdog();
    void noteTransfer(qint64 downloaded, std::optional<qint64> recordedMs);
    void scheduleStallCheck();
    void checkStall();
    void cancelStallCheck();

    Options m_options;
    LiveDownloadStartedSignalGate m_liveGate;
    qint64 m_highestDownloaded = 0;
    qint64 m_highestTotal = 0;
    QDateTime m_lastWrite;
    bool m_conversionSeen = false;
    bool m_timedOut = false;
    std::chrono::seconds m_budget{0};
    std::unique_ptr<ScheduledCall> m_watchdog;
    // The stall guard of the running attempt: its own highest byte count (a restarted attempt
    // counts from zero again), when that last grew, and the next look at it.
    bool m_stalled = false;
    bool m_stallGuardOff = false;
    qint64 m_attemptDownloaded = -1;
    qint64 m_attemptRecordedMs = -1;
    QDateTime m_lastGrowth;
    std::unique_ptr<ScheduledCall> m_stallCheck;
};

// The events of one run as they arrived, handed out in order. The wake-up reaches the waiting
// coroutine through the event loop, never inside the run's own signal.
class YtDlpRunEventQueue : public QObject {
    Q_OBJECT
public:
    using Event = std::variant<YtDlpProgress, YtDlpTerminalEvent>;
    void push(Event event);
    std::optional<Event> take();
    bool ended() const { return m_ended; }
    void end();

Q_SIGNALS:
    void arrived();

private:
    void wake();
    std::deque<Event> m_events;
    bool m_ended = false;
    bool m_wakePending = false;
};

} // namespace tarvo
