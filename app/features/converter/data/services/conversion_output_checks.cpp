/*
 * Judges whether a conversion's output can be kept, using file sizes, ffprobe and, for interrupted
 * jobs, a comparison of lengths. verify() handles a job that ran to its end, while
 * reconcileInterrupted() handles one that was cut off and asks for more proof before accepting the
 * file. Both return a verdict with either a size or an error text, plus a flag asking for the
 * output to be deleted; nothing is deleted here. Doubt is kept apart from failure: when ffprobe
 * cannot give an answer, verify() accepts the file and reconcileInterrupted() keeps it with a
 * message.
 */
#include "features/converter/data/services/conversion_output_checks.h"

#include "core/errors/app_exception.h"
#include "core/errors/general_errors.h"
#include "core/logging/app_logger.h"
#include "core/process/process_helper.h"
#include "core/utils/file_utils.h"
#include "features/converter/data/services/conversion_output_targets.h"
#include "features/converter/domain/entities/conversion_error_text.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace tarvo {

namespace {

// The text is built on the first call and reused afterwards, so callers share one string for the
// life of the process.
const QString& interruptedMessage()
{
    static const QString text = conversion_error_text::stored(QStringLiteral("interrupted"));
    return text;
}

const QString& keptMessage()
{
    static const QString text = conversion_error_text::stored(QStringLiteral("interruptedKept"));
    return text;
}

// Files directly in the folder: how many hold bytes, and their sum.
std::pair<qint64, qint64> folderBytes(const QString& folder)
{
    qint64 count = 0;
    qint64 total = 0;
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
        if (file.size() > 0) {
            // Empty files are left out of the count, so a folder with files of 0, 300 and 700
            // bytes gives {2, 1000}, and one with only empty files gives {0, 0}.
            ++count;
            total += file.size();
        }
    return {count, total};
}

// Deletion must be asked for explicitly; by default a failed verdict leaves the output where it
// is.
ConversionOutputVerdict failed(QString message, bool deleteOutput = false)
{
    return ConversionOutputVerdict{std::nullopt, std::move(message), deleteOutput};
}

// Animated images skip the ffprobe check in verify() and are accepted on existence and size alone.
bool probedFormat(const ConversionJob& job)
{
    return outputFormatCategory(job.config.outputFormat) != OutputFormatCategory::animatedImage;
}

} // namespace

// Only a non-zero exit from ffprobe counts as invalid. A missing tool, a timeout or an exception
// gives unavailable, so trouble with the tool is not blamed on the output.
QCoro::Task<ConversionOutputProbeResult> ConversionOutputChecks::quickProbe(QString output)
{
    try {
        // The copy lives in the coroutine frame, so the callable and anything it captured stay
        // alive while the lookup is suspended, even if this object goes away meanwhile.
        auto lookup = m_toolPath;
        const std::optional<QString> ffmpeg = co_await lookup(BinaryType::ffmpeg);
        if (!ffmpeg)
            co_return ConversionOutputProbeResult::unavailable;
        // ffprobe is expected in the same folder as ffmpeg: for /tools/ffmpeg the search is in
        // /tools.
        const QString ffprobe = QFileInfo(*ffmpeg).dir().filePath(ffprobeExecutableName());
        if (!QFileInfo::exists(ffprobe))
            co_return ConversionOutputProbeResult::unavailable;
        const QStringList args{QStringLiteral("-v"), QStringLiteral("quiet"), QStringLiteral("-print_format"),
                               QStringLiteral("json"), QStringLiteral("-show_format"), output};
        const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(kProbeTimeLimit);
        const ProcessResult result = co_await ProcessHelper::runDirectWithTimeout(ffprobe, args, limit);
        if (result.exitCode == 0)
            co_return ConversionOutputProbeResult::valid;
        if (!result.stderrText.trimmed().isEmpty())
            appLogger().debug(QStringLiteral("[ConversionQueue] Output probe failed for %1: %2").arg(output, result.stderrText.trimmed()));
        co_return ConversionOutputProbeResult::invalid;
    } catch (const TimeoutException&) {
        appLogger().warning(QStringLiteral("[ConversionQueue] Output probe timed out for %1 — skipping verification").arg(output));
    } catch (const Exception& error) {
        appLogger().debug(QStringLiteral("[ConversionQueue] Quick probe failed: ") + error.toString());
    }
    co_return ConversionOutputProbeResult::unavailable;
}

// The job is taken by value because the coroutine can suspend in the probe, after which a
// reference to the caller's job might no longer be valid.
QCoro::Task<ConversionOutputVerdict> ConversionOutputChecks::verify(ConversionJob job, std::optional<qint64> reportedSize)
{
    if (ConversionOutputTargets::isSplit(job.config)) {
        if (!QFileInfo(job.outputPath).isDir())
            co_return failed(conversion_error_text::stored(QStringLiteral("outputFolderMissing")));
        const auto [count, total] = folderBytes(job.outputPath);
        // A folder whose files are all empty fails like an empty folder, without a request to
        // delete it.
        if (count == 0)
            co_return failed(conversion_error_text::stored(QStringLiteral("noSegments")));
        co_return ConversionOutputVerdict{total, std::nullopt, false};
    }
    const QFileInfo file(job.outputPath);
    if (!file.isFile())
        co_return failed(conversion_error_text::stored(QStringLiteral("outputMissing")));
    // A size reported by the run takes precedence over the size on disk, but the file must still
    // exist to get this far.
    const qint64 size = reportedSize.value_or(file.size());
    if (size == 0)
        co_return failed(conversion_error_text::stored(QStringLiteral("outputEmpty")), true);
    if (probedFormat(job)) {
        const ConversionOutputProbeResult probe = co_await quickProbe(job.outputPath);
        // Only invalid fails the job. With unavailable the output passes unprobed, so a working
        // conversion is not rejected because ffprobe is absent.
        if (probe == ConversionOutputProbeResult::invalid)
            co_return failed(conversion_error_text::stored(QStringLiteral("outputInvalid")), true);
    }
    co_return ConversionOutputVerdict{size, std::nullopt, false};
}

// Works from cheap checks to costly ones. The output is accepted only if it can be read and is
// about as long as expected; output that is empty, unreadable or short is marked for deletion;
// whatever cannot be decided is kept with its own message.
QCoro::Task<ConversionOutputVerdict> ConversionOutputChecks::reconcileInterrupted(ConversionJob job)
{
    if (ConversionOutputTargets::isSplit(job.config)) {
        const QString folder = ConversionOutputTargets::normalizeSplitOutputPath(job.outputPath);
        if (!QFileInfo(folder).isDir())
            co_return failed(interruptedMessage());
        // Split output is never accepted as complete here, since the bytes present do not show
        // whether segments are missing. Any content is kept, and a folder without bytes is marked
        // for deletion.
        if (folderBytes(folder).second > 0)
            co_return failed(keptMessage());
        co_return failed(interruptedMessage(), true);
    }
    const QFileInfo file(job.outputPath);
    if (!file.isFile())
        co_return failed(interruptedMessage());
    if (file.size() == 0)
        co_return failed(interruptedMessage(), true);
    // Animated images are probed here too, unlike in verify(), because an interrupted file needs
    // more evidence than its size.
    const ConversionOutputProbeResult probe = co_await quickProbe(job.outputPath);
    if (probe == ConversionOutputProbeResult::invalid)
        co_return failed(interruptedMessage(), true);
    if (probe == ConversionOutputProbeResult::unavailable)
        co_return failed(keptMessage());
    // It reads; whether it is whole shows in its length against what the job asked for.
    QList<std::chrono::milliseconds> inputs;
    QStringList inputPaths{job.inputPath};
    if (job.config.isConcat())
        inputPaths += *job.config.concatFiles;
    // The stored job duration stands in for a probe only when there is a single input. For a join
    // each clip is measured, and one unknown length ends the comparison with the output kept.
    for (int i = 0; i < inputPaths.size(); ++i) {
        std::optional<std::chrono::milliseconds> length;
        if (i == 0 && job.duration && !job.config.isConcat())
            length = job.duration;
        else if (QFileInfo(inputPaths[i]).isFile()) {
            QCoro::Task<std::optional<std::chrono::milliseconds>> probing = probedDuration(inputPaths[i]);
            length = co_await probing;
        }
        if (!length)
            co_return failed(keptMessage());
        inputs.append(*length);
    }
    const std::optional<std::chrono::milliseconds> expected = expectedOutputDuration(job.config, inputs);
    if (!expected)
        co_return failed(keptMessage());
    QCoro::Task<std::optional<std::chrono::milliseconds>> measuring = probedDuration(job.outputPath);
    const std::optional<std::chrono::milliseconds> actual = co_await measuring;
    // Only a shortfall counts; a longer output passes. With 120000 ms expected the tolerance is
    // 2400 ms, so 117600 ms is accepted and 117599 ms is short. An output without a length is
    // treated as short.
    if (!actual || *actual + durationTolerance(*expected) < *expected) {
        appLogger().info(QStringLiteral("[ConversionQueue] Interrupted output is short: %1 (%2 of %3 ms)")
                             .arg(job.outputFilename)
                             .arg(actual ? QString::number(actual->count()) : QStringLiteral("no length"))
                             .arg(expected->count()));
        co_return failed(interruptedMessage(), true);
    }
    co_return ConversionOutputVerdict{file.size(), std::nullopt, false};
}

QCoro::Task<std::optional<std::chrono::milliseconds>> ConversionOutputChecks::probedDuration(QString path)
{
    try {
        auto lookup = m_toolPath;
        QCoro::Task<std::optional<QString>> finding = lookup(BinaryType::ffmpeg);
        const std::optional<QString> ffmpeg = co_await finding;
        if (!ffmpeg)
            co_return std::nullopt;
        const QString ffprobe = QFileInfo(*ffmpeg).dir().filePath(ffprobeExecutableName());
        // Stream details are requested as well as the container's, because the fallback below
        // needs them.
        const QStringList args{QStringLiteral("-v"), QStringLiteral("quiet"), QStringLiteral("-print_format"),
                               QStringLiteral("json"), QStringLiteral("-show_format"), QStringLiteral("-show_streams"),
                               path};
        const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(kProbeTimeLimit);
        QCoro::Task<ProcessResult> probing = ProcessHelper::runDirectWithTimeout(ffprobe, args, limit);
        const ProcessResult result = co_await probing;
        if (result.exitCode != 0)
            co_return std::nullopt;
        // Output that is not valid JSON becomes an empty object, so the lookups below find nothing
        // and the result is no length.
        const QJsonObject report = QJsonDocument::fromJson(result.stdoutText.toUtf8()).object();
        // ffprobe writes lengths as decimal texts, "N/A" when it has none.
        auto seconds = [](const QJsonValue& value) -> std::optional<double> {
            bool ok = false;
            // toString() gives an empty text for a missing or non-string value, which fails the
            // conversion just as "N/A" does.
            const double s = value.toString().toDouble(&ok);
            return ok && std::isfinite(s) && s > 0 ? std::optional<double>(s) : std::nullopt;
        };
        // The container's length wins. Without one the longest stream is used: streams of "12.5"
        // and "13.04" seconds give 13040 ms.
        std::optional<double> length = seconds(report.value(QStringLiteral("format")).toObject().value(QStringLiteral("duration")));
        if (!length)
            for (const QJsonValue& stream : report.value(QStringLiteral("streams")).toArray())
                if (const std::optional<double> s = seconds(stream.toObject().value(QStringLiteral("duration"))))
                    length = std::max(length.value_or(0.0), *s);
        if (!length)
            co_return std::nullopt;
        co_return std::chrono::milliseconds(qint64(std::llround(*length * 1000.0)));
    } catch (const TimeoutException&) {
        appLogger().warning(QStringLiteral("[ConversionQueue] Length probe timed out for ") + path);
    } catch (const Exception& error) {
        appLogger().debug(QStringLiteral("[ConversionQueue] Length probe failed: ") + error.toString());
    }
    co_return std::nullopt;
}

// Gives the shortest length a whole output should have, or nothing when the settings allow no
// estimate. For a single-input job only the first entry of inputs is used.
std::optional<std::chrono::milliseconds> ConversionOutputChecks::expectedOutputDuration(
    const ConversionConfig& c, const QList<std::chrono::milliseconds>& inputs)
{
    using std::chrono::milliseconds;
    if (inputs.isEmpty() || ConversionOutputTargets::isSplit(c))
        return std::nullopt;
    // A still, a subtitle file, a picture beside another picture or a grid of several clips has no
    // length to hold it against here.
    if (c.extractThumbnail || c.extractSubtitles || c.pipConfig || c.splitScreen)
        return std::nullopt;
    // Where the settings leave a doubt the smaller length is taken: a whole output is never
    // called short.
    double speed = c.speed && *c.speed > 0 ? *c.speed : 1.0;
    // Slower speeds are raised to the limit: audio at 0.25 is computed at 0.5, so 60 s of input is
    // expected to give 120 s, not 240 s.
    if (c.isAudioOnly())
        speed = std::clamp(speed, 0.5, 100.0); // the tempo filter's range
    double ms = 0;
    if (c.isConcat()) {
        for (const milliseconds& input : inputs)
            ms += double(input.count());
        // Each transition overlaps two neighbouring clips, so n clips lose n - 1 transitions.
        // Three 10 s clips with the default 1 s give 28000 ms, and 14000 ms at double speed.
        if (c.concatWithTransition)
            ms -= double(inputs.size() - 1) * c.transitionDuration.value_or(1.0) * 1000.0;
        ms /= speed;
    } else {
        ms = double(inputs.first().count());
        // loopCount counts the extra plays, so 2 means the input runs three times.
        if (c.loopCount && *c.loopCount > 0)
            ms *= double(*c.loopCount + 1);
        // The trim start is cut from the looped length before the speed is applied. A 10 s input
        // looped twice gives 30000 ms; a trim from 5000 to 12000 leaves 25000, double speed makes
        // that 12500, and the trim's own 7000 ms then caps it.
        if (c.trim)
            ms -= double(c.trim->startMs);
        ms /= speed;
        // The trim's length bounds the output's own time line.
        if (c.trim)
            ms = std::min(ms, double(c.trim->endMs - c.trim->startMs));
    }
    // A trim that starts beyond the end of the input gives zero or less, which is reported as
    // unknown instead of as a length.
    if (!std::isfinite(ms) || ms <= 0)
        return std::nullopt;
    return milliseconds(qint64(ms));
}

std::chrono::milliseconds ConversionOutputChecks::durationTolerance(std::chrono::milliseconds expected)
{
    // Two percent of the expected length, but at least one second: 30 s allows 1000 ms, and 10
    // minutes allows 12000 ms.
    return std::max(std::chrono::milliseconds(1000), expected / 50);
}

// Returns a message when a compression preset failed to shrink the file, and nothing otherwise. It
// only decides; neither file is touched here.
std::optional<QString> ConversionOutputChecks::pointlessCompression(const ConversionJob& job, qint64 outputSize,
                                                                   const QStringList& compressNames)
{
    if (!job.presetName || !compressNames.contains(*job.presetName, Qt::CaseInsensitive))
        return std::nullopt;
    const QFileInfo input(job.inputPath);
    if (!input.isFile())
        return std::nullopt;
    const qint64 inputSize = input.size();
    // An equal size counts as no gain: 500 bytes from 500 gives the message, 499 does not. An
    // empty input is never compared.
    if (inputSize < 1 || outputSize < inputSize)
        return std::nullopt;
    appLogger().warning(QStringLiteral("[ConversionQueue] Discarded inflated compression for %1: %2 → %3 bytes")
                            .arg(job.inputFilename)
                            .arg(inputSize)
                            .arg(outputSize));
    return conversion_error_text::stored(QStringLiteral("alreadySmaller"),
                                         {{QStringLiteral("result"), FileUtils::formatBytes(outputSize)},
                                          {QStringLiteral("original"), FileUtils::formatBytes(inputSize)}});
}

} // namespace tarvo
