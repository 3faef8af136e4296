/*
 * Maps the entries of a native yt-dlp listing to PlaylistVideo records. Text fields are copied as
 * they come, while counters and the release time pass through range checks that throw RangeError
 * instead of wrapping. A list is mapped entry by entry and logged only once all of them have
 * succeeded, so one value out of range fails the whole listing.
 */
#include "features/youtube_playlist/domain/entities/playlist_video_mapping.h"

#include "bridge/native_download_operations.h"
#include "core/errors/general_errors.h"
#include "core/logging/app_logger.h"

#include <limits>

namespace tarvo {

// An absent counter stays absent and is not turned into 0.
std::optional<qint64> listingCounter(const std::optional<uint64_t>& value)
{
    if (!value)
        return std::nullopt;
    // The comparison is made in the unsigned type, before the cast: 9223372036854775807 still
    // passes, one more throws, where a cast alone would have made it negative.
    if (*value > uint64_t(std::numeric_limits<qint64>::max()))
        throw RangeError(QStringLiteral("Counter out of range: %1").arg(*value));
    return qint64(*value);
}

PlaylistVideo playlistVideoFromNative(const PlaylistVideoDto& dto)
{
    PlaylistVideo video;
    video.id = dto.id;
    video.title = dto.title;
    video.url = dto.url;
    video.thumbnail = dto.thumbnail;
    video.durationSeconds = listingCounter(dto.durationSeconds);
    video.channel = dto.channel;
    video.channelId = dto.channelId;
    video.viewCount = listingCounter(dto.viewCount);
    video.uploadDate = dto.uploadDate;
    video.liveStatus = dto.liveStatus;
    video.releaseTimestamp = listingTimestampFromSeconds(dto.releaseTimestamp);
    video.availability = dto.availability;
    return video;
}

std::optional<QDateTime> listingTimestampFromSeconds(std::optional<qint64> seconds)
{
    if (!seconds)
        return std::nullopt;
    // The widest span a date-time of the listing's records covers: 100,000,000 days either side of
    // 1970. The product is checked before it is formed, so that no value wraps into the range.
    constexpr qint64 kLimitMs = 8'640'000'000'000'000;
    // The limit is 8,640,000,000,000 seconds either way. That value itself passes and one second
    // more throws, so the multiplication below stays far inside qint64.
    if (*seconds > kLimitMs / 1000 || *seconds < -kLimitMs / 1000)
        throw RangeError(QStringLiteral("Release time out of range: %1").arg(*seconds));
    return QDateTime::fromMSecsSinceEpoch(*seconds * 1000, Qt::UTC);
}

QList<PlaylistVideo> listedVideosFromNative(const QList<PlaylistVideoDto>& dtos, QLatin1StringView kind,
                                            int startIndex, int endIndex, const QElapsedTimer& stopwatch)
{
    QList<PlaylistVideo> videos;
    videos.reserve(dtos.size());
    for (const PlaylistVideoDto& dto : dtos)
        videos << playlistVideoFromNative(dto);
    // The kind and the path become part of the template before the numbers are filled in, so
    // neither may contain a marker such as %1. Each arg call then fills the lowest marker left,
    // which ties the order of the calls to the numbering.
    appLogger().info(QString(QStringLiteral("[yt-dlp ") + kind + QStringLiteral("] videos=%1 range=%2-%3 path=")
                             + kNativeListingRoad + QStringLiteral(" duration_ms=%4"))
                         .arg(videos.size())
                         .arg(startIndex)
                         .arg(endIndex)
                         .arg(stopwatch.elapsed()));
    return videos;
}

} // namespace tarvo
