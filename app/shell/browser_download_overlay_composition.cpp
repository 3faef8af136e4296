/*
 * Builds the services the download bar works with and puts a bar on the screen the destination
 * shows now, then on each one it later reports ready. The bars share one queue and one progress
 * registry, and reach the queue only through a weak pointer.
 */
#include "shell/browser_download_overlay_composition.h"

#include "core/navigation/navigation_notifier.h"
#include "features/browser/presentation/screens/browser_screen.h"
#include "features/browser/presentation/widgets/browser_download_overlay.h"
#include "features/downloads/presentation/providers/download_queue_providers.h"
#include "features/downloads/presentation/providers/downloads_notifier.h"

namespace tarvo {

void addBrowserDownloadOverlay(ProviderContainer& container, BrowserDestination* destination)
{
    // The closures below are copied into each bar, so a strong pointer would keep the notifier
    // alive as long as a bar. Once it is gone, the list reads empty and pause or cancel does
    // nothing.
    std::weak_ptr<DownloadsNotifier> queue = container.readShared(downloadsNotifierProvider);
    BrowserDownloadOverlayServices services;
    services.downloads = [queue]() -> DownloadList {
        const auto holder = queue.lock();
        return holder ? holder->state().downloads : DownloadList();
    };
    services.watchDownloads = [queue](QObject* receiver, std::function<void()> callback) {
        if (const auto holder = queue.lock())
            QObject::connect(holder.get(), &DownloadsNotifier::stateChanged, receiver,
                             [callback](const DownloadsState&) { callback(); });
    };
    services.progress = &container.read(downloadProgressRegistryProvider);
    services.pause = [queue](qint64 id) {
        if (const auto holder = queue.lock())
            QCoro::connect(holder->control().pauseDownload(id), holder.get(), [](bool) {});
    };
    services.cancel = [queue](qint64 id) {
        if (const auto holder = queue.lock())
            QCoro::connect(holder->control().cancelDownload(id), holder.get(), [] {});
    };
    ProviderContainer* root = &container;
    services.onViewAll = [root] { root->read(navigationProvider).navigateToHome(); };
    const auto place = [services](BrowserScreen* screen) {
        // A screen announced twice keeps its first bar, and a null screen is passed over.
        if (screen && !screen->findChild<BrowserDownloadOverlay*>())
            screen->addBottomBar(new BrowserDownloadOverlay(services, screen));
    };
    place(destination->screen());
    QObject::connect(destination, &BrowserDestination::screenReady, destination, place);
}

} // namespace tarvo
