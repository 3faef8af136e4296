/*
 * Builds the browser screen and steers it: a toolbar with the address field, a tab strip, a stack
 * holding the new tab page and the tabs' web views, and a media panel beside it. Addresses from
 * the field, the home button, the bookmark and history panels and other features' requests meet in
 * loadActiveUrl, which records the address in the tab model and then drops the tab's view, creates
 * one or reuses the one it has. initControllerForTab creates the views, and its callbacks carry
 * the tab's id back, so a late report from a closed or background tab can be told apart. Methods
 * that change the tabs follow one order: change the model, reset the page state, set the new
 * page's address, then refresh the views, the strip and the toolbar. While the screen is not
 * active, a web address waits in m_pendingUrl and setActive opens it.
 */
#include "features/browser/presentation/browser_screen/browser_screen.h"

#include "core/config/brand_config.h"
#include "core/config/brand_look.h"
#include "core/l10n/l10n.h"
#include "core/logging/app_logger.h"
#include "core/navigation/browser_navigation_request.h"
#include "core/navigation/browser_shortcut_controller.h"
#include "core/navigation/pending_website_download_deep_link.h"
#include "core/services/app_web_view_controller.h"
#include "core/services/browser_preferences.h"
#include "core/services/web_view_environment_service.h"
#include "core/services/web_view_factory.h"
#include "core/services/web_view_host.h"
#include "core/auth/data/cookie_snapshot_providers.h"
#include "core/auth/presentation/cookie_management_screen.h"
#include "core/auth/presentation/platform_login_dialog.h"
#include "core/navigation/full_page_navigator.h"
#include "core/services/web_view_environment_providers.h"
#include "core/utils/clock_provider.h"
#include "core/utils/video_platform.h"
#include "core/services/backend_providers.h"
#include "core/theme/app_theme.h"
#include "core/widgets/button_text.h"
#include "features/browser/domain/media_page_scripts.h"
#include "features/settings/presentation/providers/platform_preferences_notifier.h"
#include "features/settings/presentation/providers/settings_providers.h"
#include "core/utils/url_normalizer.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/app_state_view.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/reader_names.h"
#include "core/widgets/turning_ring.h"
#include "features/browser/data/browser_data_providers.h"
#include "core/services/youtube_web_view_snapshot_service.h"
#include "features/browser/domain/address_bar.h"
#include "features/browser/domain/browser_page_work_policy.h"
#include "features/browser/domain/security_indicators.h"
#include "features/browser/domain/youtube_page_snapshot.h"
#include "features/browser/presentation/browser_screen/browser_address_prefix.h"
#include "features/browser/presentation/browser_screen/browser_addresses.h"
#include "features/browser/presentation/browser_screen/browser_fullscreen.h"
#include "features/browser/presentation/browser_screen/browser_page_menu.h"
#include "features/browser/presentation/browser_screen/browser_session_health.h"
#include "features/browser/presentation/browser_screen/browser_tab_strip.h"
#include "features/browser/presentation/browser_screen/browser_tool_button.h"
#include "features/browser/presentation/browser_screen/browser_youtube_capture.h"
#include "features/browser/presentation/providers/browser_media_providers.h"
#include "features/browser/presentation/providers/browser_tab_providers.h"
#include "features/browser/presentation/widgets/browser_autocomplete_dropdown.h"
#include "features/browser/presentation/widgets/browser_bookmarks_panel.h"
#include "features/browser/presentation/widgets/browser_history_panel.h"
#include "features/browser/presentation/widgets/contextual_suggestion_banner.h"
#include "features/browser/presentation/widgets/find_in_page_bar.h"
#include "features/browser/presentation/widgets/new_tab_page.h"

#include "core/desktop/clipboard_service.h"

#include <QCoroTask>
#include <QCoroSignal>
#include <QDesktopServices>
#include <QFocusEvent>
#include <QFrame>
#include <QPainter>
#include <QPen>
#include <QVariantAnimation>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPointer>
#include <QStyle>
#include <QMenu>
#include <QWidgetAction>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QShortcut>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <utility>

namespace tarvo {

namespace {

// What a bookmark of the committed page is called: the tab's title, or the host without "www."
// while the title is still an address (a page that has not named itself yet).
std::optional<std::pair<QString, QString>> browserBookmarkTarget(const std::optional<QString>& pageUrl, const QString& tabTitle)
{
    // The pair returned is title first, address second, and toggleBookmark relies on that order.
    // No page, an empty address and the blank page all give no target.
    const QString url = pageUrl ? pageUrl->trimmed() : QString();
    if (url.isEmpty() || url == u"about:blank")
        return std::nullopt;
    QString title = tabTitle.trimmed();
    // The engine names an untitled page after its address without the scheme: no title either.
    const QString schemeless = QUrl(url).toString(QUrl::RemoveScheme).mid(2);
    // RemoveScheme leaves "//host/path" and mid(2) cuts the two slashes, so a tab titled
    // "host/path" counts as unnamed and is called by its host instead.
    if (title.isEmpty() || title == u"about:blank" || title.startsWith(QStringLiteral("http://")) ||
        title.startsWith(QStringLiteral("https://")) || title == schemeless) {
        QString host = QUrl(url).host();
        if (host.startsWith(QStringLiteral("www.")))
            host = host.mid(4);
        // An address without a host is its own title, so the title returned is not empty.
        title = host.isEmpty() ? url : host;
    }
    return std::make_pair(title, url);
}

} // namespace

// The caller's onDownloadTarget is copied into m_downloadTarget here, before the body replaces the
// one in panelServices with a version that goes through this screen. Copied after that,
// m_downloadTarget would hold the screen's own wrapper.
BrowserScreen::BrowserScreen(ProviderContainer& container, WebViewFactory& factory, MediaSniffPanelServices panelServices,
                             QWidget* parent)
    : QWidget(parent), m_container(container), m_factory(factory),
      m_tabs(container.read(browserTabsProvider).state),
      m_find(BrandConfig::current().brandWord()), m_downloadTarget(panelServices.onDownloadTarget)
{
    setObjectName(QStringLiteral("browser_screen"));
    m_extraction = panelServices.extraction;
    m_media = new BrowserMediaController(m_container, BrandConfig::current().brandWord(), mediaScreenHooks(), this);
    makePageParts();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_tabStrip = new BrowserTabStrip(m_tabs, this);
    // The tabs and the toolbar slide away together in full-screen mode.
    m_chrome = new QWidget(this);
    m_chrome->setObjectName(QStringLiteral("browser_chrome"));
    auto* chromeColumn = new QVBoxLayout(m_chrome);
    chromeColumn->setContentsMargins(0, 0, 0, 0);
    chromeColumn->setSpacing(0);
    // Its height follows the slide, not its contents' minimum.
    chromeColumn->setSizeConstraint(QLayout::SetNoConstraint);
    m_chrome->setMinimumHeight(0);
    // The toolbar has to be built between two groups of members. It reads m_extraction and
    // m_sessionHealth, which must be set by now, and it creates m_fullscreenButton and m_address,
    // which BrowserFullscreen and the autocomplete take further down.
    chromeColumn->addWidget(buildToolbar());
    refreshToolbarLook();
    chromeColumn->addWidget(m_tabStrip->strip());
    column->addWidget(m_chrome);
    m_fullscreen = new BrowserFullscreen(this, m_chrome, m_fullscreenButton);
    // An empty layout takes no height, so the chrome and the progress bar touch until something is
    // put in this slot.
    m_suggestionSlot = new QVBoxLayout;
    m_suggestionSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_suggestionSlot);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("browser_progress"));
    m_progress->setRange(0, 100);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(3);
    refreshProgressLook();
    m_progress->hide();
    column->addWidget(m_progress);
    m_findBar = new FindInPageBar({[this](const QString& query) { onFindSearch(query); }, [this] { onFindNext(); },
                                   [this] { onFindPrevious(); }, [this] { closeFindBar(); }},
                                  this);
    m_findBar->hide();
    column->addWidget(m_findBar);
    column->addWidget(buildLoadErrorBar());
    column->addWidget(m_sessionHealth->buildBanner());

    auto* pageRow = new QHBoxLayout;
    pageRow->setContentsMargins(0, 0, 0, 0);
    pageRow->setSpacing(0);
    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("browser_pages"));
    m_newTabPage = buildNewTabPage();
    // The first widget added to a QStackedWidget becomes the current one, so the new tab page
    // shows from the start. Views added later do not replace it by being added;
    // syncControllerVisibility has to follow.
    m_pages->addWidget(m_newTabPage);
    pageRow->addWidget(m_pages, 1);
    QPointer<BrowserScreen> screen(this);
    // The panel gets a wrapper that holds the screen weakly: a download asked for when the screen
    // is gone answers false and does not touch it.
    panelServices.onDownloadTarget = [screen](BrowserDownloadTarget target) -> QCoro::Task<bool> {
        if (!screen)
            co_return false;
        // The guard is read before the first suspension. A lambda coroutine's captures live in the
        // lambda object and not in the coroutine frame, so nothing after the co_await may use the
        // captured pointer; only the awaited result is passed on.
        auto started = screen->onBrowserDownloadTarget(std::move(target));
        co_return co_await started;
    };
    m_sniffPanel = new MediaSniffPanel(m_container, std::move(panelServices), this);
    pageRow->addWidget(m_sniffPanel);
    column->addLayout(pageRow, 1);
    // The pill is refreshed from two sources, the media state and the panel's open flag, because
    // either can change without the other.
    connect(&m_container.read(unifiedMediaProvider), &UnifiedMediaNotifier::stateChanged, this, &BrowserScreen::refreshSniffPill);
    connect(&m_container.read(sniffPanelOpenProvider), &ValueHolderBase::changed, this, &BrowserScreen::refreshSniffPill);

    bindTabsAndKeys();

    // The sources are functions that read the services when they are called, so suggestions follow
    // the history and bookmarks as they stand then and not as they were when the screen was built.
    BrowserAddressAutocomplete::Sources sources;
    sources.history = [this] { return m_container.read(browserHistoryServiceProvider).entries(); };
    sources.bookmarks = [this] { return m_container.read(browserBookmarkServiceProvider).bookmarks(); };
    // A page with no address to show, such as the blank one, is reported as no committed address.
    sources.committedUrl = [this]() -> std::optional<QString> {
        return m_pageUrl && !shownAddress(*m_pageUrl).isEmpty() ? m_pageUrl : std::nullopt;
    };
    sources.submit = [this](const QString& text) { navigateToUrl(text); };
    m_autocomplete = new BrowserAddressAutocomplete(m_address, this, std::move(sources));

    // These hooks hold the plain this pointer, which is why the destructor detaches the screen
    // before it does anything else.
    m_container.read(browserShortcutControllerProvider)
        .attach(this, {[this] { toggleFindBar(); }, [this] { closeActiveTab(); }});
    // A request already lying in the holder counts as seen. If it has sequence 7,
    // m_lastRequestSequence starts at 7 and onNavigationRequested reacts from the next different
    // number on; without a request it starts at 0.
    const std::optional<BrowserNavigationRequest> seen = m_container.read(browserNavigationRequestProvider).value();
    m_lastRequestSequence = seen ? seen->sequence : 0;
    connect(&m_container.read(browserNavigationRequestProvider), &ValueHolderBase::changed, this, &BrowserScreen::onNavigationRequested);
    // Fills the address field and the page address, so it needs the toolbar, and it runs before
    // the strip and the toolbar are refreshed so that they draw the tabs as taken up.
    takeUpOpenTabs();
    m_tabStrip->refreshLook();
    rebuildTabBar();
    refreshToolbar();
    m_prefix->refresh();
    // Set last: changeEvent does nothing until then, because a palette change during construction
    // would meet members that are not there yet.
    m_built = true;
}

// The page's load error: an icon, the message and a refresh that tries the page again.
QWidget* BrowserScreen::buildLoadErrorBar()
{
    m_error = new QWidget(this);
    m_error->setObjectName(QStringLiteral("browser_load_error"));
    m_error->setAttribute(Qt::WA_StyledBackground, true);
    {
        auto* row = new QHBoxLayout(m_error);
        row->setContentsMargins(12, 4, 8, 4);
        row->setSpacing(8);
        auto* icon = new QLabel(m_error);
        icon->setObjectName(QStringLiteral("browser_load_error_icon"));
        m_errorText = wrappedBodyLabel(QString(), m_error);
        m_errorText->setObjectName(QStringLiteral("browser_load_error_text"));
        auto* retry = new QPushButton(l10n(QStringLiteral("browser.refresh")), m_error);
        retry->setObjectName(QStringLiteral("browser_load_error_refresh"));
        retry->setFlat(true);
        retry->setProperty("variant", QStringLiteral("text"));
        // The stored error is dropped before the toolbar is refreshed, so the refresh works from a
        // page without one. The tab is looked up at the click, so the tab active then is the one
        // reloaded.
        connect(retry, &QPushButton::clicked, this, [this] {
            m_loadError.reset();
            refreshToolbar();
            if (AppWebViewController* c = controllerFor(m_tabs.activeTabId))
                c->reload();
        });
        row->addWidget(icon);
        row->addWidget(m_errorText, 1);
        row->addWidget(retry);
    }
    m_error->hide();
    refreshErrorLook();
    return m_error;
}

// Takes over state in two steps, and the second wins: first the active tab's own address, then an
// address waiting in the shared holder. No view is created here; the address goes into the tab
// record, and setActive hands that record to initControllerForTab.
void BrowserScreen::takeUpOpenTabs()
{
    // A screen built again in the same run picks up the tabs where the last one left them.
    if (const std::optional<BrowserTab> active = m_tabs.activeTab(); active && !shownAddress(active->url).isEmpty()) {
        m_address->setText(shownAddress(active->url));
        setPageUrl(active->url);
    }
    // An address another feature asked for before the browser was first shown opens in the
    // active tab.
    BrowserInitialUrlHolder& initial = m_container.read(browserInitialUrlProvider);
    if (const std::optional<BrowserTab> active = m_tabs.activeTab();
        active && initial.value() != u"about:blank" && isLoadableBrowserAddress(initial.value().trimmed())) {
        m_tabs.updateTabInfo(active->id, initial.value().trimmed(), std::nullopt);
        m_address->setText(initial.value().trimmed());
        // The waiting address has not been loaded, so it is shown in the field but does not count
        // as the page on screen.
        setPageUrl(std::nullopt);
        QPointer<BrowserInitialUrlHolder> initialGuard(&initial);
        // Kept untrimmed because it is compared with the holder's raw value. The holder is emptied
        // on a later turn of the event loop, and only while it still holds this address, so a
        // newer one set in the meantime survives. The holder is watched by a QPointer since the
        // screen may outlive it.
        const QString opened = initial.value();
        QTimer::singleShot(0, this, [initialGuard, opened] {
            if (initialGuard && initialGuard->value() == opened)
                initialGuard->set(QStringLiteral("about:blank"));
        });
    }
}

void BrowserScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::PaletteChange || !m_built)
        return;
    // The icons are painted in the colours of the theme they were made under: a theme change
    // paints them again, or a dark theme would keep dark icons on its dark bar.
    const QColor ink = palette().color(QPalette::WindowText);
    // The search goes through nested children too, so buttons in the panels and bars below the
    // screen are included. Those without the icon property are left alone.
    for (QToolButton* button : findChildren<QToolButton*>()) {
        const QString icon = button->property(kBrowserInkIconProperty).toString();
        if (!icon.isEmpty())
            button->setIcon(AppIcon::icon(icon, ink, button->iconSize().width()));
    }
    // These run after the loop, so where one of them paints an icon that depends on state, the
    // plain icon from the loop does not overwrite it.
    refreshToolbar();
    m_tabStrip->refreshLook();
    m_fullscreen->refreshButton();
    m_prefix->refresh();
    refreshSniffPill();
    refreshProgressLook();
    refreshErrorLook();
    refreshToolbarLook();
}

// The tab strip's choices and the window's keys: tabs, the address, reload and history steps.
void BrowserScreen::bindTabsAndKeys()
{
    connect(m_tabStrip, &BrowserTabStrip::tabChosen, this, &BrowserScreen::switchToTab);
    connect(m_tabStrip, &BrowserTabStrip::closeRequested, this, &BrowserScreen::closeTab);

    // With the window context the keys work while the focus is in another widget of the same
    // window, and not just in the screen itself.
    auto* newTabKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_T), this);
    newTabKey->setContext(Qt::WindowShortcut);
    connect(newTabKey, &QShortcut::activated, this, &BrowserScreen::newTab);
    auto* focusAddress = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), this);
    focusAddress->setContext(Qt::WindowShortcut);
    connect(focusAddress, &QShortcut::activated, this, [this] {
        m_address->setFocus(Qt::ShortcutFocusReason);
        m_address->selectAll();
    });
    auto* reloadKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), this);
    reloadKey->setContext(Qt::WindowShortcut);
    // The key reloads even while a load runs; the button is the one that stops it.
    connect(reloadKey, &QShortcut::activated, this, [this] {
        if (AppWebViewController* c = controllerFor(m_tabs.activeTabId))
            c->reload();
    });
    // Steps round the ends in both directions. With 3 tabs, going back from index 0 gives (-1 % 3
    // + 3) % 3 = 2, and going on from index 2 gives (3 % 3 + 3) % 3 = 0. The added n is needed
    // because % keeps the sign of a negative number in C++. With fewer than two tabs there is
    // nowhere to go.
    const auto stepTab = [this](int step) {
        const int n = int(m_tabs.tabs.size());
        if (n < 2)
            return;
        const int index = m_tabs.indexOf(m_tabs.activeTabId);
        switchToTab(m_tabs.tabs[((index + step) % n + n) % n].id);
    };
    const auto bind = [this](QKeySequence keys, std::function<void()> action) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, std::move(action));
    };
    bind(QKeySequence(Qt::CTRL | Qt::Key_Tab), [stepTab] { stepTab(1); });
    // Qt commonly reports Tab with Shift as Key_Backtab, so the backward step is bound under both
    // spellings.
    bind(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), [stepTab] { stepTab(-1); });
    bind(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), [stepTab] { stepTab(-1); });
    // Nothing here disables the shortcut when the tab has no history, so the action asks the
    // controller before it steps.
    bind(QKeySequence(Qt::ALT | Qt::Key_Left), [this] {
        AppWebViewController* c = controllerFor(m_tabs.activeTabId);
        if (c && c->canGoBack())
            c->goBack();
    });
    bind(QKeySequence(Qt::ALT | Qt::Key_Right), [this] {
        AppWebViewController* c = controllerFor(m_tabs.activeTabId);
        if (c && c->canGoForward())
            c->goForward();
    });
}

// Takes the screen apart in a fixed order: first the outside hooks, then the views, then the
// controllers the views were built from. All of it happens in the body, where the members still
// exist.
BrowserScreen::~BrowserScreen()
{
    m_container.read(browserShortcutControllerProvider).detach(this);
    // A page answers the scripts still pending on it as it goes, and those answers reach into
    // this screen: the views go while it is whole, not among the children after its members.
    for (QWidget* view : std::as_const(m_views))
        delete view;
    m_views.clear();
    // The map holds QPointers, so a controller that went together with its view reads as null
    // here, and deleting null does nothing.
    for (const QPointer<AppWebViewController>& controller : std::as_const(m_controllers))
        delete controller.data();
    m_controllers.clear();
}

// Creates the toolbar's widgets first and places them afterwards, so the two loops over the widget
// lists decide the order on screen and the creation order does not.
QWidget* BrowserScreen::buildToolbar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("browser_toolbar"));
    bar->setAttribute(Qt::WA_StyledBackground, true);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(4);
    m_back = browserToolButton(QStringLiteral("arrow_back"), l10n(QStringLiteral("browser.back")), QStringLiteral("browser_back"), bar);
    m_forward = browserToolButton(QStringLiteral("arrow_forward"), l10n(QStringLiteral("browser.forward")), QStringLiteral("browser_forward"), bar);
    m_reload = browserToolButton(QStringLiteral("refresh"), l10n(QStringLiteral("browser.refresh")), QStringLiteral("browser_reload"), bar);
    m_home = browserToolButton(QStringLiteral("home"), l10n(QStringLiteral("browser.home")), QStringLiteral("browser_home"), bar);
    m_shield = new QLabel(bar);
    m_shield->setObjectName(QStringLiteral("browser_security_shield"));
    m_shield->setFixedSize(20, 20);
    m_address = new QLineEdit(bar);
    m_address->setObjectName(QStringLiteral("browser_address"));
    m_address->setPlaceholderText(l10n(QStringLiteral("browser.urlPlaceholder")));
    m_address->setAccessibleName(l10n(QStringLiteral("browser.urlPlaceholder")));
    m_address->setFixedHeight(34);
    // A stronger accent border while the field has the focus.
    m_address->setStyleSheet(QStringLiteral("QLineEdit#browser_address:focus { border: 2px solid palette(highlight); border-radius: 6px; }"));
    m_address->setClearButtonEnabled(true);
    // A click into the field takes the whole address, ready to be replaced.
    m_address->installEventFilter(this);
    m_prefix = new BrowserAddressPrefix(m_address, m_extraction, this);
    // The action inside the address field starts the same download as the page menu's entry;
    // onDownloadTapped decides whether there is something to download.
    connect(m_prefix->action(), &QAction::triggered, this, &BrowserScreen::onDownloadTapped);
    m_sniffPill = new QToolButton(bar);
    m_sniffPill->setObjectName(QStringLiteral("browser_media_sniff"));
    m_sniffPill->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_sniffPill->setToolTip(l10n(QStringLiteral("browser.mediaSniffTitle")));
    // Hidden from the start; refreshSniffPill is run when the media state or the panel's open flag
    // changes.
    m_sniffPill->hide();
    m_star = browserToolButton(QStringLiteral("bookmark_border"), l10n(QStringLiteral("browser.addBookmark")), QStringLiteral("browser_star"), bar);
    m_bookmarks = browserToolButton(QStringLiteral("bookmarks"), l10n(QStringLiteral("browser.bookmarks")), QStringLiteral("browser_bookmarks"), bar);
    m_history = browserToolButton(QStringLiteral("history"), l10n(QStringLiteral("browser.history")), QStringLiteral("browser_history"), bar);
    m_fullscreenButton = browserToolButton(QStringLiteral("fullscreen"), l10n(QStringLiteral("browser.fullscreenEnter")),
                                           QStringLiteral("browser_fullscreen"), bar);
    m_fullscreenButton->setAccessibleName(m_fullscreenButton->toolTip());
    connect(m_fullscreenButton, &QToolButton::clicked, this, [this] { toggleFullscreen(); });
    m_openExternal = browserToolButton(QStringLiteral("open_in_new"), l10n(QStringLiteral("browser.openExternal")),
                                       QStringLiteral("browser_open_external"), bar);
    // Without a view the address passed on is empty, and it is left to openExternalUrl to deal
    // with that.
    connect(m_openExternal, &QToolButton::clicked, this, [this] {
        // The page the tab shows now, which during a load is already the one the field shows.
        AppWebViewController* c = controllerFor(m_tabs.activeTabId);
        openExternalUrl(c ? c->currentUrl().value_or(QString()) : QString());
    });
    QToolButton* sessionDot = m_sessionHealth->buildDot(bar);
    const auto divider = [bar] {
        auto* line = new QFrame(bar);
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Plain);
        line->setFixedHeight(20);
        line->setStyleSheet(QStringLiteral("color: palette(mid);"));
        return line;
    };
    for (QWidget* w : std::initializer_list<QWidget*>{m_back, m_forward, m_reload, m_home})
        row->addWidget(w);
    row->addWidget(divider());
    row->addWidget(m_address, 1);
    row->addWidget(divider());
    for (QWidget* w : std::initializer_list<QWidget*>{m_sniffPill, m_star, m_history, m_bookmarks, m_openExternal, m_fullscreenButton, m_shield})
        row->addWidget(w);
    row->addWidget(sessionDot, 0, Qt::AlignVCenter);
    // Flips the shared flag and does not touch the panel directly. The flag's change signal then
    // refreshes the pill, just as when other code sets the flag.
    connect(m_sniffPill, &QToolButton::clicked, this, [this] {
        BrowserFlagHolder& open = m_container.read(sniffPanelOpenProvider);
        open.set(!open.value());
    });

    connect(m_back, &QToolButton::clicked, this, [this] {
        if (AppWebViewController* c = controllerFor(m_tabs.activeTabId))
            c->goBack();
    });
    connect(m_forward, &QToolButton::clicked, this, [this] {
        if (AppWebViewController* c = controllerFor(m_tabs.activeTabId))
            c->goForward();
    });
    // One button with two jobs, chosen by m_loading: it stops a running load and otherwise
    // reloads. The flag is cleared before refreshToolbar, so the toolbar is drawn for a page that
    // is no longer loading.
    connect(m_reload, &QToolButton::clicked, this, [this] {
        AppWebViewController* c = controllerFor(m_tabs.activeTabId);
        if (!c)
            return;
        if (m_loading) {
            // The load ends on screen at once; the engine's own answer may take a while.
            m_loading = false;
            m_progress->hide();
            refreshToolbar();
            c->stopLoading();
        } else
            c->reload();
    });
    // Home is the blank address, which makes loadActiveUrl remove the tab's view, not load a page
    // into it.
    connect(m_home, &QToolButton::clicked, this, [this] { loadActiveUrl(QStringLiteral("about:blank")); });
    // With an open list and a highlighted suggestion, Enter is left to the list, which submits
    // through its own source. Going on here would load the typed text as well.
    connect(m_address, &QLineEdit::returnPressed, this, [this] {
        if (m_autocomplete && m_autocomplete->highlightedIndex() >= 0 && m_autocomplete->isOpen())
            return;
        m_autocomplete->hide();
        navigateToUrl(m_address->text());
    });
    connect(m_star, &QToolButton::clicked, this, &BrowserScreen::toggleBookmark);
    connect(m_bookmarks, &QToolButton::clicked, this, &BrowserScreen::showBookmarks);
    connect(m_history, &QToolButton::clicked, this, &BrowserScreen::showHistory);
    return bar;
}

// The page gets two ways to leave it. The first callback takes text that may be an address or a
// search, as the address field does; the second treats its text as a query whatever it looks like.
// Both read the engine when they are used, so a later choice of engine applies.
QWidget* BrowserScreen::buildNewTabPage()
{
    QPointer<BrowserScreen> self(this);
    SearchEngineNotifier& engine = m_container.read(selectedSearchEngineProvider);
    auto* page = new NewTabPage(
        m_container.read(browserBookmarkServiceProvider),
        [self](const QString& text) {
            if (self)
                self->navigateToUrl(text);
        },
        this,
        [self, &engine](const QString& query) {
            if (self)
                self->loadActiveUrl(searchUrlFor(engine.state(), query));
        });
    // The hint and the chip follow a change of the engine at once.
    const auto showEngine = [page](SearchEngine chosen) {
        page->setSearchEngineLabel(label(chosen));
        // The field's name for screen readers is taken from its placeholder, so it has to be set
        // after the label above has been changed.
        if (QLineEdit* search = page->searchField())
            nameFieldForReaders(search, search->placeholderText());
    };
    showEngine(engine.state());
    // The page is the context object, so the connection ends when the page is destroyed and the
    // captured pointer is not used after that.
    connect(&engine, &SearchEngineNotifier::stateChanged, page, showEngine);
    return page;
}

// Shows or hides the browser. The first activation creates the active tab's view from the tab
// record; a later one finds the view in place and, if an address was asked for meanwhile, loads it
// afterwards. A call that changes nothing returns at once.
void BrowserScreen::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    if (active) {
        if (const std::optional<BrowserTab> tab = m_tabs.activeTab()) {
            // A new view opens the waiting address itself, so the page is requested once.
            if (m_pendingUrl && !m_controllers.value(tab->id))
                m_pendingUrl.reset();
            initControllerForTab(tab->id, tab->url);
        }
    }
    syncControllerVisibility();
    if (active && m_pendingUrl) {
        QPointer<BrowserScreen> self(this);
        // The load waits for the next turn of the event loop and checks again then. If the screen
        // was hidden in between, the address stays in m_pendingUrl for the next activation.
        QTimer::singleShot(0, this, [self] {
            if (!self || !self->m_active || !self->m_pendingUrl)
                return;
            // The address is taken out before the load starts, so one waiting address is loaded
            // once.
            const QString url = *std::exchange(self->m_pendingUrl, std::nullopt);
            self->loadActiveUrl(url);
        });
    }
}

// Answers requests from other features. The sequence number tells a new request from a repeated
// signal, so asking twice for the same address still counts as two requests.
void BrowserScreen::onNavigationRequested()
{
    const std::optional<BrowserNavigationRequest> request = m_container.read(browserNavigationRequestProvider).value();
    if (!request || request->sequence == m_lastRequestSequence)
        return;
    // Marked as handled before the check below, so a request skipped because its page is already
    // shown does not come back later.
    m_lastRequestSequence = request->sequence;
    // The page already shown is not loaded again.
    if (m_pageUrl && m_pageUrl->trimmed() == request->url.trimmed())
        return;
    loadActiveUrl(request->url);
}

// Gives the tab its controller, creating it with its view on first use. The address matters just
// for a new view: an existing controller is returned as it is and nothing is loaded. An id that is
// not in the model gives null.
AppWebViewController* BrowserScreen::initControllerForTab(const QString& tabId, const QString& url)
{
    if (AppWebViewController* existing = m_controllers.value(tabId))
        return existing;
    if (m_tabs.indexOf(tabId) < 0)
        return nullptr;
    AppWebViewOptions options;
    // An address that may not be loaded opens the blank page instead, so the view comes up in
    // either case.
    options.initialUrl = isLoadableBrowserAddress(url) ? url : QStringLiteral("about:blank");
    // The remote configuration may switch the page's agent off, or single platforms of it.
    const BrowserMediaAgentPolicy policy = BrowserMediaAgentPolicy::fromRemoteConfig(m_container.read(remoteConfigProvider).value());
    // The agent runs only if both the user's setting and the remote policy allow it. Both are read
    // while the view is being created, so nothing here carries a later change over to a view that
    // already exists.
    options.mediaAgentEnabled = m_container.read(mediaSniffingEnabledProvider).state() && policy.mediaAgentEnabled;
    options.mediaAdapterFlags = policy.adapterFlags();
    options.mediaSelectionHint = browserMediaSelectionHint(m_container.read(settingsProvider).state(),
                                                           m_container.read(platformPreferencesProvider).getPreference(VideoPlatform::youtube));
    QPointer<BrowserScreen> self(this);
    WebViewNavigationCallbacks callbacks;
    // The callbacks capture the tab's id by value and the screen weakly, so they can arrive after
    // either is gone. The methods and checks they lead to have to allow for an id that is no
    // longer in the model.
    callbacks.onPageStarted = [self, tabId](QString started) {
        if (self)
            self->tabPageStarted(tabId, started);
    };
    callbacks.onProgress = [self, tabId](int percent) {
        if (self && tabId == self->m_tabs.activeTabId) {
            // Nothing known yet: the bar runs without a share.
            self->m_progress->setRange(0, percent > 0 ? 100 : 0);
            // Progress of 0 gives the range 0 to 0, which Qt draws as a busy bar; 40 gives 0 to
            // 100 with the bar at 40; 100 hides it. Background tabs do not get this far, since the
            // bar belongs to the active one.
            self->m_progress->setValue(percent);
            self->m_progress->setVisible(percent < 100);
        }
    };
    callbacks.onPageFinished = [self, tabId](QString finished) {
        if (self)
            self->tabPageFinished(tabId, finished);
    };
    callbacks.onTitleChanged = [self, tabId](QString title) {
        if (!self || title.isEmpty())
            return;
        // A blank tab keeps its own name, whatever the engine calls its empty page.
        const int index = self->m_tabs.indexOf(tabId);
        if (index < 0 || shownAddress(self->m_tabs.tabs[index].url).isEmpty())
            return;
        self->m_tabs.updateTabInfo(tabId, std::nullopt, title);
        self->rebuildTabBar();
    };
    callbacks.onWebResourceError = [self, tabId](QString description, bool isUnknown, bool isMainFrame, QString failed) {
        if (self)
            self->tabLoadFailed(tabId, description, isUnknown, isMainFrame, failed);
    };
    // The other half of closeTab: a tab closed while its view was still coming up left its
    // controller in place, and it is removed here once the view reports ready.
    callbacks.onNativeViewCreated = [self, tabId] {
        if (!self)
            return;
        if (self->m_tabs.indexOf(tabId) < 0)
            self->removeController(tabId);
        self->syncControllerVisibility();
    };
    // When the screen is gone the navigation is refused, since nobody is left to judge it.
    callbacks.onNavigationRequest = [self, tabId](QString requested, bool isMainFrame) {
        return self ? self->allowTabNavigation(tabId, requested, isMainFrame) : false;
    };
    callbacks.onMediaResponse = [self, tabId](WebViewMediaResponse response) {
        if (self)
            self->m_youtube->handleResponse(tabId, response);
    };
    AppWebViewController* controller = m_factory.createController(std::move(options), std::move(callbacks), this);
    m_media->registerChannels(controller, tabId);
    m_youtube->registerChannel(controller);
    // The channels are registered and the controller is in the map before buildWidget runs, so a
    // callback from the new view that looks its tab up finds it.
    m_controllers.insert(tabId, controller);
    m_controllerOrder.append(tabId);
    QWidget* view = controller->buildWidget(m_pages);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    // The view pointer may be held plainly, because the signal comes from that view and cannot
    // fire after it is gone. The menu is null on a page without an address to show, and then
    // nothing opens. An opened menu deletes itself when it closes.
    connect(view, &QWidget::customContextMenuRequested, this, [self, view](const QPoint& at) {
        if (!self)
            return;
        if (QMenu* menu = self->buildContextMenu(self)) {
            menu->setAttribute(Qt::WA_DeleteOnClose);
            // Opened at the pointer, but kept inside the program's window rather than the screen's.
            const QWidget* window = self->window();
            popUpBrowserPageMenu(menu, view->mapToGlobal(at), QRect(window->mapToGlobal(QPoint(0, 0)), window->size()));
        }
    });
    m_pages->addWidget(view);
    m_views.insert(tabId, view);
    syncControllerVisibility();
    return controller;
}

// Turns typed text into an address or a search with the chosen engine. If nothing comes of it, as
// with text that has no target, the field keeps its text and its focus.
void BrowserScreen::navigateToUrl(const QString& input)
{
    const QString target = addressBarTarget(input, m_container.read(selectedSearchEngineProvider).state());
    if (target.isEmpty())
        return;
    loadActiveUrl(target);
    m_address->clearFocus();
}

// The one way an address gets into the active tab. An empty or blank address removes the view and
// leaves the new tab page; a web address opens in a new view or in the tab's existing one; while
// the screen is not active it is just recorded. Other kinds of address are refused and the tab
// stays as it was.
void BrowserScreen::loadActiveUrl(const QString& rawUrl)
{
    const QString url = rawUrl.trimmed();
    // A copy of the tab, so its id stays valid while the record in the model is changed below.
    const std::optional<BrowserTab> active = m_tabs.activeTab();
    if (!active)
        return;
    if (!url.isEmpty() && !isLoadableBrowserAddress(url)) {
        appLogger().warning(QStringLiteral("[Browser] Refused to load a non-web address: ") + sanitizeWebViewNavigationUrl(url));
        return;
    }
    // Loading the address that waits in the shared holder uses it up. Left there, it would be
    // opened again by the next screen that is built.
    if (BrowserInitialUrlHolder& initial = m_container.read(browserInitialUrlProvider); initial.value() == url)
        initial.set(QStringLiteral("about:blank"));
    // The blank address is not put off: it needs no view, so it is handled at once even while the
    // screen is hidden.
    if (!m_active && !url.isEmpty() && url != u"about:blank") {
        // Loaded once the browser is shown.
        m_pendingUrl = url;
        m_tabs.updateTabInfo(active->id, url, std::nullopt);
        setPageUrl(std::nullopt);
        showAddress(url);
        rebuildTabBar();
        return;
    }
    m_tabs.updateTabInfo(active->id, url.isEmpty() ? QStringLiteral("about:blank") : url, std::nullopt);
    // Until the new page has reported itself no page counts as shown, so onNavigationRequested
    // does not mistake the page being left for the current one.
    setPageUrl(std::nullopt);
    if (url.isEmpty() || url == u"about:blank") {
        removeController(active->id);
        // An address still waiting would otherwise open over the blank page at the next
        // activation.
        m_pendingUrl.reset();
        m_address->clear();
        resetTabUiState();
        m_tabs.updateNavState(active->id, false, false);
        m_tabs.updateTabInfo(active->id, std::nullopt, l10n(QStringLiteral("browser.newTabTitle")));
        syncControllerVisibility();
        rebuildTabBar();
        refreshToolbar();
        return;
    }
    AppWebViewController* controller = m_controllers.value(active->id);
    if (!controller) {
        // A new view opens its first address itself, so the page is requested once.
        initControllerForTab(active->id, url);
    } else {
        // The view is brought into its right state before it is told to load, and again below,
        // where a newly created view needs it as well.
        syncControllerVisibility();
        controller->loadUrl(url);
    }
    showAddress(url);
    syncControllerVisibility();
    rebuildTabBar();
    refreshToolbar();
}

// Opens a tab, makes it the active one and puts the cursor in the empty address field. At the
// limit of tabs nothing changes except that a message appears.
void BrowserScreen::newTab()
{
    if (!m_tabs.addTab(l10n(QStringLiteral("browser.newTabTitle")))) {
        AppSnackBar::info(this, l10n(QStringLiteral("browser.maxTabsReached")));
        return;
    }
    // The tab's view comes up now, paused under the new tab page, and takes the tab's first page.
    initControllerForTab(m_tabs.activeTabId, QStringLiteral("about:blank"));
    m_address->clear();
    m_youtube->pageChanged(std::nullopt);
    resetTabUiState();
    syncControllerVisibility();
    rebuildTabBar();
    refreshToolbar();
    // Focus is given after the refreshes. The reason is not a mouse click, so eventFilter does not
    // step in to select the text.
    m_address->setFocus(Qt::OtherFocusReason);
    Q_EMIT tabsChanged();
}

void BrowserScreen::closeTab(const QString& tabId)
{
    // A copy: the caller may pass the active id, which closing changes.
    const QString id = tabId;
    if (m_tabs.indexOf(id) < 0)
        return;
    // Asked before the model closes the tab, since closing can change which tab is active.
    const bool wasActive = id == m_tabs.activeTabId;
    const QString onlyTab = m_tabs.tabs.size() == 1 ? m_tabs.tabs.first().id : QString();
    m_tabs.closeTab(id, l10n(QStringLiteral("browser.newTabTitle")));
    m_media->clearMediaAgentCatalog(id);
    // While its view is still being created the controller outlives the tab in m_controllers.
    // onNativeViewCreated then finds no such tab and removes it.
    AppWebViewController* controller = m_controllers.value(id);
    // A view still coming up is dropped once it reports ready.
    if (!controller || !controller->isNativeViewCreationPending())
        removeController(id);
    if (!onlyTab.isEmpty() && onlyTab != id)
        removeController(onlyTab);
    // Closing a background tab leaves the address field and the page state alone; closing the
    // active one moves them to the tab that takes its place, whose view is created if it has none
    // yet.
    if (wasActive) {
        const std::optional<BrowserTab> active = m_tabs.activeTab();
        if (active)
            initControllerForTab(active->id, active->url);
        const std::optional<QString> page =
            active && !shownAddress(active->url).isEmpty() ? std::optional<QString>(active->url) : std::nullopt;
        m_address->setText(active ? shownAddress(active->url) : QString());
        m_youtube->pageChanged(page);
        resetTabUiState();
        // This must come after resetTabUiState, which clears the page address. The other way round
        // the tab now shown would have no page.
        setPageUrl(page);
    }
    syncControllerVisibility();
    rebuildTabBar();
    refreshToolbar();
    Q_EMIT tabsChanged();
}

// Forgets what belongs to the page on screen: the find state, the load and its error, the detected
// videos and the suggestion. It clears the page address too, so a caller that moves on to a page
// sets that address afterwards.
void BrowserScreen::resetTabUiState()
{
    resetFindForPageChange();
    m_loading = false;
    m_loadError.reset();
    m_progress->hide();
    setVideoDetection(std::nullopt);
    // A scan of the page left behind may still answer: it no longer counts.
    ++m_scanGeneration;
    // The member and the shared holder are both emptied before the signal below, so whoever
    // answers the signal finds neither with old entries.
    m_detectedVideos.clear();
    m_container.read(browserDetectedVideosProvider).set({});
    setPageUrl(std::nullopt);
    setSuggestion(std::nullopt);
    Q_EMIT detectedVideosChanged();
}

void BrowserScreen::closeActiveTab()
{
    if (m_tabs.activeTab())
        closeTab(m_tabs.activeTabId);
}

// Makes a tab the active one and rebuilds the page state from its record, not from its view. A tab
// that has not been visited in this screen yet gets its view here.
void BrowserScreen::switchToTab(const QString& tabId)
{
    // A copy, because the caller may pass a reference into the tab list itself, as the step keys
    // do.
    const QString id = tabId;
    // If the id is not in the model the strip is out of step with it, so the strip is drawn again
    // and nothing else changes.
    if (m_tabs.indexOf(id) < 0) {
        rebuildTabBar();
        return;
    }
    // Choosing the active chip again also starts its page's state over from the tab record.
    const QString previous = m_tabs.activeTabId;
    m_tabs.switchTo(id);
    // The id was found above and has just been made active, so there is a tab to read. The copy
    // stays as it is while views and state change.
    const BrowserTab tab = *m_tabs.activeTab();
    initControllerForTab(id, tab.url);
    m_address->setText(shownAddress(tab.url));
    m_youtube->pageChanged(shownAddress(tab.url).isEmpty() ? std::nullopt : std::optional<QString>(tab.url));
    resetTabUiState();
    setPageUrl(shownAddress(tab.url).isEmpty() ? std::nullopt : std::optional<QString>(tab.url));
    // Judged from the address alone, so the download action does not have to wait for the page to
    // load. It comes after the reset, which clears the detection.
    const VideoUrlDetection detection = VideoUrlDetector::detect(tab.url);
    setVideoDetection(detection.isMediaPage ? std::optional<VideoUrlDetection>(detection) : std::nullopt);
    if (previous != id)
        syncControllerVisibility();
    rebuildTabBar();
    refreshToolbar();
    Q_EMIT tabsChanged();
}

// Adds or removes the bookmark of the committed page. The address comes from the shared page
// holder and not from the field, so half-typed text is not bookmarked. toggle tells whether the
// bookmark is there now, and that picks the message.
void BrowserScreen::toggleBookmark()
{
    const std::optional<BrowserTab> active = m_tabs.activeTab();
    const std::optional<std::pair<QString, QString>> target =
        browserBookmarkTarget(m_container.read(browserPageUrlProvider).value(), active ? active->title : QString());
    if (!target || !isLoadableBrowserAddress(target->second))
        return;
    const bool added = m_container.read(browserBookmarkServiceProvider).toggle(target->second, target->first);
    if (added)
        AppSnackBar::success(this, l10n(QStringLiteral("browser.bookmarkAdded")));
    else
        AppSnackBar::info(this, l10n(QStringLiteral("browser.bookmarkRemoved")));
    refreshToolbar();
}

void BrowserScreen::showBookmarks()
{
    QPointer<BrowserScreen> self(this);
    BrowserSheet* panel = BrowserBookmarksPanel::showOver(this, m_container.read(browserBookmarkServiceProvider), [self](const QString& url) {
        if (self)
            self->loadActiveUrl(url);
    });
    setShowingDialog(true);
    // The flag is lowered when the panel is destroyed, so it does not matter how the panel was
    // closed. Bookmarks may have been removed in it, so the toolbar is refreshed to keep the star
    // in line with the page.
    connect(panel, &QObject::destroyed, this, [self] {
        if (self) {
            self->setShowingDialog(false);
            self->refreshToolbar();
        }
    });
}

// Opens the history panel with the same pairing as the bookmarks: the dialog flag goes up when the
// panel opens and down when it is destroyed. A chosen entry opens in the tab active at that
// moment.
void BrowserScreen::showHistory()
{
    QPointer<BrowserScreen> self(this);
    BrowserSheet* panel = BrowserHistoryPanel::showOver(this, m_container.read(browserHistoryServiceProvider), [self](const QString& url) {
        if (self)
            self->loadActiveUrl(url);
    });
    setShowingDialog(true);
    connect(panel, &QObject::destroyed, this, [self] {
        if (self)
            self->setShowingDialog(false);
    });
}

// Returns null when the active tab has no view or no address to show, so callers must check. The
// address is fixed when the menu is built: a page that navigates while the menu is open does not
// change what the menu acts on.
QMenu* BrowserScreen::buildContextMenu(QWidget* parent)
{
    AppWebViewController* controller = controllerFor(m_tabs.activeTabId);
    const QString address = controller ? controller->currentUrl().value_or(QString()) : QString();
    if (shownAddress(address).isEmpty())
        return nullptr;
    QPointer<BrowserScreen> self(this);
    BrowserPageMenuActions actions;
    actions.downloadVideo = [self] {
        if (self)
            self->onDownloadTapped();
    };
    actions.openExternal = [self](const QString& page) {
        if (self)
            self->openExternalUrl(page);
    };
    return buildBrowserPageMenu(parent, this, address, std::move(actions));
}

void BrowserScreen::toggleFullscreen() { m_fullscreen->toggle(); }

bool BrowserScreen::eventFilter(QObject* watched, QEvent* event)
{
    // A tap on the field selects its whole address, whether or not it had the focus; a drag that
    // chose part of it keeps that part.
    const bool focusedByMouse = event->type() == QEvent::FocusIn && static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason;
    const bool tapped = watched == m_address && event->type() == QEvent::MouseButtonRelease &&
                        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && !m_address->hasSelectedText();
    if (watched == m_address && (focusedByMouse || tapped)) {
        // A filter sees the event before the field does, and the field's own handling of the click
        // would undo a selection made now. On the next turn of the event loop that handling is
        // over.
        QTimer::singleShot(0, m_address, [field = QPointer<QLineEdit>(m_address)] {
            if (field)
                field->selectAll();
        });
    }
    // The event is passed on, so the field still gets the click and places its cursor.
    return QWidget::eventFilter(watched, event);
}

// The reveal strip is placed by this call and not by the column layout, so it has to be placed
// again after the screen has its new size.
void BrowserScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_fullscreen->placeRevealStrip();
}

// Serves both the action in the address field and the page menu. It does nothing when the page is
// not known as a media page, and nothing while the prefix shows an analysis, so a second tap does
// not start another download then.
void BrowserScreen::onDownloadTapped()
{
    if (!m_videoDetection || !m_videoDetection->isMediaPage || m_prefix->showsAnalysis())
        return;
    BrowserDownloadTarget target;
    // The detected address serves both as the thing to download and as the page it came from.
    target.url = m_videoDetection->url;
    target.pageUrl = m_videoDetection->url;
    // The download runs on as a coroutine and the tap does not wait for it. Its answer is not
    // needed here, so the callback drops it; the screen is the context, so the callback is not run
    // once the screen is gone.
    QCoro::connect(onBrowserDownloadTarget(std::move(target)), this, [](bool) {});
}

} // namespace tarvo
