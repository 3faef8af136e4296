#pragma once

#include <QDateTime>
#include <QHashFunctions>
#include <QString>

#include <optional>

namespace tarvo {

// A listed playlist (or any address yt-dlp enumerates as a list).
struct PlaylistInfo {
    QString id;
    QString title;
    std::optional<QString> uploader;
    std::optional<QString> uploaderId;
    std::optional<QString> thumbnail;
    std::optional<QString> description;
    std::optional<qint64> videoCount;
    QString webpageUrl;

    bool operator==(const PlaylistInfo&) const = default;
    QString toString() const;
    // A YouTube picture at its high-quality size; another host's unchanged.
    std::optional<QString> highQualityThumbnail() const;
};

// One entry of a listed playlist.
struct PlaylistVideo {
    QString id;
    QString title;
    QString url;
    std::optional<QString> thumbnail;
    std::optional<qint64> durationSeconds;
    std::optional<QString> channel;
    std::optional<QString> channelId;
    std::optional<qint64> viewCount;
    std::optional<QString> uploadDate;
    std::optional<QString> liveStatus;
    std::optional<QDateTime> releaseTimestamp;
    std::optional<QString> availability;

    bool operator==(const PlaylistVideo&) const = default;
    QString toString() const;
    // The entry's own high-quality still when its picture is on YouTube, whatever it pointed at.
    std::optional<QString> highQualityThumbnail() const;
    // "01:05", "1:02:05"; empty without a duration.
    QString formattedDuration() const;
    // "999 views", "1.5K views", "1.0M views", "2.3B views"; empty without a count.
    QString formattedViewCount() const;
};

// "01:05", "1:02:05"; empty without a duration.
QString formatListingDuration(const std::optional<qint64>& durationSeconds);
// "999 views", "1.5K views", "1.0M views", "2.3B views"; empty without a count.
QString formatListingViewCount(const std::optional<qint64>& viewCount);

size_t qHash(const PlaylistInfo& info, size_t seed = 0);
size_t qHash(const PlaylistVideo& video, size_t seed = 0);

// Cookies handed to yt-dlp for one listing.
struct PlaylistAuthentication {
    std::optional<QString> cookiesFile;
    std::optional<QString> cookiesFromBrowser;

    bool operator==(const PlaylistAuthentication&) const = default;
};

} // namespace tarvo
