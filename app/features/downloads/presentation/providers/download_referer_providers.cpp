#include "features/downloads/presentation/providers/download_referer_providers.h"

#include "features/downloads/domain/services/download_referer_holder.h"

namespace tarvo {

const Provider<DownloadRefererMemory> downloadRefererMemoryProvider{
    [](ProviderRef&) -> std::shared_ptr<DownloadRefererMemory> { return std::make_shared<SharedDownloadRefererMemory>(); },
    "downloadRefererMemoryProvider"};

} // namespace tarvo
