/*
 * Builds a MediaInfo from ffprobe's JSON report and formats its values as short labels.
 * fromProbeReport() takes size and duration from the container, then picks one video and one audio
 * stream for the codec details. A member that is missing or of another type leaves its field empty
 * or at its default, and the labels show "N/A" for the values they lack.
 */
#include "features/converter/domain/entities/media_info.h"

#include <QHash>
#include <QJsonArray>

#include <cmath>

namespace tarvo {

namespace {

// A JSON member in its text form, as ffprobe writes numbers both ways.
QString textForm(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    // 17 significant digits carry a double through text without loss. Other JSON types give an
    // empty string, which the number parsing of the caller then rejects.
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 17);
    return {};
}

std::optional<int> intMember(const QJsonObject& object, const char* name)
{
    const QJsonValue value = object.value(QLatin1String(name));
    if (!value.isDouble())
        return std::nullopt;
    return value.toInt();
}

std::optional<QString> textMember(const QJsonObject& object, const char* name)
{
    const QJsonValue value = object.value(QLatin1String(name));
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

QString twoDigits(qint64 value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

QString MediaInfo::durationLabel() const
{
    if (!duration)
        return QStringLiteral("N/A");
    // Fractions of a second are cut off, not rounded: 3,725,900 ms gives 3725 seconds, shown as
    // "01:02:05".
    const qint64 totalSeconds = duration->count() / 1000;
    const qint64 hours = totalSeconds / 3600;
    const qint64 minutes = (totalSeconds / 60) % 60;
    const qint64 seconds = totalSeconds % 60;
    if (hours == 0)
        return twoDigits(minutes) + QLatin1Char(':') + twoDigits(seconds);
    return twoDigits(hours) + QLatin1Char(':') + twoDigits(minutes) + QLatin1Char(':') + twoDigits(seconds);
}

QString MediaInfo::qualityLabel() const
{
    if (!height)
        return QStringLiteral("N/A");
    // Tested from the largest height down, so the first limit reached decides: 2160 gives "4K",
    // while 1439 reaches none and gives "1439p".
    if (*height >= 4320)
        return QStringLiteral("8K");
    if (*height >= 2160)
        return QStringLiteral("4K");
    if (*height >= 1440)
        return QStringLiteral("2K");
    return QString::number(*height) + QLatin1Char('p');
}

QString MediaInfo::resolutionLabel() const
{
    if (!width || !height)
        return QStringLiteral("N/A");
    return QStringLiteral("%1x%2").arg(*width).arg(*height);
}

QString MediaInfo::toString() const
{
    return QStringLiteral("MediaInfo(%1, %2, %3, %4, %5)")
        .arg(fileName, hasVideo ? videoCodec.value_or(QString()) : QStringLiteral("no video"),
             hasAudio ? audioCodec.value_or(QString()) : QStringLiteral("no audio"), resolutionLabel(), durationLabel());
}

MediaInfo MediaInfo::fromProbeReport(const QJsonObject& report, const QString& path)
{
    const QJsonObject format = report.value(QLatin1String("format")).toObject();
    const QJsonArray streams = report.value(QLatin1String("streams")).toArray();
    MediaInfo info;
    info.path = path;
    if (const auto name = textMember(format, "filename")) {
        // Both kinds of separator count. lastIndexOf() gives -1 when there is none, so the cut
        // then starts at 0 and keeps the whole name.
        const qsizetype cut = std::max(name->lastIndexOf(QLatin1Char('/')), name->lastIndexOf(QLatin1Char('\\')));
        info.fileName = name->mid(cut + 1);
    } else {
        info.fileName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    }
    bool ok = false;
    const qint64 size = textForm(format.value(QLatin1String("size"))).toLongLong(&ok);
    info.fileSize = ok ? size : 0;
    const double seconds = textForm(format.value(QLatin1String("duration"))).toDouble(&ok);
    if (ok && std::isfinite(seconds))
        info.duration = std::chrono::milliseconds(qint64(std::llround(seconds * 1000)));

    std::optional<QJsonObject> video;
    std::optional<QJsonObject> audio;
    for (const QJsonValue& value : streams) {
        const QJsonObject stream = value.toObject();
        const QString type = stream.value(QLatin1String("codec_type")).toString();
        if (type == QLatin1String("video")) {
            // ffprobe lists the cover picture of a music file as a video stream. Skipping it keeps
            // such a file from counting as a video. Among the remaining streams the first of each
            // kind is used.
            const bool coverArt =
                stream.value(QLatin1String("disposition")).toObject().value(QLatin1String("attached_pic")).toInt() == 1;
            if (!video && !coverArt)
                video = stream;
        } else if (type == QLatin1String("audio")) {
            if (!audio)
                audio = stream;
        } else if (type == QLatin1String("subtitle")) {
            // A subtitle track without a language tag adds nothing and two tracks can share a
            // language, so the list's length is not the number of tracks.
            if (const auto language = textMember(stream.value(QLatin1String("tags")).toObject(), "language"))
                info.subtitleLanguages.append(*language);
        }
    }
    if (video) {
        info.hasVideo = true;
        info.videoCodec = textMember(*video, "codec_name");
        info.width = intMember(*video, "width");
        info.height = intMember(*video, "height");
    }
    if (audio) {
        info.hasAudio = true;
        info.audioCodec = textMember(*audio, "codec_name");
        info.audioChannels = intMember(*audio, "channels");
    }
    return info;
}

size_t qHash(const MediaInfo& info, size_t seed)
{
    // Uses the same two fields as operator==, so equal values get equal hashes. Mixing in a field
    // that operator== ignores would break lookups in a QHash.
    return ::qHash(info.path, seed) ^ ::qHash(info.fileSize, seed);
}

} // namespace tarvo
