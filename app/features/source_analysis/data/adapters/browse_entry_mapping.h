#pragma once

#include "features/source_analysis/data/adapters/range_lookahead_pager.h"
#include "features/downloads/domain/entities/yt_dlp_video_info.h"
#include "features/source_analysis/domain/entities/source_browse_contract.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

namespace tarvo::browse_mapping {

// The text trimmed, or none when absent or blank.
std::optional<QString> nonBlank(const std::optional<QString>& text);
// "YYYYMMDD" as a real calendar date; anything else (signs, dashes, 31 February) gives none.
std::optional<QDate> parseUploadDate(const std::optional<QString>& text);
SourceEntryAvailability entryAvailability(const std::optional<QString>& text);
// The extractor's own text, trimmed, when it makes the entry unavailable.
std::optional<QString> unavailableReason(const std::optional<QString>& text);
// An upcoming or just-ended stream of an available media; one live now does not count.
bool supportsLiveWatch(const SourceBrowseEntry& entry);

// One yt-dlp extraction as an entry: its page URL (else sourceUrl) decides the platform, YouTube
// when no site is recognised.
SourceBrowseEntry mapDirectInfo(const YtDlpVideoInfo& info, const QString& sourceUrl, int position);

// One listed video as an entry. Video is any listing record with the fields of a playlist entry
// (id, title, url, thumbnail, channel, uploadDate, liveStatus, releaseTimestamp, availability).
template <class Video>
SourceBrowseEntry mapVideo(const Video& video, int position, VideoPlatform platform,
                           const std::optional<SourcePublisher>& publisher)
{
    SourceBrowseEntry entry;
    entry.platform = platform;
    entry.kind = SourceEntryKind::media;
    entry.id = video.id;
    entry.sourceUrl = video.url;
    entry.url = video.url;
    entry.title = video.title;
    entry.thumbnailUrl = video.thumbnail;
    entry.publisher = publisher;
    if (!entry.publisher && video.channel)
        entry.publisher = SourcePublisher{*video.channel};
    entry.uploadDate = parseUploadDate(video.uploadDate);
    entry.position = position;
    entry.availability = entryAvailability(video.availability);
    entry.unavailableReason = unavailableReason(video.availability);
    entry.liveStatus = nonBlank(video.liveStatus);
    entry.releaseTimestamp = video.releaseTimestamp;
    entry.availabilityText = nonBlank(video.availability);
    return entry;
}

// Video i (0-based) at firstPosition + i.
template <class Video>
QList<SourceBrowseEntry> mapVideos(const QList<Video>& videos, int firstPosition,
                                   VideoPlatform platform = VideoPlatform::youtube,
                                   const std::optional<SourcePublisher>& publisher = std::nullopt)
{
    QList<SourceBrowseEntry> entries;
    entries.reserve(videos.size());
    for (qsizetype i = 0; i < videos.size(); ++i)
        entries.append(mapVideo(videos.at(i), firstPosition + int(i), platform, publisher));
    return entries;
}

// Videos at the positions the pager gave them.
template <class Video>
QList<SourceBrowseEntry> mapPositionedVideos(const QList<PositionedValue<Video>>& videos,
                                             const std::optional<SourcePublisher>& publisher,
                                             VideoPlatform platform = VideoPlatform::youtube)
{
    QList<SourceBrowseEntry> entries;
    entries.reserve(videos.size());
    for (const PositionedValue<Video>& video : videos)
        entries.append(mapVideo(video.value, video.position, platform, publisher));
    return entries;
}

} // namespace tarvo::browse_mapping
