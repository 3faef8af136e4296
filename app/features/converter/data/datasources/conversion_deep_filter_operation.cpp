// Noise removal through the outside speech-enhancement engine: the sound is taken out as 48 kHz
// stereo WAV, enhanced by the engine, and put back with the source picture, optionally blended
// with the source sound.

#include "core/errors/caught_error_text.h"
#include "core/logging/app_logger.h"
#include "features/converter/data/datasources/conversion_datasource.h"
#include "features/converter/data/datasources/conversion_datasource_detail.h"
#include "features/converter/domain/services/conversion_disk_full.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace tarvo {

using conversion_detail::reportOutput;

namespace {

// Replaces a file's sound with a version enhanced by an outside engine, in three steps that each
// own a band of the progress bar: extraction up to 0.25, the engine from 0.32 to 0.64, the mix
// from 0.65 to 1. The run made by denoiseWithDeepFilter enters deepFilterBody, which passes WAV
// files between the steps through a private work folder and asks deepFilterMixArgs for the last
// command. The shared sink carries events out and tells the body when the listener has left.
// Whatever happens inside the main try block, the engine is stopped first, the folder is deleted
// next, and an exception is reported last.
QString deepFilterNumber(double value) { return QString::number(value, 'f', 3); }

// Keeps a step inside its own band: a reported 1.2 counts as 1.0, so extraction cannot pass 0.25.
double clampedFraction(double value) { return std::clamp(value, 0.0, 1.0); }

} // namespace

// Input 0 is the source file and input 1 the enhanced WAV; the stream labels below depend on that
// order.
QStringList ConversionDatasource::deepFilterMixArgs(const ConversionConfig& config, const QString& input,
                                                    const QString& enhanced, bool keepVideo, const QString& output)
{
    // Without a configured mix the enhanced sound is used alone.
    const double mix = std::clamp(config.deepFilterMix.value_or(1.0), 0.0, 1.0);
    QStringList args{QStringLiteral("-y"), QStringLiteral("-i"), input, QStringLiteral("-i"), enhanced};
    // From 0.99 up the source's share would be barely audible, so the filter graph is skipped. A
    // mix of 0.7 gives weights 0.700 and 0.300; they already add up to 1, so normalize=0 stops
    // amix from scaling them again. Both inputs are brought to 48 kHz stereo first so that they
    // match.
    if (mix < 0.99) {
        args << QStringLiteral("-filter_complex")
             << QStringLiteral("[1:a]aformat=sample_rates=48000:channel_layouts=stereo[e];"
                               "[0:a]aformat=sample_rates=48000:channel_layouts=stereo[o];"
                               "[e]volume=%1[ew];[o]volume=%2[ow];[ew][ow]amix=inputs=2:normalize=0[a]")
                    .arg(deepFilterNumber(mix), deepFilterNumber(1.0 - mix))
             << QStringLiteral("-map") << QStringLiteral("[a]");
    } else {
        // An explicit map turns off ffmpeg's own stream choice, so the picture is in the output
        // only if it is mapped as well.
        args << QStringLiteral("-map") << QStringLiteral("1:a");
    }
    if (keepVideo)
        args << QStringLiteral("-map") << QStringLiteral("0:v") << QStringLiteral("-c:v") << QStringLiteral("copy");
    args << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-b:a") << QStringLiteral("192k");
    // These containers keep an index that faststart moves to the front, so playback can begin
    // before the whole file has loaded.
    const OutputFormat format = config.outputFormat;
    if (format == OutputFormat::mp4 || format == OutputFormat::mov || format == OutputFormat::m4a)
        args << QStringLiteral("-movflags") << QStringLiteral("+faststart");
    args << output;
    return args;
}

std::shared_ptr<ConversionRun> ConversionDatasource::denoiseWithDeepFilter(
    ConversionConfig config,
    std::optional<std::chrono::milliseconds> duration, QString input, QString jobId,
    QString output)
{
    return makeFileRun(&ConversionDatasource::deepFilterBody, std::move(config), duration, std::move(input),
                       std::move(jobId), std::move(output));
}

QCoro::Task<void> ConversionDatasource::deepFilterBody(std::shared_ptr<RunSink> sink, QString ffmpeg,
                                                       ConversionConfig config,
                                                       std::optional<std::chrono::milliseconds> duration,
                                                       QString input, QString jobId, QString output)
{
    // Checked ahead of announceStart, so a missing engine ends the run without a start event and
    // without resetting the job's log.
    if (!config.deepFilterPath || !QFileInfo(*config.deepFilterPath).isFile()) {
        sink->send(ConversionProgress::failed(QStringLiteral("AI engine is not installed")));
        co_return;
    }
    const QString engine = *config.deepFilterPath;
    announceStart(*sink, jobId);

    qint64 totalMs = duration ? duration->count() : 0;
    bool keepVideo = false;
    try {
        // The probe runs even when the length is known, because it also tells whether there is a
        // picture to keep. If it throws, the job goes on with the length it was given and
        // keepVideo stays false.
        const MediaInfo info = co_await probeMediaInfo(input);
        if (totalMs < 1)
            totalMs = info.duration ? info.duration->count() : 0;
        keepVideo = info.hasVideo && !config.isAudioOnly();
    } catch (...) {
        appLogger().debug(QStringLiteral("[ConversionDS] Could not probe duration: ") +
                          caughtErrorText(std::current_exception()));
    }
    // Nothing has been created yet, so leaving here needs no cleanup.
    if (sink->abandoned)
        co_return;

    std::optional<QString> workspace;
    std::shared_ptr<QProcess> engineProcess;
    // The cleanup below has to await the engine's end, and C++ forbids co_await inside a catch
    // handler, so the exception is stored and reported afterwards.
    std::exception_ptr error;
    try {
        workspace = makeWorkFolder(QStringLiteral("drux_df_"));
        const QDir work(*workspace);
        const QString wav = work.filePath(QStringLiteral("in.wav"));
        const QString outDir = work.filePath(QStringLiteral("out"));
        work.mkpath(QStringLiteral("out"));

        const QStringList extract{QStringLiteral("-y"),   QStringLiteral("-i"),  input,
                                  QStringLiteral("-vn"),  QStringLiteral("-ac"), QStringLiteral("2"),
                                  QStringLiteral("-ar"),  QStringLiteral("48000"), QStringLiteral("-c:a"),
                                  QStringLiteral("pcm_s16le"), wav};
        auto extracting = [sink](const ConversionProgress& e) {
            ConversionProgress out;
            // Half of the extraction shows as 0.125 of the whole job.
            out.progress = 0.25 * clampedFraction(e.progress);
            out.speed = e.speed;
            sink->send(out);
        };
        if (const auto failure = co_await runFfmpeg(sink, extract, ffmpeg, jobId, totalMs, std::nullopt, extracting)) {
            sink->send(*failure);
        } else if (!QFileInfo::exists(wav)) {
            // A clean exit of ffmpeg does not prove that a WAV was written, and the engine needs
            // one.
            sink->send(ConversionProgress::failed(QStringLiteral("Could not read the audio track")));
        } else {
            appendJobLog(jobId, QStringLiteral("[DeepFilter] enhancing audio…"));
            ConversionProgress starting;
            starting.progress = 0.32;
            sink->send(starting);

            const QStringList engineArgs{QStringLiteral("-D"), QStringLiteral("-o"), outDir, wav};
            // The local copy keeps the callable alive while the task it returned is suspended.
            auto starter = m_startProcess;
            engineProcess = co_await starter(engine, engineArgs, std::nullopt);
            QProcess* raw = engineProcess.get();
            // A cancelled run stops the engine too, so nothing is left writing into the work folder.
            sink->current = engineProcess;
            struct EngineState {
                QByteArray out;
                QByteArray err;
                OneShotSignal exited;
            };
            // Shared by the signal handlers and this coroutine, so it lasts as long as either
            // needs it. The output is gathered as raw bytes and decoded once at the end, because a
            // UTF-8 character may be split between two reads.
            auto state = std::make_shared<EngineState>();
            // The handlers hold the raw pointer; a shared one stored in the process's own
            // connections would keep the process alive forever.
            QObject::connect(raw, &QProcess::readyReadStandardOutput, raw,
                             [raw, state] { state->out += raw->readAllStandardOutput(); });
            QObject::connect(raw, &QProcess::readyReadStandardError, raw,
                             [raw, state] { state->err += raw->readAllStandardError(); });
            auto onExit = [raw, state] {
                state->out += raw->readAllStandardOutput();
                state->err += raw->readAllStandardError();
                state->exited.complete();
            };
            QObject::connect(raw, &QProcess::finished, raw, onExit);
            // A process that ended before the connection was made will not emit finished again, so
            // the handler is called by hand; otherwise the loops below would keep waiting.
            if (raw->state() == QProcess::NotRunning)
                onExit();

            // Progress during this step is an estimate by the clock, assuming the engine needs a
            // third of the sound's length: 90 s of audio gives 30 000 ms. Zero means the length is
            // unknown.
            const qint64 expectedMs = totalMs > 0 ? std::llround(double(totalMs) / 3.0) : 0;
            QElapsedTimer clock;
            clock.start();
            if (expectedMs > 0) {
                // The wait ends every 500 ms at the latest, which both moves the bar and notices a
                // listener who has left.
                while (!sink->abandoned) {
                    const bool done = co_await state->exited.wait(std::chrono::milliseconds(500));
                    if (done)
                        break;
                    ConversionProgress step;
                    // After 15 s of an expected 30 s this gives 0.48. The cap holds a slower
                    // engine at 0.64, just below the 0.65 where mixing starts.
                    step.progress = 0.32 + 0.32 * std::min(1.0, double(clock.elapsed()) / double(expectedMs));
                    sink->send(step);
                }
            } else {
                while (!sink->abandoned) {
                    const bool done = co_await state->exited.wait(std::chrono::milliseconds(500));
                    if (done)
                        break;
                }
            }
            if (!sink->abandoned) {
                // The exit code means nothing after a crash, so -1 stands in and takes the failure
                // branch.
                const int exitCode = raw->exitStatus() == QProcess::CrashExit ? -1 : raw->exitCode();
                const QString stdoutText = QString::fromUtf8(state->out);
                const QString stderrText = QString::fromUtf8(state->err);
                for (const QString& text : {stdoutText, stderrText})
                    for (const QString& line : text.split(QLatin1Char('\n')))
                        if (!line.isEmpty())
                            appendJobLog(jobId, line);
                // The result is looked for under the WAV's own name in the output folder, here
                // out/in.wav.
                const QString enhanced = QDir(outDir).filePath(QFileInfo(wav).fileName());
                if (exitCode != 0 || !QFileInfo::exists(enhanced)) {
                    // The engine may complain on either stream, so both are searched for a full
                    // disk before the plain exit code is reported.
                    const bool full = ConversionDiskFull::matches(stderrText) || ConversionDiskFull::matches(stdoutText);
                    sink->send(ConversionProgress::failed(
                        full ? ConversionDiskFull::message()
                             : QStringLiteral("AI denoise failed (engine exit %1)").arg(exitCode)));
                } else {
                    ConversionProgress mixing;
                    mixing.progress = 0.65;
                    sink->send(mixing);
                    const QStringList mix = deepFilterMixArgs(config, input, enhanced, keepVideo, output);
                    auto mixed = [sink](const ConversionProgress& e) {
                        ConversionProgress out;
                        // Half of the mix shows as 0.825.
                        out.progress = 0.65 + 0.35 * clampedFraction(e.progress);
                        out.speed = e.speed;
                        sink->send(out);
                    };
                    if (const auto failure = co_await runFfmpeg(sink, mix, ffmpeg, jobId, totalMs, std::nullopt, mixed))
                        sink->send(*failure);
                    else
                        reportOutput(*sink, output, QString(), true);
                }
            }
        }
    } catch (...) {
        error = std::current_exception();
    }
    m_activeProcesses.remove(jobId);
    if (engineProcess) {
        // Cleared only while it still points at the engine, so that a process set there by another
        // step is left alone.
        if (sink->current == engineProcess)
            sink->current.reset();
        // The engine must have stopped before the folder is removed, or it could still be writing
        // into it.
        if (engineProcess->state() != QProcess::NotRunning)
            co_await terminateProcess(engineProcess);
        engineProcess->disconnect();
    }
    if (workspace)
        QDir(*workspace).removeRecursively();
    if (error) {
        appLogger().error(QStringLiteral("[ConversionDS] DeepFilter error for job ") + jobId, caughtErrorText(error));
        sink->send(ConversionProgress::failed(ConversionDiskFull::matches(error)
                                                  ? ConversionDiskFull::message()
                                                  : QStringLiteral("AI denoise error: ") + caughtErrorText(error)));
    }
}

} // namespace tarvo
