#pragma once

#include "features/downloads/domain/entities/download_entity.h"
#include "features/downloads/domain/entities/download_list.h"

#include <QList>
#include <QString>

namespace tarvo {

// How many parallel segments a download started now should use: more when the connection is
// already shown to carry a lot, the configured count when nothing runs to measure it by.
class AdaptiveSegmentService {
public:
    // adaptiveSegments and configuredSegments are the settings' own values. With adaptive segments
    // off, the configured count, and nothing is logged.
    static int recommendedSegmentCount(bool adaptiveSegments, int configuredSegments,
                                       const DownloadList& downloads);
    // bandwidth in bytes per second, shown in whole MiB/s.
    static QString logMessage(int segments, qint64 bandwidth);
};

} // namespace tarvo
