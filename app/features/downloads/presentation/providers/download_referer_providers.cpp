/*
 * Hands out the process-wide referer memory instead of creating one for each container.
 */
#include "features/downloads/presentation/providers/download_referer_providers.h"


namespace tarvo {

const Provider<DownloadRefererMemory> downloadRefererMemoryProvider{
    [](ProviderRef&) { return sharedDownloadRefererMemory(); },
    "downloadRefererMemoryProvider"};

} // namespace tarvo
