#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace tarvo {

struct YouTubeExtractionReceipt;

// One format of a yt-dlp analysis.
struct YtDlpFormat {
    QString formatId;
    QString ext;
    std::optional<QString> resolution;
    std::optional<int> height;
    std::optional<int> width;
    // The reported or approximate size; absent below 1 byte.
    std::optional<qint64> filesize;
    std::optional<QString> vcodec;
    std::optional<QString> acodec;
    std::optional<double> fps;
    // Total bit rate in kbit/s.
    std::optional<double> tbr;
    std::optional<double> abr;
    std::optional<QString> formatNote;
    std::optional<QString> language;
    std::optional<int> languagePreference;
    std::optional<QString> protocol;

    // Video codec "none", or no video codec and an audio codec other than "none".
    bool isAudioOnly() const;
    // Audio codec "none", or no audio codec and a video codec other than "none".
    bool isVideoOnly() const;
    // The format note; else "<height>p" (with the rounded frame rate above 30); else the
    // resolution; else the format id.
    QString qualityLabel() const;

    bool operator==(const YtDlpFormat&) const = default;
};

struct YtDlpSubtitle {
    QString language;
    std::optional<QString> name;
    QString ext;
    bool operator==(const YtDlpSubtitle&) const = default;
};

struct YtDlpChapter {
    QString title;
    double startTime = 0;
    double endTime = 0;
    bool operator==(const YtDlpChapter&) const = default;
};

// What one yt-dlp analysis tells of one media.
struct YtDlpVideoInfo {
    QString id; // empty when yt-dlp gave none
    QString title;
    std::optional<QString> description;
    // "uploader", else "channel".
    std::optional<QString> uploader;
    std::optional<QString> uploaderId;
    std::optional<double> duration; // seconds
    std::optional<qint64> viewCount;
    std::optional<QDate> uploadDate;
    std::optional<QString> thumbnail;
    std::optional<QString> webpageUrl;
    // yt-dlp's extractor key ("Youtube", "Generic", ...) and the platform name derived from it.
    std::optional<QString> extractor;
    QString platform;
    QList<YtDlpFormat> formats;
    QList<YtDlpSubtitle> subtitles;
    QList<YtDlpSubtitle> automaticCaptions;
    QList<YtDlpChapter> chapters;
    bool isLive = false;
    std::optional<QString> liveStatus;
    // Known only from the native library's analysis; absent on the child-process road.
    std::optional<QDateTime> releaseTimestamp;
    std::optional<QString> availability;
    std::shared_ptr<const YouTubeExtractionReceipt> youtubeExtractionReceipt;

    // Height at least 1 and a video codec other than "none", tallest first.
    QList<YtDlpFormat> videoFormats() const;
    // Audio-only formats, highest total bit rate first (absent counts as 0).
    QList<YtDlpFormat> audioFormats() const;

    bool operator==(const YtDlpVideoInfo&) const = default;
};

} // namespace tarvo
