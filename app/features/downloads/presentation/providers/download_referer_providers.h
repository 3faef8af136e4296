#pragma once

#include "core/providers/provider_container.h"
#include "features/downloads/domain/repositories/download_referer_memory.h"

namespace tarvo {

// The one memory of what the browser saw around media URLs, shared by the whole process.
extern const Provider<DownloadRefererMemory> downloadRefererMemoryProvider;

} // namespace tarvo
