#pragma once

#include "core/errors/result.h"
#include "features/downloads/domain/entities/download_entity.h"
#include "features/downloads/domain/entities/start_download_request.h"

#include <QCoroTask>

namespace tarvo {

// Turns one analysed link and one chosen quality into a download: the record, its slot and the
// engine's run. Answers as soon as the record runs or is queued; never throws.
class AnalysedDownloadStarts {
public:
    virtual ~AnalysedDownloadStarts() = default;

    virtual QCoro::Task<Result<DownloadEntity>> call(StartDownloadRequest request) = 0;
};

} // namespace tarvo
