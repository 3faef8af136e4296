#pragma once

#include "core/providers/provider_container.h"
#include "core/services/app_web_view_controller.h"
#include "features/browser/domain/entities/browser_tabs.h"
#include "features/browser/domain/contextual_suggestion_service.h"
#include "features/browser/domain/content_filters.h"
#include "features/browser/domain/cookie_inspector_service.h"
#include "features/browser/domain/find_in_page_service.h"
#include "features/browser/domain/rules/page_video_scanner.h"
#include "features/browser/domain/video_url_detector.h"
#include "features/browser/presentation/browser_screen/browser_fullscreen.h"
#include "features/browser/presentation/browser_screen/browser_media_controller.h"
#include "features/browser/presentation/browser_screen/browser_session_health.h"
#include "features/browser/presentation/widgets/media_sniff_panel.h"

#include <QSet>

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <optional>

class QAction;
class QLabel;
class QMenu;
class QLineEdit;
class QProgressBar;
class QStackedLayout;
class QStackedWidget;
class QVBoxLayout;
class QToolButton;

namespace tarvo {

class BrowserAddressAutocomplete;
class BrowserAddressPrefix;
class BrowserTabStrip;
class BrowserYouTubeCapture;
class ContextualSuggestionBanner;
class FindInPageBar;
class WebViewFactory;

// The in-app browser: up to 10 tabs, each with its own web view made when the tab is first shown;
// only the visible tab's view runs, every other one is paused (hidden and frozen).
class BrowserScreen : public QWidget {
    Q_OBJECT
public:
    BrowserScreen(ProviderContainer& container, WebViewFactory& factory, MediaSniffPanelServices panelServices = {},
                  QWidget* parent = nullptr);
    ~BrowserScreen() override;

    // The browser is the shell's current destination.
    void setActive(bool active);
    bool isActive() const { return m_active; }
    // A modal covers the browser: no view runs.
    void setShowingDialog(bool showing);
    // A bar the shell puts under the page row (the download bar).
    void addBottomBar(QWidget* bar);

    const BrowserTabState& tabState() const { return m_tabs; }
    // The web view of a tab, none until it was shown.
    AppWebViewController* controllerFor(const QString& tabId) const { return m_controllers.value(tabId); }
    int controllerCount() const { return int(m_controllers.size()); }
    QLineEdit* addressField() const { return m_address; }
    BrowserAddressAutocomplete* autocomplete() const { return m_autocomplete; }
    // The id whose view may run (active, no dialog, a real page), none otherwise.
    std::optional<QString> visibleControllerId() const;

    // The address field's submission: http(s) as typed, a search, or the text over https.
    void navigateToUrl(const QString& input);
    // Loads an address in the active tab; anything but http(s) and about:blank is refused.
    void loadActiveUrl(const QString& url);
    void newTab();
    void closeTab(const QString& id);
    void closeActiveTab();
    void switchToTab(const QString& id);
    void toggleBookmark();
    void showBookmarks();
    void showHistory();

    // Find in page: the bar under the toolbar; a search's answer counts only while it is the
    // latest one, on the view that is still the active tab's.
    void toggleFindBar();
    void closeFindBar();
    void onFindSearch(const QString& query);
    void onFindNext();
    void onFindPrevious();
    // The page under the find changed: its marks go, the field empties, the bar stays.
    void resetFindForPageChange();
    FindInPageBar* findBar() const { return m_findBar; }
    bool isFindBarVisible() const { return m_findVisible; }
    int findTotalMatches() const { return m_findTotal; }
    int findCurrentIndex() const { return m_findIndex; }

    // Reads a YouTube video page's player data into the snapshot store the yt-dlp engine asks;
    // one capture at a time per tab, none while a fresh one (or, refreshing, a 5 s old one) exists.
    void captureYouTubeSnapshot(const QString& tabId, bool refresh);
    bool isCapturingSnapshot(const QString& tabId) const { return m_snapshotCaptures.contains(tabId); }
    // What the active tab's page is and links to, from its last finished load.
    std::optional<VideoUrlDetection> videoDetection() const { return m_videoDetection; }
    QList<DetectedVideoLink> detectedVideos() const { return m_detectedVideos; }
    // The page menu of the active tab's address (copy it, open it in the desktop's browser); none
    // for a blank tab. Returned for the caller to show or test.
    QMenu* buildContextMenu(QWidget* parent);

    // Full-screen mode: the tabs and the toolbar slide away and come back while the pointer is
    // at the top edge or over them.
    void toggleFullscreen();
    bool isFullscreen() const { return m_fullscreen->isFullscreen(); }
    bool isChromeShown() const { return m_fullscreen->isChromeShown(); }
    QWidget* revealStrip() const { return m_fullscreen->revealStrip(); }
    QWidget* chrome() const { return m_chrome; }
    // The collection offer above the page, none when the page offers none.
    ContextualSuggestionBanner* suggestionBanner() const { return m_suggestionBanner; }
    // The last page scripts injected after a load, as one text (empty when none).
    QString lastInjectedScripts() const { return m_lastInjected; }

    MediaSniffPanel* sniffPanel() const { return m_sniffPanel; }
    BrowserMediaController* mediaController() const { return m_media; }
    QToolButton* sniffPill() const { return m_sniffPill; }
    // The detected page's platform sign-in, as the session dot and the expiry banner show it.
    std::optional<CookieSessionSummary> sessionSummary() const { return m_sessionHealth->summary(); }
    QToolButton* sessionDot() const { return m_sessionHealth->dot(); }
    QWidget* expiryBanner() const { return m_sessionHealth->banner(); }
    // The sign-ins screen, as a full page over the window.
    void openCookieManagement();
    // The download of the detected page video (the address field's camera, the page menu's entry).
    void onDownloadTapped();
    // The download flow for an item picked in the browser; answers whether it started.
    QCoro::Task<bool> onBrowserDownloadTarget(BrowserDownloadTarget target);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

Q_SIGNALS:
    void findChanged();
    void detectedVideosChanged();
    void tabsChanged();
    // A YouTube snapshot capture of the tab ended (answered, failed or timed out).
    void snapshotCaptureEnded(const QString& tabId);
    void sessionHealthChanged();

private:
    bool acceptsFindResult(AppWebViewController* controller, quint64 generation) const;
    void moveFind(bool forward);
    void scanPageForVideos(AppWebViewController* controller);
    AppWebViewController* initControllerForTab(const QString& tabId, const QString& url);
    void syncControllerVisibility();
    void removeController(const QString& tabId);
    // A tab's page events, as its web view reports them.
    bool allowTabNavigation(const QString& tabId, const QString& url, bool isMainFrame);
    void tabPageStarted(const QString& tabId, const QString& url);
    void tabPageFinished(const QString& tabId, const QString& url);
    void tabLoadFailed(const QString& tabId, const QString& description, bool isUnknown, bool isMainFrame, const QString& failedUrl);
    void rebuildTabBar();
    void refreshToolbar();
    void refreshProgressLook();
    void refreshErrorLook();
    void refreshToolbarLook();
    void showAddress(const QString& url);
    void showActivePage();
    void makePageParts();
    QWidget* buildToolbar();
    QWidget* buildLoadErrorBar();
    // A screen built again in the same run picks up the tabs where the last one left them, and the
    // address another feature asked for first.
    void takeUpOpenTabs();
    void bindTabsAndKeys();
    void setPageUrl(std::optional<QString> url);
    // The page-level state of the active tab starts over: another tab, a new tab or the new tab page.
    void resetTabUiState();
    // The detected page, and with it the session health of its platform.
    void setVideoDetection(std::optional<VideoUrlDetection> detection);
    // Opens a web address in the desktop's browser, or tells that it could not.
    void openExternalUrl(const QString& url);
    BrowserMediaController::Screen mediaScreenHooks();
    void refreshSniffPill();
    void onNavigationRequested();
    void setSuggestion(std::optional<DownloadSuggestion> suggestion);
    QWidget* buildNewTabPage();

    ProviderContainer& m_container;
    WebViewFactory& m_factory;
    // Held by the root container: see browserTabsProvider.
    BrowserTabState& m_tabs;
    // Insertion order kept beside the map: visibility runs in the order the views were made.
    QHash<QString, QPointer<AppWebViewController>> m_controllers;
    // The page each tab's main frame is going to: its frames are asked for before the tab's
    // address follows at the page's start.
    QHash<QString, QString> m_mainFrameTargets;
    QStringList m_controllerOrder;
    QHash<QString, QWidget*> m_views;
    bool m_active = false;
    bool m_showingDialog = false;
    bool m_loading = false;
    std::optional<QString> m_loadError;
    std::optional<QString> m_pageUrl;

    AdBlockService m_adBlock;
    PopupBlockerService m_popups;
    HttpsEnforcementService m_https;

    BrowserTabStrip* m_tabStrip = nullptr;
    QToolButton* m_back = nullptr;
    QToolButton* m_forward = nullptr;
    QToolButton* m_reload = nullptr;
    QToolButton* m_home = nullptr;
    QToolButton* m_star = nullptr;
    QToolButton* m_bookmarks = nullptr;
    QToolButton* m_history = nullptr;
    QLabel* m_shield = nullptr;
    QToolButton* m_openExternal = nullptr;
    BrowserAddressPrefix* m_prefix = nullptr;
    BrowserSessionHealth* m_sessionHealth = nullptr;
    QLineEdit* m_address = nullptr;
    QProgressBar* m_progress = nullptr;
    QWidget* m_error = nullptr;
    QLabel* m_errorText = nullptr;
    QStackedWidget* m_pages = nullptr;
    QWidget* m_newTabPage = nullptr;
    BrowserAddressAutocomplete* m_autocomplete = nullptr;
    // Set once the constructor has made every element a theme change paints again.
    bool m_built = false;
    // The shared analysis state: the address field's spinner turns while it analyses.
    QPointer<ExtractionNotifier> m_extraction;

    FindInPageService m_find;
    FindInPageBar* m_findBar = nullptr;
    bool m_findVisible = false;
    int m_findIndex = 0;
    int m_findTotal = 0;
    quint64 m_findGeneration = 0;
    QPointer<AppWebViewController> m_findController;

    QSet<QString> m_snapshotCaptures;
    PageVideoScannerService m_scanner;
    std::optional<VideoUrlDetection> m_videoDetection;
    QList<DetectedVideoLink> m_detectedVideos;
    quint64 m_scanGeneration = 0;
    QString m_lastInjected;

    std::function<QCoro::Task<bool>(BrowserDownloadTarget)> m_downloadTarget;
    BrowserMediaController* m_media = nullptr;
    BrowserYouTubeCapture* m_youtube = nullptr;
    MediaSniffPanel* m_sniffPanel = nullptr;
    QToolButton* m_sniffPill = nullptr;
    std::optional<QString> m_pendingUrl;
    QWidget* m_chrome = nullptr;
    BrowserFullscreen* m_fullscreen = nullptr;
    QToolButton* m_fullscreenButton = nullptr;
    QVBoxLayout* m_suggestionSlot = nullptr;
    ContextualSuggestionBanner* m_suggestionBanner = nullptr;
    // Pages whose offer was taken or dismissed; not offered again while this screen lives.
    QSet<QString> m_handledSuggestionUrls;
    int m_lastRequestSequence = 0;
};

// What the shell mounts for the browser: a spinner while the shared web-view environment opens,
// an error with a retry when it cannot, then the browser screen. It counts as active while shown.
class BrowserDestination : public QWidget {
    Q_OBJECT
public:
    BrowserDestination(ProviderContainer& container, MediaSniffPanelServices panelServices = {}, QWidget* parent = nullptr);

    BrowserScreen* screen() const { return m_screen; }

Q_SIGNALS:
    void screenReady(BrowserScreen* screen);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void openEnvironment();
    void showError();

    ProviderContainer& m_container;
    MediaSniffPanelServices m_panelServices;
    QStackedLayout* m_stack = nullptr;
    QWidget* m_waiting = nullptr;
    QPointer<QWidget> m_errorView;
    QPointer<BrowserScreen> m_screen;
    bool m_opening = false;
};

} // namespace tarvo
