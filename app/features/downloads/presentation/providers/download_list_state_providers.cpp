#include "features/downloads/presentation/providers/download_list_state_providers.h"

#include "features/downloads/domain/services/download_progress_snapshots.h"
#include "features/downloads/domain/services/smart_queue_service.h"
#include "features/downloads/presentation/services/download_queue_service_providers.h"

#include <memory>

namespace tarvo {

const Provider<SmartQueueService> smartQueueServiceProvider{
    [](ProviderRef&) { return std::make_shared<SmartQueueService>(); }, "smartQueueServiceProvider"};

const Provider<DownloadProgressSnapshots> downloadProgressSnapshotProvider{
    [](ProviderRef& ref) { return std::make_shared<DownloadProgressSnapshots>(&ref.read(queueProgressRegistryProvider)); },
    "downloadProgressSnapshotProvider"};

} // namespace tarvo
