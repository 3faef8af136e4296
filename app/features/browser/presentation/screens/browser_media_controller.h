#pragma once

#include "core/providers/provider_container.h"
#include "features/browser/domain/media_page_scripts.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace tarvo {

class AppWebViewController;
struct BrowserPageWorkPolicy;

// The browser screen's part that hears what a tab's page scripts report: media batches go to the
// intercepted list and the DRM flag, route changes of single-page sites move the page address,
// title changes retitle the tab, and scrolling rescans the page (at most every 3 s). It also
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
        std::function<void(const QString& title)> retitleActiveTab;
    };

    BrowserMediaController(ProviderContainer& container, QString brandWord, Screen screen, QObject* parent = nullptr);

    // The script channels every tab's page posts to.
    void registerChannels(AppWebViewController* controller, const QString& tabId);
    // The active tab started a page: what described the old one goes.
    void pageStarted();
    // The scripts an accepted page finish of the active tab gets from media detection, in order.
    QStringList scriptsForFinishedPage(AppWebViewController* controller, const BrowserPageWorkPolicy& policy) const;

    void handleMediaBatch(const std::optional<QString>& message);
    void handleSpaMessage(const QString& tabId, AppWebViewController* controller, const std::optional<QString>& message);
    void handleScrollRescan();

Q_SIGNALS:
    // One "mediaInterceptor" message arrived with this many items.
    void mediaBatchReceived(int items);

private:
    ProviderContainer& m_container;
    MediaInterceptorService m_interceptor;
    Screen m_screen;
    QDateTime m_lastScrollRescanAt;
};

} // namespace tarvo
