#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace tarvo {

// One entry that search and discovery show: a video, a playlist or a channel.
struct YouTubeSearchResult {
    QString id;
    QString title;
    std::optional<QString> channel;
    std::optional<QString> channelId;
    std::optional<QString> thumbnail;
    std::optional<qint64> durationSeconds;
    std::optional<qint64> viewCount;
    // Normally YYYYMMDD, at times a relative text.
    std::optional<QString> uploadDate;
    QString url;
    std::optional<QString> description;
    std::optional<QString> liveStatus;
    std::optional<QDateTime> releaseTimestamp;
    std::optional<QString> availability;

    bool operator==(const YouTubeSearchResult&) const = default;
    QString toString() const;

    // A channel page without a length of its own.
    bool isChannel() const;
    QString formattedDuration() const;
    QString formattedViewCount() const;
    // "Today", "3 days ago", "1 weeks ago" ... as of `now`; other texts unchanged.
    QString formattedUploadDate(const QDateTime& now = QDateTime::currentDateTime()) const;
    std::optional<QString> highQualityThumbnail() const;
    std::optional<QString> maxResThumbnail() const;

    // Whole days from the local midnight of a YYYYMMDD date to now, truncated; none for another text.
    static std::optional<qint64> ageInDays(const QString& uploadDate, const QDateTime& now);
};

size_t qHash(const YouTubeSearchResult& result, size_t seed = 0);

} // namespace tarvo
