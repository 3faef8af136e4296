#pragma once

// What the queue benchmarks share: a download list fed by the benchmark instead of the database,
// and time that stands still so the holder's own timers never fire during a measurement.
#include "core/utils/clock.h"
#include "features/downloads/data/repositories/download_repository_impl.h"
#include "features/downloads/domain/services/download_progress_registry.h"
#include "features/downloads/domain/services/download_slot_admission_service.h"
#include "features/downloads/presentation/providers/download_queue_settings.h"
#include "features/downloads/presentation/providers/downloads_notifier.h"

#include <memory>

namespace tarvo::bench {

class FedWatch : public DownloadListWatch {
public:
    void start() override {}
    // Without changed ids every record may have changed, as on a watch's first list.
    void feed(DownloadList downloads, std::optional<QSet<qint64>> changedIds = std::nullopt,
              std::optional<QList<qsizetype>> changedPlaces = std::nullopt)
    {
        publish(std::move(downloads), std::move(changedIds), std::move(changedPlaces));
    }
};

// The repository whose list watch is the benchmark's.
class FedRepository : public DownloadRepositoryImpl {
public:
    using DownloadRepositoryImpl::DownloadRepositoryImpl;
    FedWatch* watch = nullptr;
    std::unique_ptr<DownloadListWatch> watchAllDownloads() override
    {
        auto w = std::make_unique<FedWatch>();
        watch = w.get();
        return w;
    }
};

class StillClock : public Clock {
public:
    class Inert : public ScheduledCall {
    public:
        void cancel() override {}
        bool isActive() const override { return false; }
    };
    QDateTime now() const override { return QDateTime(QDate(2026, 1, 15), QTime(12, 0)); }
    std::unique_ptr<ScheduledCall> callAfter(std::chrono::milliseconds, QObject*, std::function<void()>) override
    {
        return std::make_unique<Inert>();
    }
};

// A holder over the repository with these settings and this launcher, its own progress registry
// and slot admission, and time that stands still.
inline DownloadsNotifierDependencies holderDependencies(std::shared_ptr<DownloadRepository> repository,
                                                        const SettingsState& settings,
                                                        std::shared_ptr<QueuedDownloadLauncher> launcher)
{
    DownloadsNotifierDependencies deps;
    deps.repository = repository;
    deps.settings = std::make_shared<DownloadQueueSettings>(settings);
    deps.progressRegistry = std::make_shared<DownloadProgressRegistry>();
    deps.slotAdmission = std::make_shared<DownloadSlotAdmissionService>(repository);
    deps.launcher = std::move(launcher);
    deps.clock = std::make_shared<StillClock>();
    return deps;
}

} // namespace tarvo::bench
