#pragma once

#include "core/conversion/conversion_job.h"
#include "features/downloads/domain/entities/download_entity.h"

namespace tarvo {

// Lets the player open a conversion's result as if it were a finished download.
class ConversionPlaybackAdapter {
public:
    static DownloadEntity toDownloadEntity(const ConversionJob& job);
    // Negative, so it never meets a download's id, and the same for a job in every run.
    static qint64 stablePlaybackId(const QString& jobId);
};

} // namespace tarvo
