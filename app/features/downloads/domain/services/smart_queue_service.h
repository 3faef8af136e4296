#pragma once

#include "features/downloads/domain/entities/download_entity.h"
#include "features/downloads/domain/entities/download_list.h"
#include "features/downloads/domain/entities/download_priority.h"

#include <QHash>
#include <QList>
#include <QString>

namespace tarvo {

// Suggests a priority for a new download from how often its platform shows up among the
// completed downloads: platforms the user downloads from often go first.
class SmartQueueService {
public:
    // Completed downloads per platform; downloads without a platform are not counted.
    QHash<QString, int> computePlatformFrequency(const DownloadList& downloads) const;
    // 5 or more completed downloads: high; fewer than 2: low; otherwise normal.
    DownloadPriority suggestPriority(const QString& platform, const QHash<QString, int>& frequencies) const;
};

} // namespace tarvo
