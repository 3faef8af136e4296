#pragma once

#include "features/downloads/domain/engines/native_download_records.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>

namespace tarvo {

// The door to the native library's direct-download jobs and its download daemon. Methods throw the
// library's errors; a text containing "download not found" means the job is already gone, one
// containing "revisionConflict" that a daemon command was built on stale state.
class DownloadNativeDataSource {
public:
    // Receives each progress or projection; answering false stops the stream.
    using ProgressListener = std::function<bool(const NativeDownloadProgress&)>;
    using ProjectionListener = std::function<bool(const NativeDownloadDaemonProjection&)>;

    virtual ~DownloadNativeDataSource() = default;

    // Completes once the library accepted the job.
    virtual QCoro::Task<void> startDownload(NativeDirectDownloadRequest request) = 0;
    virtual QCoro::Task<NativeDownloadProgress> getProgress(QString nativeId) = 0;
    // Polls every 500 ms until a terminal status (which is delivered) or until the listener stops;
    // a failed poll is delivered as a last "failed" progress.
    virtual QCoro::Task<void> watchProgress(QString nativeId, ProgressListener listener) = 0;
    virtual QCoro::Task<void> cancelDownload(QString nativeId) = 0;
    virtual QCoro::Task<void> pauseDownload(QString nativeId) = 0;
    virtual QCoro::Task<void> resumeDownload(QString nativeId) = 0;
    // Releases the job; never throws.
    virtual QCoro::Task<void> cleanupDownload(QString nativeId) = 0;

    // One daemon snapshot; the wait is clamped to 0..30 s.
    virtual QCoro::Task<NativeDownloadDaemonProjection> readDaemonProjection(
        qint64 afterSequence = 0, std::chrono::milliseconds wait = std::chrono::milliseconds(0)) = 0;
    // Long-polls the daemon until the listener stops; failed reads give disconnected projections
    // and a backed-off retry.
    virtual QCoro::Task<void> watchDaemonProjection(ProjectionListener listener) = 0;
    virtual QCoro::Task<NativeDownloadDaemonCreateOutcome> createDaemonJob(QString commandId,
                                                                           std::optional<QString> browserIntentId,
                                                                           QString outputPath, QString url) = 0;
    virtual QCoro::Task<NativeDownloadDaemonCommandOutcome> pauseDaemonJob(QString commandId, qint64 expectedRevision, QString jobId) = 0;
    virtual QCoro::Task<NativeDownloadDaemonCommandOutcome> resumeDaemonJob(QString commandId, qint64 expectedRevision, QString jobId) = 0;
    virtual QCoro::Task<NativeDownloadDaemonCommandOutcome> cancelDaemonJob(QString commandId, qint64 expectedRevision, QString jobId) = 0;
    virtual QCoro::Task<NativeDownloadDaemonCommandOutcome> retryDaemonJob(QString commandId, qint64 expectedRevision, QString jobId) = 0;
    virtual QCoro::Task<NativeDownloadDaemonCommandOutcome> removeDaemonJob(QString commandId, qint64 expectedRevision, QString jobId) = 0;
    virtual QCoro::Task<NativeDownloadDaemonCommandOutcome> setDaemonJobPriority(QString commandId, qint64 expectedRevision,
                                                                                 QString jobId, quint32 priority) = 0;

    // The job id of a record: a version-5 UUID in the URL namespace of "<url>::<filename>",
    // without braces.
    static QString generateNativeId(const QString& url, const QString& filename);
};

} // namespace tarvo
