#include "shell/browser_composition.h"

#include "core/navigation/pending_website_download_deep_link.h"
#include "features/browser/presentation/screens/browser_screen.h"
#include "features/downloads/presentation/providers/download_queue_providers.h"
#include "features/downloads/presentation/providers/downloads_notifier.h"
#include "features/downloads/presentation/providers/extraction_notifier.h"
#include "features/home/presentation/list/download_list_actions.h"

#include <QPointer>
#include <QUrlQuery>

namespace tarvo {

namespace {

// The sniff panel's card actions on the queue and the download list's own open and reveal.
MediaSniffPanelServices browserPanelServices(ProviderContainer& container)
{
    MediaSniffPanelServices services;
    std::shared_ptr<DownloadsNotifier> downloads = container.readShared(downloadsNotifierProvider);
    std::weak_ptr<DownloadsNotifier> weak = downloads;
    services.extraction = &container.read(extractionProvider);
    services.progress = &container.read(downloadProgressRegistryProvider);
    services.downloads = [weak]() -> DownloadList {
        const auto holder = weak.lock();
        return holder ? holder->state().downloads : DownloadList();
    };
    services.watchDownloads = [weak](QObject* receiver, std::function<void()> callback) {
        if (const auto holder = weak.lock())
            QObject::connect(holder.get(), &DownloadsNotifier::stateChanged, receiver, [callback](const DownloadsState&) { callback(); });
    };
    services.retry = [weak](qint64 id) {
        if (const auto holder = weak.lock())
            QCoro::connect(holder->retryDownload(id), holder.get(), [] {});
    };
    const auto listActions = [weak](QWidget* context) {
        DownloadListQueue queue;
        queue.downloads = [weak]() -> DownloadList {
            const auto holder = weak.lock();
            return holder ? holder->state().downloads : DownloadList();
        };
        return new DownloadListActions(std::move(queue), context);
    };
    services.openPlayer = [listActions](QWidget* context, DownloadEntity download) {
        DownloadListActions* actions = listActions(context);
        QCoro::connect(actions->openDownload(std::move(download)), actions, [actions] { actions->deleteLater(); });
    };
    services.openFolder = [listActions](QWidget* context, DownloadEntity download) {
        DownloadListActions* actions = listActions(context);
        QCoro::connect(actions->openFileLocation(std::move(download)), actions, [actions] { actions->deleteLater(); });
    };
    // A picked item goes to the home screen's download flow, which analyses it and starts it.
    QPointer<PendingWebsiteDownloadDeepLink> pending(&container.read(pendingWebsiteDownloadDeepLinkProvider));
    services.onDownloadTarget = [pending](BrowserDownloadTarget target) -> QCoro::Task<bool> {
        if (!pending)
            co_return false;
        QUrl uri(QStringLiteral("tarvo://download"));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("url"), QString::fromUtf8(QUrl::toPercentEncoding(target.url)));
        uri.setQuery(query);
        const WebsiteDownloadDeepLinkRequest request = WebsiteDownloadDeepLinkRequest::fromUri(uri);
        if (!request.url)
            co_return false;
        pending->publish(request);
        co_return true;
    };
    return services;
}

} // namespace

QWidget* makeBrowserDestination(ProviderContainer& container, QWidget* parent)
{
    return new BrowserDestination(container, browserPanelServices(container), parent);
}

} // namespace tarvo
