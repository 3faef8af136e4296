#pragma once


#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace tarvo {

// What ffprobe found in one file. Two values are equal when their path and size are.
struct MediaInfo {
    QString path;
    QString fileName;
    qint64 fileSize = 0;
    std::optional<std::chrono::milliseconds> duration;
    std::optional<QString> videoCodec;
    std::optional<QString> audioCodec;
    std::optional<int> width;
    std::optional<int> height;
    std::optional<int> audioChannels;
    bool hasVideo = false;
    bool hasAudio = false;
    QStringList subtitleLanguages;

    // "N/A", "MM:SS" below an hour, "HH:MM:SS" from an hour on.
    QString durationLabel() const;
    // "N/A", "8K", "4K", "2K" or the height with "p".
    QString qualityLabel() const;
    QString resolutionLabel() const;
    QString toString() const;

    // Reads ffprobe's JSON report ("format" and "streams") of the file at path.
    static MediaInfo fromProbeReport(const QJsonObject& report, const QString& path);

    bool operator==(const MediaInfo& other) const { return path == other.path && fileSize == other.fileSize; }
};

size_t qHash(const MediaInfo& info, size_t seed = 0);

} // namespace tarvo
