/*
 * Maps yt-dlp's JSON objects onto plain records and writes those records to the wire. Each field
 * is looked up through small readers that answer nothing for a missing, null or wrongly typed
 * member, so one odd field does not cost the whole record. Text that a record must have falls back
 * to another field, the requested URL or an empty string. The writers pass the fields on by
 * position, without names, so their order and types have to match whatever decodes them.
 */
#include "ytdlp/ytdlp_records.h"

#include "codec/wire.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace tarvo::native {

using nlohmann::json;

namespace {

// Treats a JSON null like a missing key, and a parent that is not an object like an empty one. The
// pointer leads into the given object and is good only while that object lives unchanged.
const json* member(const json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

// Integers are accepted as text too, so an id given as 12345 becomes "12345". Fractions, booleans,
// lists and objects answer nothing.
std::optional<std::string> optText(const json& object, const char* key)
{
    const json* value = member(object, key);
    if (!value)
        return std::nullopt;
    if (value->is_string())
        return sanitizeUtf8(value->get<std::string>());
    if (value->is_number_integer())
        return std::to_string(value->get<int64_t>());
    return std::nullopt;
}

// Takes the keys in order of preference, and the first one that yields text wins. An empty string
// counts as text, so it keeps later keys from being tried.
template <class... Keys>
std::optional<std::string> firstText(const json& object, Keys... keys)
{
    // The fold over the comma operator runs left to right, and once result is set the remaining
    // keys are not looked up.
    std::optional<std::string> result;
    ((result = result ? result : optText(object, keys)), ...);
    return result;
}

// Whole numbers are converted as well, so a frame rate of 30 and one of 30.0 read the same.
std::optional<double> optF64(const json& object, const char* key)
{
    const json* value = member(object, key);
    if (!value || !value->is_number())
        return std::nullopt;
    const double number = value->get<double>();
    return std::isfinite(number) ? std::optional(number) : std::nullopt;
}

// Handles the three ways the JSON library holds a number: unsigned, signed and floating point.
// Negative values answer nothing in each case.
std::optional<uint64_t> optU64(const json& object, const char* key)
{
    const json* value = member(object, key);
    if (!value || !value->is_number())
        return std::nullopt;
    // This test has to come before the integer one, which is true for unsigned values too; there,
    // a number above the int64_t range would turn negative and be lost.
    if (value->is_number_unsigned())
        return value->get<uint64_t>();
    if (value->is_number_integer()) {
        const int64_t number = value->get<int64_t>();
        return number < 0 ? std::nullopt : std::optional(uint64_t(number));
    }
    const double number = value->get<double>();
    // Converting a double outside the target range is undefined, so the limit sits just under 2^64
    // (about 1.845e19). Below it the fraction is cut off: a duration of 212.9 becomes 212.
    if (!std::isfinite(number) || number < 0 || number >= 1.8e19)
        return std::nullopt;
    return uint64_t(number);
}

std::optional<uint32_t> optU32(const json& object, const char* key)
{
    const auto value = optU64(object, key);
    // A value too large for 32 bits answers nothing instead of being cut down: 4294967296 would
    // otherwise read as 0.
    if (!value || *value > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    return uint32_t(*value);
}

// The library stores parsed non-negative integers as unsigned, so they take the double path below;
// that is exact up to 2^53, and a timestamp such as 1700000000 comes out unchanged.
std::optional<int64_t> optI64(const json& object, const char* key)
{
    const json* value = member(object, key);
    if (!value || !value->is_number())
        return std::nullopt;
    if (value->is_number_integer() && !value->is_number_unsigned())
        return value->get<int64_t>();
    const double number = value->get<double>();
    // 9.2e18 lies just under 2^63, which keeps the cast within the int64_t range.
    if (!std::isfinite(number) || std::fabs(number) >= 9.2e18)
        return std::nullopt;
    return int64_t(number);
}

// The "thumbnail" member, else the last (largest) entry of "thumbnails".
std::optional<std::string> thumbnailOf(const json& object)
{
    if (auto direct = optText(object, "thumbnail"))
        return direct;
    const json* list = member(object, "thumbnails");
    if (!list || !list->is_array())
        return std::nullopt;
    // Walks from the end and skips entries without a usable url, so the answer can be an earlier,
    // smaller picture.
    for (auto it = list->rbegin(); it != list->rend(); ++it)
        if (auto url = optText(*it, "url"))
            return url;
    return std::nullopt;
}

// Reads a map from language to a list of tracks. A missing or malformed map gives an empty list,
// the same as a video without subtitles.
std::vector<SubtitleInfo> subtitlesOf(const json& object, const char* key)
{
    std::vector<SubtitleInfo> result;
    const json* map = member(object, key);
    if (!map || !map->is_object())
        return result;
    for (const auto& [language, tracks] : map->items()) {
        // Languages without tracks are left out, and front() below needs at least one.
        if (!tracks.is_array() || tracks.empty())
            continue;
        // One entry per language: the WebVTT file where there is one, else SubRip, else the first.
        const json* chosen = &tracks.front();
        // The preferred format comes last because each match overwrites the one before. With
        // tracks json3, vtt and srt, the first pass picks srt and the second replaces it with vtt.
        // Among several tracks of one format the last is kept.
        for (const char* preferred : {"srt", "vtt"})
            for (const auto& track : tracks)
                if (optText(track, "ext") == preferred)
                    chosen = &track;
        result.push_back({sanitizeUtf8(language), optText(*chosen, "name"), optText(*chosen, "ext").value_or(""),
                          optText(*chosen, "url")});
    }
    return result;
}

// The writers share their names with the readers above, and the argument types choose between
// them. Each hands the optional to option together with the code that writes its payload, so the
// payload type is fixed here in one place.
void optText(WireWriter& out, const std::optional<std::string>& value)
{
    out.option(value, [&](const std::string& v) { out.text(v); });
}
void optU64(WireWriter& out, const std::optional<uint64_t>& value)
{
    out.option(value, [&](uint64_t v) { out.u64(v); });
}
void optU32(WireWriter& out, const std::optional<uint32_t>& value)
{
    out.option(value, [&](uint32_t v) { out.u32(v); });
}
void optF64(WireWriter& out, const std::optional<double>& value)
{
    out.option(value, [&](double v) { out.f64(v); });
}
void optI64(WireWriter& out, const std::optional<int64_t>& value)
{
    out.option(value, [&](int64_t v) { out.i64(v); });
}

// Serves both the subtitle list and the automatic captions, which therefore have the same layout.
void write(WireWriter& out, const SubtitleInfo& subtitle)
{
    out.text(subtitle.language);
    optText(out, subtitle.name);
    out.text(subtitle.ext);
    optText(out, subtitle.url);
}

} // namespace

// Does not fail on an incomplete object: an empty one gives a record with empty id and title,
// empty lists and isLive false.
YtDlpVideoInfo videoInfoFromJson(const json& object)
{
    YtDlpVideoInfo info;
    info.id = optText(object, "id").value_or("");
    // Uses info.id as the fallback, so the id has to be read first.
    info.title = optText(object, "title").value_or(info.id);
    info.description = optText(object, "description");
    // The channel name stands in where the site gives no uploader; the id pair on the next line
    // follows the same order.
    info.uploader = firstText(object, "uploader", "channel");
    info.uploaderId = firstText(object, "uploader_id", "channel_id");
    info.duration = optU64(object, "duration");
    info.viewCount = optU64(object, "view_count");
    info.likeCount = optU64(object, "like_count");
    info.uploadDate = optText(object, "upload_date");
    info.thumbnail = thumbnailOf(object);
    info.webpageUrl = optText(object, "webpage_url");
    info.extractor = firstText(object, "extractor", "extractor_key");
    if (const json* formats = member(object, "formats"); formats && formats->is_array()) {
        for (const auto& format : *formats) {
            YtDlpFormat f;
            f.formatId = optText(format, "format_id").value_or("");
            f.ext = optText(format, "ext").value_or("");
            f.resolution = optText(format, "resolution");
            f.height = optU32(format, "height");
            f.width = optU32(format, "width");
            f.filesize = optU64(format, "filesize");
            // Falls back to yt-dlp's estimate. The record does not mark which of the two it holds,
            // so filesize is not proof of an exact length.
            if (!f.filesize)
                f.filesize = optU64(format, "filesize_approx");
            f.vcodec = optText(format, "vcodec");
            f.acodec = optText(format, "acodec");
            f.fps = optF64(format, "fps");
            f.tbr = optF64(format, "tbr");
            f.formatNote = optText(format, "format_note");
            f.language = optText(format, "language");
            info.formats.push_back(std::move(f));
        }
    }
    // Uploaded subtitles and generated captions stay in separate lists, so a language can appear
    // in both.
    info.subtitles = subtitlesOf(object, "subtitles");
    info.automaticCaptions = subtitlesOf(object, "automatic_captions");
    if (const json* chapters = member(object, "chapters"); chapters && chapters->is_array()) {
        // Chapters keep their order, and one without a title or times still gets an entry, with an
        // empty title and 0.
        for (const auto& chapter : *chapters)
            info.chapters.push_back({optText(chapter, "title").value_or(""), optF64(chapter, "start_time").value_or(0),
                                     optF64(chapter, "end_time").value_or(0)});
    }
    info.liveStatus = optText(object, "live_status");
    const json* isLive = member(object, "is_live");
    // Either sign is enough: is_live set to true, or a live_status of "is_live". liveStatus must
    // be filled in before this line.
    info.isLive = (isLive && isLive->is_boolean() && isLive->get<bool>()) || info.liveStatus == "is_live";
    info.releaseTimestamp = optI64(object, "release_timestamp");
    info.availability = optText(object, "availability");
    return info;
}

// requestedUrl is the URL recorded when the JSON names none of its own, so webpageUrl has a value
// to show for the list.
PlaylistInfo playlistInfoFromJson(const json& object, const std::string& requestedUrl)
{
    PlaylistInfo info;
    info.id = optText(object, "id").value_or("");
    info.title = optText(object, "title").value_or(info.id);
    info.uploader = firstText(object, "uploader", "channel");
    info.uploaderId = firstText(object, "uploader_id", "channel_id");
    info.thumbnail = thumbnailOf(object);
    info.description = optText(object, "description");
    info.videoCount = optU32(object, "playlist_count");
    info.webpageUrl = firstText(object, "webpage_url", "original_url").value_or(requestedUrl);
    return info;
}

// Reads the same kind of listing object as playlistInfoFromJson but prefers the channel's own
// fields over those of the listing.
ChannelInfo channelInfoFromJson(const json& object, const std::string& requestedUrl)
{
    ChannelInfo info;
    // channel_id goes first because the plain id of a listing need not be the channel's id.
    info.id = firstText(object, "channel_id", "id", "uploader_id").value_or("");
    info.title = firstText(object, "channel", "uploader", "title").value_or(info.id);
    info.uploader = firstText(object, "uploader", "channel");
    info.uploaderId = firstText(object, "uploader_id", "channel_id");
    // The channel picture: the uncropped avatar where the listing has one.
    if (const json* list = member(object, "thumbnails"); list && list->is_array())
        for (const auto& thumbnail : *list)
            if (optText(thumbnail, "id") == "avatar_uncropped")
                info.thumbnail = optText(thumbnail, "url");
    // Also reached when the avatar entry exists but has no url, since the loop then leaves
    // thumbnail empty.
    if (!info.thumbnail)
        info.thumbnail = thumbnailOf(object);
    info.description = optText(object, "description");
    info.subscriberCount = optU64(object, "channel_follower_count");
    info.videoCount = optU32(object, "playlist_count");
    // The channel's address is preferred to that of the listing page, which may be one of its
    // tabs.
    info.webpageUrl = firstText(object, "channel_url", "webpage_url", "original_url").value_or(requestedUrl);
    return info;
}

// Reads one entry of a listing. Such entries often carry few fields, so much of the record may
// stay empty.
PlaylistVideo playlistVideoFromJson(const json& entry)
{
    PlaylistVideo video;
    video.id = optText(entry, "id").value_or("");
    video.title = optText(entry, "title").value_or(video.id);
    // An entry without any address gets an empty url, not an error; callers have to check for it.
    video.url = firstText(entry, "url", "webpage_url", "original_url").value_or("");
    video.thumbnail = thumbnailOf(entry);
    video.durationSeconds = optU64(entry, "duration");
    video.channel = firstText(entry, "channel", "uploader");
    video.channelId = firstText(entry, "channel_id", "uploader_id");
    video.viewCount = optU64(entry, "view_count");
    video.uploadDate = optText(entry, "upload_date");
    video.liveStatus = optText(entry, "live_status");
    video.releaseTimestamp = optI64(entry, "release_timestamp");
    video.availability = optText(entry, "availability");
    return video;
}

// Uses the same fallbacks as playlistVideoFromJson and adds the description. The two records are
// written in different orders, so they are not interchangeable on the wire.
YouTubeSearchResult searchResultFromJson(const json& entry)
{
    YouTubeSearchResult result;
    result.id = optText(entry, "id").value_or("");
    result.title = optText(entry, "title").value_or(result.id);
    result.channel = firstText(entry, "channel", "uploader");
    result.channelId = firstText(entry, "channel_id", "uploader_id");
    result.thumbnail = thumbnailOf(entry);
    result.durationSeconds = optU64(entry, "duration");
    result.viewCount = optU64(entry, "view_count");
    result.uploadDate = optText(entry, "upload_date");
    result.url = firstText(entry, "url", "webpage_url", "original_url").value_or("");
    result.description = optText(entry, "description");
    result.liveStatus = optText(entry, "live_status");
    result.releaseTimestamp = optI64(entry, "release_timestamp");
    result.availability = optText(entry, "availability");
    return result;
}

// The order of these calls is the wire layout. Adding, moving or retyping a field here means
// changing the decoder with it.
void write(WireWriter& out, const YtDlpVideoInfo& info)
{
    out.text(info.id);
    out.text(info.title);
    optText(out, info.description);
    optText(out, info.uploader);
    optText(out, info.uploaderId);
    optU64(out, info.duration);
    optU64(out, info.viewCount);
    optU64(out, info.likeCount);
    optText(out, info.uploadDate);
    optText(out, info.thumbnail);
    optText(out, info.webpageUrl);
    optText(out, info.extractor);
    // The list length goes out before the entries, so a reader knows how many to take; the other
    // lists do the same.
    out.listCount(info.formats.size());
    for (const auto& f : info.formats) {
        out.text(f.formatId);
        out.text(f.ext);
        optText(out, f.resolution);
        optU32(out, f.height);
        optU32(out, f.width);
        optU64(out, f.filesize);
        optText(out, f.vcodec);
        optText(out, f.acodec);
        optF64(out, f.fps);
        optF64(out, f.tbr);
        optText(out, f.formatNote);
        optText(out, f.language);
    }
    out.listCount(info.subtitles.size());
    for (const auto& s : info.subtitles)
        write(out, s);
    out.listCount(info.automaticCaptions.size());
    for (const auto& s : info.automaticCaptions)
        write(out, s);
    out.listCount(info.chapters.size());
    for (const auto& c : info.chapters) {
        out.text(c.title);
        out.f64(c.startTime);
        out.f64(c.endTime);
    }
    // isLive comes before liveStatus and is a plain boolean, without the optional wrapping of its
    // neighbours.
    out.boolean(info.isLive);
    optText(out, info.liveStatus);
    optI64(out, info.releaseTimestamp);
    optText(out, info.availability);
}

// title, id and webpageUrl go out as plain text because the record always has a string for them.
void write(WireWriter& out, const PlaylistInfo& info)
{
    out.text(info.id);
    out.text(info.title);
    optText(out, info.uploader);
    optText(out, info.uploaderId);
    optText(out, info.thumbnail);
    optText(out, info.description);
    optU32(out, info.videoCount);
    out.text(info.webpageUrl);
}

// Differs from the playlist layout by the subscriber count, a 64-bit value placed before the
// 32-bit video count.
void write(WireWriter& out, const ChannelInfo& info)
{
    out.text(info.id);
    out.text(info.title);
    optText(out, info.uploader);
    optText(out, info.uploaderId);
    optText(out, info.thumbnail);
    optText(out, info.description);
    optU64(out, info.subscriberCount);
    optU32(out, info.videoCount);
    out.text(info.webpageUrl);
}

// Here url is the third field, ahead of the optional ones.
void write(WireWriter& out, const PlaylistVideo& video)
{
    out.text(video.id);
    out.text(video.title);
    out.text(video.url);
    optText(out, video.thumbnail);
    optU64(out, video.durationSeconds);
    optText(out, video.channel);
    optText(out, video.channelId);
    optU64(out, video.viewCount);
    optText(out, video.uploadDate);
    optText(out, video.liveStatus);
    optI64(out, video.releaseTimestamp);
    optText(out, video.availability);
}

// Here url follows uploadDate and the description comes after it, unlike in PlaylistVideo.
void write(WireWriter& out, const YouTubeSearchResult& result)
{
    out.text(result.id);
    out.text(result.title);
    optText(out, result.channel);
    optText(out, result.channelId);
    optText(out, result.thumbnail);
    optU64(out, result.durationSeconds);
    optU64(out, result.viewCount);
    optText(out, result.uploadDate);
    out.text(result.url);
    optText(out, result.description);
    optText(out, result.liveStatus);
    optI64(out, result.releaseTimestamp);
    optText(out, result.availability);
}

} // namespace tarvo::native
