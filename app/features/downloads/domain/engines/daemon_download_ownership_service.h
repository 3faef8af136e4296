#pragma once

#include "features/downloads/domain/engines/native_download_records.h"

#include <QCoroTask>

#include <optional>

namespace tarvo {

// Commands to the download daemon for downloads it owns. Each fails when the download is not
// daemon-owned or its receipt conflicts with the local state.
class DaemonDownloadOwnershipService {
public:
    virtual ~DaemonDownloadOwnershipService() = default;

    // Binds the download to the create command (or continues the binding of that command), has the
    // daemon create its direct job and confirms ownership of it.
    virtual QCoro::Task<NativeDownloadDaemonCreateOutcome> claimAndCreateDirectJob(QString commandId, qint64 downloadId,
                                                                                   std::optional<QString> browserIntentId,
                                                                                   QString outputPath, QString url) = 0;
    virtual QCoro::Task<void> cancel(qint64 downloadId) = 0;
    virtual QCoro::Task<void> pause(qint64 downloadId) = 0;
    virtual QCoro::Task<void> resume(qint64 downloadId) = 0;
    // Sends "priority-<n>".
    virtual QCoro::Task<void> setPriority(qint64 downloadId, int priority) = 0;
    // Cancels when still running and waits (bounded) until the job is removed.
    virtual QCoro::Task<void> removeForLibraryDelete(qint64 downloadId) = 0;
    // Asks the daemon to run its job again.
    virtual QCoro::Task<void> retry(qint64 downloadId) = 0;
};

} // namespace tarvo
