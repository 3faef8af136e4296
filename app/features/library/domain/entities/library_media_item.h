#pragma once

#include "core/database/queries/library_queries.h"
#include "features/downloads/domain/entities/download_entity.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace tarvo {

// The query options of a media list; their values are also their stored names.
using LibrarySort = db::LibrarySort;
using LibraryMediaFilter = db::LibraryMediaFilter;
enum class LibrarySearchScope { currentFolder, allFolders };

// "LibrarySort.sizeLargest" and the like; the bare names are what the preferences store keeps.
QString libraryEnumName(LibrarySort value);
QString libraryEnumName(LibraryMediaFilter value);
QString libraryEnumName(LibrarySearchScope value);
std::optional<LibrarySort> librarySortFromName(QStringView name);
std::optional<LibraryMediaFilter> libraryMediaFilterFromName(QStringView name);
QString libraryEnumText(LibrarySort value);
QString libraryEnumText(LibraryMediaFilter value);
QString libraryEnumText(LibrarySearchScope value);

// One media file as the library lists show it.
struct LibraryMediaItem {
    QString id;
    QString filename;
    // The folder that holds the file.
    QString path;
    qint64 sizeBytes = 0;
    // "available", "missing", "detached" or "pending".
    QString availability;
    QDateTime createdAt;
    QDateTime updatedAt;
    std::optional<DownloadEntity> download;

    bool operator==(const LibraryMediaItem&) const = default;

    static LibraryMediaItem fromRecord(const db::LibraryMediaRecord& record);

    QString fullPath() const;
    // From the last dot, lower-cased; empty for "name" and ".mp3".
    QString fileExtension() const;
    bool isImage() const;
    bool isAudio() const;
    bool isAvailable() const { return availability == QLatin1String("available"); }
    // The download's trimmed title when it has one, else the file name without its extension.
    QString displayTitle() const;
    std::optional<QString> formattedDuration() const;
    std::optional<QString> thumbnail() const;
};

// What ffprobe told about one media file.
struct LibraryMediaMetadata {
    QString mediaItemId;
    // "Audio", "Image" or "Video".
    QString mediaType;
    std::optional<QString> container;
    std::optional<qint64> width;
    std::optional<qint64> height;
    std::optional<qint64> durationMillis;
    std::optional<double> frameRate;
    std::optional<QString> videoCodec;
    std::optional<QString> audioCodec;
    std::optional<qint64> bitrate;
    std::optional<QString> probeError;
    QDateTime probedAt;

    bool operator==(const LibraryMediaMetadata&) const = default;

    // "1920 x 1080" when both are known.
    std::optional<QString> resolution() const;
};

} // namespace tarvo
