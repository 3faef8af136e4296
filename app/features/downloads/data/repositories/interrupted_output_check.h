#pragma once

#include "features/downloads/domain/engines/file_integrity_service.h"
#include "features/downloads/domain/entities/download_entity.h"

#include <QCoroTask>

#include <memory>
#include <optional>

namespace tarvo {

// Whether a download that a previous run left in a post-processing status had in fact finished:
// the engine moves the output into the save folder before the record says completed, so a run
// that ends in between leaves a whole file behind a record that still reads "converting".
class InterruptedOutputCheck {
public:
    // The size of the record's output when it is a finished one: its file name is not a partial
    // one, names a media file that stays inside the save folder, is a regular file with bytes, and
    // passes the completion check (the probe reads its streams and a duration). None otherwise,
    // also when the probing tool is not there to say so.
    static QCoro::Task<std::optional<qint64>> finishedSize(DownloadEntity download,
                                                           std::shared_ptr<FileIntegrityService> integrity);

    // Names the engines give to files still being written.
    static bool isPartialName(const QString& fileName);
};

} // namespace tarvo
