/*
 * Builds the smart queue service, the holder of running recovery attempts and the progress
 * snapshots. The attempts are mirrored from the recovery object by signal, while the snapshots get
 * a plain pointer to the progress registry, which must therefore outlive them.
 */
#include "features/downloads/presentation/providers/download_list_state_providers.h"

#include "features/downloads/data/datasources/download_recovery_providers.h"
#include "features/downloads/domain/recovery/youtube_http_recovery.h"
#include "features/downloads/domain/services/download_progress_snapshots.h"
#include "features/downloads/domain/services/smart_queue_service.h"
#include "features/downloads/presentation/services/download_queue_service_providers.h"

#include <memory>

namespace tarvo {

const Provider<SmartQueueService> smartQueueServiceProvider{
    [](ProviderRef&) { return std::make_shared<SmartQueueService>(); }, "smartQueueServiceProvider"};

const Provider<DownloadRecoveryAttempts> downloadRecoveryAttemptsProvider{
    [](ProviderRef& ref) {
        YouTubeHttpRecovery& recovery = ref.read(youTubeHttpRecoveryProvider);
        // Starts with the attempts already active, since the signal reports only later changes.
        // The holder is the connection's context, so the captured plain pointer is not used after
        // its destruction.
        auto holder = std::make_shared<DownloadRecoveryAttempts>(recovery.active());
        QObject::connect(&recovery, &YouTubeHttpRecovery::activeChanged, holder.get(),
                         [target = holder.get()](const QHash<qint64, int>& active) { target->set(active); });
        return holder;
    },
    "downloadRecoveryAttemptsProvider"};

const Provider<DownloadProgressSnapshots> downloadProgressSnapshotProvider{
    [](ProviderRef& ref) { return std::make_shared<DownloadProgressSnapshots>(&ref.read(queueProgressRegistryProvider)); },
    "downloadProgressSnapshotProvider"};

} // namespace tarvo
