#pragma once

#include "core/errors/result.h"
#include "features/downloads/domain/entities/download_priority.h"

#include <QCoroTask>
#include <QString>

namespace tarvo {

// The queue's operations on one download. Each answers whether the queue took the request; a
// refused one leaves its reason in the queue's last error.
class DownloadControl {
public:
    virtual ~DownloadControl() = default;

    virtual QCoro::Task<bool> pauseDownload(qint64 id) = 0;
    virtual QCoro::Task<bool> resumeDownload(qint64 id) = 0;
    virtual QCoro::Task<> cancelDownload(qint64 id) = 0;
    virtual QCoro::Task<> deleteDownload(qint64 id, bool deleteFile = false) = 0;
    // Ends the download and keeps what it has so far as its file.
    virtual QCoro::Task<bool> stopAndSaveDownload(qint64 id) = 0;
    virtual QCoro::Task<bool> setPriority(qint64 id, DownloadPriority priority) = 0;
    virtual QCoro::Task<Result<void>> saveUserNote(qint64 id, QString note) = 0;
};

} // namespace tarvo
