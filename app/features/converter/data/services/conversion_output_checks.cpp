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

namespace tarvo {

namespace {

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
            ++count;
            total += file.size();
        }
    return {count, total};
}

ConversionOutputVerdict failed(QString message, bool deleteOutput = false)
{
    return ConversionOutputVerdict{std::nullopt, std::move(message), deleteOutput};
}

bool probedFormat(const ConversionJob& job)
{
    return outputFormatCategory(job.config.outputFormat) != OutputFormatCategory::animatedImage;
}

} // namespace

QCoro::Task<ConversionOutputProbeResult> ConversionOutputChecks::quickProbe(QString output)
{
    try {
        auto lookup = m_toolPath;
        const std::optional<QString> ffmpeg = co_await lookup(BinaryType::ffmpeg);
        if (!ffmpeg)
            co_return ConversionOutputProbeResult::unavailable;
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

QCoro::Task<ConversionOutputVerdict> ConversionOutputChecks::verify(ConversionJob job, std::optional<qint64> reportedSize)
{
    if (ConversionOutputTargets::isSplit(job.config)) {
        if (!QFileInfo(job.outputPath).isDir())
            co_return failed(conversion_error_text::stored(QStringLiteral("outputFolderMissing")));
        const auto [count, total] = folderBytes(job.outputPath);
        if (count == 0)
            co_return failed(conversion_error_text::stored(QStringLiteral("noSegments")));
        co_return ConversionOutputVerdict{total, std::nullopt, false};
    }
    const QFileInfo file(job.outputPath);
    if (!file.isFile())
        co_return failed(conversion_error_text::stored(QStringLiteral("outputMissing")));
    const qint64 size = reportedSize.value_or(file.size());
    if (size == 0)
        co_return failed(conversion_error_text::stored(QStringLiteral("outputEmpty")), true);
    if (probedFormat(job)) {
        const ConversionOutputProbeResult probe = co_await quickProbe(job.outputPath);
        if (probe == ConversionOutputProbeResult::invalid)
            co_return failed(conversion_error_text::stored(QStringLiteral("outputInvalid")), true);
    }
    co_return ConversionOutputVerdict{size, std::nullopt, false};
}

QCoro::Task<ConversionOutputVerdict> ConversionOutputChecks::reconcileInterrupted(ConversionJob job)
{
    if (ConversionOutputTargets::isSplit(job.config)) {
        const QString folder = ConversionOutputTargets::normalizeSplitOutputPath(job.outputPath);
        if (!QFileInfo(folder).isDir())
            co_return failed(interruptedMessage());
        if (folderBytes(folder).second > 0)
            co_return failed(keptMessage());
        co_return failed(interruptedMessage(), true);
    }
    const QFileInfo file(job.outputPath);
    if (!file.isFile())
        co_return failed(interruptedMessage());
    if (file.size() == 0)
        co_return failed(interruptedMessage(), true);
    const ConversionOutputProbeResult probe = co_await quickProbe(job.outputPath);
    if (probe == ConversionOutputProbeResult::valid)
        co_return ConversionOutputVerdict{file.size(), std::nullopt, false};
    if (probe == ConversionOutputProbeResult::invalid)
        co_return failed(interruptedMessage(), true);
    co_return failed(keptMessage());
}

std::optional<QString> ConversionOutputChecks::pointlessCompression(const ConversionJob& job, qint64 outputSize,
                                                                   const QStringList& compressNames)
{
    if (!job.presetName || !compressNames.contains(*job.presetName, Qt::CaseInsensitive))
        return std::nullopt;
    const QFileInfo input(job.inputPath);
    if (!input.isFile())
        return std::nullopt;
    const qint64 inputSize = input.size();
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
