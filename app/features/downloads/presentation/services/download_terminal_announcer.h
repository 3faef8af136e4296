#pragma once

#include "features/downloads/domain/entities/download_entity.h"

#include <QCoroTask>
#include <QList>

namespace tarvo {

// Where the queue announces downloads that ended (completed, failed for good, cancelled): the
// notification coordinator. It sees every new list first, so that it can tell batches apart.
class DownloadTerminalAnnouncer {
public:
    virtual ~DownloadTerminalAnnouncer() = default;
    virtual void updateSnapshot(const QList<DownloadEntity>& downloads) = 0;
    virtual QCoro::Task<> handleTerminal(DownloadEntity download) = 0;
};

} // namespace tarvo
