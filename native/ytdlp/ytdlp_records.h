/*
 * Declares value records with one reader and one write overload for each kind of answer: a video,
 * a playlist, a channel, a listing entry and a search hit. A caller passes parsed JSON to the
 * reader, gets a record that owns its data, and hands it to the matching write. An empty optional
 * means that yt-dlp gave no usable value, while plain strings and numbers hold a fallback instead.
 */
#pragma once
// yt-dlp's JSON turned into the records the application reads, and their wire form.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvo::native {

// A forward declaration is enough, since the writer is only passed by reference here.
class WireWriter;

// One downloadable format of a video, in the order yt-dlp lists them.
struct YtDlpFormat {
    std::string formatId;
    std::string ext;
    std::optional<std::string> resolution;
    std::optional<uint32_t> height;
    std::optional<uint32_t> width;
    // The exact size, or yt-dlp's estimate where no exact size is given.
    std::optional<uint64_t> filesize;
    // yt-dlp's own text, including "none" for a format without a video stream; acodec does the
    // same for audio.
    std::optional<std::string> vcodec;
    std::optional<std::string> acodec;
    std::optional<double> fps;
    std::optional<double> tbr;
    std::optional<std::string> formatNote;
    std::optional<std::string> language;
};

// The single track chosen for a language, not every format on offer.
struct SubtitleInfo {
    std::string language;
    std::optional<std::string> name;
    // Empty when the track names no format.
    std::string ext;
    std::optional<std::string> url;
};

struct ChapterInfo {
    std::string title;
    // Seconds from the start of the video; 0 also stands for a missing time.
    double startTime = 0;
    double endTime = 0;
};

struct YtDlpVideoInfo {
    std::string id;
    std::string title;
    std::optional<std::string> description;
    std::optional<std::string> uploader;
    std::optional<std::string> uploaderId;
    // Whole seconds, with any fraction cut off.
    std::optional<uint64_t> duration;
    std::optional<uint64_t> viewCount;
    std::optional<uint64_t> likeCount;
    // Kept as yt-dlp's YYYYMMDD text and not checked as a date.
    std::optional<std::string> uploadDate;
    std::optional<std::string> thumbnail;
    std::optional<std::string> webpageUrl;
    std::optional<std::string> extractor;
    std::vector<YtDlpFormat> formats;
    std::vector<SubtitleInfo> subtitles;
    std::vector<SubtitleInfo> automaticCaptions;
    std::vector<ChapterInfo> chapters;
    // Derived from two JSON members, so it can be true even where is_live is missing.
    bool isLive = false;
    std::optional<std::string> liveStatus;
    // Unix time in seconds.
    std::optional<int64_t> releaseTimestamp;
    std::optional<std::string> availability;
};

struct PlaylistInfo {
    std::string id;
    std::string title;
    std::optional<std::string> uploader;
    std::optional<std::string> uploaderId;
    std::optional<std::string> thumbnail;
    std::optional<std::string> description;
    // Empty when yt-dlp gives no count, which is different from a count of 0.
    std::optional<uint32_t> videoCount;
    std::string webpageUrl;
};

struct ChannelInfo {
    std::string id;
    std::string title;
    std::optional<std::string> uploader;
    std::optional<std::string> uploaderId;
    std::optional<std::string> thumbnail;
    std::optional<std::string> description;
    // Read from yt-dlp's channel_follower_count.
    std::optional<uint64_t> subscriberCount;
    std::optional<uint32_t> videoCount;
    std::string webpageUrl;
};

struct PlaylistVideo {
    std::string id;
    std::string title;
    // May be empty when the entry carries no address.
    std::string url;
    std::optional<std::string> thumbnail;
    std::optional<uint64_t> durationSeconds;
    std::optional<std::string> channel;
    std::optional<std::string> channelId;
    std::optional<uint64_t> viewCount;
    std::optional<std::string> uploadDate;
    std::optional<std::string> liveStatus;
    std::optional<int64_t> releaseTimestamp;
    std::optional<std::string> availability;
};

struct YouTubeSearchResult {
    std::string id;
    std::string title;
    std::optional<std::string> channel;
    std::optional<std::string> channelId;
    std::optional<std::string> thumbnail;
    std::optional<uint64_t> durationSeconds;
    std::optional<uint64_t> viewCount;
    std::optional<std::string> uploadDate;
    std::string url;
    std::optional<std::string> description;
    std::optional<std::string> liveStatus;
    std::optional<int64_t> releaseTimestamp;
    std::optional<std::string> availability;
};

// The readers leave fields empty or at their fallback when members are missing or of the wrong
// type. requestedUrl fills webpageUrl when the JSON has no URL of its own.
YtDlpVideoInfo videoInfoFromJson(const nlohmann::json& json);
PlaylistInfo playlistInfoFromJson(const nlohmann::json& json, const std::string& requestedUrl);
ChannelInfo channelInfoFromJson(const nlohmann::json& json, const std::string& requestedUrl);
PlaylistVideo playlistVideoFromJson(const nlohmann::json& entry);
YouTubeSearchResult searchResultFromJson(const nlohmann::json& entry);

// Each overload writes its fields in a fixed order that is not always the order of declaration:
// YtDlpVideoInfo and the rest must be decoded as the function bodies write them.
void write(WireWriter& out, const YtDlpVideoInfo& info);
void write(WireWriter& out, const PlaylistInfo& info);
void write(WireWriter& out, const ChannelInfo& info);
void write(WireWriter& out, const PlaylistVideo& video);
void write(WireWriter& out, const YouTubeSearchResult& result);

} // namespace tarvo::native
