/*
 * Runs ffmpeg and ffprobe as child processes and turns their output into progress events, results
 * and readable errors. A conversion is handed out as a run that stays idle until started; its body
 * then goes through convertBody to runFfmpeg, which reads standard error line by line. Events go
 * back through a shared RunSink, whose abandoned flag tells the coroutines that the listener has
 * left. m_activeProcesses maps a job id to its current process, and a missing or replaced entry
 * counts as cancellation. Job logs gather commands, output and exit codes, and failure texts are
 * drawn from them.
 */
#include "features/converter/data/datasources/conversion_datasource.h"
#include "features/converter/data/datasources/conversion_datasource_detail.h"

#include "core/errors/general_errors.h"
#include "core/logging/app_logger.h"
#include "core/process/process_helper.h"
#include "core/storage/app_paths.h"
#include "core/utils/file_system_exception.h"
#include "features/converter/domain/services/conversion_disk_full.h"

#include <QCoroFuture>
#include <QCoroProcess>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QPointer>
#include <QPromise>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>

#include <csignal>
#include <cstdlib>
#include <cstring>

namespace tarvo {

using conversion_detail::reportOutput;

namespace {

// Ties a child process to the lifetime of a run. The body works through a shared sink that can
// outlive this object; cancelling or destroying the run abandons that sink and terminates the
// process it holds.
class DatasourceRun : public ConversionRun {
public:
    using Body = std::function<QCoro::Task<void>(std::shared_ptr<ConversionDatasource::RunSink>)>;
    using Terminate = std::function<QCoro::Task<void>(std::shared_ptr<QProcess>)>;

    DatasourceRun(Body body, Terminate terminate) : m_body(std::move(body)), m_terminate(std::move(terminate))
    {
        m_sink = std::make_shared<ConversionDatasource::RunSink>();
        // The sink may outlive the run. The QPointer turns null when the run is destroyed, so a
        // late event is dropped instead of reaching a dead object.
        QPointer<DatasourceRun> self(this);
        m_sink->deliver = [self](const ConversionProgress& event) {
            if (self)
                self->report(event);
        };
    }

    ~DatasourceRun() override { abandon(); }

    void start() override
    {
        // A second call does nothing, so the body is driven at most once per run.
        if (m_started)
            return;
        m_started = true;
        QPointer<DatasourceRun> self(this);
        // The coroutine gets its own copies, because the run may be destroyed while the body is
        // still suspended.
        auto sink = m_sink;
        auto body = m_body;
        // Everything is passed as a parameter and nothing is captured: parameters live in the
        // coroutine frame, while captures would die with the closure when start() returns.
        auto drive = [](Body body, std::shared_ptr<ConversionDatasource::RunSink> sink,
                        QPointer<DatasourceRun> self) -> QCoro::Task<void> {
            std::optional<QString> escaped;
            try {
                co_await body(sink);
            } catch (const Exception& error) {
                escaped = error.toString();
            } catch (const std::exception& error) {
                escaped = QString::fromUtf8(error.what());
            }
            // An operation that let an error through ends with its text, as the queue shows it.
            if (escaped)
                sink->send(ConversionProgress::failed(*escaped));
            // Released before the end is announced, so abandon() finds no process left to
            // terminate.
            sink->current.reset();
            if (self)
                self->markEnded();
        };
        // The returned task is dropped on purpose of running detached: a QCoro coroutine starts at
        // once and continues to its end without an owner.
        drive(std::move(body), std::move(sink), self);
    }

    void cancel() override
    {
        markCancelled();
        abandon();
        // A started run is marked ended by its coroutine once the body has wound up. One that
        // never started has no coroutine to do that, so it ends here.
        if (!m_started)
            markEnded();
    }

private:
    // Called from both cancel() and the destructor; the flag makes the second call a no-op, so the
    // process is not terminated twice.
    void abandon()
    {
        if (m_sink->abandoned)
            return;
        // Set before the process is signalled, so a body woken by the end of the process already
        // sees that it has to stop.
        m_sink->abandoned = true;
        m_sink->deliver = nullptr;
        // The terminate coroutine holds its own shared pointer, which keeps the process object
        // alive through the waits even when the run is gone. Nothing here waits for it to finish.
        if (m_sink->current && m_sink->current->state() != QProcess::NotRunning)
            m_terminate(m_sink->current);
    }

    Body m_body;
    Terminate m_terminate;
    std::shared_ptr<ConversionDatasource::RunSink> m_sink;
    bool m_started = false;
};

// QProcess gives no meaningful exit code after a crash, so a crash is reported as -1 and fails the
// checks against zero.
int exitCodeOfProcess(const QProcess& process)
{
    return process.exitStatus() == QProcess::CrashExit ? -1 : process.exitCode();
}

// Splits decoded standard-error text into lines at "\n", "\r\n" or a lone "\r".
class LineSplitter {
public:
    // Works across calls: a line, a "\r\n" pair or a multi-byte character may be cut between two
    // chunks. For example "a\r" followed by "\nb\n" gives "a" and then "b", with no empty line
    // between them. Blank lines in the text are passed on as empty strings.
    template <class F>
    void feed(const QByteArray& bytes, F&& onLine)
    {
        // The decoder keeps the bytes of an incomplete UTF-8 character until the next chunk brings
        // the rest.
        const QString text = m_decoder.decode(bytes);
        for (const QChar c : text) {
            if (c == QLatin1Char('\n')) {
                // This "\n" completes a "\r\n" whose line was already delivered at the "\r".
                if (m_afterCr) {
                    m_afterCr = false;
                    continue;
                }
                onLine(std::exchange(m_line, QString()));
            } else if (c == QLatin1Char('\r')) {
                // The line is delivered at once, without waiting to see whether "\n" follows.
                // ffmpeg ends its progress lines with a lone "\r", so waiting would hold each one
                // back until the next.
                m_afterCr = true;
                onLine(std::exchange(m_line, QString()));
                // Skips the reset at the end of the loop, which would lose the note that a "\r"
                // was just seen.
                continue;
            } else {
                m_line += c;
            }
            m_afterCr = false;
        }
    }

    // Delivers the last line when the output ends without a line break. Call it after the final
    // feed, as it treats whatever is buffered as complete.
    template <class F>
    void flush(F&& onLine)
    {
        if (!m_line.isEmpty())
            onLine(std::exchange(m_line, QString()));
    }

private:
    QStringDecoder m_decoder{QStringDecoder::Utf8};
    QString m_line;
    bool m_afterCr = false;
};

} // namespace

ConversionDatasource::ConversionDatasource(ToolPath toolPath, std::shared_ptr<const FFmpegCommandBuilder> builder)
    : ConversionDatasource(std::move(toolPath), std::move(builder), Options{})
{
}

ConversionDatasource::ConversionDatasource(ToolPath toolPath, std::shared_ptr<const FFmpegCommandBuilder> builder,
                                           Options options)
    : m_toolPath(std::move(toolPath))
    , m_builder(std::move(builder))
    , m_startProcess(std::move(options.startProcess))
    , m_tempDir(options.tempDir.isEmpty() ? QDir::tempPath() : options.tempDir)
    , m_thumbnailCacheDir(options.thumbnailCacheDir.isEmpty()
                              ? QDir(AppPaths::cacheDir()).filePath(QStringLiteral("brackwell_thumbs"))
                              : options.thumbnailCacheDir)
    , m_hwResults(options.hwResults ? options.hwResults : HwEncoderProbe::processWideResults())
{
    // Options may supply another way to start processes; without one, ProcessHelper does it. The
    // start functions below go through m_startProcess, so a replacement covers ffmpeg and ffprobe
    // alike.
    if (!m_startProcess)
        m_startProcess = [](QString executable, QStringList arguments,
                            std::optional<QString> workingDirectory) -> QCoro::Task<std::shared_ptr<QProcess>> {
            ProcessStartOptions start;
            start.workingDirectory = std::move(workingDirectory);
            return ProcessHelper::start(std::move(executable), std::move(arguments), std::move(start));
        };
    m_thumbnailChain.complete();
}

// Kills outright instead of using terminateProcess, since a destructor cannot wait for a polite
// exit. Only processes registered under a job id are in this map.
ConversionDatasource::~ConversionDatasource()
{
    for (const ActiveProcess& active : std::as_const(m_activeProcesses))
        if (active.process && active.process->state() != QProcess::NotRunning)
            active.process->kill();
}

std::shared_ptr<ConversionRun> ConversionDatasource::makeRun(Body body)
{
    return std::make_shared<DatasourceRun>(std::move(body), &ConversionDatasource::terminateProcess);
}

// The returned run captures this data source by plain pointer, so the data source must outlive it.
// The other values are copied into the run and kept until it starts.
std::shared_ptr<ConversionRun> ConversionDatasource::makeFileRun(FileRunBody body, ConversionConfig config,
                                                                 std::optional<std::chrono::milliseconds> duration,
                                                                 QString input, QString jobId, QString output)
{
    return makeRun([this, body, config, duration, input, jobId, output](std::shared_ptr<RunSink> sink) {
        return runFileBody(std::move(sink), body, config, duration, input, jobId, output);
    });
}

QCoro::Task<void> ConversionDatasource::runFileBody(std::shared_ptr<RunSink> sink, FileRunBody body,
                                                    ConversionConfig config,
                                                    std::optional<std::chrono::milliseconds> duration, QString input,
                                                    QString jobId, QString output)
{
    // requireFfmpeg has already sent the failure when there is no path, so returning is enough to
    // end the run.
    const std::optional<QString> ffmpeg = co_await requireFfmpeg(sink);
    if (!ffmpeg)
        co_return;
    QCoro::Task<void> running = (this->*body)(std::move(sink), *ffmpeg, std::move(config), duration, std::move(input),
                                              std::move(jobId), std::move(output));
    co_await running;
}

QCoro::Task<std::optional<QString>> ConversionDatasource::ffmpegPath()
{
    // The copy lives in the coroutine frame and keeps the callable and its captures alive until
    // the lookup has finished.
    auto lookup = m_toolPath;
    co_return co_await lookup(BinaryType::ffmpeg);
}

QCoro::Task<std::optional<QString>> ConversionDatasource::requireFfmpeg(std::shared_ptr<RunSink> sink)
{
    std::optional<QString> ffmpeg = co_await ffmpegPath();
    if (!ffmpeg)
        sink->send(ConversionProgress::failed(QStringLiteral("FFmpeg binary not found")));
    co_return ffmpeg;
}

// Empties the log once per run, not per process, so the later attempts of a conversion add to the
// log of the first.
void ConversionDatasource::announceStart(RunSink& sink, const QString& jobId)
{
    sink.send(ConversionProgress{});
    clearJobLog(jobId);
}

// Runs exactly two passes in order, so the list must hold at least two argument lists. Returns
// true only when both succeed. A failed pass has its failure sent here, and the second pass is not
// started after a failed first one.
QCoro::Task<bool> ConversionDatasource::runHalves(std::shared_ptr<RunSink> sink, QList<QStringList> passes, QString ffmpeg,
                                                  QString jobId, qint64 totalMs, QString workingDirectory,
                                                  QString passLog, QString output, QString completedLog)
{
    for (int pass = 0; pass < 2; ++pass) {
        if (sink->abandoned)
            co_return false;
        appLogger().info(QStringLiteral("[ConversionDS] ") + passLog.arg(pass + 1) + jobId);
        appLogger().debug(QStringLiteral("[ConversionDS] Pass %1 args: %2 %3")
                              .arg(pass + 1)
                              .arg(ffmpeg, passes[pass].join(QLatin1Char(' '))));
        // Each pass fills its half of the whole; the first pass's estimate covers both.
        auto scaled = [sink, pass](const ConversionProgress& event) {
            // With a pass half done, the first reports 0.25 and the second 0.75. An estimate of 30
            // seconds becomes 60 in the first pass and stays 30 in the second. The output size is
            // not carried over.
            ConversionProgress out;
            out.progress = pass == 0 ? event.progress * 0.5 : 0.5 + event.progress * 0.5;
            out.speed = event.speed;
            if (event.eta)
                out.eta = pass == 0 ? *event.eta * 2 : *event.eta;
            sink->send(out);
        };
        const std::optional<ConversionProgress> failure =
            co_await runFfmpeg(sink, passes[pass], ffmpeg, jobId, totalMs, workingDirectory, scaled);
        if (failure) {
            sink->send(*failure);
            co_return false;
        }
    }
    reportOutput(*sink, output, completedLog);
    co_return true;
}

// Keeps the newest kJobLogLines lines by dropping the oldest before adding. A long run can
// therefore push its own command line out of the log.
void ConversionDatasource::appendJobLog(const QString& jobId, const QString& line)
{
    QStringList& log = m_jobLogs[jobId];
    if (log.size() >= kJobLogLines)
        log.removeFirst();
    log.append(line);
}

void ConversionDatasource::logCommand(const QString& jobId, const QString& executable, const QStringList& args)
{
    appendJobLog(jobId, QStringLiteral("$ ") + executable + QLatin1Char(' ') + args.join(QLatin1Char(' ')));
}

// An unknown job and a job with an empty log look the same to the caller: both give no value.
std::optional<QString> ConversionDatasource::getJobLog(const QString& jobId) const
{
    const auto log = m_jobLogs.constFind(jobId);
    if (log == m_jobLogs.constEnd() || log->isEmpty())
        return std::nullopt;
    return log->join(QLatin1Char('\n'));
}

void ConversionDatasource::clearJobLog(const QString& jobId)
{
    m_jobLogs.remove(jobId);
}

// Removes the entry only while it still belongs to this process. If another process has been
// registered under the same job id since, its entry must stay, or that process would take itself
// for cancelled.
void ConversionDatasource::forgetProcess(const QString& jobId, const std::shared_ptr<QProcess>& process)
{
    const auto entry = m_activeProcesses.constFind(jobId);
    if (entry != m_activeProcesses.constEnd() && entry->process == process)
        m_activeProcesses.remove(jobId);
}

// Cancels by removing the map entry, which runFfmpeg and runTextProcess check, and then signalling
// the process. An unknown or finished job is left alone.
void ConversionDatasource::cancelConversion(const QString& jobId)
{
    const auto entry = m_activeProcesses.find(jobId);
    if (entry == m_activeProcesses.end())
        return;
    // Copied first because erasing the entry invalidates the iterator. The copy also keeps the
    // process alive for the rest of the method.
    const ActiveProcess active = *entry;
    m_activeProcesses.erase(entry);
    appLogger().info(QStringLiteral("[ConversionDS] Cancelling conversion ") + jobId);
    if (active.process && active.process->state() != QProcess::NotRunning) {
        const qint64 pid = active.process->processId();
        // SIGTERM lets ffmpeg shut down by itself. The hard kill is used only when there is no
        // process id or the signal could not be delivered.
        if (pid <= 0 || ::kill(pid_t(pid), SIGTERM) != 0) {
            appLogger().debug(QStringLiteral("[ConversionDS] Process kill error: ") + QString::fromLocal8Bit(std::strerror(errno)));
            active.process->kill();
        }
    }
    // The run learns of it now rather than at ffmpeg's next line, and sees its process end even
    // when the program ignores the terminate request.
    if (active.cancelled)
        QTimer::singleShot(0, [cancelled = active.cancelled] { cancelled(); });
}

// Escalates in steps: SIGTERM, a wait of up to kTerminateWait, then SIGKILL and a second bounded
// wait. A process that has already ended returns at once, so callers need not check first.
QCoro::Task<void> ConversionDatasource::terminateProcess(std::shared_ptr<QProcess> process)
{
    if (process->state() == QProcess::NotRunning)
        co_return;
    // Read before waiting, since QProcess reports 0 once the process has ended. The checks for a
    // positive id matter: kill() with 0 would signal this program's own process group.
    const qint64 pid = process->processId();
    if (pid > 0)
        ::kill(pid_t(pid), SIGTERM);
    const bool ended = co_await qCoro(*process).waitForFinished(kTerminateWait);
    if (ended || process->state() == QProcess::NotRunning)
        co_return;
    // A negative id addresses the process group led by the child, so helpers it started in that
    // group end too. The call below covers a child that does not lead a group.
    if (pid > 0)
        ::kill(-pid_t(pid), SIGKILL);
    process->kill();
    co_await qCoro(*process).waitForFinished(kKillWait);
}

// Returns nothing for a line without a numeric time. As an example, "size= 1024KiB
// time=00:01:30.50 speed=2.0x" with totalMs 180000 gives 90500 ms elapsed, progress of about
// 0.503, 44750 ms left and an output size of 1048576 bytes.
std::optional<ConversionProgress> ConversionDatasource::parseProgress(const QString& line, qint64 totalMs)
{
    static const QRegularExpression time(QStringLiteral(R"(time=(\d{2}):(\d{2}):(\d{2})\.(\d{2,3}))"));
    static const QRegularExpression speed(QStringLiteral(R"(speed=\s*(\d+\.?\d*)x)"));
    // ffmpeg 6.1 and later print binary units ("KiB"); both are 1024 bytes.
    static const QRegularExpression size(QStringLiteral(R"(size=\s*(\d+)(?:kB|KiB))"));
    const QRegularExpressionMatch t = time.match(line);
    if (!t.hasMatch())
        return std::nullopt;
    // Two digits are hundredths and three are milliseconds: ".50" counts as 500 ms, and so does
    // ".500".
    const QString fraction = t.captured(4);
    const qint64 elapsed = t.captured(1).toLongLong() * 3600000 + t.captured(2).toLongLong() * 60000 +
        t.captured(3).toLongLong() * 1000 + fraction.toLongLong() * (fraction.size() == 2 ? 10 : 1);
    ConversionProgress event;
    // An unknown length, passed as 0, keeps progress at 0. The clamp covers a reported time that
    // runs past the probed length.
    event.progress = totalMs > 0 ? std::clamp(double(elapsed) / double(totalMs), 0.0, 1.0) : 0.0;
    if (const QRegularExpressionMatch s = speed.match(line); s.hasMatch()) {
        event.speed = s.captured(1) + QLatin1Char('x');
        const double factor = s.captured(1).toDouble();
        // ffmpeg can print a speed of 0, which must not be divided by. Once the elapsed time
        // reaches the total, nothing is left and no estimate is set.
        if (totalMs > 0 && factor > 0) {
            const qint64 left = std::llround(double(totalMs - elapsed) / factor);
            if (left > 0)
                event.eta = std::chrono::milliseconds(left);
        }
    }
    if (const QRegularExpressionMatch z = size.match(line); z.hasMatch())
        event.outputSize = z.captured(1).toLongLong() * 1024;
    return event;
}

// Looks for known phrases in the whole kept log, which spans every attempt since the last clear.
// The first match wins, so the more specific causes come before the general "Invalid data found";
// the exit code is the last resort.
QString ConversionDatasource::explainFailure(const QString& jobId, int exitCode) const
{
    const QString log = m_jobLogs.value(jobId).join(QLatin1Char('\n'));
    if (log.contains(QLatin1String("(near) NaN")))
        return QStringLiteral("Neither denoising engine could handle this audio.");
    if (log.contains(QLatin1String("Unable to open")) && log.contains(QLatin1String("subtitles")))
        return QStringLiteral("The subtitle file could not be read.");
    if (log.contains(QLatin1String("Invalid data found")))
        return QStringLiteral("This file appears to be damaged or unsupported.");
    return QStringLiteral("FFmpeg exited with code %1").arg(exitCode);
}

// Runs one process to its end and returns nothing on success or a failed event otherwise. The
// failure is returned and not sent, so that the caller can still try other arguments before the
// listener hears of it.
QCoro::Task<std::optional<ConversionProgress>> ConversionDatasource::runFfmpeg(
    std::shared_ptr<RunSink> sink, QStringList args, QString executable, QString jobId, qint64 totalMs,
    std::optional<QString> workingDirectory, ProgressSink onProgress)
{
    if (sink->abandoned)
        co_return ConversionProgress::failed(QStringLiteral("Cancelled"));
    auto starter = m_startProcess;
    std::shared_ptr<QProcess> process = co_await starter(executable, args, workingDirectory);
    QProcess* raw = process.get();
    if (sink->abandoned) {
        // The listener left while the program was starting.
        co_await terminateProcess(process);
        co_return ConversionProgress::failed(QStringLiteral("Cancelled"));
    }

    // Shared and not local to the coroutine, because a cancel callback posted by cancelConversion
    // may still fire after this coroutine has finished.
    struct StreamState {
        LineSplitter lines;
        bool diskFull = false;
        bool cancelled = false;
        bool exited = false;
        OneShotSignal wake;
    };
    auto state = std::make_shared<StreamState>();
    auto finishCancelled = [state] {
        if (state->cancelled)
            return;
        state->cancelled = true;
        state->wake.complete();
    };
    // Registering replaces any earlier entry for the job; a process that was replaced finds this
    // out at its next line and stops as cancelled.
    m_activeProcesses.insert(jobId, ActiveProcess{process, finishCancelled});
    // Lets the run's abandon() reach the process that is currently working for it.
    sink->current = process;
    logCommand(jobId, executable, args);

    auto onLine = [this, state, jobId, process, totalMs, onProgress, finishCancelled](const QString& line) {
        if (state->cancelled)
            return;
        appendJobLog(jobId, line);
        // Remembered for the whole process, because the lines that follow, and even the exit code,
        // may not mention the full disk again.
        if (!state->diskFull && ConversionDiskFull::matches(line))
            state->diskFull = true;
        // The entry is gone after cancelConversion, or holds another process after a restart under
        // the same id. Either way this process no longer speaks for the job, so no progress is
        // sent.
        const auto entry = m_activeProcesses.constFind(jobId);
        if (entry == m_activeProcesses.constEnd() || entry->process != process) {
            finishCancelled();
            return;
        }
        if (const auto event = parseProgress(line, totalMs))
            onProgress(*event);
    };
    // Standard output is read and thrown away, as QProcess would otherwise keep it buffered in
    // memory.
    QObject::connect(raw, &QProcess::readyReadStandardOutput, raw, [raw] { raw->readAllStandardOutput(); });
    QObject::connect(raw, &QProcess::readyReadStandardError, raw,
                     [raw, state, onLine] { state->lines.feed(raw->readAllStandardError(), onLine); });
    // Takes in the remaining output and the unfinished last line before waking the coroutine. The
    // error that explains a failure often comes last, and both the disk-full flag and
    // explainFailure depend on it.
    auto onExit = [raw, state, onLine] {
        if (state->exited)
            return;
        state->exited = true;
        raw->readAllStandardOutput();
        state->lines.feed(raw->readAllStandardError(), onLine);
        state->lines.flush(onLine);
        state->wake.complete();
    };
    QObject::connect(raw, &QProcess::finished, raw, onExit);
    // The process may have ended before the signal was connected, in which case finished would not
    // arrive and the wait below would hang. The exited flag keeps onExit from doing its work
    // twice.
    if (raw->state() == QProcess::NotRunning)
        onExit();

    co_await state->wake.wait();

    std::optional<ConversionProgress> failure;
    const auto entry = m_activeProcesses.constFind(jobId);
    // The map is checked as well as the flag, because the callback of cancelConversion is only
    // posted and the process may exit before it runs.
    const bool cancelled = state->cancelled || entry == m_activeProcesses.constEnd() || entry->process != process;
    if (cancelled || sink->abandoned) {
        // Stop reading; the process must not outlive the run.
        state->cancelled = true;
        co_await terminateProcess(process);
        failure = ConversionProgress::failed(QStringLiteral("Cancelled"));
    } else {
        const int exitCode = exitCodeOfProcess(*raw);
        forgetProcess(jobId, process);
        appendJobLog(jobId, QStringLiteral("[exit code: %1]").arg(exitCode));
        // ffmpeg 5.1 exits with 0 when only the trailer could not be written for lack of space:
        // the output is cut short all the same.
        if (exitCode != 0 || state->diskFull) {
            // A full disk takes precedence over the exit code, so the user sees the real cause and
            // retryable() can recognise it.
            if (state->diskFull) {
                appendJobLog(jobId, QStringLiteral("[drux] Disk full during this process"));
                failure = ConversionProgress::failed(ConversionDiskFull::message());
            } else {
                failure = ConversionProgress::failed(explainFailure(jobId, exitCode));
            }
        }
    }
    // Needed for the cancelled branch; after the normal branch the entry is already gone and this
    // does nothing.
    forgetProcess(jobId, process);
    if (sink->current == process)
        sink->current.reset();
    // The stderr handler holds a shared pointer to the process through onLine, and the process
    // holds the handler. Disconnecting breaks that circle; without it the process object would not
    // be freed.
    raw->disconnect();
    co_return failure;
}

// Collects both streams whole and returns them with the exit code. A timeout or a cancellation is
// thrown, while a non-zero exit code is left for the caller to judge. Only a call with a job id
// can be cancelled and logged.
QCoro::Task<TextProcessResult> ConversionDatasource::runTextProcess(QStringList args, QString executable,
                                                                    QString label, std::chrono::milliseconds timeout,
                                                                    std::optional<QString> jobId)
{
    auto starter = m_startProcess;
    std::shared_ptr<QProcess> process = co_await starter(executable, args, std::nullopt);
    QProcess* raw = process.get();
    struct TextState {
        QByteArray out;
        QByteArray err;
        bool cancelled = false;
        OneShotSignal wake;
    };
    auto state = std::make_shared<TextState>();
    if (jobId) {
        m_activeProcesses.insert(*jobId, ActiveProcess{process, [state] {
                                                           state->cancelled = true;
                                                           state->wake.complete();
                                                       }});
        logCommand(*jobId, executable, args);
    }
    QObject::connect(raw, &QProcess::readyReadStandardOutput, raw, [raw, state] { state->out += raw->readAllStandardOutput(); });
    QObject::connect(raw, &QProcess::readyReadStandardError, raw, [raw, state] { state->err += raw->readAllStandardError(); });
    auto onExit = [raw, state] {
        state->out += raw->readAllStandardOutput();
        state->err += raw->readAllStandardError();
        state->wake.complete();
    };
    QObject::connect(raw, &QProcess::finished, raw, onExit);
    // As in runFfmpeg, this covers a process that ended before the signal was connected.
    if (raw->state() == QProcess::NotRunning)
        onExit();

    const bool settled = co_await state->wake.wait(timeout);
    auto forget = [&] {
        if (jobId)
            forgetProcess(*jobId, process);
        raw->disconnect();
    };
    if (!settled) {
        // The process is ended first and its entry dropped afterwards, so the destructor can still
        // find and kill it during the wait.
        co_await terminateProcess(process);
        forget();
        const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout).count();
        throw TimeoutException(QStringLiteral("%1 timed out after %2s").arg(label).arg(seconds), timeout);
    }
    if (state->cancelled) {
        co_await terminateProcess(process);
        forget();
        throw ConversionCancelledException();
    }
    // Here the job was cancelled and its process ended before the posted callback could set the
    // flag. The missing entry is the only trace, and partial output must not pass for a result.
    if (jobId && !m_activeProcesses.contains(*jobId)) {
        forget();
        throw ConversionCancelledException();
    }
    forget();
    TextProcessResult result;
    result.exitCode = exitCodeOfProcess(*raw);
    // Decoded in one go from the gathered bytes, so a character split between two reads comes out
    // whole.
    result.stdoutText = ProcessHelper::decode(state->out, ProcessTextEncoding::utf8);
    result.stderrText = ProcessHelper::decode(state->err, ProcessTextEncoding::utf8);
    if (jobId && !result.stderrText.trimmed().isEmpty())
        for (const QString& line : result.stderrText.split(QLatin1Char('\n')))
            appendJobLog(*jobId, line);
    // Needs a failing exit code as well as the message, unlike runFfmpeg, where the message alone
    // is enough.
    if (result.exitCode != 0 && ConversionDiskFull::matches(result.stderrText))
        throw FileSystemException(ConversionDiskFull::message(), QString());
    co_return result;
}

// Creates a new, uniquely named folder that the caller must remove. mkdtemp fills in the six X
// characters in place, which is why the pattern has to be a writable buffer and is also the
// result.
QString ConversionDatasource::makeWorkFolder(const QString& prefix) const
{
    QByteArray pattern = QDir(m_tempDir).filePath(prefix + QStringLiteral("XXXXXX")).toLocal8Bit();
    if (!::mkdtemp(pattern.data()))
        throw FileSystemException(QStringLiteral("Could not create a work folder"), m_tempDir,
                                  QString::fromLocal8Bit(std::strerror(errno)), errno);
    return QString::fromLocal8Bit(pattern);
}

// A failed probe is logged and gives no value instead of an error, because a conversion can go on
// without a length; it merely shows no progress.
QCoro::Task<std::optional<std::chrono::milliseconds>> ConversionDatasource::probedDuration(QString input,
                                                                                          QString failureLog)
{
    try {
        const MediaInfo info = co_await probeMediaInfo(input);
        co_return info.duration;
    } catch (...) {
        appLogger().debug(failureLog + caughtErrorText(std::current_exception()));
    }
    co_return std::nullopt;
}

// Throws on failure with a text meant for display. The checks go from exit code to empty output to
// JSON, so that a failed or silent ffprobe is not reported as a parsing error.
QCoro::Task<MediaInfo> ConversionDatasource::probeMediaInfo(QString path)
{
    const std::optional<QString> ffmpeg = co_await ffmpegPath();
    if (!ffmpeg)
        throw Exception(QStringLiteral("FFmpeg binary not found. Please install FFmpeg."));
    // ffprobe is expected in the same folder as ffmpeg; it is not looked up separately.
    const QString ffprobe = QFileInfo(*ffmpeg).dir().filePath(ffprobeExecutableName());
    const QStringList args{QStringLiteral("-v"), QStringLiteral("quiet"), QStringLiteral("-print_format"),
                           QStringLiteral("json"), QStringLiteral("-show_format"), QStringLiteral("-show_streams"), path};
    appLogger().debug(QStringLiteral("[ConversionDS] Probing: ") + path);
    TextProcessResult result;
    try {
        // No job id is given, so cancelConversion does not reach a probe; the time limit is what
        // bounds it.
        result = co_await runTextProcess(args, ffprobe, QStringLiteral("ffprobe probe"),
                                         std::chrono::duration_cast<std::chrono::milliseconds>(kProbeTimeLimit));
    } catch (const TimeoutException&) {
        throw Exception(
            QStringLiteral("Media analysis timed out — the file may be too large, corrupt, or unsupported"));
    }
    if (result.exitCode != 0) {
        appLogger().error(QStringLiteral("[ConversionDS] ffprobe failed: ") + result.stderrText);
        throw Exception(QStringLiteral("Failed to probe file: ") + result.stderrText.trimmed());
    }
    if (result.stdoutText.trimmed().isEmpty())
        throw Exception(QStringLiteral("ffprobe returned empty output"));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(result.stdoutText.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw FormatException(parseError.errorString());
    if (!document.isObject())
        throw FormatException(QStringLiteral("ffprobe's report is not a JSON object"));
    co_return MediaInfo::fromProbeReport(document.object(), path);
}

// Returns the value after the first "-c:v": for "-i a.mov -c:v libx264 out.mp4" that is "libx264".
// Gives nothing when the option is absent or has no value after it.
std::optional<QString> ConversionDatasource::softwareEncoderIn(const QStringList& args)
{
    const qsizetype i = args.indexOf(QStringLiteral("-c:v"));
    if (i < 0 || i + 1 >= args.size())
        return std::nullopt;
    return args[i + 1];
}

// Swaps the arnndn filter for afftdn and leaves the other arguments as they are. For example
// "arnndn=m=v.rnnn:mix=0.6,loudnorm" becomes "afftdn=nr=6:nf=-25,loudnorm". Without an arnndn
// filter there is nothing to fall back to and no value is returned.
std::optional<QStringList> ConversionDatasource::balancedDenoiseFallback(const QStringList& args)
{
    qsizetype at = -1;
    for (qsizetype i = 0; i + 1 < args.size(); ++i)
        if (args[i] == QLatin1String("-af") && args[i + 1].contains(QLatin1String("arnndn="))) {
            at = i + 1;
            break;
        }
    if (at < 0)
        return std::nullopt;
    // Commas separate filters, so excluding them keeps the match from picking up a mix value that
    // belongs to a later filter.
    static const QRegularExpression mixPattern(QStringLiteral(R"(arnndn=[^,]*?mix=([0-9.]+))"));
    const QRegularExpressionMatch mix = mixPattern.match(args[at]);
    // Used for any other mix and for none at all. The value is compared as text, so "1" or "0.60"
    // also ends up here.
    int strength = 12;
    if (mix.hasMatch() && mix.captured(1) == QLatin1String("0.6"))
        strength = 6;
    else if (mix.hasMatch() && mix.captured(1) == QLatin1String("1.0"))
        strength = 24;
    // Splitting at commas keeps the neighbouring filters in their order, which matters since each
    // one works on the result of the one before.
    QStringList parts = args[at].split(QLatin1Char(','));
    for (QString& part : parts)
        if (part.startsWith(QLatin1String("arnndn=")))
            part = QStringLiteral("afftdn=nr=%1:nf=-25").arg(strength);
    QStringList out = args;
    out[at] = parts.join(QLatin1Char(','));
    return out;
}

std::shared_ptr<ConversionRun> ConversionDatasource::convert(ConversionConfig config,
                                                             std::optional<std::chrono::milliseconds> duration,
                                                             QString input, QString jobId, QString output)
{
    return makeFileRun(&ConversionDatasource::convertBody, std::move(config), duration, std::move(input),
                       std::move(jobId), std::move(output));
}

// Turns anything thrown on the way into a failed event, so the run ends with a readable text.
// Failures that runFfmpeg returns do not pass through here; the single-pass and two-pass methods
// send those themselves.
QCoro::Task<void> ConversionDatasource::convertBody(std::shared_ptr<RunSink> sink, QString ffmpeg,
                                                    ConversionConfig config,
                                                    std::optional<std::chrono::milliseconds> duration, QString input,
                                                    QString jobId, QString output)
{
    announceStart(*sink, jobId);
    // Created at the first conversion, when the ffmpeg path is known, and reused by later ones.
    if (!m_hwProbe)
        m_hwProbe = std::make_unique<HwEncoderProbe>(ffmpeg, m_hwResults);
    std::exception_ptr error;
    try {
        if (!duration)
            duration = co_await probedDuration(input, QStringLiteral("[ConversionDS] Could not probe duration: "));
        // Zero stands for an unknown length, for which parseProgress reports no progress and no
        // remaining time.
        const qint64 totalMs = duration ? duration->count() : 0;
        if (!config.needsTwoPass())
            co_await convertSinglePass(sink, config, duration, ffmpeg, input, jobId, output, totalMs);
        else
            co_await convertTwoPass(sink, config, ffmpeg, input, jobId, output, totalMs);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        const QString text = caughtErrorText(error);
        appLogger().error(QStringLiteral("[ConversionDS] Conversion error for job ") + jobId, text);
        sink->send(ConversionProgress::failed(ConversionDiskFull::matches(error) ? ConversionDiskFull::message()
                                                                                 : QStringLiteral("Conversion error: ") + text));
    }
}

namespace {

// Tells whether other arguments could help: not after a cancellation, nor with a full disk. It
// compares with the exact text runFfmpeg uses, so changing "Cancelled" in one place only would
// restart cancelled jobs. The failure must carry an error text.
bool retryable(const ConversionProgress& failure)
{
    return *failure.error != QLatin1String("Cancelled") && !ConversionDiskFull::matches(*failure.error);
}

} // namespace

// Makes up to three attempts: with a hardware encoder if one resolves, then with the software
// encoder, then with the simpler denoiser. Only the last failure reaches the listener; earlier
// ones go to the logs. The config is a reference, which holds because convertBody awaits this
// coroutine.
QCoro::Task<void> ConversionDatasource::convertSinglePass(std::shared_ptr<RunSink> sink, const ConversionConfig& config,
                                                          std::optional<std::chrono::milliseconds> duration,
                                                          QString ffmpeg, QString input, QString jobId, QString output,
                                                          qint64 totalMs)
{
    const QStringList software = m_builder->buildArgs(config, duration, input, output);
    QStringList runList = software;
    std::optional<QString> hardware;
    const std::optional<QString> resolved = co_await m_hwProbe->resolve(softwareEncoderIn(software).value_or(QString()));
    if (resolved) {
        // When the arguments cannot be rewritten, hardware stays unset and the software list runs
        // first, so there is no second run with the same arguments.
        if (const auto rewritten = HwEncoderProbe::rewrite(software, *resolved)) {
            runList = *rewritten;
            hardware = resolved;
        }
    }
    // Finding an encoder can take a while, and the listener may have left in the meantime.
    if (sink->abandoned)
        co_return;
    appLogger().info(QStringLiteral("[ConversionDS] Starting conversion for job ") + jobId);
    appLogger().debug(QStringLiteral("[ConversionDS] Args: ") + ffmpeg + QLatin1Char(' ') + runList.join(QLatin1Char(' ')));
    auto pass = [sink](const ConversionProgress& event) { sink->send(event); };
    std::optional<ConversionProgress> failure = co_await runFfmpeg(sink, runList, ffmpeg, jobId, totalMs, std::nullopt, pass);
    if (sink->abandoned)
        co_return;
    if (failure && hardware && retryable(*failure)) {
        appLogger().warning(QStringLiteral("[ConversionDS] %1 failed for job %2 (%3) — falling back to software encoding")
                                .arg(*hardware, jobId, *failure->error));
        appendJobLog(jobId, QStringLiteral("[drux] %1 failed on this file. Re-encoding with the software encoder, which is "
                                           "slower.")
                                .arg(*hardware));
        failure = co_await runFfmpeg(sink, software, ffmpeg, jobId, totalMs, std::nullopt, pass);
        if (sink->abandoned)
            co_return;
    }
    if (failure) {
        const std::optional<QStringList> fallback = balancedDenoiseFallback(runList);
        // Without an arnndn filter in the arguments, or after a cancellation or a full disk, the
        // failure is final.
        if (!fallback || !retryable(*failure)) {
            sink->send(*failure);
            co_return;
        }
        appLogger().warning(QStringLiteral("[ConversionDS] Voice denoiser failed for job %1 (%2) — retrying with the "
                                           "Balanced denoiser")
                                .arg(jobId, *failure->error));
        appendJobLog(jobId, QStringLiteral("[drux] The Voice engine failed on this file. Retrying with the Balanced engine."));
        failure = co_await runFfmpeg(sink, *fallback, ffmpeg, jobId, totalMs, std::nullopt, pass);
        if (sink->abandoned)
            co_return;
        if (failure) {
            sink->send(*failure);
            co_return;
        }
    }
    reportOutput(*sink, output, QStringLiteral("[ConversionDS] Conversion completed: "));
}

// Both passes share a private work folder for ffmpeg's pass log, so jobs running side by side do
// not overwrite each other's statistics. There is no fallback here: a failed pass ends the job.
QCoro::Task<void> ConversionDatasource::convertTwoPass(std::shared_ptr<RunSink> sink, const ConversionConfig& config,
                                                       QString ffmpeg, QString input, QString jobId, QString output,
                                                       qint64 totalMs)
{
    const std::optional<QString> workspace = makeWorkFolder(QStringLiteral("drux_twopass_"));
    std::exception_ptr error;
    try {
        const QList<QStringList> passes =
            m_builder->buildTwoPassArgs(config, input, output, QDir(*workspace).filePath(QStringLiteral("ffmpeg2pass")));
        co_await runHalves(sink, passes, ffmpeg, jobId, totalMs, QFileInfo(output).absolutePath(),
                           QStringLiteral("Starting pass %1 for job "), output,
                           QStringLiteral("[ConversionDS] Conversion completed: "));
    } catch (...) {
        // Held back until the folder is removed, then thrown again for convertBody to report.
        // Failing to remove the folder is only logged and does not spoil a finished conversion.
        error = std::current_exception();
    }
    if (!QDir(*workspace).removeRecursively())
        appLogger().debug(QStringLiteral("[ConversionDS] Could not clean up pass workspace: ") + *workspace);
    if (error)
        std::rethrow_exception(error);
}

// Builds the key from path, size and modification time, as in "/v/a.mp4:1024:1700000000000", so a
// file changed in place gets a new key without its content being read. The hash gives 32 hex
// digits, which fit a file name whatever the path contains.
QString ConversionDatasource::cacheKeyFor(const QString& input) const
{
    const QFileInfo file(input);
    const QString text = input + QLatin1Char(':') + QString::number(file.size()) + QLatin1Char(':') +
                         QString::number(file.lastModified().toMSecsSinceEpoch());
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

} // namespace tarvo
