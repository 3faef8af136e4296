/*
 * Fills the callbacks that home capture uses to reach the popup, the capture service and the
 * download queue.
 */
#include "features/home/presentation/providers/home_capture_composition.h"

#include "core/providers/provider_container.h"
#include "features/downloads/presentation/providers/download_queue_providers.h"
#include "features/floating_capture/presentation/providers/floating_capture_providers.h"
#include "features/home/presentation/home/home_capture_controller.h"

namespace tarvo {

HomeCaptureServices homeCaptureServicesOf(ProviderContainer& container)
{
    HomeCaptureServices services;
    // Captured as a plain pointer, so the container must outlive these callbacks; their providers
    // are read at each call.
    ProviderContainer* root = &container;
    services.sendToPopup = [root](PopupActionResult result) {
        return root->read(floatingWindowProvider).setActionResult(std::move(result));
    };
    services.releaseRetry = [root](QString url) { root->read(captureServiceProvider).allowDownloadRetry(url); };
    // Resolved once and captured by shared pointer, so the callback keeps the queue alive.
    std::shared_ptr<DownloadsNotifier> queue = container.readShared(downloadsNotifierProvider);
    services.pendingRecovery = [queue](qint64 id) { return queue->retries().hasPendingAutomaticFailureRecovery(id); };
    return services;
}

} // namespace tarvo
