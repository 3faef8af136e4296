// The parts of the browser screen that follow the page's media, its YouTube streams and its
// platform's sign-in, and what each of them asks of the screen.
#include "features/browser/presentation/browser_screen/browser_screen.h"

#include "core/l10n/l10n.h"
#include "core/services/app_web_view_controller.h"
#include "core/widgets/app_snack_bar.h"
#include "features/browser/presentation/browser_screen/browser_youtube_capture.h"

#include <QCoroSignal>
#include <QCoroTask>
#include <QPointer>

namespace tarvo {

// The parts for the page's media and YouTube streams and the platform's sign-in, with what each
// asks of the screen.
void BrowserScreen::makePageParts()
{
    {
        // The hooks hold the screen weakly, so a call that comes after the screen is gone gets
        // false or nothing instead of reaching a dead object.
        QPointer<BrowserScreen> self(this);
        BrowserYouTubeCapture::Screen hooks;
        hooks.isActiveTab = [self](const QString& tabId) { return self && tabId == self->m_tabs.activeTabId; };
        hooks.pageUrl = [self] { return self ? self->m_pageUrl : std::nullopt; };
        // Passing true asks for a new reading: a stored snapshot that is merely fresh does not
        // stop it, only one that capturedWithin reports for the address.
        hooks.refreshSnapshot = [self](const QString& tabId) {
            if (self)
                self->captureYouTubeSnapshot(tabId, true);
        };
        m_youtube = new BrowserYouTubeCapture(m_container, std::move(hooks), this);
    }
    {
        QPointer<BrowserScreen> self(this);
        BrowserSessionHealth::Screen hooks;
        hooks.openSignIns = [self] {
            if (self)
                self->openCookieManagement();
        };
        hooks.setShowingDialog = [self](bool showing) {
            if (self)
                self->setShowingDialog(showing);
        };
        m_sessionHealth = new BrowserSessionHealth(m_container, this, std::move(hooks));
        connect(m_sessionHealth, &BrowserSessionHealth::changed, this, &BrowserScreen::sessionHealthChanged);
    }
}

BrowserMediaController::Screen BrowserScreen::mediaScreenHooks()
{
    BrowserMediaController::Screen hooks;
    QPointer<BrowserScreen> self(this);
    // The tab and its controller must both match, so a message from a view the tab no longer uses
    // is turned away. The null test keeps a missing controller from equalling a tab that has none.
    hooks.isActiveTabController = [self](const QString& tabId, AppWebViewController* controller) {
        return self && tabId == self->m_tabs.activeTabId && controller && self->controllerFor(tabId) == controller;
    };
    hooks.activeController = [self]() -> AppWebViewController* { return self ? self->controllerFor(self->m_tabs.activeTabId) : nullptr; };
    hooks.scan = [self](AppWebViewController* controller) {
        if (self)
            self->scanPageForVideos(controller);
    };
    hooks.resetFind = [self] {
        if (self)
            self->resetFindForPageChange();
    };
    // Does in one step what a page start and finish do for the address, the tab's entry and the
    // video detection. It adds no history entry and leaves the progress bar, the load error and
    // the suggestion as they are.
    hooks.routeChanged = [self](const QString& url, const std::optional<QString>& title) {
        if (!self)
            return;
        self->m_pageUrl = url;
        self->m_youtube->pageChanged(url);
        self->showAddress(url);
        self->m_tabs.updateTabInfo(self->m_tabs.activeTabId, url, title);
        const VideoUrlDetection detection = VideoUrlDetector::detect(url);
        self->setVideoDetection(detection.isMediaPage ? std::optional<VideoUrlDetection>(detection) : std::nullopt);
        self->rebuildTabBar();
        self->refreshToolbar();
    };
    hooks.titleChanged = [self](const QString& title) {
        if (!self)
            return;
        self->m_tabs.updateTabInfo(self->m_tabs.activeTabId, std::nullopt, title);
        self->rebuildTabBar();
    };
    hooks.downloadTarget = [self](BrowserDownloadTarget target) -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        auto started = self->onBrowserDownloadTarget(std::move(target));
        co_return co_await started;
    };
    // The tab's id is taken by value: the coroutine's frame then keeps its own copy across the
    // waits, where a reference could outlive the caller's string.
    hooks.refreshYouTubeSnapshot = [self](QString tabId) -> QCoro::Task<> {
        if (!self)
            co_return;
        self->captureYouTubeSnapshot(tabId, true);
        // A capture already running for the tab is the one waited for.
        while (self && self->isCapturingSnapshot(tabId)) {
            // The signal tells of any tab's capture, hence the loop. With A and B both being read,
            // B's end wakes this wait for A, A is still in the set, and it waits again. The
            // capture leaves the set before the signal is sent, so the test sees the new state,
            // and its 3 s limit keeps the wait from going on without end.
            QCoro::Task<QString> ending = qCoro(self.data(), &BrowserScreen::snapshotCaptureEnded);
            co_await ending;
        }
    };
    // Unlike isActiveTabController, this holds for background tabs too, as long as the tab is
    // still open and still uses this controller.
    hooks.isTabController = [self](const QString& tabId, AppWebViewController* controller) {
        return self && self->m_tabs.indexOf(tabId) >= 0 && controller && self->controllerFor(tabId) == controller;
    };
    hooks.isShown = [self] { return self && self->isVisible(); };
    // The media controller passes a translation key, not finished text; the wording is looked up
    // here.
    hooks.notify = [self](const QString& key, bool error) {
        if (!self)
            return;
        if (error)
            AppSnackBar::error(self, l10n(key));
        else
            AppSnackBar::info(self, l10n(key));
    };
    return hooks;
}

} // namespace tarvo
