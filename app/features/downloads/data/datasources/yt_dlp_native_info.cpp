#include "features/downloads/data/datasources/yt_dlp_native_info.h"

#include "features/downloads/data/datasources/yt_dlp_info_json.h"

#include <limits>

namespace tarvo {

namespace {

// yt-dlp's preference for the audio track in the media's own language, which the record carries
// only as a format note that contains "original".
constexpr int kOriginalLanguagePreference = 10;

std::optional<int> pixels(const std::optional<uint32_t>& value)
{
    if (!value || *value > uint32_t(std::numeric_limits<int>::max()))
        return std::nullopt;
    return int(*value);
}

std::optional<qint64> count(const std::optional<uint64_t>& value)
{
    if (!value || *value > uint64_t(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    return qint64(*value);
}

YtDlpFormat formatFrom(const YtDlpFormatDto& dto)
{
    YtDlpFormat f;
    f.formatId = dto.formatId;
    f.ext = dto.ext;
    f.resolution = dto.resolution;
    f.height = pixels(dto.height);
    f.width = pixels(dto.width);
    if (const auto size = count(dto.filesize); size && *size >= 1)
        f.filesize = size;
    f.vcodec = dto.vcodec;
    f.acodec = dto.acodec;
    f.fps = dto.fps;
    f.tbr = dto.tbr;
    f.formatNote = dto.formatNote;
    f.language = dto.language;
    // An audio-only format's total rate is its audio rate.
    if (f.isAudioOnly())
        f.abr = dto.tbr;
    if (dto.formatNote && dto.formatNote->contains(QLatin1String("original"), Qt::CaseInsensitive))
        f.languagePreference = kOriginalLanguagePreference;
    return f;
}

QList<YtDlpSubtitle> subtitlesFrom(const QList<SubtitleInfoDto>& tracks)
{
    QList<YtDlpSubtitle> result;
    for (const SubtitleInfoDto& track : tracks)
        result.append({track.language, track.name, track.ext});
    return result;
}

} // namespace

YtDlpVideoInfo YtDlpNativeInfo::fromDto(const YtDlpVideoInfoDto& dto)
{
    YtDlpVideoInfo info;
    info.id = dto.id;
    info.title = dto.title;
    info.description = dto.description;
    info.uploader = dto.uploader;
    info.uploaderId = dto.uploaderId;
    if (dto.duration)
        info.duration = double(*dto.duration);
    info.viewCount = count(dto.viewCount);
    // Eight digits or nothing.
    if (dto.uploadDate && dto.uploadDate->size() == 8) {
        const QDate parsed = QDate::fromString(*dto.uploadDate, QStringLiteral("yyyyMMdd"));
        if (parsed.isValid())
            info.uploadDate = parsed;
    }
    info.thumbnail = dto.thumbnail;
    info.webpageUrl = dto.webpageUrl;
    info.extractor = dto.extractor;
    info.platform = YtDlpInfoJson::platformFromExtractor(QString(), dto.extractor.value_or(QString()));
    for (const YtDlpFormatDto& format : dto.formats)
        info.formats.append(formatFrom(format));
    info.subtitles = subtitlesFrom(dto.subtitles);
    info.automaticCaptions = subtitlesFrom(dto.automaticCaptions);
    for (const ChapterInfoDto& chapter : dto.chapters)
        if (chapter.endTime > chapter.startTime)
            info.chapters.append({chapter.title, chapter.startTime, chapter.endTime});
    info.isLive = dto.isLive;
    info.liveStatus = dto.liveStatus;
    if (dto.releaseTimestamp)
        info.releaseTimestamp = QDateTime::fromSecsSinceEpoch(*dto.releaseTimestamp, Qt::UTC);
    info.availability = dto.availability;
    return info;
}

} // namespace tarvo
