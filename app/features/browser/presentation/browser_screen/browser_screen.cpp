#include "features/browser/presentation/screens/browser_screen.h"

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
#include "core/widgets/reader_names.h"
#include "core/widgets/turning_ring.h"
#include "features/browser/data/browser_data_providers.h"
#include "core/services/youtube_web_view_snapshot_service.h"
#include "features/browser/domain/address_bar.h"
#include "features/downloads/presentation/providers/extraction_notifier.h"
#include "features/browser/domain/browser_page_work_policy.h"
#include "features/browser/domain/security_indicators.h"
#include "features/browser/domain/youtube_page_snapshot.h"
#include "features/browser/presentation/screens/browser_youtube_capture.h"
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

// A page-menu row that ends in a shortcut hint on a faint chip: the menu's own rows can only set
// the hint as plain text. A click or Enter triggers the row's action like any other entry.
class BrowserMenuHintRow : public QWidget {
public:
    BrowserMenuHintRow(QAction* action, const QIcon& icon, const QString& label, const QString& hint, const QColor& ink, QWidget* parent)
        : QWidget(parent), m_action(action)
    {
        setAttribute(Qt::WA_Hover);
        setMinimumHeight(38);
        auto* row = new QHBoxLayout(this);
        // Icon and label in line with the menu's other rows.
        row->setContentsMargins(4, 0, 16, 0);
        row->setSpacing(12);
        auto* mark = new QLabel(this);
        mark->setPixmap(icon.pixmap(16, 16));
        mark->setFixedSize(16, 16);
        row->addWidget(mark);
        auto* text = new QLabel(label, this);
        text->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 16px; background: transparent; }").arg(ink.name()));
        row->addWidget(text, 1);
        auto* chip = new QLabel(hint, this);
        chip->setObjectName(QStringLiteral("browser_menu_shortcut_hint"));
        QColor faint = QColor::fromRgba(AppTheme::installed().scheme.onSurface);
        faint.setAlphaF(0.08f);
        chip->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 6px; padding: 1px 6px; font-size: 12px; color: %2; }")
                                .arg(faint.name(QColor::HexArgb), ink.name()));
        row->addWidget(chip, 0, Qt::AlignVCenter);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_action)
            m_action->trigger();
    }
    void paintEvent(QPaintEvent*) override
    {
        if (!underMouse())
            return;
        QPainter p(this);
        QColor wash = QColor::fromRgba(AppTheme::installed().scheme.onSurface);
        wash.setAlphaF(0.08f);
        p.fillRect(rect(), wash);
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

private:
    QPointer<QAction> m_action;
};

// The address field never shows about:blank.
QString shownAddress(const QString& url)
{
    const QString trimmed = url.trimmed();
    return trimmed == u"about:blank" ? QString() : trimmed;
}

// A tab loads web pages and the blank page only: a javascript:, file: or data: address from a
// bookmark, a tile or another subsystem would run in the current page or open local files.
bool isLoadableBrowserAddress(const QString& url)
{
    return url == u"about:blank" || isHttpWebAddress(url);
}

constexpr const char* kInkIconProperty = "browserInkIcon";

QToolButton* browserToolButton(const QString& icon, const QString& tooltip, const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIcon(AppIcon::icon(icon, parent->palette().color(QPalette::WindowText), 20));
    button->setIconSize(QSize(20, 20));
    // Kept for a theme change, which paints the icon again in the new ink.
    button->setProperty(kInkIconProperty, icon);
    button->setToolTip(tooltip);
    // An icon alone says nothing to a screen reader: it reads the name the tooltip shows.
    button->setAccessibleName(tooltip);
    return button;
}

// A page finish counts only for the page the tab is on: its recorded address, or where the
// server sent its main frame on the way.
bool shouldAcceptBrowserPageCompletion(const QString& finished, const QString& tabUrl, const std::optional<QString>& redirectedTo)
{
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
    if (failedUrl.trimmed().isEmpty())
        return true;
    if (tabUrl.trimmed().isEmpty())
        return false;
    return UrlNormalizer::same(failedUrl, tabUrl) || (redirectedTo && UrlNormalizer::same(failedUrl, *redirectedTo));
}

// What a bookmark of the committed page is called: the tab's title, or the host without "www."
// while the title is still an address (a page that has not named itself yet).
std::optional<std::pair<QString, QString>> browserBookmarkTarget(const std::optional<QString>& pageUrl, const QString& tabTitle)
{
    const QString url = pageUrl ? pageUrl->trimmed() : QString();
    if (url.isEmpty() || url == u"about:blank")
        return std::nullopt;
    QString title = tabTitle.trimmed();
    // The engine names an untitled page after its address without the scheme: no title either.
    const QString schemeless = QUrl(url).toString(QUrl::RemoveScheme).mid(2);
    if (title.isEmpty() || title == u"about:blank" || title.startsWith(QStringLiteral("http://")) ||
        title.startsWith(QStringLiteral("https://")) || title == schemeless) {
        QString host = QUrl(url).host();
        if (host.startsWith(QStringLiteral("www.")))
            host = host.mid(4);
        title = host.isEmpty() ? url : host;
    }
    return std::make_pair(title, url);
}

// The detected page's platform session as the cookie snapshot shows it; a snapshot that cannot be
// read counts as no session.
QCoro::Task<CookieSessionSummary> browserSessionSummaryOf(std::shared_ptr<WebViewCookieSnapshots> snapshots, QString url,
                                                          QString platform, QDateTime now)
{
    std::optional<QString> text;
    try {
        QCoro::Task<std::optional<QString>> reading = snapshots->netscapeForUrl(url);
        text = co_await reading;
    } catch (const std::exception& e) {
        appLogger().warning(QStringLiteral("[Browser] Session health read failed: ") + QString::fromUtf8(e.what()));
    }
    if (!text)
        co_return CookieSessionSummary{platform, 0, 0, false};
    const CookieInspectorService inspector;
    co_return inspector.summarize(platform, inspector.parseCookies(*text), now);
}

QCoro::Task<bool> browserSignInAgain(WebViewEnvironmentService& environments, QPointer<QWidget> context, QString platform, QString page,
                                     RemoteConfigRefresh refreshRemoteConfig)
{
    try {
        QCoro::Task<bool> signingIn = showPlatformLoginDialog(environments, context, platform, page, false, std::move(refreshRemoteConfig));
        co_return co_await signingIn;
    } catch (const std::exception& e) {
        appLogger().warning(QStringLiteral("[Browser] Sign-in could not open: ") + QString::fromUtf8(e.what()));
        co_return false;
    }
}

} // namespace

BrowserScreen::BrowserScreen(ProviderContainer& container, WebViewFactory& factory, MediaSniffPanelServices panelServices,
                             QWidget* parent)
    : QWidget(parent), m_container(container), m_factory(factory),
      m_tabs(container.read(browserTabsProvider).state),
      m_find(BrandConfig::current().brandWord()), m_downloadTarget(panelServices.onDownloadTarget)
{
    setObjectName(QStringLiteral("browser_screen"));
    m_extraction = panelServices.extraction;
    m_media = new BrowserMediaController(m_container, BrandConfig::current().brandWord(), mediaScreenHooks(), this);
    {
        QPointer<BrowserScreen> self(this);
        BrowserYouTubeCapture::Screen hooks;
        hooks.isActiveTab = [self](const QString& tabId) { return self && tabId == self->m_tabs.activeTabId; };
        hooks.pageUrl = [self] { return self ? self->m_pageUrl : std::nullopt; };
        hooks.refreshSnapshot = [self](const QString& tabId) {
            if (self)
                self->captureYouTubeSnapshot(tabId, true);
        };
        m_youtube = new BrowserYouTubeCapture(m_container, std::move(hooks), this);
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* strip = new QWidget(this);
    auto* stripRow = new QHBoxLayout(strip);
    stripRow->setContentsMargins(8, 4, 8, 0);
    stripRow->setSpacing(4);
    m_tabBar = new QTabBar(strip);
    m_tabBar->setObjectName(QStringLiteral("browser_tab_bar"));
    m_tabBar->setExpanding(false);
    m_tabBar->setElideMode(Qt::ElideRight);
    m_tabBar->setDocumentMode(true);
    m_tabBar->setUsesScrollButtons(true);
    m_tabBar->setDrawBase(false);
    // Its tabs are raised chips; the selected one stands out by its surface, with no underline.
    m_tabBar->setProperty("tabIndicator", QStringLiteral("none"));
    // The chip under the pointer shows its close control.
    m_tabBar->setMouseTracking(true);
    m_tabBar->installEventFilter(this);
    strip->setObjectName(QStringLiteral("browser_tab_strip"));
    strip->setAttribute(Qt::WA_StyledBackground, true);
    strip->setFixedHeight(40);
    // New tabs come from Ctrl+T: the strip holds the tabs only.
    stripRow->addWidget(m_tabBar, 0);
    stripRow->addStretch(1);
    // The tabs and the toolbar slide away together in full-screen mode.
    m_chrome = new QWidget(this);
    m_chrome->setObjectName(QStringLiteral("browser_chrome"));
    auto* chromeColumn = new QVBoxLayout(m_chrome);
    chromeColumn->setContentsMargins(0, 0, 0, 0);
    chromeColumn->setSpacing(0);
    // Its height follows the slide, not its contents' minimum.
    chromeColumn->setSizeConstraint(QLayout::SetNoConstraint);
    m_chrome->setMinimumHeight(0);
    chromeColumn->addWidget(buildToolbar());
    chromeColumn->addWidget(strip);
    m_chrome->installEventFilter(this);
    column->addWidget(m_chrome);
    m_chromeSlide = new QPropertyAnimation(m_chrome, "maximumHeight", this);
    m_chromeSlide->setDuration(200);
    m_revealStrip = new QWidget(this);
    m_revealStrip->setObjectName(QStringLiteral("browser_reveal_strip"));
    m_revealStrip->setMouseTracking(true);
    m_revealStrip->installEventFilter(this);
    m_revealStrip->hide();
    m_hideChrome.setSingleShot(true);
    m_hideChrome.setInterval(400);
    connect(&m_hideChrome, &QTimer::timeout, this, [this] {
        if (m_fullscreen) {
            m_chromeRevealed = false;
            slideChrome(false);
        }
    });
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
    // The page's load error: an icon, the message and a refresh that tries the page again.
    m_error = new QWidget(this);
    m_error->setObjectName(QStringLiteral("browser_load_error"));
    m_error->setAttribute(Qt::WA_StyledBackground, true);
    {
        auto* row = new QHBoxLayout(m_error);
        row->setContentsMargins(12, 4, 8, 4);
        row->setSpacing(8);
        auto* icon = new QLabel(m_error);
        icon->setObjectName(QStringLiteral("browser_load_error_icon"));
        m_errorText = new QLabel(m_error);
        m_errorText->setObjectName(QStringLiteral("browser_load_error_text"));
        m_errorText->setWordWrap(true);
        auto* retry = new QPushButton(l10n(QStringLiteral("browser.refresh")), m_error);
        retry->setObjectName(QStringLiteral("browser_load_error_refresh"));
        retry->setFlat(true);
        retry->setProperty("variant", QStringLiteral("text"));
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
    column->addWidget(m_error);
    column->addWidget(buildExpiryBanner());

    auto* pageRow = new QHBoxLayout;
    pageRow->setContentsMargins(0, 0, 0, 0);
    pageRow->setSpacing(0);
    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("browser_pages"));
    m_newTabPage = buildNewTabPage();
    m_pages->addWidget(m_newTabPage);
    pageRow->addWidget(m_pages, 1);
    QPointer<BrowserScreen> screen(this);
    panelServices.onDownloadTarget = [screen](BrowserDownloadTarget target) -> QCoro::Task<bool> {
        if (!screen)
            co_return false;
        auto started = screen->onBrowserDownloadTarget(std::move(target));
        co_return co_await started;
    };
    m_sniffPanel = new MediaSniffPanel(m_container, std::move(panelServices), this);
    pageRow->addWidget(m_sniffPanel);
    column->addLayout(pageRow, 1);
    connect(&m_container.read(unifiedMediaProvider), &UnifiedMediaNotifier::stateChanged, this, &BrowserScreen::refreshSniffPill);
    connect(&m_container.read(sniffPanelOpenProvider), &ValueHolderBase::changed, this, &BrowserScreen::refreshSniffPill);

    bindTabsAndKeys();

    BrowserAddressAutocomplete::Sources sources;
    sources.history = [this] { return m_container.read(browserHistoryServiceProvider).entries(); };
    sources.bookmarks = [this] { return m_container.read(browserBookmarkServiceProvider).bookmarks(); };
    sources.committedUrl = [this]() -> std::optional<QString> {
        return m_pageUrl && !shownAddress(*m_pageUrl).isEmpty() ? m_pageUrl : std::nullopt;
    };
    sources.submit = [this](const QString& text) { navigateToUrl(text); };
    m_autocomplete = new BrowserAddressAutocomplete(m_address, this, std::move(sources));

    m_container.read(browserShortcutControllerProvider)
        .attach(this, {[this] { toggleFindBar(); }, [this] { closeActiveTab(); }});
    const std::optional<BrowserNavigationRequest> seen = m_container.read(browserNavigationRequestProvider).value();
    m_lastRequestSequence = seen ? seen->sequence : 0;
    connect(&m_container.read(browserNavigationRequestProvider), &ValueHolderBase::changed, this, &BrowserScreen::onNavigationRequested);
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
        setPageUrl(std::nullopt);
        QPointer<BrowserInitialUrlHolder> initialGuard(&initial);
        const QString opened = initial.value();
        QTimer::singleShot(0, this, [initialGuard, opened] {
            if (initialGuard && initialGuard->value() == opened)
                initialGuard->set(QStringLiteral("about:blank"));
        });
    }
    refreshTabLook();
    // The spinner turns while an analysis runs, whoever started it.
    m_prefixSpin.setInterval(50);
    connect(&m_prefixSpin, &QTimer::timeout, this, [this] {
        m_prefixSpinAngle = (m_prefixSpinAngle + 30) % 360;
        refreshPrefixIcon();
    });
    if (m_extraction)
        connect(m_extraction, &ExtractionNotifier::stateChanged, this, &BrowserScreen::refreshPrefixIcon);
    m_prefixPulse = new QVariantAnimation(this);
    m_prefixPulse->setObjectName(QStringLiteral("browser_address_prefix_pulse"));
    m_prefixPulse->setDuration(400);
    m_prefixPulse->setStartValue(1.0);
    m_prefixPulse->setKeyValueAt(0.5, 1.3);
    m_prefixPulse->setEndValue(1.0);
    m_prefixPulse->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_prefixPulse, &QVariantAnimation::valueChanged, this, [this](const QVariant& scale) {
        m_prefixScale = scale.toDouble();
        refreshPrefixIcon();
    });
    rebuildTabBar();
    refreshToolbar();
    refreshPrefixIcon();
    m_built = true;
}

void BrowserScreen::refreshProgressLook()
{
    // An accent bar on a faint track of the same colour, running to and fro until a share is known.
    const QColor accent = palette().color(QPalette::Highlight);
    m_progress->setStyleSheet(QStringLiteral("QProgressBar { border: none; border-radius: 1px; background: rgba(%1, %2, %3, 20); }"
                                             "QProgressBar::chunk { border-radius: 1px; background: %4; }")
                                  .arg(accent.red())
                                  .arg(accent.green())
                                  .arg(accent.blue())
                                  .arg(accent.name()));
}

void BrowserScreen::refreshErrorLook()
{
    // The theme's error container, its ink for the icon and the words.
    const AppColorScheme& scheme = AppTheme::installed().scheme;
    const QColor fill = QColor::fromRgba(scheme.errorContainer ? scheme.errorContainer : scheme.error);
    const QColor ink = QColor::fromRgba(scheme.errorContainer ? scheme.onErrorContainer : scheme.onError);
    m_error->setStyleSheet(QStringLiteral("#browser_load_error { background: %1; } #browser_load_error QLabel { color: %2; } "
                                          "#browser_load_error QPushButton { color: %2; background: transparent; border: none; }")
                               .arg(fill.name(QColor::HexArgb), ink.name(QColor::HexArgb)));
    if (auto* icon = m_error->findChild<QLabel*>(QStringLiteral("browser_load_error_icon")))
        icon->setPixmap(AppIcon::icon(QStringLiteral("error_outline"), ink, 16).pixmap(16, 16));
}

void BrowserScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::PaletteChange || !m_built)
        return;
    // The icons are painted in the colours of the theme they were made under: a theme change
    // paints them again, or a dark theme would keep dark icons on its dark bar.
    const QColor ink = palette().color(QPalette::WindowText);
    for (QToolButton* button : findChildren<QToolButton*>()) {
        const QString icon = button->property(kInkIconProperty).toString();
        if (!icon.isEmpty())
            button->setIcon(AppIcon::icon(icon, ink, button->iconSize().width()));
    }
    refreshToolbar();
    refreshTabLook();
    refreshFullscreenButton();
    refreshPrefixIcon();
    refreshSniffPill();
    refreshProgressLook();
    refreshErrorLook();
}

// The tab bar's clicks and the window's keys: tabs, the address, reload, history steps and full screen.
void BrowserScreen::bindTabsAndKeys()
{
    connect(m_tabBar, &QTabBar::currentChanged, this, [this](int index) {
        refreshTabCloses();
        if (m_rebuildingTabs || index < 0 || index >= m_tabs.tabs.size())
            return;
        switchToTab(m_tabs.tabs[index].id);
    });
    // A press on the chip that is already active changes no index, so the bar tells nothing of it;
    // it still starts that tab's page state over from its record. The bar names the pressed chip
    // before it makes another one current.
    connect(m_tabBar, &QTabBar::tabBarClicked, this, [this](int index) {
        if (m_rebuildingTabs || index < 0 || index != m_tabBar->currentIndex() || index >= m_tabs.tabs.size())
            return;
        switchToTab(m_tabs.tabs[index].id);
    });
    connect(m_tabBar, &QTabBar::tabCloseRequested, this, [this](int index) {
        if (index >= 0 && index < m_tabs.tabs.size())
            closeTab(m_tabs.tabs[index].id);
    });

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
    bind(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), [stepTab] { stepTab(-1); });
    bind(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), [stepTab] { stepTab(-1); });
    bind(QKeySequence(Qt::ALT | Qt::Key_Left), [this] {
        AppWebViewController* c = controllerFor(m_tabs.activeTabId);
        if (c && c->canGoBack())
            c->goBack();
    });
    bind(QKeySequence(Qt::Key_F11), [this] { toggleFullscreen(); });
    m_exitFullscreenKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    m_exitFullscreenKey->setContext(Qt::WindowShortcut);
    m_exitFullscreenKey->setEnabled(false);
    connect(m_exitFullscreenKey, &QShortcut::activated, this, [this] {
        if (m_fullscreen)
            toggleFullscreen();
    });
    bind(QKeySequence(Qt::ALT | Qt::Key_Right), [this] {
        AppWebViewController* c = controllerFor(m_tabs.activeTabId);
        if (c && c->canGoForward())
            c->goForward();
    });
}

BrowserScreen::~BrowserScreen()
{
    m_container.read(browserShortcutControllerProvider).detach(this);
    // A page answers the scripts still pending on it as it goes, and those answers reach into
    // this screen: the views go while it is whole, not among the children after its members.
    for (QWidget* view : std::as_const(m_views))
        delete view;
    m_views.clear();
    for (const QPointer<AppWebViewController>& controller : std::as_const(m_controllers))
        delete controller.data();
    m_controllers.clear();
}

QWidget* BrowserScreen::buildToolbar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("browser_toolbar"));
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
    m_prefixIcon = m_address->addAction(AppIcon::icon(QStringLiteral("public"), palette().color(QPalette::PlaceholderText), 16),
                                        QLineEdit::LeadingPosition);
    m_prefixIcon->setObjectName(QStringLiteral("browser_address_prefix"));
    nameAddressIcon(l10n(QStringLiteral("browser.urlPlaceholder")));
    connect(m_prefixIcon, &QAction::triggered, this, &BrowserScreen::onDownloadTapped);
    m_sniffPill = new QToolButton(bar);
    m_sniffPill->setObjectName(QStringLiteral("browser_media_sniff"));
    m_sniffPill->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_sniffPill->setToolTip(l10n(QStringLiteral("browser.mediaSniffTitle")));
    m_sniffPill->hide();
    m_star = browserToolButton(QStringLiteral("star_border"), l10n(QStringLiteral("browser.addBookmark")), QStringLiteral("browser_star"), bar);
    m_bookmarks = browserToolButton(QStringLiteral("bookmarks"), l10n(QStringLiteral("browser.bookmarks")), QStringLiteral("browser_bookmarks"), bar);
    m_history = browserToolButton(QStringLiteral("history"), l10n(QStringLiteral("browser.history")), QStringLiteral("browser_history"), bar);
    m_fullscreenButton = browserToolButton(QStringLiteral("fullscreen"), l10n(QStringLiteral("browser.fullscreenEnter")),
                                           QStringLiteral("browser_fullscreen"), bar);
    m_fullscreenButton->setAccessibleName(m_fullscreenButton->toolTip());
    connect(m_fullscreenButton, &QToolButton::clicked, this, [this] { toggleFullscreen(); });
    m_openExternal = browserToolButton(QStringLiteral("open_in_new"), l10n(QStringLiteral("browser.openExternal")),
                                       QStringLiteral("browser_open_external"), bar);
    connect(m_openExternal, &QToolButton::clicked, this, [this] {
        // The page the tab shows now, which during a load is already the one the field shows.
        AppWebViewController* c = controllerFor(m_tabs.activeTabId);
        openExternalUrl(c ? c->currentUrl().value_or(QString()) : QString());
    });
    // The sign-in session of the detected page's platform: a small dot that opens the sign-ins.
    m_sessionDot = new QToolButton(bar);
    m_sessionDot->setObjectName(QStringLiteral("browser_session_health"));
    m_sessionDot->setFixedSize(10, 10);
    m_sessionDot->setCursor(Qt::PointingHandCursor);
    m_sessionDot->hide();
    connect(m_sessionDot, &QToolButton::clicked, this, &BrowserScreen::openCookieManagement);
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
    row->addWidget(m_sessionDot, 0, Qt::AlignVCenter);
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
    connect(m_home, &QToolButton::clicked, this, [this] { loadActiveUrl(QStringLiteral("about:blank")); });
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
        if (QLineEdit* search = page->searchField())
            nameFieldForReaders(search, search->placeholderText());
    };
    showEngine(engine.state());
    connect(&engine, &SearchEngineNotifier::stateChanged, page, showEngine);
    return page;
}

std::optional<QString> BrowserScreen::visibleControllerId() const
{
    const std::optional<BrowserTab> active = m_tabs.activeTab();
    if (!active || !m_active || m_showingDialog)
        return std::nullopt;
    const QString url = active->url.trimmed();
    if (url.isEmpty() || url == u"about:blank")
        return std::nullopt;
    return active->id;
}

void BrowserScreen::syncControllerVisibility()
{
    const std::optional<QString> visible = visibleControllerId();
    for (const QString& id : m_controllerOrder) {
        AppWebViewController* controller = m_controllers.value(id);
        if (!controller)
            continue;
        if (visible && *visible == id)
            controller->resume();
        else
            controller->pause();
    }
    showActivePage();
}

void BrowserScreen::showActivePage()
{
    const std::optional<BrowserTab> active = m_tabs.activeTab();
    QWidget* view = active ? m_views.value(active->id) : nullptr;
    const bool blank = !active || shownAddress(active->url).isEmpty();
    m_pages->setCurrentWidget(view && !blank ? view : m_newTabPage);
}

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
        QTimer::singleShot(0, this, [self] {
            if (!self || !self->m_active || !self->m_pendingUrl)
                return;
            const QString url = *std::exchange(self->m_pendingUrl, std::nullopt);
            self->loadActiveUrl(url);
        });
    }
}

void BrowserScreen::onNavigationRequested()
{
    const std::optional<BrowserNavigationRequest> request = m_container.read(browserNavigationRequestProvider).value();
    if (!request || request->sequence == m_lastRequestSequence)
        return;
    m_lastRequestSequence = request->sequence;
    // The page already shown is not loaded again.
    if (m_pageUrl && m_pageUrl->trimmed() == request->url.trimmed())
        return;
    loadActiveUrl(request->url);
}

void BrowserScreen::addBottomBar(QWidget* bar)
{
    if (auto* column = qobject_cast<QBoxLayout*>(layout()))
        column->addWidget(bar);
}

void BrowserScreen::setShowingDialog(bool showing)
{
    m_showingDialog = showing;
    syncControllerVisibility();
}

AppWebViewController* BrowserScreen::initControllerForTab(const QString& tabId, const QString& url)
{
    if (AppWebViewController* existing = m_controllers.value(tabId))
        return existing;
    if (m_tabs.indexOf(tabId) < 0)
        return nullptr;
    AppWebViewOptions options;
    options.initialUrl = isLoadableBrowserAddress(url) ? url : QStringLiteral("about:blank");
    // The remote configuration may switch the page's agent off, or single platforms of it.
    const BrowserMediaAgentPolicy policy = BrowserMediaAgentPolicy::fromRemoteConfig(m_container.read(remoteConfigProvider).value());
    options.mediaAgentEnabled = m_container.read(mediaSniffingEnabledProvider).state() && policy.mediaAgentEnabled;
    options.mediaAdapterFlags = policy.adapterFlags();
    options.mediaSelectionHint = browserMediaSelectionHint(m_container.read(settingsProvider).state(),
                                                           m_container.read(platformPreferencesProvider).getPreference(VideoPlatform::youtube));
    QPointer<BrowserScreen> self(this);
    WebViewNavigationCallbacks callbacks;
    callbacks.onPageStarted = [self, tabId](QString started) {
        if (self)
            self->onPageStarted(tabId, started);
    };
    callbacks.onProgress = [self, tabId](int percent) {
        if (self && tabId == self->m_tabs.activeTabId) {
            // Nothing known yet: the bar runs without a share.
            self->m_progress->setRange(0, percent > 0 ? 100 : 0);
            self->m_progress->setValue(percent);
            self->m_progress->setVisible(percent < 100);
        }
    };
    callbacks.onPageFinished = [self, tabId](QString finished) {
        if (self)
            self->onPageFinished(tabId, finished);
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
            self->onLoadError(tabId, description, isUnknown, isMainFrame, failed);
    };
    callbacks.onNativeViewCreated = [self, tabId] {
        if (!self)
            return;
        if (self->m_tabs.indexOf(tabId) < 0)
            self->removeController(tabId);
        self->syncControllerVisibility();
    };
    callbacks.onNavigationRequest = [self, tabId](QString requested, bool isMainFrame) {
        return self ? self->onNavigationRequest(tabId, requested, isMainFrame) : false;
    };
    callbacks.onMediaResponse = [self, tabId](WebViewMediaResponse response) {
        if (self)
            self->m_youtube->handleResponse(tabId, response);
    };
    AppWebViewController* controller = m_factory.createController(std::move(options), std::move(callbacks), this);
    m_media->registerChannels(controller, tabId);
    m_youtube->registerChannel(controller);
    m_controllers.insert(tabId, controller);
    m_controllerOrder.append(tabId);
    QWidget* view = controller->buildWidget(m_pages);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this, [self, view](const QPoint& at) {
        if (!self)
            return;
        if (QMenu* menu = self->buildContextMenu(self)) {
            menu->setAttribute(Qt::WA_DeleteOnClose);
            // Opened at the pointer, but kept inside the program's window rather than the screen's.
            const QWidget* window = self->window();
            const QRect frame(window->mapToGlobal(QPoint(0, 0)), window->size());
            const QSize size = menu->sizeHint();
            QPoint origin = view->mapToGlobal(at);
            origin.setX(std::max(frame.left(), std::min(origin.x(), frame.right() + 1 - size.width())));
            origin.setY(std::max(frame.top(), std::min(origin.y(), frame.bottom() + 1 - size.height())));
            menu->popup(origin);
        }
    });
    m_pages->addWidget(view);
    m_views.insert(tabId, view);
    syncControllerVisibility();
    return controller;
}

void BrowserScreen::removeController(const QString& tabId)
{
    m_mainFrameTargets.remove(tabId);
    AppWebViewController* controller = m_controllers.take(tabId);
    m_controllerOrder.removeAll(tabId);
    if (QWidget* view = m_views.take(tabId)) {
        m_pages->removeWidget(view);
        view->deleteLater();
    }
    if (controller)
        controller->deleteLater();
}

bool BrowserScreen::onNavigationRequest(const QString& tabId, const QString& url, bool isMainFrame)
{
    if (isMainFrame && m_container.read(httpsEnforcementEnabledProvider).state() && m_https.shouldUpgrade(url)) {
        const QString upgraded = m_https.upgradeUrl(url);
        QPointer<AppWebViewController> controller = m_controllers.value(tabId);
        // Not inside the engine's own decision: the load starts from the event loop.
        QTimer::singleShot(0, this, [controller, upgraded] {
            if (controller)
                controller->loadUrl(upgraded);
        });
        return false;
    }
    if (m_container.read(adBlockEnabledProvider).state() && m_adBlock.shouldBlock(url))
        return false;
    if (isMainFrame) {
        m_mainFrameTargets.insert(tabId, url);
        return true;
    }
    if (m_container.read(popupBlockEnabledProvider).state()) {
        const std::optional<BrowserTab> active = m_tabs.activeTab();
        const QString page = active ? m_mainFrameTargets.value(active->id, active->url) : QString();
        if (m_popups.shouldBlockPopup(page, url))
            return false;
    }
    return true;
}

void BrowserScreen::onPageStarted(const QString& tabId, const QString& url)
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
        setPageUrl(std::nullopt);
        m_progress->setRange(0, 0);
        m_progress->show();
        showAddress(url);
    }
    rebuildTabBar();
    refreshToolbar();
}

void BrowserScreen::onPageFinished(const QString& tabId, const QString& url)
{
    AppWebViewController* controller = m_controllers.value(tabId);
    const std::optional<BrowserTab> tab = m_tabs.tab(tabId);
    if (!controller || !tab)
        return;
    const std::optional<QString> redirectedTo =
        m_mainFrameTargets.contains(tabId) ? std::optional<QString>(m_mainFrameTargets.value(tabId)) : std::nullopt;
    if (!shouldAcceptBrowserPageCompletion(url, tab->url, redirectedTo))
        return;
    // The tab's address has caught up with its page.
    m_mainFrameTargets.remove(tabId);
    const std::optional<QString> title = controller->title();
    const QString pageTitle = title && !title->isEmpty() ? *title : url;
    if (shownAddress(url).isEmpty())
        m_tabs.updateTabInfo(tabId, QStringLiteral("about:blank"), l10n(QStringLiteral("browser.newTabTitle")));
    else
        m_tabs.updateTabInfo(tabId, url, pageTitle);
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
        setSuggestion(suggestion && !m_handledSuggestionUrls.contains(url) ? suggestion : std::nullopt);
        const BrowserPageWorkPolicy policy = BrowserPageWorkPolicy::forUrl(url);
        QStringList scripts;
        if (policy.hideAds && m_container.read(adBlockEnabledProvider).state())
            scripts << m_adBlock.generateHideAdsScript();
        if (m_container.read(popupBlockEnabledProvider).state())
            scripts << m_popups.generateBlockPopupsScript();
        scripts << m_media->scriptsForFinishedPage(tabId, controller, policy);
        m_lastInjected = scripts.join(u'\n');
        if (!scripts.isEmpty())
            controller->runJavaScript(m_lastInjected);
        if (policy.scanPage && !shownAddress(url).isEmpty())
            scanPageForVideos(controller);
    }
    // A YouTube video page is read now and twice more while its player settles.
    if (YouTubeWebViewSnapshotService::videoIdOf(url)) {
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

void BrowserScreen::onLoadError(const QString& tabId, const QString& description, bool isUnknown, bool isMainFrame,
                                const QString& failedUrl)
{
    const std::optional<BrowserTab> tab = m_tabs.tab(tabId);
    const std::optional<QString> redirectedTo =
        m_mainFrameTargets.contains(tabId) ? std::optional<QString>(m_mainFrameTargets.value(tabId)) : std::nullopt;
    if (!tab || !shouldShowBrowserPageError(tab->url, failedUrl, isMainFrame, isUnknown, tabId == m_tabs.activeTabId, redirectedTo))
        return;
    appLogger().warning(QStringLiteral("WebView error: ") + description);
    m_loading = false;
    m_loadError = description;
    m_progress->hide();
    refreshToolbar();
}

void BrowserScreen::showAddress(const QString& url)
{
    if (!m_address->hasFocus())
        m_address->setText(shownAddress(url));
}

void BrowserScreen::navigateToUrl(const QString& input)
{
    const QString target = addressBarTarget(input, m_container.read(selectedSearchEngineProvider).state());
    if (target.isEmpty())
        return;
    loadActiveUrl(target);
    m_address->clearFocus();
}

void BrowserScreen::loadActiveUrl(const QString& rawUrl)
{
    const QString url = rawUrl.trimmed();
    const std::optional<BrowserTab> active = m_tabs.activeTab();
    if (!active)
        return;
    if (!url.isEmpty() && !isLoadableBrowserAddress(url)) {
        appLogger().warning(QStringLiteral("[Browser] Refused to load a non-web address: ") + sanitizeWebViewNavigationUrl(url));
        return;
    }
    if (BrowserInitialUrlHolder& initial = m_container.read(browserInitialUrlProvider); initial.value() == url)
        initial.set(QStringLiteral("about:blank"));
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
    setPageUrl(std::nullopt);
    if (url.isEmpty() || url == u"about:blank") {
        removeController(active->id);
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
        syncControllerVisibility();
        controller->loadUrl(url);
    }
    showAddress(url);
    syncControllerVisibility();
    rebuildTabBar();
    refreshToolbar();
}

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
    m_address->setFocus(Qt::OtherFocusReason);
    Q_EMIT tabsChanged();
}

void BrowserScreen::closeTab(const QString& tabId)
{
    // A copy: the caller may pass the active id, which closing changes.
    const QString id = tabId;
    if (m_tabs.indexOf(id) < 0)
        return;
    const bool wasActive = id == m_tabs.activeTabId;
    const QString onlyTab = m_tabs.tabs.size() == 1 ? m_tabs.tabs.first().id : QString();
    m_tabs.closeTab(id, l10n(QStringLiteral("browser.newTabTitle")));
    m_media->clearMediaAgentCatalog(id);
    AppWebViewController* controller = m_controllers.value(id);
    // A view still coming up is dropped once it reports ready.
    if (!controller || !controller->isNativeViewCreationPending())
        removeController(id);
    if (!onlyTab.isEmpty() && onlyTab != id)
        removeController(onlyTab);
    if (wasActive) {
        const std::optional<BrowserTab> active = m_tabs.activeTab();
        if (active)
            initControllerForTab(active->id, active->url);
        const std::optional<QString> page =
            active && !shownAddress(active->url).isEmpty() ? std::optional<QString>(active->url) : std::nullopt;
        m_address->setText(active ? shownAddress(active->url) : QString());
        m_youtube->pageChanged(page);
        resetTabUiState();
        setPageUrl(page);
    }
    syncControllerVisibility();
    rebuildTabBar();
    refreshToolbar();
    Q_EMIT tabsChanged();
}

void BrowserScreen::resetTabUiState()
{
    resetFindForPageChange();
    m_loading = false;
    m_loadError.reset();
    m_progress->hide();
    setVideoDetection(std::nullopt);
    // A scan of the page left behind may still answer: it no longer counts.
    ++m_scanGeneration;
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

void BrowserScreen::switchToTab(const QString& tabId)
{
    const QString id = tabId;
    if (m_tabs.indexOf(id) < 0) {
        rebuildTabBar();
        return;
    }
    // Choosing the active chip again also starts its page's state over from the tab record.
    const QString previous = m_tabs.activeTabId;
    m_tabs.switchTo(id);
    const BrowserTab tab = *m_tabs.activeTab();
    initControllerForTab(id, tab.url);
    m_address->setText(shownAddress(tab.url));
    m_youtube->pageChanged(shownAddress(tab.url).isEmpty() ? std::nullopt : std::optional<QString>(tab.url));
    resetTabUiState();
    setPageUrl(shownAddress(tab.url).isEmpty() ? std::nullopt : std::optional<QString>(tab.url));
    const VideoUrlDetection detection = VideoUrlDetector::detect(tab.url);
    setVideoDetection(detection.isMediaPage ? std::optional<VideoUrlDetection>(detection) : std::nullopt);
    if (previous != id)
        syncControllerVisibility();
    rebuildTabBar();
    refreshToolbar();
    Q_EMIT tabsChanged();
}

void BrowserScreen::rebuildTabBar()
{
    m_rebuildingTabs = true;
    while (m_tabBar->count() > m_tabs.tabs.size())
        m_tabBar->removeTab(m_tabBar->count() - 1);
    for (int i = 0; i < m_tabs.tabs.size(); ++i) {
        const BrowserTab& tab = m_tabs.tabs[i];
        if (i >= m_tabBar->count())
            m_tabBar->addTab(QString());
        const QString title = tab.title.isEmpty() ? l10n(QStringLiteral("browser.newTab")) : tab.title;
        m_tabBar->setTabText(i, asButtonText(title));
        m_tabBar->setTabToolTip(i, title);
        m_tabBar->setTabData(i, tab.id);
        if (!m_tabBar->tabButton(i, QTabBar::ButtonPosition(tabCloseSide())))
            m_tabBar->setTabButton(i, QTabBar::ButtonPosition(tabCloseSide()), makeTabClose());
    }
    m_tabBar->setCurrentIndex(m_tabs.indexOf(m_tabs.activeTabId));
    m_rebuildingTabs = false;
    refreshTabCloses();
    // The list's page entry takes the active tab's title.
    m_container.read(unifiedMediaProvider).recompute();
}

void BrowserScreen::nameAddressIcon(const QString& name)
{
    for (QToolButton* button : m_address->findChildren<QToolButton*>())
        if (button->defaultAction() == m_prefixIcon)
            button->setAccessibleName(name);
}

int BrowserScreen::tabCloseSide() const
{
    return style()->styleHint(QStyle::SH_TabBar_CloseButtonPosition, nullptr, m_tabBar);
}

QToolButton* BrowserScreen::makeTabClose()
{
    auto* close = new QToolButton(m_tabBar);
    close->setObjectName(QStringLiteral("browser_tab_close"));
    close->setAutoRaise(true);
    close->setFixedSize(18, 18);
    close->setIconSize(QSize(14, 14));
    close->setIcon(AppIcon::icon(QStringLiteral("close_rounded"), palette().color(QPalette::WindowText), 14));
    close->setProperty(kInkIconProperty, QStringLiteral("close_rounded"));
    close->setToolTip(l10n(QStringLiteral("browser.closeTab")));
    close->setAccessibleName(close->toolTip());
    auto* fade = new QGraphicsOpacityEffect(close);
    fade->setOpacity(0.0);
    close->setGraphicsEffect(fade);
    connect(close, &QToolButton::clicked, this, [this, close] {
        for (int i = 0; i < m_tabBar->count(); ++i)
            if (m_tabBar->tabButton(i, QTabBar::ButtonPosition(tabCloseSide())) == close && i < m_tabs.tabs.size()) {
                closeTab(m_tabs.tabs[i].id);
                return;
            }
    });
    return close;
}

void BrowserScreen::refreshTabCloses()
{
    // Shown on the active chip and on the chip under the pointer, faded in and out over 150 ms.
    for (int i = 0; i < m_tabBar->count(); ++i) {
        auto* close = m_tabBar->tabButton(i, QTabBar::ButtonPosition(tabCloseSide()));
        auto* fade = close ? qobject_cast<QGraphicsOpacityEffect*>(close->graphicsEffect()) : nullptr;
        if (!fade)
            continue;
        const double target = (i == m_tabBar->currentIndex() || i == m_hoveredTab) ? 1.0 : 0.0;
        close->setProperty("browserTabCloseShown", target > 0.5);
        if (qFuzzyCompare(fade->opacity() + 1.0, target + 1.0))
            continue;
        auto* animation = new QPropertyAnimation(fade, "opacity", fade);
        animation->setDuration(150);
        animation->setEndValue(target);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

void BrowserScreen::refreshTabLook()
{
    // Chips 96 to 190 wide with 3 px top corners; the active one filled and outlined, another
    // washed only while the pointer is over it.
    const QPalette p = palette();
    QColor hover = p.color(QPalette::WindowText);
    hover.setAlphaF(0.06f);
    QColor border = p.color(QPalette::WindowText);
    border.setAlphaF(0.12f);
    QColor muted = p.color(QPalette::WindowText);
    muted.setAlphaF(0.7f);
    m_tabBar->parentWidget()->setStyleSheet(
        QStringLiteral("#browser_tab_strip { background: %1; border-bottom: 1px solid %2; }").arg(p.color(QPalette::Window).name(),
                                                                                                   border.name(QColor::HexArgb)));
    m_tabBar->setStyleSheet(QStringLiteral("QTabBar#browser_tab_bar::tab { min-width: 96px; max-width: 190px; height: 30px; margin-right: 2px;"
                                           " margin-top: 6px; padding: 0 8px 0 12px; border: 1px solid transparent; border-bottom: none;"
                                           " border-top-left-radius: 3px; border-top-right-radius: 3px; background: transparent;"
                                           " color: %1; font-weight: 500; }"
                                           "QTabBar#browser_tab_bar::tab:hover:!selected { background: %2; }"
                                           "QTabBar#browser_tab_bar::tab:selected { background: %3; border-color: %4; color: %5;"
                                           " font-weight: 600; }")
                               .arg(muted.name(QColor::HexArgb), hover.name(QColor::HexArgb), p.color(QPalette::Base).name(),
                                    border.name(QColor::HexArgb), p.color(QPalette::WindowText).name()));
}

void BrowserScreen::refreshToolbar()
{
    const std::optional<BrowserTab> active = m_tabs.activeTab();
    AppWebViewController* controller = active ? m_controllers.value(active->id) : nullptr;
    const bool hasPage = active && !shownAddress(active->url).isEmpty();
    m_back->setEnabled(controller && controller->canGoBack());
    m_forward->setEnabled(controller && controller->canGoForward());
    m_reload->setEnabled(hasPage);
    const QColor ink = palette().color(QPalette::WindowText);
    m_reload->setIcon(AppIcon::icon(m_loading ? QStringLiteral("close_rounded") : QStringLiteral("refresh"), ink, 20));
    m_reload->setToolTip(l10n(m_loading ? QStringLiteral("browser.stop") : QStringLiteral("browser.refresh")));
    m_reload->setAccessibleName(m_reload->toolTip());
    // The bookmark stands for the committed page, not an address still loading.
    const std::optional<QString> committed = m_container.read(browserPageUrlProvider).value();
    const bool hasCommitted = committed && !shownAddress(*committed).isEmpty();
    const bool bookmarked = hasCommitted && m_container.read(browserBookmarkServiceProvider).isBookmarked(committed->trimmed());
    m_star->setEnabled(hasCommitted);
    m_star->setToolTip(l10n(bookmarked ? QStringLiteral("browser.removeBookmark") : QStringLiteral("browser.addBookmark")));
    m_star->setAccessibleName(m_star->toolTip());
    m_star->setIcon(AppIcon::icon(bookmarked ? QStringLiteral("star") : QStringLiteral("star_border"),
                                  bookmarked ? palette().color(QPalette::Link) : ink, 20));
    // A local page over plain HTTP is not called insecure: it never leaves the machine.
    const SecurityShield shield = hasPage ? securityShieldFor(active->url) : SecurityShield::none;
    m_shield->setVisible(shield != SecurityShield::none);
    m_shield->setToolTip(shield == SecurityShield::none ? QString() : l10n(securityShieldTooltipKey(shield)));
    // A green shield with a check, or an orange one with a question mark for plain HTTP.
    m_shield->setPixmap(AppIcon::icon(shield == SecurityShield::insecure ? QStringLiteral("shield_question") : QStringLiteral("verified_user"),
                                      shield == SecurityShield::insecure ? QColor(0xF5, 0x7C, 0x00) : QColor(0x15, 0x80, 0x3D), 18)
                            .pixmap(18, 18));
    m_openExternal->setEnabled(hasCommitted && externalBrowserPageUri(*committed).has_value());
    m_error->setVisible(m_loadError.has_value());
    if (m_loadError)
        m_errorText->setText(l10n(QStringLiteral("browser.errorLoading")) + QStringLiteral(": ") + *m_loadError);
}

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
    connect(panel, &QObject::destroyed, this, [self] {
        if (self) {
            self->setShowingDialog(false);
            self->refreshToolbar();
        }
    });
}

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

void BrowserScreen::scanPageForVideos(AppWebViewController* controller)
{
    const quint64 generation = ++m_scanGeneration;
    QPointer<BrowserScreen> self(this);
    // The scan only reads the document: it runs where the page's scripts cannot answer for it.
    controller->runIsolatedJavaScriptReturningResult(m_scanner.generateScanScript(), [self, generation](QVariant answer) {
        if (!self || generation != self->m_scanGeneration)
            return;
        self->m_detectedVideos = self->m_scanner.parseResults(answer.toString());
        self->m_container.read(browserDetectedVideosProvider).set(self->m_detectedVideos);
        Q_EMIT self->detectedVideosChanged();
    });
}

void BrowserScreen::captureYouTubeSnapshot(const QString& tabId, bool refresh)
{
    if (m_snapshotCaptures.contains(tabId))
        return;
    AppWebViewController* controller = controllerFor(tabId);
    if (!controller)
        return;
    const QString url = controller->currentUrl().value_or(QString());
    if (!YouTubeWebViewSnapshotService::videoIdOf(url))
        return;
    YouTubeWebViewSnapshotService& snapshots = m_container.read(youTubeWebViewSnapshotServiceProvider);
    if (refresh ? snapshots.capturedWithin(url) : snapshots.hasFreshForUrl(url))
        return;
    m_snapshotCaptures.insert(tabId);
    QPointer<BrowserScreen> self(this);
    auto ended = std::make_shared<bool>(false);
    // Whichever comes first ends the capture: the page's answer or 3 s.
    const auto end = [self, tabId, ended] {
        if (*ended)
            return false;
        *ended = true;
        if (self) {
            self->m_snapshotCaptures.remove(tabId);
            Q_EMIT self->snapshotCaptureEnded(tabId);
        }
        return true;
    };
    QTimer::singleShot(3000, this, end);
    controller->runJavaScriptReturningResult(youTubePageSnapshotScript(), [self, end](QVariant answer) {
        if (!end() || !self)
            return;
        self->m_container.read(youTubeWebViewSnapshotServiceProvider).recordJavaScriptResult(answer);
    });
}

QMenu* BrowserScreen::buildContextMenu(QWidget* parent)
{
    AppWebViewController* controller = controllerFor(m_tabs.activeTabId);
    const QString address = controller ? controller->currentUrl().value_or(QString()) : QString();
    if (shownAddress(address).isEmpty())
        return nullptr;
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("browser_context_menu"));
    menu->setMinimumWidth(200);
    // Icons in the on-surface colour at 60 %, labels of 16 px in the on-surface variant.
    const AppColorScheme scheme = AppTheme::installed().scheme;
    QColor ink = QColor::fromRgba(scheme.onSurface);
    ink.setAlphaF(0.6f);
    QPointer<BrowserScreen> self(this);
    // Rows 38 high with a 16 px icon, on the raised surface with the brand's corners.
    menu->setStyleSheet(QStringLiteral("QMenu { padding: 4px 0; border-radius: %1px; background: %2; color: %3; font-size: 16px; }"
                                       "QMenu::item { min-height: 38px; padding: 0 16px 0 12px; }"
                                       "QMenu::separator { height: 1px; margin: 2px 0; background: palette(mid); }")
                            .arg(std::min(currentBrandLook().screens.cardRadius, 16))
                            .arg(QColor::fromRgba(scheme.surfaceContainerHigh ? scheme.surfaceContainerHigh : scheme.surface).name(),
                                 QColor::fromRgba(scheme.onSurfaceVariant ? scheme.onSurfaceVariant : scheme.onSurface).name()));
    // The page's own address tells, also while a video page is still coming in and the toolbar's
    // detection waits for it to finish.
    if (VideoUrlDetector::detect(address).isMediaPage) {
        QAction* download = menu->addAction(AppIcon::icon(QStringLiteral("download"), palette().color(QPalette::Link), 16),
                                            l10n(QStringLiteral("browserMenu.downloadVideo")));
        download->setObjectName(QStringLiteral("browser_menu_download_video"));
        QFont bold = download->font();
        bold.setBold(true);
        bold.setPixelSize(16);
        download->setFont(bold);
        connect(download, &QAction::triggered, this, [self] {
            if (self)
                self->onDownloadTapped();
        });
        menu->addSeparator();
    }
    // "⌘C" is a hint only: the menu binds no key.
    const QIcon copyIcon = AppIcon::icon(QStringLiteral("content_copy"), ink, 16);
    auto* copy = new QWidgetAction(menu);
    copy->setIcon(copyIcon);
    copy->setText(l10n(QStringLiteral("browserMenu.copyLink")));
    copy->setObjectName(QStringLiteral("browser_menu_copy_link"));
    copy->setDefaultWidget(new BrowserMenuHintRow(copy, copyIcon, copy->text(), QStringLiteral("⌘C"),
                                                  QColor::fromRgba(scheme.onSurfaceVariant ? scheme.onSurfaceVariant : scheme.onSurface), menu));
    menu->addAction(copy);
    // A row of its own closes the menu itself once chosen.
    connect(copy, &QAction::triggered, menu, &QMenu::close);
    connect(copy, &QAction::triggered, this, [self, address] {
        QCoro::connect(ClipboardService::setText(address), self.data(), [](bool) {});
        if (self)
            AppSnackBar::info(self, l10n(QStringLiteral("browserMenu.linkCopied")), std::nullopt, 2000);
    });
    QAction* external = menu->addAction(AppIcon::icon(QStringLiteral("open_in_browser"), ink, 16),
                                        l10n(QStringLiteral("browserMenu.openExternal")));
    external->setObjectName(QStringLiteral("browser_menu_open_external"));
    connect(external, &QAction::triggered, this, [self, address] {
        if (self)
            self->openExternalUrl(address);
    });
    return menu;
}

void BrowserScreen::openExternalUrl(const QString& url)
{
    // Only web addresses reach the desktop's browser.
    if (!tryLaunchExternalBrowserPage(url, [](const QUrl& page) { return QDesktopServices::openUrl(page); }))
        AppSnackBar::error(this, l10n(QStringLiteral("browser.openExternalFailed")));
}

void BrowserScreen::toggleFullscreen()
{
    m_fullscreen = !m_fullscreen;
    m_chromeRevealed = false;
    m_exitFullscreenKey->setEnabled(m_fullscreen);
    refreshFullscreenButton();
    if (!m_fullscreen)
        m_hideChrome.stop();
    slideChrome(!m_fullscreen);
}

void BrowserScreen::refreshFullscreenButton()
{
    const QString icon = m_fullscreen ? QStringLiteral("fullscreen_exit") : QStringLiteral("fullscreen");
    m_fullscreenButton->setIcon(AppIcon::icon(icon, palette().color(QPalette::WindowText), 20));
    m_fullscreenButton->setProperty(kInkIconProperty, icon);
    m_fullscreenButton->setToolTip(l10n(m_fullscreen ? QStringLiteral("browser.fullscreenExit") : QStringLiteral("browser.fullscreenEnter")));
    m_fullscreenButton->setAccessibleName(m_fullscreenButton->toolTip());
}

void BrowserScreen::revealChrome()
{
    m_hideChrome.stop();
    if (m_chromeRevealed)
        return;
    m_chromeRevealed = true;
    slideChrome(true);
}

void BrowserScreen::slideChrome(bool shown)
{
    const int full = m_chrome->sizeHint().height();
    m_chromeSlide->stop();
    m_chromeSlide->setStartValue(std::min(m_chrome->height(), full));
    m_chromeSlide->setEndValue(shown ? full : 0);
    if (shown) {
        // Back to its natural height once in, so a later change of its contents still fits.
        QPointer<QWidget> chrome(m_chrome);
        connect(m_chromeSlide, &QPropertyAnimation::finished, this, [this, chrome] {
            if (chrome && (!m_fullscreen || m_chromeRevealed))
                chrome->setMaximumHeight(QWIDGETSIZE_MAX);
        }, Qt::SingleShotConnection);
    }
    m_chromeSlide->start();
    m_revealStrip->setVisible(m_fullscreen && !shown);
    if (m_revealStrip->isVisible()) {
        m_revealStrip->setGeometry(0, 0, width(), 8);
        m_revealStrip->raise();
    }
}

bool BrowserScreen::eventFilter(QObject* watched, QEvent* event)
{
    // A live change of the reading order mirrors the chips but leaves their close controls where
    // they were: laying the tabs out again takes the controls along.
    if (watched == m_tabBar && event->type() == QEvent::LayoutDirectionChange)
        QTimer::singleShot(0, m_tabBar, [bar = QPointer<QTabBar>(m_tabBar)] {
            if (bar)
                bar->setElideMode(bar->elideMode());
        });
    if (watched == m_tabBar && (event->type() == QEvent::MouseMove || event->type() == QEvent::Leave)) {
        const int hovered =
            event->type() == QEvent::Leave ? -1 : m_tabBar->tabAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        if (hovered != m_hoveredTab) {
            m_hoveredTab = hovered;
            refreshTabCloses();
        }
    }
    // A tap on the field selects its whole address, whether or not it had the focus; a drag that
    // chose part of it keeps that part.
    const bool focusedByMouse = event->type() == QEvent::FocusIn && static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason;
    const bool tapped = watched == m_address && event->type() == QEvent::MouseButtonRelease &&
                        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && !m_address->hasSelectedText();
    if (watched == m_address && (focusedByMouse || tapped)) {
        QTimer::singleShot(0, m_address, [field = QPointer<QLineEdit>(m_address)] {
            if (field)
                field->selectAll();
        });
    }
    if (m_fullscreen && event->type() == QEvent::Enter && (watched == m_revealStrip || watched == m_chrome))
        revealChrome();
    else if (m_fullscreen && event->type() == QEvent::Leave && watched == m_chrome)
        m_hideChrome.start();
    return QWidget::eventFilter(watched, event);
}

void BrowserScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_revealStrip && m_revealStrip->isVisible())
        m_revealStrip->setGeometry(0, 0, width(), 8);
}

void BrowserScreen::setSuggestion(std::optional<DownloadSuggestion> suggestion)
{
    if (m_suggestionBanner && suggestion && m_suggestionBanner->suggestion() == *suggestion)
        return;
    if (m_suggestionBanner) {
        m_suggestionSlot->removeWidget(m_suggestionBanner);
        m_suggestionBanner->deleteLater();
        m_suggestionBanner = nullptr;
    }
    if (!suggestion)
        return;
    QPointer<BrowserScreen> self(this);
    const auto handled = [self] {
        if (!self)
            return;
        if (self->m_pageUrl)
            self->m_handledSuggestionUrls.insert(*self->m_pageUrl);
        QTimer::singleShot(0, self.data(), [self] {
            if (self)
                self->setSuggestion(std::nullopt);
        });
    };
    const QString collection = suggestion->url;
    m_suggestionBanner = new ContextualSuggestionBanner(
        *suggestion,
        [self, handled, collection] {
            handled();
            if (!self)
                return;
            // The home screen's download flow takes the whole collection.
            QUrl uri(QStringLiteral("tarvo://download"));
            QUrlQuery query;
            query.addQueryItem(QStringLiteral("url"), QString::fromUtf8(QUrl::toPercentEncoding(collection)));
            uri.setQuery(query);
            self->m_container.read(pendingWebsiteDownloadDeepLinkProvider).publish(WebsiteDownloadDeepLinkRequest::fromUri(uri));
        },
        handled, this);
    m_suggestionSlot->addWidget(m_suggestionBanner);
}

void BrowserScreen::setPageUrl(std::optional<QString> url)
{
    m_pageUrl = url;
    m_container.read(browserPageUrlProvider).set(std::move(url));
}

BrowserMediaController::Screen BrowserScreen::mediaScreenHooks()
{
    BrowserMediaController::Screen hooks;
    QPointer<BrowserScreen> self(this);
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
    hooks.refreshYouTubeSnapshot = [self](QString tabId) -> QCoro::Task<> {
        if (!self)
            co_return;
        self->captureYouTubeSnapshot(tabId, true);
        // A capture already running for the tab is the one waited for.
        while (self && self->isCapturingSnapshot(tabId)) {
            QCoro::Task<QString> ending = qCoro(self.data(), &BrowserScreen::snapshotCaptureEnded);
            co_await ending;
        }
    };
    hooks.isTabController = [self](const QString& tabId, AppWebViewController* controller) {
        return self && self->m_tabs.indexOf(tabId) >= 0 && controller && self->controllerFor(tabId) == controller;
    };
    hooks.isShown = [self] { return self && self->isVisible(); };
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

void BrowserScreen::refreshSniffPill()
{
    const int count = int(m_container.read(unifiedMediaProvider).shownEntries().size());
    m_sniffPill->setVisible(count >= 1);
    if (count < 1)
        return;
    QFont bold = m_sniffPill->font();
    bold.setBold(true);
    m_sniffPill->setFont(bold);
    // A pill in the download action's colour, its icon and count on it.
    const QColor action = palette().color(QPalette::Highlight);
    const QColor onAction = palette().color(QPalette::HighlightedText);
    m_sniffPill->setStyleSheet(QStringLiteral("QToolButton#browser_media_sniff { background: %1; color: %2; border: none;"
                                              " border-radius: 14px; padding: 3px 10px; }")
                                   .arg(action.name(), onAction.name()));
    m_sniffPill->setIcon(AppIcon::icon(QStringLiteral("download"), onAction, 18));
    m_sniffPill->setText(QString::number(count));
    m_sniffPill->setAccessibleName(l10n(QStringLiteral("browser.mediaSniffTitle")) + u' ' + QString::number(count));
}

void BrowserScreen::setVideoDetection(std::optional<VideoUrlDetection> detection)
{
    const bool changed = detection != m_videoDetection;
    const bool wasVideo = m_videoDetection && m_videoDetection->isMediaPage;
    m_videoDetection = std::move(detection);
    if (!changed)
        return;
    // The camera pulses once each time a video comes to be detected.
    if (m_built && !wasVideo && m_videoDetection && m_videoDetection->isMediaPage)
        m_prefixPulse->start();
    refreshSessionHealth();
    refreshPrefixIcon();
}

bool BrowserScreen::prefixShowsAnalysis() const
{
    return m_extraction && m_extraction->state().isExtracting;
}

void BrowserScreen::refreshPrefixIcon()
{
    // The address field's leading icon: a spinner while a link is analysed, a camera that
    // downloads the detected video, else a globe.
    const QColor accent = palette().color(QPalette::Link);
    if (prefixShowsAnalysis()) {
        if (!m_prefixSpin.isActive())
            m_prefixSpin.start();
        QPixmap spinner(32, 32);
        spinner.fill(Qt::transparent);
        spinner.setDevicePixelRatio(2.0);
        {
            QPainter painter(&spinner);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(accent, 2.0, Qt::SolidLine, Qt::RoundCap));
            painter.drawArc(QRectF(2, 2, 12, 12), -m_prefixSpinAngle * 16, 270 * 16);
        }
        m_prefixIcon->setIcon(QIcon(spinner));
        m_prefixIcon->setToolTip(QString());
        nameAddressIcon(l10n(QStringLiteral("browser.downloading")));
        m_prefixIcon->setProperty("browserPrefix", QStringLiteral("spinner"));
        return;
    }
    m_prefixSpin.stop();
    const bool video = m_videoDetection && m_videoDetection->isMediaPage;
    if (video) {
        // Drawn at the pulse's scale about the icon's centre.
        QPixmap camera(32, 32);
        camera.fill(Qt::transparent);
        camera.setDevicePixelRatio(2.0);
        {
            QPainter painter(&camera);
            const double side = 16.0 * m_prefixScale;
            AppIcon::paint(painter, QRectF(8 - side / 2, 8 - side / 2, side, side), QStringLiteral("videocam"), accent);
        }
        m_prefixIcon->setIcon(QIcon(camera));
    } else {
        m_prefixIcon->setIcon(AppIcon::icon(QStringLiteral("public"), palette().color(QPalette::PlaceholderText), 16));
    }
    m_prefixIcon->setToolTip(video ? l10n(QStringLiteral("browser.downloadVideo")) : QString());
    nameAddressIcon(video ? l10n(QStringLiteral("browser.downloadVideo")) : l10n(QStringLiteral("browser.urlPlaceholder")));
    m_prefixIcon->setProperty("browserPrefix", video ? QStringLiteral("camera") : QStringLiteral("globe"));
}

void BrowserScreen::onDownloadTapped()
{
    if (!m_videoDetection || !m_videoDetection->isMediaPage || prefixShowsAnalysis())
        return;
    BrowserDownloadTarget target;
    target.url = m_videoDetection->url;
    target.pageUrl = m_videoDetection->url;
    QCoro::connect(onBrowserDownloadTarget(std::move(target)), this, [](bool) {});
}

void BrowserScreen::refreshSessionHealth()
{
    const quint64 generation = ++m_sessionGeneration;
    if (!m_videoDetection || m_videoDetection->platform == VideoPlatform::unknown) {
        m_session.reset();
        showSessionHealth();
        return;
    }
    QPointer<BrowserScreen> self(this);
    QCoro::connect(browserSessionSummaryOf(m_container.readShared(webViewCookieSnapshotServiceProvider), m_videoDetection->url,
                                           videoPlatformName(m_videoDetection->platform), m_container.read(clockProvider).now()),
                   this, [self, generation](CookieSessionSummary summary) {
                       if (!self || generation != self->m_sessionGeneration)
                           return;
                       self->m_session = std::move(summary);
                       self->showSessionHealth();
                       Q_EMIT self->sessionHealthChanged();
                   });
}

void BrowserScreen::showSessionHealth()
{
    m_sessionDot->setVisible(m_session.has_value());
    if (m_session) {
        const SessionHealthTone tone = sessionHealthToneOf(*m_session);
        QColor colour;
        switch (tone) {
        case SessionHealthTone::expired: colour = QColor(0xD3, 0x2F, 0x2F); break;
        case SessionHealthTone::noSession: colour = palette().color(QPalette::PlaceholderText); break;
        case SessionHealthTone::healthy: colour = QColor(0x15, 0x80, 0x3D); break;
        case SessionHealthTone::expiringSoon: colour = QColor(0xF5, 0x7C, 0x00); break;
        }
        m_sessionDot->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 5px; background: %1; }").arg(colour.name()));
        m_sessionDot->setToolTip(l10n(sessionHealthTooltipKey(tone)));
        m_sessionDot->setAccessibleName(m_sessionDot->toolTip());
    }
    const bool banner = showsExpiryBanner(m_session, m_dismissedExpiryPlatforms);
    m_expiryBanner->setVisible(banner);
    if (!banner)
        return;
    const QString platform = m_session->platform;
    m_expiryText->setText(l10nArgs(QStringLiteral("browser.cookieManagementExpiringSoonBanner"), {platform}));
    m_expiryRelogin->setVisible(sessionSignInPageFor(platform).has_value());
}

QWidget* BrowserScreen::buildExpiryBanner()
{
    m_expiryBanner = new QWidget(this);
    m_expiryBanner->setObjectName(QStringLiteral("browser_expiry_banner"));
    m_expiryBanner->setAttribute(Qt::WA_StyledBackground, true);
    m_expiryBanner->setStyleSheet(QStringLiteral("#browser_expiry_banner { background: rgba(245, 124, 0, 38); }"));
    auto* row = new QHBoxLayout(m_expiryBanner);
    row->setContentsMargins(12, 6, 8, 6);
    row->setSpacing(8);
    auto* icon = new QLabel(m_expiryBanner);
    icon->setPixmap(AppIcon::icon(QStringLiteral("warning_rounded"), QColor(0xF5, 0x7C, 0x00), 16).pixmap(16, 16));
    m_expiryText = new QLabel(m_expiryBanner);
    m_expiryText->setObjectName(QStringLiteral("browser_expiry_text"));
    m_expiryText->setWordWrap(true);
    m_expiryRelogin = new QPushButton(l10n(QStringLiteral("browser.cookieManagementRelogin")), m_expiryBanner);
    m_expiryRelogin->setObjectName(QStringLiteral("browser_expiry_relogin"));
    m_expiryRelogin->setFlat(true);
    auto* close = new QToolButton(m_expiryBanner);
    close->setObjectName(QStringLiteral("browser_expiry_close"));
    close->setAutoRaise(true);
    close->setIcon(AppIcon::icon(QStringLiteral("close_rounded"), palette().color(QPalette::WindowText), 16));
    close->setIconSize(QSize(16, 16));
    close->setProperty(kInkIconProperty, QStringLiteral("close_rounded"));
    close->setToolTip(l10n(QStringLiteral("common.close")));
    close->setAccessibleName(close->toolTip());
    row->addWidget(icon);
    row->addWidget(m_expiryText, 1);
    row->addWidget(m_expiryRelogin);
    row->addWidget(close);
    m_expiryBanner->hide();
    connect(close, &QToolButton::clicked, this, [this] {
        if (m_session)
            m_dismissedExpiryPlatforms.insert(m_session->platform);
        showSessionHealth();
    });
    connect(m_expiryRelogin, &QPushButton::clicked, this, [this] {
        if (!m_session)
            return;
        const QString platform = m_session->platform;
        const std::optional<QString> page = sessionSignInPageFor(platform);
        if (!page)
            return;
        QPointer<BrowserScreen> self(this);
        setShowingDialog(true);
        QCoro::connect(browserSignInAgain(m_container.read(webViewEnvironmentServiceProvider), QPointer<QWidget>(this), platform, *page,
                                          remoteConfigRefresh(m_container.readShared(remoteConfigCacheServiceProvider),
                                                              m_container.readShared(remoteConfigProvider))), this, [self](bool) {
            if (!self)
                return;
            self->setShowingDialog(false);
            if (self->m_expiryBanner->isVisible())
                self->refreshSessionHealth();
        });
    });
    return m_expiryBanner;
}

void BrowserScreen::openCookieManagement()
{
    auto* page = new CookieManagementScreen(m_container.read(webViewEnvironmentServiceProvider), nullptr,
                                            remoteConfigRefresh(m_container.readShared(remoteConfigCacheServiceProvider),
                                                                m_container.readShared(remoteConfigProvider)));
    // The page lies over the whole browser: its web views rest until the page closes.
    setShowingDialog(true);
    connect(page, &QObject::destroyed, this, [this] { setShowingDialog(false); });
    m_container.read(fullPageNavigatorProvider).push(page);
}

QCoro::Task<bool> BrowserScreen::onBrowserDownloadTarget(BrowserDownloadTarget target)
{
    if (!m_downloadTarget)
        co_return false;
    auto started = m_downloadTarget(std::move(target));
    co_return co_await started;
}

} // namespace tarvo
