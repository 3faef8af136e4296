#pragma once

#include "core/providers/provider_container.h"
#include "features/downloads/domain/entities/download_entity.h"

#include <functional>
#include <memory>

namespace tarvo {

// Opens a failed YouTube download's page in the in-app browser, where the page's own playback
// can finish it. The composition root binds it; unbound, nothing opens.
struct YouTubeBrowserRecoveryLauncher {
    std::function<void(DownloadEntity download)> launch;
};

inline const Provider<YouTubeBrowserRecoveryLauncher> youtubeBrowserRecoveryLauncherProvider{
    [](ProviderRef&) { return std::make_shared<YouTubeBrowserRecoveryLauncher>(); }, "youtubeBrowserRecoveryLauncherProvider"};

} // namespace tarvo
