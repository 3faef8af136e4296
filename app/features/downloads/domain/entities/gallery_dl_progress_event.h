#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <variant>

namespace tarvo {

// Progress of a direct fetch, 0.0 to 1.0.
struct GalleryDlProgressUpdate {
    double progress = 0;
    QString currentFile; // file name without folder
    bool operator==(const GalleryDlProgressUpdate&) const = default;
};

// The indices and expected count are set only by the browser collection road.
struct GalleryDlDownloadComplete {
    QStringList files;
    std::optional<QList<int>> completedItemIndices;
    std::optional<QList<int>> failedItemIndices;
    std::optional<int> expectedItemCount;
    bool operator==(const GalleryDlDownloadComplete&) const = default;
};

struct GalleryDlDownloadError {
    QString message; // shown to the user
    bool operator==(const GalleryDlDownloadError&) const = default;
};

struct GalleryDlDownloadCancelled {
    bool operator==(const GalleryDlDownloadCancelled&) const = default;
};

// The one final event of a gallery download.
using GalleryDlFinalEvent = std::variant<GalleryDlDownloadComplete, GalleryDlDownloadError, GalleryDlDownloadCancelled>;

// Receives the progress of a download; answering false stops listening, and the road stops at its
// next event (a direct fetch cleans up; a gallery-dl process runs on, only a cancel kills it).
using GalleryDlProgressSink = std::function<bool(const GalleryDlProgressUpdate&)>;

struct GalleryDlDownloadRequest {
    QString url;
    QString outputDir;
    QString outputFilename;
    std::optional<QString> range;
    int expectedItemCount = 1;
    bool imageOnly = false;
    bool videoOnly = false;
    std::optional<QString> cookiesFile;
    std::optional<QString> cookiesFromBrowser;
    std::optional<QString> proxyUrl;
    std::optional<QString> ffmpegPath;
    std::optional<QString> audioFormat;
    std::optional<int> audioBitrateKbps;
};

} // namespace tarvo
