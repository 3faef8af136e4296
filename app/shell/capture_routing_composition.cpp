/*
 * Supplies the capture features with closures over the container's providers: one function
 * completes the shell's frame and creates the routing from it, the other fills the services of the
 * home screen's capture road. The closures look up state when they are called, so a changed
 * preset, proxy list or download list is seen without composing again.
 */
#include "shell/capture_routing_composition.h"

#include "core/providers/provider_container.h"
#include "features/downloads/presentation/providers/download_list_state_providers.h"
#include "features/downloads/presentation/providers/download_queue_providers.h"
#include "features/floating_capture/presentation/providers/floating_capture_providers.h"
#include "features/settings/presentation/providers/active_preset_controller.h"
#include "features/settings/presentation/providers/settings_providers.h"

namespace tarvo {

CaptureRequestRouting* composeCaptureRequestRouting(ProviderContainer& container, CaptureRequestRouting::Shell frame,
                                                    QObject* parent)
{
    // The closures keep this bare pointer, so the container must outlive the routing.
    ProviderContainer* root = &container;
    frame.activePreset = [root] {
        const ActivePresetState& preset = root->read(activePresetProvider).state();
        return CapturePresetSnapshot{preset.config, preset.useManualMode};
    };
    // Held strongly, so the settings notifier lives as long as the closure below.
    std::shared_ptr<SettingsNotifier> settings = container.readShared(settingsProvider);
    frame.proxies = [settings] {
        const SettingsState& s = settings->state();
        // Without a proxy URL the field gets a null string.
        return ProxySettings{s.proxyList, s.proxyUrl.value_or(QString())};
    };
    frame.downloads = [root] { return root->readShared(downloadsNotifierProvider)->state().downloads; };
    frame.revalidateFile = [root](const DownloadEntity& download) {
        root->readShared(downloadsNotifierProvider)->files().revalidateFile(download.id, download.savePath, download.filename);
    };
    frame.clearSelection = [root] { root->read(batchSelectionProvider).set({}); };
    return new CaptureRequestRouting(container, std::move(frame), parent);
}

HomeCaptureServices homeCaptureServicesOf(ProviderContainer& container)
{
    HomeCaptureServices services;
    ProviderContainer* root = &container;
    services.sendToPopup = [root](PopupActionResult result) {
        return root->read(floatingWindowProvider).setActionResult(std::move(result));
    };
    services.releaseRetry = [root](QString url) { root->read(captureServiceProvider).allowDownloadRetry(url); };
    // The closure shares ownership of the queue, so the check works even after the container lets
    // go of it.
    std::shared_ptr<DownloadsNotifier> queue = container.readShared(downloadsNotifierProvider);
    services.pendingRecovery = [queue](qint64 id) { return queue->retries().hasPendingAutomaticFailureRecovery(id); };
    return services;
}

} // namespace tarvo
