#pragma once

#include <QString>

#include <optional>

namespace tarvo {

// The options of a gallery-dl download, kept in the record's executionPlanJson.
struct GalleryDownloadPlan {
    QString outputFilename; // file-name stem of the run; never blank
    std::optional<QString> range;
    int expectedItemCount = 1;
    bool imageOnly = false;
    bool videoOnly = false;
    std::optional<QString> audioFormat; // "mp3", "m4a", "opus", "wav" or "flac"
    std::optional<int> audioBitrateKbps;
    std::optional<QString> proxyUrl;
    // True when proxyUrl records the first run's proxy choice (none then means "no proxy"); false
    // for a plan read from version-1 text, whose readers choose a proxy afresh.
    bool hasProxySnapshot = true;

    bool operator==(const GalleryDownloadPlan&) const = default;

    // Version-2 JSON text, every key present.
    QString toJsonString() const;
    static std::optional<GalleryDownloadPlan> tryFromJsonString(const std::optional<QString>& text);

    GalleryDownloadPlan withRange(const std::optional<QString>& newRange) const;
    // "d<id>_<outputFilename>": the name the run, its pause and its cancellation find the job by.
    QString outputFilenameForDownload(qint64 downloadId) const;
};

} // namespace tarvo
