#pragma once

#include <QCoroTask>

namespace tarvo {

// Starts the engine run of an existing record (the native direct jobs restart through it).
// Throws the start's failure.
class DownloadStarter {
public:
    virtual ~DownloadStarter() = default;

    virtual QCoro::Task<void> startDownload(qint64 downloadId) = 0;
};

} // namespace tarvo
