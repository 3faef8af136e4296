/*
 * Implements the download data source as coroutines over the bridge, with the timing of its two
 * watch loops as its only state. Arguments are taken by value so that they survive suspension, but
 * a running coroutine does not keep the object itself alive.
 */
#pragma once

#include "features/downloads/domain/engines/download_native_data_source.h"


namespace tarvo {

// Direct jobs and the download daemon through the native library's bridge operations.
class DownloadNativeDataSourceImpl : public DownloadNativeDataSource {
public:
    // The pauses between polls and between failed daemon reads; tests shorten them.
    struct Timing {
        // Counted from the end of a poll: one that takes 100 ms is followed by the next after
        // about 600 ms.
        std::chrono::milliseconds pollInterval{500};
        // Passed to each daemon read as its wait; readDaemonProjection cuts values above 30000 ms.
        std::chrono::milliseconds projectionWait{25000};
        // Must not exceed maxRetryDelay, since both are bounds of a std::clamp, which requires
        // them in order.
        std::chrono::milliseconds minRetryDelay{250};
        std::chrono::milliseconds maxRetryDelay{5000};
    };
    // Separate from the constructor below because a default argument of Timing{} would need the
    // nested type's member initialisers before the enclosing class is complete.
    DownloadNativeDataSourceImpl();
    explicit DownloadNativeDataSourceImpl(Timing timing) : m_timing(timing) {}

    QCoro::Task<void> startDownload(NativeDirectDownloadRequest request) override;
    QCoro::Task<NativeDownloadProgress> getProgress(QString nativeId) override;
    QCoro::Task<void> watchProgress(QString nativeId, ProgressListener listener) override;
    QCoro::Task<void> cancelDownload(QString nativeId) override;
    QCoro::Task<void> pauseDownload(QString nativeId) override;
    QCoro::Task<void> resumeDownload(QString nativeId) override;
    QCoro::Task<void> cleanupDownload(QString nativeId) override;

    // The defaults read from sequence 0 with a wait of 0 ms.
    QCoro::Task<NativeDownloadDaemonProjection> readDaemonProjection(qint64 afterSequence = 0,
                                                                     std::chrono::milliseconds wait = std::chrono::milliseconds(0)) override;
    QCoro::Task<void> watchDaemonProjection(ProjectionListener listener) override;
    QCoro::Task<NativeDownloadDaemonCreateOutcome> createDaemonJob(QString commandId, std::optional<QString> browserIntentId,
                                                                   QString outputPath, QString url) override;
    QCoro::Task<NativeDownloadDaemonCommandOutcome> pauseDaemonJob(QString commandId, qint64 expectedRevision, QString jobId) override;
    QCoro::Task<NativeDownloadDaemonCommandOutcome> resumeDaemonJob(QString commandId, qint64 expectedRevision, QString jobId) override;
    QCoro::Task<NativeDownloadDaemonCommandOutcome> cancelDaemonJob(QString commandId, qint64 expectedRevision, QString jobId) override;
    QCoro::Task<NativeDownloadDaemonCommandOutcome> retryDaemonJob(QString commandId, qint64 expectedRevision, QString jobId) override;
    QCoro::Task<NativeDownloadDaemonCommandOutcome> removeDaemonJob(QString commandId, qint64 expectedRevision, QString jobId) override;
    QCoro::Task<NativeDownloadDaemonCommandOutcome> setDaemonJobPriority(QString commandId, qint64 expectedRevision, QString jobId,
                                                                         quint32 priority) override;

    // The log line of a start ("Starting download: <id> (limit: ...)...").
    static QString startLogLine(const NativeDirectDownloadRequest& request);

private:
    Timing m_timing;
};

} // namespace tarvo
