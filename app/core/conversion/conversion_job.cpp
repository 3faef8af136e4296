/*
 * Carries a conversion job between its database row, its changed copies and its display texts.
 * fromRow rebuilds a job from a stored row and toInsert builds the row for a new one, with the
 * status crossing as text through the name table. In between, copyWith returns a changed copy and
 * leaves the original as it was. The labels are computed from the current fields and are empty
 * when an optional value they need is absent.
 */
#include "core/conversion/conversion_job.h"
#include "core/conversion/optional_change.h"

#include "core/update/auto_update_notifier.h"
#include "core/utils/decimal_text.h"

#include <QHash>

#include <array>
#include <cmath>

namespace tarvo {

namespace {

// Indexed by the enum's value, so the order must match ConversionStatus. Rows store these texts:
// after a rename, older rows would no longer match and would load as queued.
constexpr std::array<const char*, 7> kStatusNames{"queued", "probing", "converting", "paused",
                                                  "completed", "failed", "cancelled"};

} // namespace

QString conversionStatusName(ConversionStatus status)
{
    return QString::fromLatin1(kStatusNames[size_t(status)]);
}

ConversionStatus conversionStatusFromString(const QString& text)
{
    for (size_t i = 0; i < kStatusNames.size(); ++i)
        if (text == QLatin1String(kStatusNames[i]))
            return ConversionStatus(i);
    return ConversionStatus::queued;
}

ConversionJob ConversionJob::copyWith(const ConversionJobChanges& c) const
{
    ConversionJob job = *this;
    if (c.status)
        job.status = *c.status;
    if (c.progress)
        job.progress = *c.progress;
    // The field is itself optional and has no clear flag, so a copy can replace the size but not
    // remove it.
    if (c.outputSize)
        job.outputSize = c.outputSize;
    if (c.outputPath)
        job.outputPath = *c.outputPath;
    if (c.outputFilename)
        job.outputFilename = *c.outputFilename;
    applyOptionalChange(job.speed, c.speed, c.clearSpeed);
    applyOptionalChange(job.eta, c.eta, c.clearEta);
    applyOptionalChange(job.errorMessage, c.errorMessage, c.clearErrorMessage);
    applyOptionalChange(job.startedAt, c.startedAt, c.clearStartedAt);
    applyOptionalChange(job.completedAt, c.completedAt, c.clearCompletedAt);
    return job;
}

QString ConversionJob::toString() const
{
    return QStringLiteral("ConversionJob(%1, %2 → %3, ConversionStatus.%4)")
        .arg(id, inputFilename, outputFilename, conversionStatusName(status));
}

QString ConversionJob::outputSizeLabel() const
{
    return outputSize ? formatBytes(*outputSize) : QString();
}

QString ConversionJob::inputSizeLabel() const
{
    return formatBytes(inputSize);
}

bool ConversionJob::isSameSize() const
{
    if (!outputSize || inputSize == 0)
        return false;
    // The limit is strict: for an input of 1000 bytes, 1009 is 0.9% off and counts as the same,
    // 1020 is 2% off and does not.
    return std::abs(double(*outputSize - inputSize)) / double(inputSize) * 100.0 < 1.0;
}

QString ConversionJob::spaceSaved() const
{
    if (!outputSize || inputSize == 0)
        return {};
    // Comes before the rounding, or 997 of 1000 bytes would read "0% smaller".
    if (isSameSize())
        return QStringLiteral("Same size");
    // From 1000 bytes, an output of 250 gives 0.75, "75% smaller", and 1500 gives -0.5, "50%
    // larger".
    const double r = 1.0 - double(*outputSize) / double(inputSize);
    if (r > 0)
        return QString::number(std::llround(r * 100)) + QStringLiteral("% smaller");
    return QString::number(std::llround(-r * 100)) + QStringLiteral("% larger");
}

QString ConversionJob::etaLabel() const
{
    if (!eta)
        return {};
    // Integer division drops the remainders: 3,725,000 ms is 3725 s, 62 m and 1 h, shown as "1h 2m
    // left"; less than a second shows "0s left".
    const qint64 s = eta->count() / 1000;
    const qint64 m = s / 60;
    const qint64 h = m / 60;
    if (h >= 1)
        return QStringLiteral("%1h %2m left").arg(h).arg(m % 60);
    if (m >= 1)
        return QStringLiteral("%1m %2s left").arg(m).arg(s % 60);
    return QStringLiteral("%1s left").arg(s);
}

QString ConversionJob::progressPercent() const
{
    return fixedDecimal(progress * 100, 1) + QLatin1Char('%');
}

ConversionJob ConversionJob::fromRow(const db::ConversionJob& row)
{
    ConversionJob job;
    job.id = row.id;
    job.inputPath = row.inputPath;
    job.outputPath = row.outputPath;
    job.inputFilename = row.inputFilename;
    job.outputFilename = row.outputFilename;
    job.status = conversionStatusFromString(row.status);
    job.progress = row.progress;
    job.inputSize = row.inputSize;
    job.outputSize = row.outputSize;
    if (row.durationMs)
        job.duration = std::chrono::milliseconds(*row.durationMs);
    job.presetName = row.presetName;
    job.config = ConversionConfig::fromJsonString(row.configJson);
    job.downloadId = row.downloadId;
    job.errorMessage = row.errorMessage;
    job.createdAt = row.createdAt;
    job.startedAt = row.startedAt;
    job.completedAt = row.completedAt;
    return job;
}

db::ConversionJobsCompanion ConversionJob::toInsert() const
{
    db::ConversionJobsCompanion row;
    row.id = id;
    row.inputPath = inputPath;
    row.outputPath = outputPath;
    row.inputFilename = inputFilename;
    row.outputFilename = outputFilename;
    // Status and progress are fixed here whatever the job holds, so even a finished job is
    // inserted as waiting from the start.
    row.status = conversionStatusName(ConversionStatus::queued);
    row.progress = 0.0;
    row.inputSize = inputSize;
    row.durationMs = duration ? std::optional<qint64>(duration->count()) : std::nullopt;
    row.presetName = presetName;
    row.configJson = config.toJsonString();
    row.downloadId = std::optional<qint64>();
    row.createdAt = createdAt;
    return row;
}

size_t qHash(const ConversionJob& job, size_t seed)
{
    // Uses the id alone because equality does; mixing in another field would let equal jobs hash
    // differently.
    return ::qHash(job.id, seed);
}

} // namespace tarvo
