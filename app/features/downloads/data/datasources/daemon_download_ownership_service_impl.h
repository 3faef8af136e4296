#pragma once

#include "core/utils/clock.h"
#include "features/downloads/data/datasources/download_local_data_source.h"
#include "features/downloads/domain/engines/daemon_download_ownership_service.h"
#include "features/downloads/domain/engines/download_native_data_source.h"

#include <QHash>

#include <deque>
#include <memory>

namespace tarvo {

// Ties jobs of the native download daemon to download records: claims a record before its job
// exists, projects job states, bytes, speed and failures onto the records, adopts jobs the browser
// started, and sends revision-guarded commands (repairing a stale revision from a fresh
// projection). Exists only while the daemon direct engine is switched on.
class DaemonDownloadOwnershipServiceImpl : public DaemonDownloadOwnershipService {
public:
    DaemonDownloadOwnershipServiceImpl(std::shared_ptr<DownloadLocalDataSource> local,
                                       std::shared_ptr<DownloadNativeDataSource> native, TimeSource clock = systemTimeSource());
    ~DaemonDownloadOwnershipServiceImpl() override;

    // Starts following the daemon once; later calls do nothing.
    void startProjection();
    // Applies one projection; answers how many downloads were projected.
    QCoro::Task<int> reconcileProjection(NativeDownloadDaemonProjection projection);
    QCoro::Task<NativeDownloadDaemonCreateOutcome> claimAndCreateDirectJob(QString commandId, qint64 downloadId,
                                                                           std::optional<QString> browserIntentId,
                                                                           QString outputPath, QString url) override;
    QCoro::Task<NativeDownloadDaemonCommandOutcome> command(qint64 downloadId, QString name);
    QCoro::Task<void> retry(qint64 downloadId) override;
    QCoro::Task<void> remove(qint64 downloadId);

    QCoro::Task<void> cancel(qint64 downloadId) override;
    QCoro::Task<void> pause(qint64 downloadId) override;
    QCoro::Task<void> resume(qint64 downloadId) override;
    QCoro::Task<void> setPriority(qint64 downloadId, int priority) override;
    QCoro::Task<void> removeForLibraryDelete(qint64 downloadId) override;

    // Stops following the daemon and waits for the projections being applied.
    QCoro::Task<void> dispose();

    // The failure text stored for a failed job ("contentUnavailable:sourceChanged").
    static QString failureTextFor(const std::optional<QString>& daemonCode);
    static std::optional<DownloadStatus> statusForDaemonState(const QString& state);

private:
    struct SpeedSample {
        qint64 bytes = 0;
        qint64 epochMs = 0;
    };
    QCoro::Task<bool> confirmOwnership(QString commandId, QString jobId, qint64 revision);
    QCoro::Task<std::optional<db::DownloadEngineLink>> adoptBrowserJob(NativeDownloadDaemonJob job);
    QCoro::Task<void> projectJob(NativeDownloadDaemonJob job);
    QCoro::Task<void> applyQueued();
    QCoro::Task<NativeDownloadDaemonCommandOutcome> send(const QString& name, const QString& commandId, qint64 revision,
                                                          const QString& jobId);

    std::shared_ptr<DownloadLocalDataSource> m_local;
    std::shared_ptr<DownloadNativeDataSource> m_native;
    TimeSource m_clock;
    bool m_started = false;
    std::shared_ptr<bool> m_stopped = std::make_shared<bool>(false);
    struct ApplyState {
        std::shared_ptr<bool> stopped;
        std::deque<NativeDownloadDaemonProjection> queue;
        bool applying = false;
    };
    std::shared_ptr<ApplyState> m_apply = std::make_shared<ApplyState>(ApplyState{m_stopped, {}, false});
    QHash<QString, SpeedSample> m_speedSamples;
};

} // namespace tarvo
