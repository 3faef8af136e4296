/*
 * Builds the shell that CaptureRequestRouting works through, from the window's hooks and the
 * container's providers. The lambdas read their providers when called, so a request sees the
 * preset and download list of that moment, not those of startup.
 */
#include "features/settings/presentation/providers/proxy_route_providers.h"
#include "features/floating_capture/presentation/providers/capture_request_routing_providers.h"

#include "core/providers/provider_container.h"
#include "features/downloads/presentation/providers/download_list_state_providers.h"
#include "features/downloads/presentation/providers/download_queue_providers.h"
#include "features/floating_capture/presentation/capture_request_routing.h"
#include "features/settings/presentation/providers/active_preset_controller.h"
#include "features/settings/presentation/providers/settings_providers.h"

namespace tarvo {

void routeCaptureRequests(ProviderContainer& container, CaptureWindowHooks window, QObject* parent)
{
    CaptureRequestRouting::Shell frame;
    frame.home = std::move(window.home);
    frame.navigateToHome = std::move(window.navigateToHome);
    frame.rightPanelDocked = std::move(window.rightPanelDocked);
    ProviderContainer* root = &container;
    frame.activePreset = [root] {
        const ActivePresetState& preset = root->read(activePresetProvider).state();
        return CapturePresetSnapshot{preset.config, preset.useManualMode};
    };
    std::shared_ptr<SettingsNotifier> settings = container.readShared(settingsProvider);
    frame.proxy = sharedProxyResolverOf(container);
    frame.downloads = [root] { return root->readShared(downloadsNotifierProvider)->state().downloads; };
    frame.revalidateFile = [root](const DownloadEntity& download) {
        root->readShared(downloadsNotifierProvider)->files().revalidateFile(download.id, download.savePath, download.filename);
    };
    frame.clearSelection = [root] { root->read(batchSelectionProvider).set({}); };
    // The parent owns the router through the QObject tree, so no pointer is kept here and a null
    // parent would leave it without an owner. The container is held by reference and by plain
    // pointer in the lambdas, so it has to outlive the parent.
    new CaptureRequestRouting(container, std::move(frame), parent);
}

} // namespace tarvo
