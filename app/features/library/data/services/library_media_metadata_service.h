#pragma once

#include "core/process/process_helper.h"
#include "features/library/data/datasources/library_local_datasource.h"
#include "features/library/domain/entities/library_media_item.h"

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

// The technical facts of one media file, read with ffprobe and kept per media item, so that a
// file is probed again only when its path, size or modification time changed. Ordinary failures
// (no file, no tool, unreadable media) come back as a record with an error text.
class LibraryMediaMetadataService {
public:
    // The ffprobe to run, none when there is no such tool.
    using ProbeLocator = std::function<QCoro::Task<std::optional<QString>>()>;
    using ProcessRun = std::function<QCoro::Task<ProcessResult>(QString executable, QStringList arguments,
                                                                std::chrono::milliseconds limit)>;
    static constexpr std::chrono::milliseconds kProbeLimit{12000};

    LibraryMediaMetadataService(std::shared_ptr<LibraryLocalDatasource> datasource, ProbeLocator locator,
                                ProcessRun run = {}, std::chrono::milliseconds limit = kProbeLimit);

    // Fails only when the database does.
    QCoro::Task<LibraryMediaMetadata> read(LibraryMediaItem item);

    // "Audio", "Image" or "Video" by the name's extension.
    static QString mediaTypeOf(const QString& filename);
    // The record ffprobe's JSON gives; none when it does not map.
    static std::optional<LibraryMediaMetadata> fromProbeOutput(const QString& mediaItemId, const QString& filename,
                                                               const QString& json);
    // "30000/1001", "25"; none for 0/0 and text that is no number.
    static std::optional<double> rateOf(const QString& text);

private:
    LibraryMediaMetadata errorRecord(const LibraryMediaItem& item, const QString& message) const;

    std::shared_ptr<LibraryLocalDatasource> m_datasource;
    ProbeLocator m_locator;
    ProcessRun m_run;
    std::chrono::milliseconds m_limit;
};

} // namespace tarvo
