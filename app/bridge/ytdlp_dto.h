#pragma once
// Records of the yt-dlp and YouTube operations, fields in their decoding order. Every record
// compares by value, lists included.

#include "bridge/native_codec.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace tarvo {

struct YtDlpFormatDto {
    QString formatId;
    QString ext;
    std::optional<QString> resolution;
    std::optional<uint32_t> height;
    std::optional<uint32_t> width;
    std::optional<uint64_t> filesize;
    std::optional<QString> vcodec;
    std::optional<QString> acodec;
    std::optional<double> fps;
    std::optional<double> tbr;
    std::optional<QString> formatNote;
    std::optional<QString> language;

    bool operator==(const YtDlpFormatDto&) const = default;
    static YtDlpFormatDto decode(NativeWireReader& in);
};

struct SubtitleInfoDto {
    QString language;
    std::optional<QString> name;
    QString ext;
    std::optional<QString> url;

    bool operator==(const SubtitleInfoDto&) const = default;
    static SubtitleInfoDto decode(NativeWireReader& in);
};

struct ChapterInfoDto {
    QString title;
    double startTime = 0;
    double endTime = 0;

    bool operator==(const ChapterInfoDto&) const = default;
    static ChapterInfoDto decode(NativeWireReader& in);
};

struct YtDlpVideoInfoDto {
    QString id;
    QString title;
    std::optional<QString> description;
    std::optional<QString> uploader;
    std::optional<QString> uploaderId;
    std::optional<uint64_t> duration;
    std::optional<uint64_t> viewCount;
    std::optional<uint64_t> likeCount;
    std::optional<QString> uploadDate;
    std::optional<QString> thumbnail;
    std::optional<QString> webpageUrl;
    std::optional<QString> extractor;
    QList<YtDlpFormatDto> formats;
    QList<SubtitleInfoDto> subtitles;
    QList<SubtitleInfoDto> automaticCaptions;
    QList<ChapterInfoDto> chapters;
    bool isLive = false;
    std::optional<QString> liveStatus;
    std::optional<int64_t> releaseTimestamp;
    std::optional<QString> availability;

    bool operator==(const YtDlpVideoInfoDto&) const = default;
    static YtDlpVideoInfoDto decode(NativeWireReader& in);
};

struct YtDlpProgressDto {
    double percent = 0;
    std::optional<uint64_t> downloadedBytes;
    std::optional<uint64_t> totalBytes;
    std::optional<double> speed;
    std::optional<uint64_t> eta;
    QString status;

    bool operator==(const YtDlpProgressDto&) const = default;
    static YtDlpProgressDto decode(NativeWireReader& in);
};

struct PlaylistInfoDto {
    QString id;
    QString title;
    std::optional<QString> uploader;
    std::optional<QString> uploaderId;
    std::optional<QString> thumbnail;
    std::optional<QString> description;
    std::optional<uint32_t> videoCount;
    QString webpageUrl;

    bool operator==(const PlaylistInfoDto&) const = default;
    static PlaylistInfoDto decode(NativeWireReader& in);
};

struct ChannelInfoDto {
    QString id;
    QString title;
    std::optional<QString> uploader;
    std::optional<QString> uploaderId;
    std::optional<QString> thumbnail;
    std::optional<QString> description;
    std::optional<uint64_t> subscriberCount;
    std::optional<uint32_t> videoCount;
    QString webpageUrl;

    bool operator==(const ChannelInfoDto&) const = default;
    static ChannelInfoDto decode(NativeWireReader& in);
};

struct PlaylistVideoDto {
    QString id;
    QString title;
    QString url;
    std::optional<QString> thumbnail;
    std::optional<uint64_t> durationSeconds;
    std::optional<QString> channel;
    std::optional<QString> channelId;
    std::optional<uint64_t> viewCount;
    std::optional<QString> uploadDate;
    std::optional<QString> liveStatus;
    std::optional<int64_t> releaseTimestamp;
    std::optional<QString> availability;

    bool operator==(const PlaylistVideoDto&) const = default;
    static PlaylistVideoDto decode(NativeWireReader& in);
};

struct YouTubeSearchResultDto {
    QString id;
    QString title;
    std::optional<QString> channel;
    std::optional<QString> channelId;
    std::optional<QString> thumbnail;
    std::optional<uint64_t> durationSeconds;
    std::optional<uint64_t> viewCount;
    std::optional<QString> uploadDate;
    QString url;
    std::optional<QString> description;
    std::optional<QString> liveStatus;
    std::optional<int64_t> releaseTimestamp;
    std::optional<QString> availability;

    bool operator==(const YouTubeSearchResultDto&) const = default;
    static YouTubeSearchResultDto decode(NativeWireReader& in);
};

// Named as the value type of the native YouTube source's attempt table; nothing fills or reads it.
struct NativeYouTubeExtractionDto {
    bool operator==(const NativeYouTubeExtractionDto&) const = default;
};

size_t qHash(const YtDlpFormatDto& dto, size_t seed = 0);
size_t qHash(const SubtitleInfoDto& dto, size_t seed = 0);
size_t qHash(const ChapterInfoDto& dto, size_t seed = 0);
size_t qHash(const YtDlpVideoInfoDto& dto, size_t seed = 0);
size_t qHash(const YtDlpProgressDto& dto, size_t seed = 0);
size_t qHash(const PlaylistInfoDto& dto, size_t seed = 0);
size_t qHash(const ChannelInfoDto& dto, size_t seed = 0);
size_t qHash(const PlaylistVideoDto& dto, size_t seed = 0);
size_t qHash(const YouTubeSearchResultDto& dto, size_t seed = 0);
size_t qHash(const NativeYouTubeExtractionDto& dto, size_t seed = 0);

} // namespace tarvo
