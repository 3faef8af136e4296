#include "features/browser/presentation/providers/browser_download_providers.h"

#include "features/browser/presentation/browser_screen/browser_download_controller.h"
#include "features/browser/presentation/browser_screen/browser_screen.h"
#include "features/browser/presentation/widgets/browser_download_overlay.h"
#include "features/downloads/presentation/providers/download_queue_providers.h"
#include "features/downloads/presentation/providers/downloads_notifier.h"

namespace tarvo {

namespace {

// Free, so that it owns what it reads while the flow takes the item.
QCoro::Task<bool> takeBrowserDownloadTarget(QPointer<BrowserDownloadController> flow, BrowserDownloadTarget target)
{
    if (!flow)
        co_return false;
    QCoro::Task<bool> taking = flow->onBrowserDownloadTarget(std::move(target));
    co_return co_await taking;
}

} // namespace

BrowserDownloadRoad makeBrowserDownloadFlow(BrowserDownloadServices services, QWidget* window)
{
    QPointer<BrowserDownloadController> flow = new BrowserDownloadController(std::move(services), window);
    return [flow](BrowserDownloadTarget target) { return takeBrowserDownloadTarget(flow, std::move(target)); };
}

void addBrowserDownloadOverlay(ProviderContainer& container, BrowserDestination& destination, std::function<void()> viewAll)
{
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
    services.onViewAll = std::move(viewAll);
    const auto place = [services](BrowserScreen* screen) {
        if (screen && !screen->findChild<BrowserDownloadOverlay*>())
            screen->addBottomBar(new BrowserDownloadOverlay(services, screen));
    };
    place(destination.screen());
    QObject::connect(&destination, &BrowserDestination::screenReady, &destination, place);
}

} // namespace tarvo
