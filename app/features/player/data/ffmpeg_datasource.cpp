/*
 * Trims videos, saves stills and fetches small preview frames by running ffmpeg as a child process
 * and awaiting its end in a coroutine. A trim writes to a part file, turns ffmpeg's stderr into
 * progress reports on the TrimRun that trimVideo returned, and gives the file its final name only
 * after success. m_trimProcess holds the process of the trim in charge; cancel empties it, and a
 * run that no longer finds its own process there ends as cancelled. Resumed trims use m_alive to
 * learn whether the datasource still exists. The two frame methods report failure as an empty
 * optional.
 */
#include "features/player/data/ffmpeg_datasource.h"

#include "core/binaries/binary_manager.h"
#include "core/l10n/localization.h"
#include "core/logging/app_logger.h"
#include "core/process/one_shot_signal.h"
#include "core/process/process_helper.h"
#include "core/utils/no_replace_promotion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <csignal>

namespace tarvo {

namespace {

using std::chrono::milliseconds;

// ffmpeg takes "file:" inputs as paths whatever their names look like.
QString ffmpegInput(const QString& path) { return QStringLiteral("file:") + QFileInfo(path).absoluteFilePath(); }

// A negative pid addresses the process group of that number, so children in it end too;
// process.kill() covers the process itself where no such group exists. The test matters because
// processId() is 0 when nothing runs, and kill with 0 would hit this program's own group.
void killProcessGroup(QProcess& process)
{
    const qint64 pid = process.processId();
    if (pid > 0)
        ::kill(-static_cast<pid_t>(pid), SIGKILL);
    process.kill();
}

// True when the process ended within the limit (or had already).
QCoro::Task<bool> waitForProcessExit(std::shared_ptr<QProcess> process, std::optional<milliseconds> limit)
{
    OneShotSignal exited;
    // Connected before the state is read, so an exit between the two steps is not lost. A process
    // that has already stopped sends no further finished signal, hence the completion by hand
    // below.
    const auto connection = QObject::connect(process.get(), &QProcess::finished, [exited](int, QProcess::ExitStatus) mutable {
        exited.complete();
    });
    if (process->state() == QProcess::NotRunning)
        exited.complete();
    bool ended = true;
    // Without a limit the result is always true. With one, false means the process had not ended
    // in time, and killing it is left to the caller.
    if (limit) {
        QCoro::Task<bool> waiting = exited.wait(*limit);
        ended = co_await waiting;
    } else {
        QCoro::Task<> waiting = exited.wait();
        co_await waiting;
    }
    QObject::disconnect(connection);
    co_return ended;
}

int ffmpegExitCode(const QProcess& process)
{
    // Qt's exitCode() is valid only after a normal exit, so a crash or a kill by signal becomes -1
    // and counts as a failure.
    return process.exitStatus() == QProcess::CrashExit ? -1 : process.exitCode();
}

} // namespace

FFmpegDatasource::FFmpegDatasource(LocateFfmpeg locate, Limits limits) : m_locate(std::move(locate)), m_limits(limits)
{
    // Made outside a container (a test), it finds the managed tool through the process's manager.
    if (!m_locate)
        m_locate = []() -> QCoro::Task<std::optional<QString>> {
            QCoro::Task<std::optional<QString>> finding = BinaryManager::instance().getBinaryPath(BinaryType::ffmpeg);
            co_return co_await finding;
        };
}

// Suspended trims are not waited for. Once the members are gone their weak pointers to m_alive
// expire, which tells them not to touch this object; killing the process lets a running trim reach
// its end and remove its part file.
FFmpegDatasource::~FFmpegDatasource()
{
    *m_alive = false;
    if (m_trimProcess)
        killProcessGroup(*m_trimProcess);
}

QString FFmpegDatasource::formatDuration(milliseconds value)
{
    // Negative values count as zero. 3723045 ms is 1 h, 2 min, 3 s and 45 ms, written
    // 01:02:03.045; 100 hours widen the first field to three digits.
    const qint64 total = std::max<qint64>(0, value.count());
    const qint64 hours = total / 3600000;
    const qint64 minutes = (total / 60000) % 60;
    const qint64 seconds = (total / 1000) % 60;
    const qint64 millis = total % 1000;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(hours, 2, 10, QLatin1Char('0'))
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'))
        .arg(millis, 3, 10, QLatin1Char('0'));
}

// Two digits of fraction are hundredths, three are milliseconds: time=00:00:07.50 is 7 * 1000 + 50
// * 10 = 7500 ms, which for a trim of 15000 ms is a progress of 0.5. A line without such a time,
// time=N/A included, gives nothing.
std::optional<TrimProgress> FFmpegDatasource::parseProgress(const QString& line, milliseconds trimLength)
{
    static const QRegularExpression time(QStringLiteral("time=(\\d{2}):(\\d{2}):(\\d{2})\\.(\\d{2,3})"));
    const QRegularExpressionMatch match = time.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    const QString fraction = match.captured(4);
    const qint64 ms = match.captured(1).toLongLong() * 3600000 + match.captured(2).toLongLong() * 60000 +
                      match.captured(3).toLongLong() * 1000 + (fraction.size() == 2 ? fraction.toLongLong() * 10 : fraction.toLongLong());
    TrimProgress report;
    report.status = TrimStatus::processing;
    report.currentTime = milliseconds(ms);
    report.progress = trimLength.count() < 1 ? 0.0 : std::clamp(double(ms) / double(trimLength.count()), 0.0, 1.0);
    return report;
}

QStringList FFmpegDatasource::trimArguments(TrimMode mode, const QString& sourcePath, const QString& outputPath, milliseconds start,
                                            milliseconds end)
{
    // With -ss ahead of -i ffmpeg seeks in the input and the output clock starts at zero, so -to
    // takes the length: 10 s to 25 s gives -to 00:00:15.000. Streams are copied without encoding,
    // so the cut depends on where the keyframes lie.
    if (mode == TrimMode::fast)
        return {QStringLiteral("-y"),        QStringLiteral("-ss"),       formatDuration(start),
                QStringLiteral("-i"),        ffmpegInput(sourcePath),     QStringLiteral("-to"),
                formatDuration(end - start), QStringLiteral("-c"),        QStringLiteral("copy"),
                QStringLiteral("-avoid_negative_ts"), QStringLiteral("make_zero"), QStringLiteral("-movflags"),
                QStringLiteral("+faststart"), outputPath};
    // Here -ss follows -i, so times stay those of the source and -to takes the end itself,
    // 00:00:25.000 in the same example. Encoding again makes the cut exact but slower.
    return {QStringLiteral("-y"),     QStringLiteral("-i"),      ffmpegInput(sourcePath), QStringLiteral("-ss"),
            formatDuration(start),    QStringLiteral("-to"),     formatDuration(end),     QStringLiteral("-c:v"),
            QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("fast"),   QStringLiteral("-crf"),
            QStringLiteral("18"),     QStringLiteral("-c:a"),    QStringLiteral("aac"),    QStringLiteral("-b:a"),
            QStringLiteral("192k"),   QStringLiteral("-movflags"), QStringLiteral("+faststart"), outputPath};
}

QString FFmpegDatasource::partPathFor(const QString& outputPath)
{
    // clip.mp4 becomes a name made of .clip.part-, a random base-36 number and .mp4, in the
    // output's own folder. The random part keeps two runs for one output from writing to the same
    // part file.
    const QFileInfo info(outputPath);
    const auto [stem, suffix] = NoReplacePromotion::splitName(info.fileName());
    const QString random = QString::number(QRandomGenerator::global()->generate64(), 36);
    // The extension stays last: ffmpeg picks the container by it.
    return info.absoluteDir().filePath(QLatin1Char('.') + stem + QStringLiteral(".part-") + random + suffix);
}

std::shared_ptr<TrimRun> FFmpegDatasource::trimVideo(QString sourcePath, QString outputPath, milliseconds start, milliseconds end,
                                                     TrimMode mode)
{
    // The work is queued, not started here, so the caller can connect to the returned run before
    // its first report. This needs an event loop on the run's thread; the lambda holds the run, so
    // it lives until then even if the caller drops it.
    auto run = std::make_shared<TrimRun>();
    std::weak_ptr<bool> alive = m_alive;
    QMetaObject::invokeMethod(
        run.get(),
        [this, alive, run, sourcePath, outputPath, start, end, mode] {
            if (alive.expired()) {
                run->report(TrimProgress::cancelled());
                return;
            }
            // Dropping a QCoro task does not stop its coroutine; runTrim carries on and reports
            // through run.
            QCoro::Task<> running = runTrim(run, sourcePath, outputPath, start, end, mode);
            Q_UNUSED(running);
        },
        Qt::QueuedConnection);
    return run;
}

// The arguments are taken by value because the coroutine outlives the call that started it. After
// an await the datasource may be gone, and alive is what tells.
QCoro::Task<> FFmpegDatasource::runTrim(std::shared_ptr<TrimRun> run, QString sourcePath, QString outputPath, milliseconds start,
                                        milliseconds end, TrimMode mode)
{
    std::weak_ptr<bool> alive = m_alive;
    run->report(TrimProgress::start());
    QCoro::Task<std::optional<QString>> finding = m_locate();
    const std::optional<QString> ffmpeg = co_await finding;
    if (alive.expired()) {
        run->report(TrimProgress::cancelled());
        co_return;
    }
    if (!ffmpeg) {
        appLogger().warning(QStringLiteral("[FFmpeg] Trim refused: FFmpeg binary not found"));
        run->report(TrimProgress::error(l10n(QStringLiteral("player.trim.ffmpegMissing"))));
        co_return;
    }
    const milliseconds length = end - start;
    const QString finalPath = QFileInfo(outputPath).absoluteFilePath();
    const QString partPath = partPathFor(finalPath);
    const QStringList args = trimArguments(mode, sourcePath, partPath, start, end);
    appLogger().info(QStringLiteral("[FFmpeg] Trim: %1 → %2 (%3) mode=%4")
                         .arg(formatDuration(start), formatDuration(end), formatDuration(length), trimModeName(mode)));
    appLogger().debug(QStringLiteral("[FFmpeg] Command: ") + *ffmpeg + QLatin1Char(' ') + args.join(QLatin1Char(' ')));

    std::shared_ptr<QProcess> process;
    try {
        QCoro::Task<std::shared_ptr<QProcess>> starting = ProcessHelper::start(*ffmpeg, args);
        process = co_await starting;
        if (alive.expired()) {
            killProcessGroup(*process);
            QFile::remove(partPath);
            run->report(TrimProgress::cancelled());
            co_return;
        }
        // The slot names the run in charge. From here on a run counts as cancelled once the slot
        // holds something other than its own process.
        m_trimProcess = process;
        auto buffer = std::make_shared<QByteArray>();
        QProcess* raw = process.get();
        // The reading lambda is stored in the process's own connection; a strong pointer in it
        // would keep the process alive through itself.
        std::weak_ptr<QProcess> weakProcess = process;
        // Every status update ends with a carriage return: each one is a line.
        auto takeLines = [this, alive, run, buffer, weakProcess, length](bool all) {
            // Marks the start of the unfinished tail. A chunk of size=1, a carriage return and
            // time=00:0 yields one line and leaves time=00:0 in the buffer until the rest arrives.
            // Decoding whole lines also keeps a multi-byte character from being split between
            // chunks.
            int from = 0;
            for (int i = 0; i < buffer->size(); ++i) {
                const char c = buffer->at(i);
                if (c != '\r' && c != '\n')
                    continue;
                const QString line = QString::fromUtf8(buffer->mid(from, i - from));
                from = i + 1;
                // A cancelled run says so once its process has gone, with its part file.
                if (alive.expired() || m_trimProcess != weakProcess.lock())
                    continue;
                if (const auto report = parseProgress(line, length))
                    run->report(*report);
            }
            buffer->remove(0, from);
            // When the process has ended, the last line may lack its terminator, so the rest is
            // parsed as one line.
            if (all && !buffer->isEmpty()) {
                if (!alive.expired() && m_trimProcess == weakProcess.lock())
                    if (const auto report = parseProgress(QString::fromUtf8(*buffer), length))
                        run->report(*report);
                buffer->clear();
            }
        };
        const auto reading = QObject::connect(raw, &QProcess::readyReadStandardError, raw, [raw, buffer, takeLines] {
            buffer->append(raw->readAllStandardError());
            takeLines(false);
        });
        QCoro::Task<bool> exiting = waitForProcessExit(process, std::nullopt);
        co_await exiting;
        QObject::disconnect(reading);
        buffer->append(process->readAllStandardError());
        takeLines(true);
        // Comes before the exit code, because a process stopped on purpose may return any code and
        // must end as cancelled, neither as an error nor as a finished file.
        if (alive.expired() || m_trimProcess != process) {
            QFile::remove(partPath);
            run->report(TrimProgress::cancelled());
            co_return;
        }
        m_trimProcess = nullptr;
        const int exitCode = ffmpegExitCode(*process);
        if (exitCode != 0) {
            QFile::remove(partPath);
            appLogger().error(QStringLiteral("[FFmpeg] Trim failed with exit code %1").arg(exitCode));
            run->report(TrimProgress::error(l10n(QStringLiteral("player.trim.ffmpegExited"), {{QStringLiteral("code"), QString::number(exitCode)}})));
            co_return;
        }
        if (!QFileInfo::exists(partPath)) {
            appLogger().error(QStringLiteral("[FFmpeg] Trim output was not created"));
            run->report(TrimProgress::error(l10n(QStringLiteral("player.trim.noOutput"))));
            co_return;
        }
        // The finished file takes its name only now, and never one that another writer took meanwhile.
        const QString placed = NoReplacePromotion::promote(partPath, QFileInfo(finalPath).absolutePath(), QFileInfo(finalPath).fileName());
        appLogger().info(QStringLiteral("[FFmpeg] Trim completed: %1 (%2 bytes)").arg(placed).arg(QFileInfo(placed).size()));
        run->report(TrimProgress::completed(placed));
    } catch (const std::exception& e) {
        if (process && m_trimProcess == process)
            m_trimProcess = nullptr;
        if (process && process->state() != QProcess::NotRunning)
            killProcessGroup(*process);
        // The failure may come before ffmpeg made the file; remove then just returns false.
        QFile::remove(partPath);
        appLogger().error(QStringLiteral("[FFmpeg] Trim error"), QString::fromUtf8(e.what()));
        run->report(TrimProgress::error(l10n(QStringLiteral("player.trim.ffmpegFailed"), {{QStringLiteral("reason"), QString::fromUtf8(e.what())}})));
    }
}

// Emptying the slot is what marks the run as cancelled. The report is not sent here but by
// runTrim, once the process has ended and the part file has been removed.
void FFmpegDatasource::cancel()
{
    const auto process = std::exchange(m_trimProcess, nullptr);
    if (!process)
        return;
    appLogger().info(QStringLiteral("[FFmpeg] Cancelling trim operation"));
    try {
        process->terminate();
        // One that does not stop on the request is ended with its group.
        std::weak_ptr<QProcess> weak = process;
        // The process is the timer's context, so the timer lapses if the process object is
        // destroyed first, and the weak pointer keeps the timer from prolonging its life.
        QTimer::singleShot(ProcessHelper::kTerminationWait, process.get(), [weak] {
            if (const auto live = weak.lock(); live && live->state() != QProcess::NotRunning)
                killProcessGroup(*live);
        });
    } catch (const std::exception& e) {
        appLogger().debug(QStringLiteral("[FFmpeg] Process already terminated: ") + QString::fromUtf8(e.what()));
    }
}

// Gives back outputPath as it was passed, though ffmpeg gets the absolute form. A missing ffmpeg,
// a failed start, a timeout and an error code all end in no value.
QCoro::Task<std::optional<QString>> FFmpegDatasource::captureScreenshot(QString videoPath, milliseconds position, QString outputPath)
{
    QCoro::Task<std::optional<QString>> finding = m_locate();
    const std::optional<QString> ffmpeg = co_await finding;
    if (!ffmpeg)
        co_return std::nullopt;
    try {
        const QStringList args{QStringLiteral("-ss"), formatDuration(position), QStringLiteral("-i"), ffmpegInput(videoPath),
                               QStringLiteral("-vframes"), QStringLiteral("1"), QStringLiteral("-q:v"), QStringLiteral("2"),
                               QStringLiteral("-y"), QFileInfo(outputPath).absoluteFilePath()};
        QCoro::Task<std::shared_ptr<QProcess>> starting = ProcessHelper::start(*ffmpeg, args);
        const std::shared_ptr<QProcess> process = co_await starting;
        QCoro::Task<bool> exiting = waitForProcessExit(process, m_limits.screenshot);
        const bool ended = co_await exiting;
        // Stays -1 after a timeout, so a killed process leaves the same way as a failed one.
        int exitCode = -1;
        if (ended) {
            exitCode = ffmpegExitCode(*process);
        } else {
            killProcessGroup(*process);
        }
        if (exitCode != 0) {
            appLogger().debug(QStringLiteral("[FFmpeg] captureScreenshot exitCode=%1").arg(exitCode));
            co_return std::nullopt;
        }
        const QFileInfo output(outputPath);
        // ffmpeg can exit with 0 without writing a frame, for example for a position past the end,
        // so existence and size are tested as well.
        if (output.exists() && output.size() > 0)
            co_return outputPath;
        co_return std::nullopt;
    } catch (const std::exception& e) {
        appLogger().debug(QStringLiteral("[FFmpeg] captureScreenshot error: ") + QString::fromUtf8(e.what()));
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QByteArray>> FFmpegDatasource::extractFrameAt(QString videoPath, milliseconds position)
{
    QCoro::Task<std::optional<QString>> finding = m_locate();
    const std::optional<QString> ffmpeg = co_await finding;
    if (!ffmpeg)
        co_return std::nullopt;
    try {
        // The JPEG goes to standard output through pipe:1, so no file is made, and -loglevel error
        // leaves only errors on stderr for the log below. scale=160:-1 fixes the width and derives
        // the height from the aspect ratio: 1920x1080 becomes 160x90.
        const QStringList args{QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                               QStringLiteral("-ss"),      formatDuration(position),    QStringLiteral("-threads"),
                               QStringLiteral("1"),        QStringLiteral("-i"),        ffmpegInput(videoPath),
                               QStringLiteral("-vframes"), QStringLiteral("1"),         QStringLiteral("-vf"),
                               QStringLiteral("scale=160:-1"), QStringLiteral("-f"),    QStringLiteral("image2pipe"),
                               QStringLiteral("-vcodec"),  QStringLiteral("mjpeg"),     QStringLiteral("pipe:1")};
        QCoro::Task<std::shared_ptr<QProcess>> starting = ProcessHelper::start(*ffmpeg, args);
        const std::shared_ptr<QProcess> process = co_await starting;
        auto bytes = std::make_shared<QByteArray>();
        auto errors = std::make_shared<QByteArray>();
        QProcess* raw = process.get();
        const auto out = QObject::connect(raw, &QProcess::readyReadStandardOutput, raw, [raw, bytes] { bytes->append(raw->readAllStandardOutput()); });
        const auto err = QObject::connect(raw, &QProcess::readyReadStandardError, raw, [raw, errors] { errors->append(raw->readAllStandardError()); });
        QCoro::Task<bool> exiting = waitForProcessExit(process, m_limits.frame);
        const bool ended = co_await exiting;
        QObject::disconnect(out);
        QObject::disconnect(err);
        int exitCode = -1;
        if (ended) {
            // Picks up what arrived after the last ready signal; without it the end of the JPEG
            // could be missing.
            bytes->append(process->readAllStandardOutput());
            errors->append(process->readAllStandardError());
            exitCode = ffmpegExitCode(*process);
        } else {
            killProcessGroup(*process);
            // An image cut short by the timeout is dropped, not returned.
            bytes->clear();
            errors->clear();
        }
        if (exitCode == 0 && !bytes->isEmpty())
            co_return *bytes;
        const QString stderrText = QString::fromUtf8(*errors).trimmed();
        appLogger().debug(QStringLiteral("[FFmpeg] extractFrameAt exitCode=%1 bytes=%2").arg(exitCode).arg(bytes->size()) +
                          (stderrText.isEmpty() ? QString() : QStringLiteral(" stderr=") + stderrText));
        co_return std::nullopt;
    } catch (const std::exception& e) {
        appLogger().debug(QStringLiteral("[FFmpeg] extractFrameAt error: ") + QString::fromUtf8(e.what()));
        co_return std::nullopt;
    }
}

} // namespace tarvo
