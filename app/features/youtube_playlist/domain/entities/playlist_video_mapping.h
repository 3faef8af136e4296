#pragma once

#include "bridge/ytdlp_dto.h"
#include "features/source_analysis/domain/entities/playlist_info.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QList>

#include <optional>

namespace tarvo {

// One listed entry of the native library's yt-dlp listings (playlists and channels alike).
// Throws RangeError when a counter or the release time cannot be represented.
PlaylistVideo playlistVideoFromNative(const PlaylistVideoDto& dto);
// A native listing's entries, mapped, then logged as "[yt-dlp <kind>]" with their count, the range
// asked for and the time since the stopwatch started. Throws as playlistVideoFromNative does.
QList<PlaylistVideo> listedVideosFromNative(const QList<PlaylistVideoDto>& dtos, QLatin1StringView kind,
                                            int startIndex, int endIndex, const QElapsedTimer& stopwatch);
// Seconds since the epoch as a UTC time; none stays none. Throws RangeError beyond any date.
std::optional<QDateTime> listingTimestampFromSeconds(std::optional<qint64> seconds);
// An unsigned native counter as a signed one; throws RangeError when it does not fit.
std::optional<qint64> listingCounter(const std::optional<uint64_t>& value);

// The fields a native playlist's or channel's header shares with its record.
template <typename Dto, typename Info>
void copyListingHeader(const Dto& dto, Info& info)
{
    info.id = dto.id;
    info.title = dto.title;
    info.uploader = dto.uploader;
    info.uploaderId = dto.uploaderId;
    info.thumbnail = dto.thumbnail;
    info.description = dto.description;
    if (dto.videoCount)
        info.videoCount = qint64(*dto.videoCount);
    info.webpageUrl = dto.webpageUrl;
}

} // namespace tarvo
