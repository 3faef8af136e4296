// The operations of ConversionDatasource beside the single-file conversion: stabilisation,
// concatenation, cross-fades, subtitle muxing, splitting, frame and subtitle extraction and the
// cached input thumbnails.

#include "core/errors/general_errors.h"
#include "core/logging/app_logger.h"
#include "core/utils/file_system_exception.h"
#include "features/converter/data/datasources/conversion_datasource.h"
#include "features/converter/data/datasources/conversion_datasource_detail.h"
#include "features/converter/data/services/conversion_output_targets.h"
#include "features/converter/domain/services/conversion_disk_full.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QRegularExpression>
#include <QSaveFile>

#include <cerrno>
#include <charconv>
#include <string>
#include <cstring>

namespace tarvo {

using conversion_detail::reportOutput;

namespace {

// Runs ffmpeg for the jobs that are not plain conversions and turns the outcome into progress
// events or a file path. The run operations wrap a coroutine body that works out the expected
// length, lets the builder make the arguments, awaits ffmpeg and then either forwards its failure
// or checks what was written. The extractions answer directly with a path or none. Input
// thumbnails add a disk cache, a table of pending jobs that callers for one file share, and a
// chain of signals that puts extractions in a queue. Bodies that need a work folder store any
// exception, delete the folder and report afterwards.
QString failureText(const std::exception_ptr& error, const QString& prefix)
{
    return ConversionDiskFull::matches(error) ? ConversionDiskFull::message() : prefix + caughtErrorText(error);
}

// Shortens the id for file names; an id of fewer than eight characters is used whole. Clashes do
// not matter, since each file lies in a folder of its own run.
QString jobPrefix(const QString& jobId) { return jobId.left(8); }

// A position as plain decimals, never in exponent form: 12.5, 3.0, 100000.0.
QString plainSeconds(double seconds)
{
    // Room for the largest double, which has 309 digits before the point in fixed notation.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
    if (result.ec != std::errc())
        return QString::number(seconds, 'f', 3);
    // to_chars writes no terminating zero, so the end of the text comes from result.ptr.
    std::string text(buffer, result.ptr);
    // The shortest form of a whole number has no point: 3 is written as "3" and becomes "3.0".
    if (text.find('.') == std::string::npos)
        text += ".0";
    return QString::fromStdString(text);
}

// A concat list line; the demuxer reads one path per line, so a line break cannot be written.
QString concatListLine(const QString& path)
{
    // The exception is caught in concatBody and ends that run as a failure.
    if (path.contains(QLatin1Char('\n')) || path.contains(QLatin1Char('\r')))
        throw ArgumentError(QStringLiteral("inputs"), QStringLiteral("A file path contains a line break"), path);
    QString quoted = path;
    // Inside single quotes the list format has no escape, so the quote is closed, an escaped one
    // added and the quoting reopened: it's.mp4 becomes 'it'\''s.mp4'.
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QStringLiteral("file '") + quoted + QLatin1Char('\'');
}

} // namespace

std::shared_ptr<ConversionRun> ConversionDatasource::stabilize(ConversionConfig config,
                                                               std::optional<std::chrono::milliseconds> duration,
                                                               QString input, QString jobId, QString output)
{
    return makeFileRun(&ConversionDatasource::stabilizeBody, std::move(config), duration, std::move(input),
                       std::move(jobId), std::move(output));
}

// Both passes are built around one transforms path, so the work folder has to outlast the two of
// them and is removed only after runHalves returns.
QCoro::Task<void> ConversionDatasource::stabilizeBody(std::shared_ptr<RunSink> sink, QString ffmpeg,
                                                      ConversionConfig config,
                                                      std::optional<std::chrono::milliseconds> duration, QString input,
                                                      QString jobId, QString output)
{
    announceStart(*sink, jobId);
    // Probed only when the caller gave no length. If the probe finds none either, totalMs is 0,
    // which stands for unknown.
    if (!duration)
        duration = co_await probedDuration(input, QStringLiteral("[ConversionDS] Could not probe duration: "));
    const qint64 totalMs = duration ? duration->count() : 0;

    std::optional<QString> workspace;
    std::exception_ptr error;
    try {
        // The transforms file lives in a folder of the run's own, never beside the user's files.
        workspace = makeWorkFolder(QStringLiteral("drux_stab_"));
        const QString transforms = QDir(*workspace).filePath(QStringLiteral("transforms_%1.trf").arg(jobPrefix(jobId)));
        const QList<QStringList> passes = m_builder->buildStabilizationArgs(config, input, output, transforms);
        // The answer is not needed: runHalves has already sent any failure and checked the output,
        // and only the cleanup is left.
        co_await runHalves(sink, passes, ffmpeg, jobId, totalMs, QFileInfo(output).absolutePath(),
                           QStringLiteral("Stabilization pass %1 for job "), output,
                           QStringLiteral("[ConversionDS] Stabilization completed: "));
    } catch (...) {
        error = std::current_exception();
    }
    // A leftover folder is only logged; the result of the run has been sent by then and does not
    // change.
    if (workspace && !QDir(*workspace).removeRecursively())
        appLogger().debug(QStringLiteral("[ConversionDS] Could not clean up transforms file: ") + *workspace);
    if (error) {
        appLogger().error(QStringLiteral("[ConversionDS] Stabilization error for job ") + jobId, caughtErrorText(error));
        sink->send(ConversionProgress::failed(failureText(error, QStringLiteral("Stabilization error: "))));
    }
}

std::shared_ptr<ConversionRun> ConversionDatasource::concat(ConversionConfig config, QStringList inputs, QString jobId,
                                                            QString output,
                                                            std::optional<std::chrono::milliseconds> duration)
{
    // The body starts later, on start(), so the lambda keeps copies of the arguments. They are
    // copied again into the coroutine's by-value parameters, which live across its suspensions.
    return makeRun([this, config, inputs, jobId, output, duration](std::shared_ptr<RunSink> sink) {
        return concatBody(std::move(sink), config, inputs, jobId, output, duration);
    });
}

QCoro::Task<void> ConversionDatasource::concatBody(std::shared_ptr<RunSink> sink, ConversionConfig config,
                                                   QStringList inputs, QString jobId, QString output,
                                                   std::optional<std::chrono::milliseconds> duration)
{
    const std::optional<QString> ffmpeg = co_await requireFfmpeg(sink);
    if (!ffmpeg)
        co_return;
    // Refused before announceStart, so the job's earlier log is kept and no start event goes out.
    if (inputs.size() < 2) {
        sink->send(ConversionProgress::failed(QStringLiteral("Need at least 2 files to concatenate")));
        co_return;
    }
    announceStart(*sink, jobId);
    // The expected length is the sum of the inputs. A file that cannot be probed adds 0, so 60 s,
    // unknown and 30 s count as 90 s.
    if (!duration) {
        qint64 sum = 0;
        for (const QString& input : inputs) {
            const auto one = co_await probedDuration(input, QStringLiteral("[ConversionDS] Could not probe concat file: "));
            sum += one ? one->count() : 0;
            // Asked after each probe, so a listener who has left does not cause the remaining
            // files to be probed.
            if (sink->abandoned)
                co_return;
        }
        // If no file gave a length, the duration stays empty and the total counts as unknown.
        if (sum >= 1)
            duration = std::chrono::milliseconds(sum);
    }
    const qint64 totalMs = duration ? duration->count() : 0;
    // The list-based demuxer joins streams as they are, so it is chosen only when video is copied
    // and audio is copied or not set. Video copy with a re-encoded audio codec already needs the
    // filter graph.
    const bool filterPath = config.videoCodec != VideoCodecOption::copy ||
        (config.audioCodec && config.audioCodec != AudioCodecOption::copy);
    const QString folder = QFileInfo(output).absolutePath();
    // The only ffmpeg step of this operation, so its events go on unscaled. The lambda owns a
    // share of the sink, which keeps it alive during the run.
    auto pass = [sink](const ConversionProgress& event) { sink->send(event); };

    std::optional<QString> workspace;
    std::exception_ptr error;
    try {
        QStringList args;
        if (filterPath) {
            args = m_builder->buildConcatFilterArgs(config, inputs, output);
            appLogger().info(QStringLiteral("[ConversionDS] Starting concat (filter) for job ") + jobId);
        } else {
            // The list lives in a folder of the run's own, never under a fixed name beside the output.
            QStringList lines;
            // The paths are made absolute because the demuxer resolves relative ones against the
            // list's folder, which is the work folder here. The lines are built before that folder
            // exists, so a refused path leaves nothing behind.
            for (const QString& input : inputs)
                lines << concatListLine(QFileInfo(input).absoluteFilePath());
            workspace = makeWorkFolder(QStringLiteral("drux_concat_"));
            const QString listFile = QDir(*workspace).filePath(QStringLiteral("concat_%1.txt").arg(jobPrefix(jobId)));
            // The list appears under its name only on commit, so ffmpeg cannot be handed a
            // half-written one.
            QSaveFile file(listFile);
            // Evaluated left to right: a failed open skips the write, and a failed write skips the
            // commit. Any of the three ends in the same exception, caught below.
            if (!file.open(QIODevice::WriteOnly) || file.write(lines.join(QLatin1Char('\n')).toUtf8()) < 0 ||
                !file.commit())
                throw FileSystemException(QStringLiteral("Could not write the concat list"), listFile, file.errorString());
            args = m_builder->buildConcatDemuxerArgs(listFile, output);
            appLogger().info(QStringLiteral("[ConversionDS] Starting concat (demuxer) for job ") + jobId);
        }
        appLogger().debug(QStringLiteral("[ConversionDS] Args: ") + *ffmpeg + QLatin1Char(' ') + args.join(QLatin1Char(' ')));
        const std::optional<ConversionProgress> failure = co_await runFfmpeg(sink, args, *ffmpeg, jobId, totalMs, folder, pass);
        if (failure)
            sink->send(*failure);
        else
            reportOutput(*sink, output, QStringLiteral("[ConversionDS] Concat completed: "));
    } catch (...) {
        error = std::current_exception();
    }
    // Set only on the demuxer path, and only if the folder was made. Removing it after the catch
    // covers both success and failure.
    if (workspace)
        QDir(*workspace).removeRecursively();
    if (error) {
        appLogger().error(QStringLiteral("[ConversionDS] Concat error for job ") + jobId, caughtErrorText(error));
        sink->send(ConversionProgress::failed(failureText(error, QStringLiteral("Concat error: "))));
    }
}

std::shared_ptr<ConversionRun> ConversionDatasource::concatWithTransitions(ConversionConfig config, QStringList inputs,
                                                                           QString jobId, QString output,
                                                                           double transitionSeconds)
{
    return makeRun([this, config, inputs, jobId, output, transitionSeconds](std::shared_ptr<RunSink> sink) {
        return transitionsBody(std::move(sink), config, inputs, jobId, output, transitionSeconds);
    });
}

QCoro::Task<void> ConversionDatasource::transitionsBody(std::shared_ptr<RunSink> sink, ConversionConfig config,
                                                        QStringList inputs, QString jobId, QString output,
                                                        double transitionSeconds)
{
    const std::optional<QString> ffmpeg = co_await requireFfmpeg(sink);
    if (!ffmpeg)
        co_return;
    announceStart(*sink, jobId);
    // Needs one entry per input in the same order, since the builder receives both lists. An
    // unreadable length is therefore stored as 0.0 and not left out.
    QList<double> durations;
    qint64 sumMs = 0;
    for (const QString& input : inputs) {
        const auto one = co_await probedDuration(input, QStringLiteral("[ConversionDS] Could not probe concat file: "));
        durations << (one ? double(one->count()) / 1000.0 : 0.0);
        sumMs += one ? one->count() : 0;
        if (sink->abandoned)
            co_return;
    }
    const QStringList args = m_builder->buildConcatWithTransitionArgs(durations, config, inputs, output, transitionSeconds);
    appLogger().info(QStringLiteral("[ConversionDS] Concat with transitions for job ") + jobId);
    appLogger().debug(QStringLiteral("[ConversionDS] Args: ") + *ffmpeg + QLatin1Char(' ') + args.join(QLatin1Char(' ')));
    // Taken from the builder, with the same durations the arguments were built from, so the
    // estimate uses its transition length and not the raw request.
    const double t = FFmpegCommandBuilder::transitionLength(durations, transitionSeconds);
    // Neighbouring clips overlap during a transition, which shortens the result: three 10 s files
    // with 1 s transitions give 30 000 - 2 × 1000 = 28 000 ms.
    const qint64 expected = std::llround(double(sumMs) - double(inputs.size() - 1) * t * 1000.0);
    // With missing lengths the subtraction can reach zero or less; the plain sum is used then.
    const qint64 totalMs = expected > 0 ? expected : sumMs;
    auto pass = [sink](const ConversionProgress& event) { sink->send(event); };
    const std::optional<ConversionProgress> failure =
        co_await runFfmpeg(sink, args, *ffmpeg, jobId, totalMs, std::nullopt, pass);
    // The completion check asks for a non-empty file, so an output of 0 bytes counts as a failure
    // even after a clean exit.
    if (failure)
        sink->send(*failure);
    else
        reportOutput(*sink, output, QString(), true);
}

std::shared_ptr<ConversionRun> ConversionDatasource::muxSubtitleTracks(ConversionConfig config,
                                                                       std::optional<std::chrono::milliseconds> duration,
                                                                       QString input, QString jobId, QString output)
{
    return makeFileRun(&ConversionDatasource::muxBody, std::move(config), duration, std::move(input),
                       std::move(jobId), std::move(output));
}

QCoro::Task<void> ConversionDatasource::muxBody(std::shared_ptr<RunSink> sink, QString ffmpeg,
                                                ConversionConfig config,
                                                std::optional<std::chrono::milliseconds> duration, QString input,
                                                QString jobId, QString output)
{
    if (!config.subtitleTracks) {
        sink->send(ConversionProgress::failed(QStringLiteral("No subtitle tracks specified")));
        co_return;
    }
    // A track without a file path has nothing to look up on disk and passes. Checking before the
    // start gives a clear message in place of an ffmpeg error.
    for (const SubtitleTrackSpec& track : *config.subtitleTracks)
        if (track.filePath && !QFileInfo(*track.filePath).isFile()) {
            sink->send(ConversionProgress::failed(QStringLiteral("A subtitle file is missing")));
            co_return;
        }
    announceStart(*sink, jobId);
    qint64 totalMs = duration ? duration->count() : 0;
    // A given length of 0 is probed too, unlike in stabilisation, which probes only when no length
    // was passed.
    if (totalMs < 1) {
        const auto probed = co_await probedDuration(input, QStringLiteral("[ConversionDS] Could not probe duration: "));
        totalMs = probed ? probed->count() : 0;
    }
    // Stored so that the failure is logged and sent after the handler has ended, in the same shape
    // as the other bodies.
    std::exception_ptr error;
    try {
        const QStringList args = m_builder->buildSubtitleMuxArgs(config, input, output);
        appLogger().info(QStringLiteral("[ConversionDS] Muxing %1 subtitle track(s) for %2")
                             .arg(config.subtitleTracks->size())
                             .arg(jobId));
        appLogger().debug(QStringLiteral("[ConversionDS] Args: ") + ffmpeg + QLatin1Char(' ') + args.join(QLatin1Char(' ')));
        auto pass = [sink](const ConversionProgress& event) { sink->send(event); };
        const std::optional<ConversionProgress> failure =
            co_await runFfmpeg(sink, args, ffmpeg, jobId, totalMs, std::nullopt, pass);
        if (failure)
            sink->send(*failure);
        else
            reportOutput(*sink, output, QString(), true);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        appLogger().error(QStringLiteral("[ConversionDS] Subtitle mux error for ") + jobId, caughtErrorText(error));
        sink->send(ConversionProgress::failed(failureText(error, QStringLiteral("Subtitle mux error: "))));
    }
}

std::shared_ptr<ConversionRun> ConversionDatasource::splitVideo(std::optional<std::chrono::milliseconds> duration,
                                                                QString input, qint64 intervalSeconds, QString jobId,
                                                                QString outputFolder, bool asFrames,
                                                                std::optional<QString> imageExt)
{
    // Copies everything, for the same reason as in concat: the body runs only once the run is
    // started.
    return makeRun([this, duration, input, intervalSeconds, jobId, outputFolder, asFrames,
                    imageExt](std::shared_ptr<RunSink> sink) {
        return splitBody(std::move(sink), duration, input, intervalSeconds, jobId, outputFolder, asFrames, imageExt);
    });
}

namespace {

// Empties the output folder of an earlier attempt's pieces; anything else in it is the user's,
// so the folder is refused rather than emptied.
void prepareSplitFolder(const QString& folder, const QRegularExpression& ownName)
{
    QDir dir(folder);
    if (dir.exists()) {
        // Hidden and system entries are listed as well, so that a folder which merely looks empty
        // is not taken for one.
        const QFileInfoList entries =
            dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        // The whole folder is checked before the first file is removed, so a refused folder is
        // left untouched. Links are refused explicitly because isFile follows them to their
        // target.
        for (const QFileInfo& entry : entries)
            if (!entry.isFile() || entry.isSymLink() || !ownName.match(entry.fileName()).hasMatch())
                throw FileSystemException(QStringLiteral("the folder holds other files (%1)").arg(entry.fileName()), folder);
        // Old pieces must go, as splitBody counts every file in the folder: ten pieces from an
        // earlier attempt would otherwise be added to four new ones.
        for (const QFileInfo& entry : entries)
            if (!QFile::remove(entry.filePath()))
                throw FileSystemException(QStringLiteral("could not remove %1").arg(entry.fileName()), folder);
    }
    // Also succeeds when the folder is already there, so the emptied and the new folder take the
    // same path.
    if (!QDir().mkpath(folder))
        throw FileSystemException(QStringLiteral("could not create the folder"), folder);
}

} // namespace

QCoro::Task<void> ConversionDatasource::splitBody(std::shared_ptr<RunSink> sink,
                                                  std::optional<std::chrono::milliseconds> duration, QString input,
                                                  qint64 interval, QString jobId, QString outputFolder, bool asFrames,
                                                  std::optional<QString> imageExt)
{
    const std::optional<QString> ffmpeg = co_await requireFfmpeg(sink);
    if (!ffmpeg)
        co_return;
    announceStart(*sink, jobId);
    if (!duration)
        duration = co_await probedDuration(input, QStringLiteral("[ConversionDS] Could not probe split duration: "));
    const qint64 totalMs = duration ? duration->count() : 0;

    const QFileInfo source(input);
    // Only the last suffix is split off: a.b.mp4 gives the base a.b and the extension .mp4. A name
    // without a suffix gives pieces without one.
    const QString base = source.completeBaseName();
    const QString extension = source.suffix().isEmpty() ? QString() : QLatin1Char('.') + source.suffix();
    // Everything except png, including no choice at all, means jpg.
    const QString ext = imageExt == QLatin1String("png") ? QStringLiteral("png") : QStringLiteral("jpg");
    // Has to accept the names that the pattern below produces; otherwise a second attempt would
    // find its own pieces and refuse the folder.
    const QRegularExpression ownName = ConversionOutputTargets::splitPieceName(input);
    // A separate try block, because a refused folder has to end the run before ffmpeg writes
    // anything there.
    try {
        prepareSplitFolder(outputFolder, ownName);
    } catch (const Exception& error) {
        sink->send(ConversionProgress::failed(QStringLiteral("Could not prepare split output folder: ") + error.message()));
        co_return;
    }
    // ffmpeg expands "%" in the pattern; a "%" of the file's own name must reach it doubled.
    auto literal = [](QString text) { return text.replace(QLatin1Char('%'), QLatin1String("%%")); };
    // For 50%.mp4 the pattern is 50%%_segment_%03d.mp4, from which ffmpeg makes
    // 50%_segment_007.mp4 for number 7. Numbers beyond the padding simply get wider.
    const QString target = QDir(outputFolder).filePath(
        asFrames ? literal(base) + QStringLiteral("_frame_%04d.") + ext
                 : literal(base) + QStringLiteral("_segment_%03d") + literal(extension));
    std::exception_ptr error;
    try {
        QStringList args;
        if (asFrames) {
            args = m_builder->buildFramesArgs(input, interval, ext == QLatin1String("jpg"), target);
            appLogger().info(QStringLiteral("[ConversionDS] Extracting a frame every %1s").arg(interval));
        } else {
            args = m_builder->buildSplitArgs(input, interval, target);
            appLogger().info(QStringLiteral("[ConversionDS] Splitting video into %1s segments").arg(interval));
        }
        appLogger().debug(QStringLiteral("[ConversionDS] Args: ") + *ffmpeg + QLatin1Char(' ') + args.join(QLatin1Char(' ')));
        auto pass = [sink](const ConversionProgress& event) { sink->send(event); };
        const std::optional<ConversionProgress> failure =
            co_await runFfmpeg(sink, args, *ffmpeg, jobId, totalMs, outputFolder, pass);
        if (failure) {
            sink->send(*failure);
        } else {
            // There are many outputs, so the single-file check does not fit. The folder held
            // nothing when ffmpeg started, so its files are taken as this run's pieces. Empty ones
            // are left out: three pieces of 5 MB and one of 0 bytes count as three pieces and 15
            // MB.
            qint64 count = 0;
            qint64 total = 0;
            for (const QFileInfo& file : QDir(outputFolder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot))
                if (file.size() > 0) {
                    ++count;
                    total += file.size();
                }
            if (count > 0) {
                appendJobLog(jobId, QStringLiteral("[segments: %1, total bytes: %2]").arg(count).arg(total));
                sink->send(ConversionProgress::completed(total));
            } else {
                // A clean exit without a single non-empty piece is still a failure.
                sink->send(ConversionProgress::failed(QStringLiteral("No output segments were created")));
            }
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        appLogger().error(QStringLiteral("[ConversionDS] Video split error for job ") + jobId, caughtErrorText(error));
        sink->send(ConversionProgress::failed(failureText(error, QStringLiteral("Video split error: "))));
    }
}

// Shared by the thumbnail and subtitle exports. A missing ffmpeg, a time-out, a cancel and a
// failed exit all become none; other exceptions pass to the caller. The last argument only names
// the kind of file in the log.
QCoro::Task<std::optional<QString>> ConversionDatasource::extractOneFile(QStringList args, QString jobId, QString output,
                                                                         QString startLine, QString label, QString what)
{
    const std::optional<QString> ffmpeg = co_await ffmpegPath();
    if (!ffmpeg)
        co_return std::nullopt;
    // Only once ffmpeg is there: without it nothing is extracted.
    appLogger().info(startLine);
    // Declared outside the try block because the exit code is judged after it.
    TextProcessResult result;
    try {
        // Handing over jobId ties the process to its job; the cached previews further down are run
        // without one.
        result = co_await runTextProcess(args, *ffmpeg, label,
                                         std::chrono::duration_cast<std::chrono::milliseconds>(kExtractionTimeLimit), jobId);
    } catch (const TimeoutException&) {
        appLogger().error(QStringLiteral("[ConversionDS] %1 extraction timed out").arg(what));
        co_return std::nullopt;
    } catch (const ConversionCancelledException&) {
        appLogger().info(QStringLiteral("[ConversionDS] %1 extraction cancelled").arg(what));
        co_return std::nullopt;
    }
    if (result.exitCode != 0) {
        appLogger().error(QStringLiteral("[ConversionDS] %1 extraction failed: %2").arg(what, result.stderrText));
        co_return std::nullopt;
    }
    // Both are required, a zero exit and a file at the expected path, before the path is handed
    // out.
    co_return QFileInfo::exists(output) ? std::optional<QString>(output) : std::nullopt;
}

QCoro::Task<std::optional<QString>> ConversionDatasource::extractThumbnail(QString input, QString jobId, QString output,
                                                                           double seconds)
{
    const QStringList args = m_builder->buildThumbnailArgs(input, output, seconds);
    // The position goes through plainSeconds for the log text only; the builder gets the number
    // itself.
    co_return co_await extractOneFile(args, jobId, output,
                                      QStringLiteral("[ConversionDS] Extracting thumbnail at ") + plainSeconds(seconds) +
                                          QLatin1Char('s'),
                                      QStringLiteral("thumbnail export"), QStringLiteral("Thumbnail"));
}

QCoro::Task<std::optional<QString>> ConversionDatasource::extractSubtitles(QString input, QString jobId, QString output,
                                                                           qint64 track)
{
    // The track number goes to the builder unchanged, and no check of whether the input has such a
    // track is made here.
    const QStringList args = m_builder->buildSubtitleExtractArgs(input, output, track);
    co_return co_await extractOneFile(args, jobId, output, QStringLiteral("[ConversionDS] Extracting subtitle track %1").arg(track),
                                      QStringLiteral("subtitle extraction"), QStringLiteral("Subtitle"));
}

QCoro::Task<std::optional<QString>> ConversionDatasource::getOrExtractInputThumbnail(QString input)
{
    try {
        // A missing path or a folder gives none without touching the cache.
        if (!QFileInfo(input).isFile())
            co_return std::nullopt;
        // One key serves twice, as the name of the cached file and as the entry in the table of
        // pending jobs.
        const QString key = cacheKeyFor(input);
        if (!QDir().mkpath(m_thumbnailCacheDir))
            throw FileSystemException(QStringLiteral("Could not create the thumbnail cache"), m_thumbnailCacheDir);
        const QString cached = QDir(m_thumbnailCacheDir).filePath(key + QStringLiteral(".jpg"));
        if (QFileInfo::exists(cached))
            co_return cached;
        // A second caller for the same file waits for the extraction already under way. The future
        // is copied out first, because the table may change during the wait and make the iterator
        // invalid.
        if (const auto pending = m_thumbnailJobs.constFind(key); pending != m_thumbnailJobs.constEnd()) {
            QFuture<std::optional<QString>> shared = *pending;
            co_return co_await shared;
        }
        // Between the lookup above and the insert there is no co_await, so on the single event
        // loop two callers cannot both become the one that extracts.
        auto promise = std::make_shared<QPromise<std::optional<QString>>>();
        promise->start();
        QFuture<std::optional<QString>> future = promise->future();
        m_thumbnailJobs.insert(key, future);
        // One extraction at a time, in the order asked.
        OneShotSignal previous = m_thumbnailChain;
        // The own signal takes its place at the end of the chain before the wait begins. With
        // requests A, B and C, B waits for A's signal and C for B's, even if all three arrive
        // before A is done.
        OneShotSignal mine;
        m_thumbnailChain = mine;
        co_await previous.wait();
        std::optional<QString> answer;
        // Held back so that the steps below run after a failure too. Without them the next request
        // in the chain and the callers sharing this future would wait forever.
        std::exception_ptr error;
        try {
            answer = co_await extractAndCacheInputThumbnail(cached, input);
        } catch (...) {
            error = std::current_exception();
        }
        mine.complete();
        // Only this extraction puts the key in while it is pending.
        m_thumbnailJobs.remove(key);
        // After a failure the answer is still empty, so sharing callers receive none; the
        // exception itself stays with this call.
        promise->addResult(answer);
        promise->finish();
        // Goes to the outer catch, which logs it and falls through to the final none.
        if (error)
            std::rethrow_exception(error);
        co_return answer;
    } catch (...) {
        appLogger().debug(QStringLiteral("[ConversionDS] Thumbnail extraction failed: ") + caughtErrorText(std::current_exception()));
    }
    co_return std::nullopt;
}

// Tries twice, with only the builder's last flag changed. The second try follows a non-zero exit;
// an exception such as a time-out leaves at once for the caller, which logs it.
QCoro::Task<std::optional<QString>> ConversionDatasource::extractAndCacheInputThumbnail(QString cached, QString input)
{
    const std::optional<QString> ffmpeg = co_await ffmpegPath();
    if (!ffmpeg)
        co_return std::nullopt;
    // The limit applies to each try, so the two together may take up to 30 s while later requests
    // wait in the chain.
    const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(kInputThumbnailTimeLimit);
    TextProcessResult result = co_await runTextProcess(m_builder->buildInputThumbnailArgs(input, cached, false), *ffmpeg,
                                                       QStringLiteral("thumbnail extraction"), limit);
    if (result.exitCode != 0) {
        result = co_await runTextProcess(m_builder->buildInputThumbnailArgs(input, cached, true), *ffmpeg,
                                         QStringLiteral("thumbnail extraction retry"), limit);
        if (result.exitCode != 0)
            co_return std::nullopt;
    }
    // Even a clean exit is checked against the disk, so a path is given out only if the preview is
    // really there.
    co_return QFileInfo::exists(cached) ? std::optional<QString>(cached) : std::nullopt;
}

} // namespace tarvo
