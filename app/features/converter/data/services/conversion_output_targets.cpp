/*
 * Builds the path a conversion writes to, finds a free variant of it, tests its folder and removes
 * what a job left behind. candidate derives the first path from the settings; firstAvailable and
 * nextAvailable then put that path and its numbered variants to the caller's predicate. The
 * functions share no state and none of them reserves a path, so a caller has to record its choice
 * before it asks for another. ensureWritableFolder reports trouble by throwing, while the two
 * clean-ups do not throw over a file they cannot remove.
 */
#include "features/converter/data/services/conversion_output_targets.h"

#include "core/errors/app_exception.h"
#include "core/logging/app_logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace tarvo {

namespace {

// The first setting that matches names the file, so the order of the checks is a priority: a job
// that both trims and denoises is tagged "trimmed" alone.
QString tagFor(const ConversionConfig& c)
{
    // The cast drops the fraction: 12.2 and 12.7 seconds both give "thumb_12s".
    if (c.extractThumbnail)
        return QStringLiteral("thumb_%1s").arg(qint64(c.thumbnailTimestamp.value_or(0.0)));
    if (c.extractSubtitles)
        return QStringLiteral("subtitles_%1").arg(c.subtitleTrackIndex.value_or(0));
    if (c.isConcat())
        return QStringLiteral("merged");
    const std::pair<bool, const char*> flags[] = {
        {c.trim.has_value(), "trimmed"},          {c.stabilize, "stabilized"},
        {c.denoise, "denoised"},                  {c.rotate.has_value(), "rotated"},
        {c.crop.has_value(), "cropped"},          {c.removeAudio, "noaudio"},
        {c.watermarkPath.has_value(), "watermarked"}, {c.subtitlePath.has_value(), "subtitled"},
        {c.colorEffect.has_value(), "graded"},    {c.hdrToSdr, "sdr"},
        {c.deinterlace, "deinterlaced"},          {c.reverse, "reversed"},
        {c.sharpen, "sharpened"},                 {c.negate, "inverted"},
        {c.volumeDb.has_value(), "volume"},       {c.audioEqPreset.has_value(), "eq"},
        {c.audioCompressor, "compressed"},        {c.letterbox.has_value(), "letterbox"},
    };
    for (const auto& [set, tag] : flags)
        if (set)
            return QString::fromLatin1(tag);
    if (c.loopCount)
        return QStringLiteral("loop%1x").arg(*c.loopCount);
    // "5.1" gives "5_1", so the tag adds no dot to the file name.
    if (c.channelLayout)
        return QString(*c.channelLayout).replace(QLatin1Char('.'), QLatin1Char('_'));
    if (c.brightness || c.contrast)
        return QStringLiteral("adjusted");
    return QStringLiteral("converted");
}

// Thumbnails and subtitles are tested in the same order as in tagFor, so that tag and extension
// describe the same output; outputFormat plays no part for either.
QString extensionFor(const ConversionConfig& c)
{
    if (c.extractThumbnail)
        return c.framesImageExt == QLatin1String("png") ? QStringLiteral("png") : QStringLiteral("jpg");
    if (c.extractSubtitles)
        return QStringLiteral("srt");
    return outputFormatExtension(c.outputFormat);
}

QString cleanCustomName(QString name)
{
    // Path separators are replaced too, so a custom name cannot lead into another folder: "../a"
    // becomes ".._a".
    for (const QChar bad : QStringLiteral("<>:\"/\\|?*"))
        name.replace(bad, QLatin1Char('_'));
    // Trailing dots go before the extension is added: "clip.." gives "clip.mp4", not "clip...mp4".
    while (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    return name;
}

} // namespace

QString ConversionOutputTargets::candidate(const QString& input, const ConversionConfig& config,
                                           const std::optional<QString>& customName,
                                           const std::optional<QString>& folder, const std::optional<QString>& suffix)
{
    const QFileInfo source(input);
    const QDir dir(folder ? *folder : source.absolutePath());
    // Only the last suffix is cut: "trip.day1.mov" keeps "trip.day1".
    const QString base = source.completeBaseName();
    const QString extension = extensionFor(config);
    // A custom name replaces both the input's name and the tag, so suffix is ignored here. A name
    // of blanks counts as none.
    if (customName && !customName->trimmed().isEmpty()) {
        const QString name = cleanCustomName(customName->trimmed());
        return dir.filePath(isSplit(config) ? name : name + QLatin1Char('.') + extension);
    }
    if (isSplit(config))
        return dir.filePath(base + (config.splitAsFrames ? QStringLiteral("_frames") : QStringLiteral("_segments")));
    // An empty suffix counts as none. Without one, a trimmed "/v/trip.mov" with extension "mp4"
    // gives "/v/trip_trimmed.mp4".
    const QString tag = suffix && !suffix->isEmpty() ? *suffix : tagFor(config);
    return dir.filePath(base + QLatin1Char('_') + tag + QLatin1Char('.') + extension);
}

QString ConversionOutputTargets::firstAvailable(const QString& target, bool isFolder, const Available& available)
{
    return available(target) ? target : nextAvailable(target, isFolder, available);
}

QString ConversionOutputTargets::nextAvailable(const QString& target, bool isFolder, const Available& available)
{
    const QFileInfo info(target);
    const QDir parent = info.dir();
    // The number goes before a file's extension but after a folder's whole name: "trip.cut.mp4"
    // gives "trip.cut_1.mp4" as a file and "trip.cut.mp4_1" as a folder.
    const QString stem = isFolder || info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
    const QString extension = isFolder || info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    // No upper limit is set: the loop ends only when the predicate accepts a variant, so it must
    // accept one sooner or later.
    for (qint64 n = 1;; ++n) {
        const QString variant = parent.filePath(stem + QLatin1Char('_') + QString::number(n) + extension);
        if (available(variant))
            return variant;
    }
}

QString ConversionOutputTargets::key(const QString& path)
{
    // Works on the text of the path and resolves no links: "/out/tmp/../A.mp4" gives "/out/a.mp4".
    // Use the result for comparison, not to open a file, as the lower-cased path may name another
    // one.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath()).toLower();
}

bool ConversionOutputTargets::exists(const QString& path)
{
    const QFileInfo info(path);
    // exists() follows links and is false for one whose target is gone; the second test still
    // counts that name as taken.
    return info.exists() || info.isSymLink();
}

QString ConversionOutputTargets::normalizeSplitOutputPath(const QString& path)
{
    const QFileInfo info(path);
    if (info.suffix().isEmpty())
        return path;
    return info.dir().filePath(info.completeBaseName());
}

void ConversionOutputTargets::ensureWritableFolder(const QString& folder)
{
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        throw Exception(QStringLiteral("Cannot create output directory: ") + folder);
    // Permission flags would not reveal a full disk, so a byte is really written, in a folder with
    // a unique name that meets no existing entry.
    QTemporaryDir probe(QDir(folder).filePath(QStringLiteral(".pelkin_write_test_XXXXXX")));
    bool written = false;
    if (probe.isValid()) {
        QFile file(probe.filePath(QStringLiteral("probe")));
        // flush pushes the buffered byte out, so that a failed write shows here and not unnoticed
        // at closing. The file closes at the end of this block, before its folder is removed.
        written = file.open(QIODevice::WriteOnly) && file.write(QByteArray(1, '\0')) == 1 && file.flush();
    }
    // The temporary folder goes with its content whatever happened.
    const bool removed = !probe.isValid() || probe.remove();
    // A probe folder that could not be made counts as removed, but leaves written false and so
    // still throws.
    if (!written || !removed)
        throw Exception(QStringLiteral("Output directory is not writable: ") + folder);
}

QRegularExpression ConversionOutputTargets::splitPieceName(const QString& input)
{
    const QFileInfo source(input);
    const QString extension = source.suffix().isEmpty() ? QString() : QLatin1Char('.') + source.suffix();
    // For "trip.mp4" this accepts "trip_segment_000.mp4" and "trip_frame_0001.png", but not
    // "trip_segment_00.mp4". Both parts are escaped, since a dot or bracket in a name would
    // otherwise act as a pattern.
    return QRegularExpression(QStringLiteral("^%1(?:_segment_\\d{3,}%2|_frame_\\d{4,}\\.(?:png|jpg))$")
                                  .arg(QRegularExpression::escape(source.completeBaseName()),
                                       QRegularExpression::escape(extension)));
}

void ConversionOutputTargets::deletePartialOutput(const QString& outputPath, bool split, const QString& input)
{
    if (split) {
        QDir folder(normalizeSplitOutputPath(outputPath));
        if (!folder.exists())
            return;
        const QRegularExpression own = splitPieceName(input);
        // Hidden entries are listed because an input whose name starts with a dot gives pieces
        // that do too.
        for (const QFileInfo& entry : folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
            if (own.match(entry.fileName()).hasMatch())
                QFile::remove(entry.filePath());
        // rmdir removes only an empty folder, so one that still holds other files stays.
        QDir().rmdir(folder.path());
        return;
    }
    const QFileInfo file(outputPath);
    // A link is removed itself, not its target, even when that target is gone; a real folder at
    // this path is left alone.
    if (file.isFile() || file.isSymLink())
        QFile::remove(outputPath);
}

void ConversionOutputTargets::cleanupTempFiles(const QString& outputPath)
{
    const QFileInfo output(outputPath);
    for (const char* suffix : {"_vidstab_pass1.trf", "_palette.png"}) {
        const QString leftover = output.dir().filePath(output.completeBaseName() + QLatin1String(suffix));
        if (!QFileInfo(leftover).isFile())
            continue;
        if (!QFile::remove(leftover)) {
            appLogger().debug(QStringLiteral("[ConversionQueue] Temp cleanup error: cannot remove ") + leftover);
            return;
        }
        appLogger().debug(QStringLiteral("[ConversionQueue] Cleaned temp file: ") + leftover);
    }
}

} // namespace tarvo
