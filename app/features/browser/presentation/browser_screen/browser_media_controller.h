#pragma once

#include "core/providers/provider_container.h"
#include "features/browser/domain/entities/browser_download_target.h"
#include "features/browser/domain/media_page_scripts.h"

#include <QCoroTask>

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace tarvo {

class AppWebViewController;
struct BrowserPageWorkPolicy;

// The browser screen's part that hears what a tab's page scripts report: media batches go to the
// intercepted list and the DRM flag, route changes of single-page sites move the page address,
// and scrolling rescans the page (at most every 3 s). It also
// picks the media scripts a finished page gets.
class BrowserMediaController : public QObject {
    Q_OBJECT
public:
    // What it asks of the screen it belongs to.
    struct Screen {
        // The tab is the active one and the controller is still its own.
        std::function<bool(const QString& tabId, AppWebViewController* controller)> isActiveTabController;
        std::function<AppWebViewController*()> activeController;
        std::function<void(AppWebViewController*)> scan;
        std::function<void()> resetFind;
        // A route change: the address shown, the tab's record and the page detection follow it.
        std::function<void(const QString& url, const std::optional<QString>& title)> routeChanged;
        // The page renamed itself without moving: the active tab takes the new title.
        std::function<void(const QString& title)> titleChanged;
        // The download flow for an item the page itself picked; answers whether it started.
        std::function<QCoro::Task<bool>(BrowserDownloadTarget)> downloadTarget;
        // Reads the tab's YouTube page into the snapshot store again; the task ends with the capture.
        std::function<QCoro::Task<>(QString tabId)> refreshYouTubeSnapshot;
        // The controller is still the tab's own (whether or not the tab is the active one).
        std::function<bool(const QString& tabId, AppWebViewController* controller)> isTabController;
        // The browser screen is still on screen: a late answer reaches no page otherwise.
        std::function<bool()> isShown;
        // A short message over the screen: an error, or else information.
        std::function<void(const QString& key, bool error)> notify;
    };

    BrowserMediaController(ProviderContainer& container, QString brandWord, Screen screen, QObject* parent = nullptr);

    // The script channels every tab's page posts to.
    void registerChannels(AppWebViewController* controller, const QString& tabId);
    // The active tab started a page: what described the old one goes.
    void pageStarted();
    // The scripts an accepted page finish of the active tab gets from media detection, in order.
    QStringList scriptsForFinishedPage(const QString& tabId, AppWebViewController* controller, const BrowserPageWorkPolicy& policy);
    // The tab's page no longer counts as served by the page's media agent.
    void clearMediaAgentCatalog(const QString& tabId);
    // The agent's word on what it serves: taken only for the tab's current page, it removes the
    // program's own YouTube button and reads a YouTube page with media again.
    QCoro::Task<> handleMediaAgentStatus(QString tabId, QPointer<AppWebViewController> controller, std::optional<QString> message);

    void handleMediaBatch(const std::optional<QString>& message);
    void handleSpaMessage(const QString& tabId, AppWebViewController* controller, const std::optional<QString>& message);
    void handleScrollRescan();
    // A download request the page posted: the open-download-options request goes to the download
    // flow, a platform catalog request to the catalog service, every other type is refused; each
    // gets its answer back in the page (also returned; empty when none).
    QCoro::Task<QJsonObject> handleExtensionDownload(QString tabId, QPointer<AppWebViewController> controller, std::optional<QString> message);

Q_SIGNALS:
    // One "mediaInterceptor" message arrived with this many items.
    void mediaBatchReceived(int items);

private:
    ProviderContainer& m_container;
    MediaInterceptorService m_interceptor;
    Screen m_screen;
    QDateTime m_lastScrollRescanAt;
    // The reasons of refused page requests already told since the active tab's page started.
    QSet<QString> m_noticesThisPage;
};

} // namespace tarvo
