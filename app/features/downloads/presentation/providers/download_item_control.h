#pragma once

#include "core/errors/result.h"
#include "features/downloads/domain/repositories/download_control.h"
#include "features/downloads/domain/entities/download_priority.h"

#include <QCoroTask>
#include <QString>

namespace tarvo {

class DownloadsNotifier;

// The queue's operations on one download; each first clears what the queue holds for it (its
// retained start, its recovery, its back-off). Part of the queue holder (DownloadsNotifier::control()).
class DownloadItemControl : public DownloadControl {
public:
    explicit DownloadItemControl(DownloadsNotifier& queue) : m_queue(queue) {}

    QCoro::Task<bool> pauseDownload(qint64 id) override;
    QCoro::Task<bool> resumeDownload(qint64 id) override;
    QCoro::Task<> cancelDownload(qint64 id) override;
    QCoro::Task<> deleteDownload(qint64 id, bool deleteFile = false) override;
    QCoro::Task<bool> stopAndSaveDownload(qint64 id) override;
    QCoro::Task<bool> setPriority(qint64 id, DownloadPriority priority) override;
    QCoro::Task<Result<void>> saveUserNote(qint64 id, QString note) override;

private:
    DownloadsNotifier& m_queue;
};

} // namespace tarvo
