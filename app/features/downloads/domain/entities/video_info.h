#pragma once

#include "features/downloads/domain/entities/audio_track.h"
#include "features/downloads/domain/entities/chapter_info.h"
#include "features/downloads/domain/entities/gallery_item.h"
#include "features/settings/domain/entities/quality.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace tarvo {

// Which YouTube attempt produced an analysis; defined by the download recovery feature. A result
// carries it by reference and compares it by identity.
struct YouTubeExtractionReceipt;

// The result of analysing a link.
struct VideoInfo {
    QString url;
    std::optional<QString> resolvedMediaUrl;
    QString title;
    std::optional<QString> thumbnail;
    std::optional<QString> extractor;
    std::optional<Author> author;
    QList<Quality> availableQualities;
    std::optional<QList<GalleryItem>> galleryItems;
    std::optional<QString> description;
    std::optional<std::chrono::microseconds> duration;
    std::optional<QString> platform;
    std::optional<QString> uploader;
    std::optional<qint64> viewCount;
    std::optional<QDateTime> uploadDate;
    QString downloadMethod;
    QList<ChapterInfo> chapters;
    bool isLive = false;
    std::optional<QString> liveStatus;
    std::optional<QDateTime> releaseTimestamp;
    std::optional<QString> availability;
    std::shared_ptr<const YouTubeExtractionReceipt> youtubeExtractionReceipt;
    QList<SubtitleTrackInfo> availableSubtitles;
    QList<SubtitleTrackInfo> availableAutoSubtitles;
    // The language choice: empty unless the media offers two languages or more.
    QList<AudioTrack> availableAudioTracks;
    // Every audio language tag the media carries, a single one included, so that a wanted language
    // can be confirmed on media that has nothing to choose between.
    QStringList audioLanguages;

    bool operator==(const VideoInfo&) const = default;

    // The resolved media URL when it is an absolute http(s) URL with a host, else the link itself.
    QString downloadTargetUrl() const;
    bool hasChapters() const { return !chapters.isEmpty(); }
    bool isLiveStream() const { return isLive || liveStatus == QStringLiteral("is_live"); }
    bool isCarousel() const { return galleryItems && !galleryItems->isEmpty(); }
    bool hasSubtitleInfo() const { return !availableSubtitles.isEmpty() || !availableAutoSubtitles.isEmpty(); }

    // The result as the extraction caches keep it: every member present, absent values as null.
    QJsonObject toJson() const;
    // None when a member has the wrong JSON type.
    static std::optional<VideoInfo> fromJson(const QJsonObject& object);
    QString toString() const;
};

} // namespace tarvo
