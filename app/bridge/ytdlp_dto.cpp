#include "bridge/ytdlp_dto.h"

namespace tarvo {

namespace {

std::optional<QString> optText(NativeWireReader& in)
{
    return in.option([&] { return in.text(); });
}
std::optional<uint64_t> optU64(NativeWireReader& in)
{
    return in.option([&] { return in.u64(); });
}
std::optional<uint32_t> optU32(NativeWireReader& in)
{
    return in.option([&] { return in.u32(); });
}
std::optional<double> optF64(NativeWireReader& in)
{
    return in.option([&] { return in.f64(); });
}
std::optional<int64_t> optI64(NativeWireReader& in)
{
    return in.option([&] { return in.i64(); });
}

template <class T>
size_t fieldHash(const T& value, size_t seed)
{
    using ::qHash;
    return qHash(value, seed);
}
template <class T>
size_t fieldHash(const std::optional<T>& value, size_t seed)
{
    return value ? fieldHash(*value, seed) ^ 1u : 0u;
}
template <class T>
size_t fieldHash(const QList<T>& values, size_t seed)
{
    return qHashRange(values.begin(), values.end(), seed);
}

// The hashes of all fields combined by exclusive or.
template <class... Fields>
size_t combined(size_t seed, const Fields&... fields)
{
    return (fieldHash(fields, seed) ^ ... ^ 0u);
}

} // namespace

YtDlpFormatDto YtDlpFormatDto::decode(NativeWireReader& in)
{
    YtDlpFormatDto dto;
    dto.formatId = in.text();
    dto.ext = in.text();
    dto.resolution = optText(in);
    dto.height = optU32(in);
    dto.width = optU32(in);
    dto.filesize = optU64(in);
    dto.vcodec = optText(in);
    dto.acodec = optText(in);
    dto.fps = optF64(in);
    dto.tbr = optF64(in);
    dto.formatNote = optText(in);
    dto.language = optText(in);
    return dto;
}

SubtitleInfoDto SubtitleInfoDto::decode(NativeWireReader& in)
{
    SubtitleInfoDto dto;
    dto.language = in.text();
    dto.name = optText(in);
    dto.ext = in.text();
    dto.url = optText(in);
    return dto;
}

ChapterInfoDto ChapterInfoDto::decode(NativeWireReader& in)
{
    ChapterInfoDto dto;
    dto.title = in.text();
    dto.startTime = in.f64();
    dto.endTime = in.f64();
    return dto;
}

YtDlpVideoInfoDto YtDlpVideoInfoDto::decode(NativeWireReader& in)
{
    YtDlpVideoInfoDto dto;
    dto.id = in.text();
    dto.title = in.text();
    dto.description = optText(in);
    dto.uploader = optText(in);
    dto.uploaderId = optText(in);
    dto.duration = optU64(in);
    dto.viewCount = optU64(in);
    dto.likeCount = optU64(in);
    dto.uploadDate = optText(in);
    dto.thumbnail = optText(in);
    dto.webpageUrl = optText(in);
    dto.extractor = optText(in);
    dto.formats = in.list([&] { return YtDlpFormatDto::decode(in); });
    dto.subtitles = in.list([&] { return SubtitleInfoDto::decode(in); });
    dto.automaticCaptions = in.list([&] { return SubtitleInfoDto::decode(in); });
    dto.chapters = in.list([&] { return ChapterInfoDto::decode(in); });
    dto.isLive = in.boolean();
    dto.liveStatus = optText(in);
    dto.releaseTimestamp = optI64(in);
    dto.availability = optText(in);
    return dto;
}

YtDlpProgressDto YtDlpProgressDto::decode(NativeWireReader& in)
{
    YtDlpProgressDto dto;
    dto.percent = in.f64();
    dto.downloadedBytes = optU64(in);
    dto.totalBytes = optU64(in);
    dto.speed = optF64(in);
    dto.eta = optU64(in);
    dto.status = in.text();
    return dto;
}

PlaylistInfoDto PlaylistInfoDto::decode(NativeWireReader& in)
{
    PlaylistInfoDto dto;
    dto.id = in.text();
    dto.title = in.text();
    dto.uploader = optText(in);
    dto.uploaderId = optText(in);
    dto.thumbnail = optText(in);
    dto.description = optText(in);
    dto.videoCount = optU32(in);
    dto.webpageUrl = in.text();
    return dto;
}

ChannelInfoDto ChannelInfoDto::decode(NativeWireReader& in)
{
    ChannelInfoDto dto;
    dto.id = in.text();
    dto.title = in.text();
    dto.uploader = optText(in);
    dto.uploaderId = optText(in);
    dto.thumbnail = optText(in);
    dto.description = optText(in);
    dto.subscriberCount = optU64(in);
    dto.videoCount = optU32(in);
    dto.webpageUrl = in.text();
    return dto;
}

PlaylistVideoDto PlaylistVideoDto::decode(NativeWireReader& in)
{
    PlaylistVideoDto dto;
    dto.id = in.text();
    dto.title = in.text();
    dto.url = in.text();
    dto.thumbnail = optText(in);
    dto.durationSeconds = optU64(in);
    dto.channel = optText(in);
    dto.channelId = optText(in);
    dto.viewCount = optU64(in);
    dto.uploadDate = optText(in);
    dto.liveStatus = optText(in);
    dto.releaseTimestamp = optI64(in);
    dto.availability = optText(in);
    return dto;
}

YouTubeSearchResultDto YouTubeSearchResultDto::decode(NativeWireReader& in)
{
    YouTubeSearchResultDto dto;
    dto.id = in.text();
    dto.title = in.text();
    dto.channel = optText(in);
    dto.channelId = optText(in);
    dto.thumbnail = optText(in);
    dto.durationSeconds = optU64(in);
    dto.viewCount = optU64(in);
    dto.uploadDate = optText(in);
    dto.url = in.text();
    dto.description = optText(in);
    dto.liveStatus = optText(in);
    dto.releaseTimestamp = optI64(in);
    dto.availability = optText(in);
    return dto;
}

size_t qHash(const YtDlpFormatDto& d, size_t seed)
{
    return combined(seed, d.formatId, d.ext, d.resolution, d.height, d.width, d.filesize, d.vcodec, d.acodec, d.fps,
                    d.tbr, d.formatNote, d.language);
}

size_t qHash(const SubtitleInfoDto& d, size_t seed)
{
    return combined(seed, d.language, d.name, d.ext, d.url);
}

size_t qHash(const ChapterInfoDto& d, size_t seed)
{
    return combined(seed, d.title, d.startTime, d.endTime);
}

size_t qHash(const YtDlpVideoInfoDto& d, size_t seed)
{
    return combined(seed, d.id, d.title, d.description, d.uploader, d.uploaderId, d.duration, d.viewCount,
                    d.likeCount, d.uploadDate, d.thumbnail, d.webpageUrl, d.extractor, d.formats, d.subtitles,
                    d.automaticCaptions, d.chapters, d.isLive, d.liveStatus, d.releaseTimestamp, d.availability);
}

size_t qHash(const YtDlpProgressDto& d, size_t seed)
{
    return combined(seed, d.percent, d.downloadedBytes, d.totalBytes, d.speed, d.eta, d.status);
}

size_t qHash(const PlaylistInfoDto& d, size_t seed)
{
    return combined(seed, d.id, d.title, d.uploader, d.uploaderId, d.thumbnail, d.description, d.videoCount,
                    d.webpageUrl);
}

size_t qHash(const ChannelInfoDto& d, size_t seed)
{
    return combined(seed, d.id, d.title, d.uploader, d.uploaderId, d.thumbnail, d.description, d.subscriberCount,
                    d.videoCount, d.webpageUrl);
}

size_t qHash(const PlaylistVideoDto& d, size_t seed)
{
    return combined(seed, d.id, d.title, d.url, d.thumbnail, d.durationSeconds, d.channel, d.channelId, d.viewCount,
                    d.uploadDate, d.liveStatus, d.releaseTimestamp, d.availability);
}

size_t qHash(const YouTubeSearchResultDto& d, size_t seed)
{
    return combined(seed, d.id, d.title, d.channel, d.channelId, d.thumbnail, d.durationSeconds, d.viewCount,
                    d.uploadDate, d.url, d.description, d.liveStatus, d.releaseTimestamp, d.availability);
}

size_t qHash(const NativeYouTubeExtractionDto&, size_t seed)
{
    return seed;
}

} // namespace tarvo
