#pragma once

#include "features/downloads/domain/entities/download_entity.h"
#include "features/downloads/domain/entities/download_list.h"

#include <QList>

namespace tarvo {

// The current total download speed: what the running downloads report between them.
class NetworkThroughputMonitor {
public:
    // The sum of speed over the downloads that are downloading; 0 when none is.
    static qint64 aggregateThroughput(const DownloadList& downloads);
};

} // namespace tarvo
