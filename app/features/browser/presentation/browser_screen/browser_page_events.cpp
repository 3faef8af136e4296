// The browser screen's page events, as each tab's web view reports them: a navigation to allow or
// refuse (HTTPS upgrade, ad and pop-up blocking), a page's start, its finish (history, detection,
// the collection offer, the page scripts and scans) and its load error.
#include "features/browser/presentation/browser_screen/browser_screen.h"

#include "core/l10n/l10n.h"
#include "core/logging/app_logger.h"
#include "core/services/app_web_view_controller.h"
#include "core/services/browser_preferences.h"
#include "core/services/youtube_web_view_snapshot_service.h"
#include "core/utils/url_normalizer.h"
#include "features/browser/data/browser_data_providers.h"
#include "features/browser/domain/browser_page_work_policy.h"
#include "features/browser/presentation/browser_screen/browser_addresses.h"
#include "features/browser/presentation/browser_screen/browser_youtube_capture.h"
#include "features/browser/presentation/providers/browser_media_providers.h"
#include "features/browser/presentation/providers/browser_tab_providers.h"

#include <QPointer>
#include <QProgressBar>
#include <QTimer>

namespace tarvo {

namespace {

// A page finish counts only for the page the tab is on: its recorded address, or where the
// server sent its main frame on the way.
bool shouldAcceptBrowserPageCompletion(const QString& finished, const QString& tabUrl, const std::optional<QString>& redirectedTo)
{
    // The tab's own address is checked first: a tab that has none accepts no finish, not even one
    // that matches the redirect target.
    if (tabUrl.trimmed().isEmpty())
        return false;
    return UrlNormalizer::same(tabUrl, finished) || (redirectedTo && UrlNormalizer::same(*redirectedTo, finished));
}

// Errors of frames and of pages the tab has already left are not the tab's to show.
bool shouldShowBrowserPageError(const QString& tabUrl, const QString& failedUrl, bool isMainFrame, bool isUnknown, bool isActiveTab,
                                const std::optional<QString>& redirectedTo)
{
    if (!isActiveTab || isUnknown || !isMainFrame)
        return false;
    // With no failed address there is nothing to compare, so a main-frame error of the active tab
    // is shown rather than lost. This comes before the check of the tab's address, so it holds for
    // a tab without one too.
    if (failedUrl.trimmed().isEmpty())
        return true;
    if (tabUrl.trimmed().isEmpty())
        return false;
    return UrlNormalizer::same(failedUrl, tabUrl) || (redirectedTo && UrlNormalizer::same(failedUrl, *redirectedTo));
}

} // namespace

// The checks run in order and the first that applies decides; false refuses the navigation. The
// HTTPS upgrade looks at main frames only, the ad check at every frame, and the pop-up check only
// at what is not a main frame, since a main frame has already returned by then.
bool BrowserScreen::allowTabNavigation(const QString& tabId, const QString& url, bool isMainFrame)
{
    if (isMainFrame && m_container.read(httpsEnforcementEnabledProvider).state() && m_https.shouldUpgrade(url)) {
        const QString upgraded = m_https.upgradeUrl(url);
        // The load runs after this call has returned, and the tab may be closed by then, so the
        // controller is held weakly and tested again before use.
        QPointer<AppWebViewController> controller = m_controllers.value(tabId);
        // Not inside the engine's own decision: the load starts from the event loop.
        QTimer::singleShot(0, this, [controller, upgraded] {
            if (controller)
                controller->loadUrl(upgraded);
        });
        return false;
    }
    // This has to stay ahead of the record below, so that a refused address is not kept as the
    // place the main frame went to.
    if (m_container.read(adBlockEnabledProvider).state() && m_adBlock.shouldBlock(url))
        return false;
    if (isMainFrame) {
        // Each allowed main-frame address replaces the one before. If a tab's page started at A
        // and its main frame is then sent to B, the entry holds B, and tabPageFinished accepts a
        // finish at B although the tab still records A.
        m_mainFrameTargets.insert(tabId, url);
        return true;
    }
    if (m_container.read(popupBlockEnabledProvider).state()) {
        const std::optional<BrowserTab> active = m_tabs.activeTab();
        // tabPageFinished removes the entry once it accepts a page, so from then on the active
        // tab's recorded address stands in for it. Without an active tab the page is an empty
        // string.
        const QString page = active ? m_mainFrameTargets.value(active->id, active->url) : QString();
        if (m_popups.shouldBlockPopup(page, url))
            return false;
    }
    return true;
}

// Background tabs report here as well: their media catalog and tab entry are updated, while the
// state the whole screen shares (detection, suggestion, progress, address field) changes for the
// active tab only.
void BrowserScreen::tabPageStarted(const QString& tabId, const QString& url)
{
    m_media->clearMediaAgentCatalog(tabId);
    // The address stands for the title until the page reports one; a blank tab keeps its own.
    if (shownAddress(url).isEmpty())
        m_tabs.updateTabInfo(tabId, QStringLiteral("about:blank"), l10n(QStringLiteral("browser.newTabTitle")));
    else
        m_tabs.updateTabInfo(tabId, url, url);
    if (tabId == m_tabs.activeTabId) {
        resetFindForPageChange();
        setVideoDetection(std::nullopt);
        // Outdates a scan still running on the page being left. If that scan took number 4, the
        // count is now 5, and scanPageForVideos drops its answer, which would otherwise refill the
        // list cleared below.
        ++m_scanGeneration;
        m_media->pageStarted();
        m_youtube->pageChanged(url);
        setSuggestion(std::nullopt);
        if (!m_detectedVideos.isEmpty()) {
            m_detectedVideos.clear();
            Q_EMIT detectedVideosChanged();
        }
        m_loading = true;
        m_loadError.reset();
        // While the new page loads there is no page address, so a suggestion handled in this time
        // is not remembered against the page before.
        setPageUrl(std::nullopt);
        // A range of 0 to 0 turns the bar into a busy indicator, as no percentage is known here.
        m_progress->setRange(0, 0);
        m_progress->show();
        showAddress(url);
    }
    rebuildTabBar();
    refreshToolbar();
}

void BrowserScreen::tabPageFinished(const QString& tabId, const QString& url)
{
    AppWebViewController* controller = m_controllers.value(tabId);
    const std::optional<BrowserTab> tab = m_tabs.tab(tabId);
    // A report can name a tab that is already gone; the controller and the tab are both used below
    // without another check.
    if (!controller || !tab)
        return;
    const std::optional<QString> redirectedTo =
        m_mainFrameTargets.contains(tabId) ? std::optional<QString>(m_mainFrameTargets.value(tabId)) : std::nullopt;
    // A late finish of a page the tab has left stops here, before it can reach the history, hide
    // the progress bar of the page now loading or use up the redirect target.
    if (!shouldAcceptBrowserPageCompletion(url, tab->url, redirectedTo))
        return;
    // The tab's address has caught up with its page.
    m_mainFrameTargets.remove(tabId);
    const std::optional<QString> title = controller->title();
    // A page with no title, or an empty one, goes by its address, in the tab and in the history
    // alike.
    const QString pageTitle = title && !title->isEmpty() ? *title : url;
    if (shownAddress(url).isEmpty())
        m_tabs.updateTabInfo(tabId, QStringLiteral("about:blank"), l10n(QStringLiteral("browser.newTabTitle")));
    else
        m_tabs.updateTabInfo(tabId, url, pageTitle);
    // Background tabs are recorded too, as this stands outside the active-tab block. Blank and
    // data: pages are left out. A private tab's page is still handed over, with the flag that
    // tells the service so.
    if (!url.isEmpty() && url != u"about:blank" && !url.startsWith(QStringLiteral("data:")))
        m_container.read(browserHistoryServiceProvider).addEntry(url, pageTitle, tab->isPrivate);
    if (tabId == m_tabs.activeTabId) {
        m_loading = false;
        m_loadError.reset();
        m_progress->hide();
        showAddress(url);
        setPageUrl(url);
        m_tabs.updateNavState(tabId, controller->canGoBack(), controller->canGoForward());
        const VideoUrlDetection detection = VideoUrlDetector::detect(url);
        setVideoDetection(detection.isMediaPage ? std::optional<VideoUrlDetection>(detection) : std::nullopt);
        const std::optional<DownloadSuggestion> suggestion = ContextualSuggestionService().analyze(url);
        // An address whose offer was already handled gets none again. The set is filled by
        // setSuggestion's callback from the page address, which is why the address is set above
        // before the offer is shown.
        setSuggestion(suggestion && !m_handledSuggestionUrls.contains(url) ? suggestion : std::nullopt);
        const BrowserPageWorkPolicy policy = BrowserPageWorkPolicy::forUrl(url);
        QStringList scripts;
        if (policy.hideAds && m_container.read(adBlockEnabledProvider).state())
            scripts << m_adBlock.generateHideAdsScript();
        if (m_container.read(popupBlockEnabledProvider).state())
            scripts << m_popups.generateBlockPopupsScript();
        scripts << m_media->scriptsForFinishedPage(tabId, controller, policy);
        // The parts run as one program, so a syntax error in one would keep all of them from
        // running. The line break between them stops a closing line comment in one part from
        // swallowing the start of the next.
        m_lastInjected = scripts.join(u'\n');
        if (!scripts.isEmpty())
            controller->runJavaScript(m_lastInjected);
        if (policy.scanPage && !shownAddress(url).isEmpty())
            scanPageForVideos(controller);
    }
    // A YouTube video page is read now and twice more while its player settles.
    if (YouTubeWebViewSnapshotService::videoIdOf(url)) {
        // This covers background tabs too. The later reads cost little: captureYouTubeSnapshot
        // returns at once when the store has a fresh snapshot of the address or a capture of the
        // tab is still running, so the reads at 750 ms and 2000 ms matter only where the earlier
        // ones ended without one.
        QPointer<BrowserScreen> self(this);
        captureYouTubeSnapshot(tabId, false);
        for (const int delayMs : {750, 2000})
            QTimer::singleShot(delayMs, this, [self, tabId] {
                if (self)
                    self->captureYouTubeSnapshot(tabId, false);
            });
    }
    rebuildTabBar();
    refreshToolbar();
}

void BrowserScreen::tabLoadFailed(const QString& tabId, const QString& description, bool isUnknown, bool isMainFrame,
                                const QString& failedUrl)
{
    const std::optional<BrowserTab> tab = m_tabs.tab(tabId);
    const std::optional<QString> redirectedTo =
        m_mainFrameTargets.contains(tabId) ? std::optional<QString>(m_mainFrameTargets.value(tabId)) : std::nullopt;
    // The tab is tested first because its address is read in the same condition. Only errors of
    // the active tab pass, so the loading state set below belongs to the page on show.
    if (!tab || !shouldShowBrowserPageError(tab->url, failedUrl, isMainFrame, isUnknown, tabId == m_tabs.activeTabId, redirectedTo))
        return;
    appLogger().warning(QStringLiteral("WebView error: ") + description);
    m_loading = false;
    // The error stays until the active tab starts another page or has a finish accepted; both
    // reset it.
    m_loadError = description;
    m_progress->hide();
    refreshToolbar();
}

} // namespace tarvo
