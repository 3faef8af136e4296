// The active tab's page state on the real engine: what one page showed (its scanned links, its
// media pill, its address) goes when another tab, a new tab or the new tab page takes the screen;
// only the tab's own page counts as finished or failed; a bookmark is named after its page; the
// page menu opens from a real right click and Ctrl+R reloads a page that is still loading.
#include "core/auth/data/cookie_snapshot_providers.h"
#include "core/auth/presentation/cookie_management_screen.h"
#include "core/l10n/l10n.h"
#include "core/l10n/localization.h"
#include "core/navigation/full_page_navigator.h"
#include "core/providers/provider_container.h"
#include "core/services/backend_providers.h"
#include "core/services/web_view_factory.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "features/browser/data/browser_data_providers.h"
#include "features/browser/presentation/providers/browser_media_providers.h"
#include "features/browser/presentation/providers/browser_tab_providers.h"
#include "features/browser/presentation/browser_screen/browser_screen.h"
#include "support/await.h"
#include "support/browser_test_session.h"
#include "support/test_paths.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QToolButton>

#include <atomic>
#include <functional>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Two links to two different platforms, which is why the tests wait for exactly two detected
// videos.
const char* const kLinksPage = "<title>Links</title><body>"
                               "<a href=\"https://www.youtube.com/watch?v=aaaaaaaaaaa\">One video</a>"
                               "<a href=\"https://vimeo.com/123456\">Another video</a></body>";

// The real engine's factory, keeping what the screen asked of each controller and handing the
// test its callbacks, so an event the engine can deliver late may be delivered again.
class RecordingFactory : public WebViewFactory {
public:
    // Keeps a reference only, so the real factory has to outlive this one, and this one has to
    // outlive the screen it is given to.
    explicit RecordingFactory(WebViewFactory& real) : m_real(real) {}
    WebPage* createPage(QObject* parent) override { return m_real.createPage(parent); }
    WebView* createView(QWidget* parent, const WebViewOptions& options) override { return m_real.createView(parent, options); }
    // The recording point: pages and views pass straight through, while a controller's options and
    // callbacks are kept before the real factory gets them.
    AppWebViewController* createController(AppWebViewOptions options, WebViewNavigationCallbacks callbacks, QObject* parent) override
    {
        // The copies must be made before the moves in the return below, or the lists would hold
        // moved-from objects.
        options_ << options;
        callbacks_ << callbacks;
        return m_real.createController(std::move(options), std::move(callbacks), parent);
    }
    // Both lists grow together in order of creation, so an index means the same controller in
    // each: first() belongs to the first one made and last() to the newest. A reference into them
    // holds only until another controller is created.
    QList<AppWebViewOptions> options_;
    QList<WebViewNavigationCallbacks> callbacks_;

private:
    WebViewFactory& m_real;
};

// Gives the widget that takes input for the page on screen, or null when no web view is visible.
QWidget* statePageSurface(QWidget& screen)
{
    for (QWidget* child : screen.findChildren<QWidget*>())
        if (child->inherits("QWebEngineView") && child->isVisible())
            return child->focusProxy() ? child->focusProxy() : child;
    return nullptr;
}

// A strip that was not built and one that is hidden both count as not shown. Visibility also
// depends on the screen itself being shown.
bool errorStripShown(BrowserScreen& screen)
{
    auto* strip = screen.findChild<QWidget*>(QStringLiteral("browser_load_error"));
    return strip && strip->isVisible();
}

// A port on 127.0.0.1 that nothing listens on.
quint16 closedPort()
{
    // Listening on port 0 lets the system choose a free port. The number has to be read before
    // close(), because a closed server reports port 0.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace

// Runs five ways of leaving or re-choosing a page through the same checks. Before each one the
// links page is shown again, so there is something to be cleared.
TEST(BrowserPageState, AnotherTabANewTabAClosedTabAndHomeTakeThePagesLinksAndPillAway)
{
    if (const QString why = WebEngineSession::unavailable(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    BrowserTestSession session;
    ASSERT_TRUE(session.start());
    session.site.route("GET", QStringLiteral("/blog/links"), [](const HttpRequest&) { return HttpResponse::text(200, kLinksPage, "text/html"); });
    ProviderContainer& container = session.container;
    BrowserScreen screen(container, *session.engine.factory(), MediaSniffPanelServices{});
    screen.resize(1000, 700);
    screen.show();
    screen.setActive(true);
    // Numbers the loads. The changing ?n= makes each address new, so the page is really loaded and
    // scanned again instead of being taken for the one already shown.
    int load = 0;
    // The active tab shows a fresh copy of the links page, scanned.
    const auto showLinks = [&] {
        const QString url = session.site.url(QStringLiteral("/blog/links")).toString() + QStringLiteral("?n=") + QString::number(++load);
        screen.loadActiveUrl(url);
        // The links and the pill are waited for together: the cases check that both go away, so
        // both have to be there first.
        const bool shown = QTest::qWaitFor([&] { return screen.detectedVideos().size() == 2 && screen.sniffPill()->isVisible(); }, 30000);
        // The lambda returns bool, so the fatal ASSERT macros cannot be used in it. It records
        // what was on screen and leaves it to the caller to stop.
        if (!shown)
            ADD_FAILURE() << "links " << screen.detectedVideos().size() << " pill " << screen.sniffPill()->isVisible() << " entries "
                          << container.read(unifiedMediaProvider).shownEntries().size();
        return shown;
    };

    // act leaves the page in one particular way. The name goes into the trace, so a failure in the
    // shared checks tells which case it belongs to.
    struct Case {
        const char* name;
        std::function<void()> act;
    };
    // The cases share one screen and run in order, each starting from the tab the one before it
    // left active. That works because showLinks loads into whichever tab is active.
    const QList<Case> cases{
        {"new tab", [&] { screen.newTab(); }},
        {"home", [&] { screen.loadActiveUrl(QStringLiteral("about:blank")); }},
        {"switch to a blank tab",
         [&] {
             // The links tab is remembered, a blank tab is made and remembered, and then the links
             // tab is chosen again. Its links must be shown anew because leaving it has cleared
             // them, and only then does the switch to the blank tab have something to take away.
             const QString links = screen.tabState().activeTabId;
             screen.newTab();
             const QString blank = screen.tabState().activeTabId;
             screen.switchToTab(links);
             ASSERT_TRUE(showLinks());
             screen.switchToTab(blank);
         }},
        {"close the active tab",
         [&] {
             // The links are shown in a second tab and that tab is closed, so the tab that becomes
             // active must not inherit them.
             screen.newTab();
             ASSERT_TRUE(showLinks());
             screen.closeActiveTab();
         }},
        {"the active tab chosen again", [&] { screen.switchToTab(screen.tabState().activeTabId); }},
    };
    for (const Case& c : cases) {
        // The trace is scoped to the loop body. An ASSERT that fails inside act leaves only that
        // lambda, and the checks after it still run under this name.
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(showLinks());
        c.act();
        // Nothing waits between the act and these checks, so the clearing has to happen within the
        // call itself. The provider, the screen's own list, the shown entries and the pill are
        // read separately because each could lag behind the others.
        EXPECT_TRUE(container.read(browserDetectedVideosProvider).value().isEmpty());
        EXPECT_TRUE(screen.detectedVideos().isEmpty());
        EXPECT_TRUE(container.read(unifiedMediaProvider).shownEntries().isEmpty());
        EXPECT_FALSE(screen.sniffPill()->isVisible());
        const std::optional<BrowserTab> active = screen.tabState().activeTab();
        ASSERT_TRUE(active.has_value());
        const bool blank = active->url == u"about:blank";
        // A blank tab has no page address at all, not the text about:blank. Any other active tab
        // must give its own address, as when the active tab is chosen again.
        EXPECT_EQ(container.read(browserPageUrlProvider).value(), blank ? std::nullopt : std::optional<QString>(active->url));
    }
}

// Starts with two loads that succeed, then replays late engine events by hand, and ends with a
// load that really fails. The order gives the replayed events a settled page to leave undisturbed.
TEST(BrowserPageState, OnlyTheTabsOwnPageFinishesOrFailsAndAFailureKeepsItsStrip)
{
    if (const QString why = WebEngineSession::unavailable(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    BrowserTestSession session;
    ASSERT_TRUE(session.start());
    TestHttpServer& site = session.site;
    site.route("GET", QStringLiteral("/one"), [](const HttpRequest&) { return HttpResponse::text(200, "<title>One</title>", "text/html"); });
    site.route("GET", QStringLiteral("/two"), [](const HttpRequest&) { return HttpResponse::text(200, "<title>Two</title>", "text/html"); });
    site.route("GET", QStringLiteral("/moved"), [&site](const HttpRequest&) { return HttpResponse::redirect(site.url(QStringLiteral("/two")).toString()); });
    ProviderContainer& container = session.container;
    // Declared before the screen so that it outlives it. The recorded callbacks are what the test
    // uses to speak as the engine.
    RecordingFactory factory(*session.engine.factory());
    BrowserScreen screen(container, factory, MediaSniffPanelServices{});
    screen.resize(1000, 700);
    screen.show();
    screen.setActive(true);
    BrowserHistoryService& history = container.read(browserHistoryServiceProvider);
    const QString one = site.url(QStringLiteral("/one")).toString();
    const QString two = site.url(QStringLiteral("/two")).toString();

    // A page the server moves on the way finishes where it landed.
    screen.loadActiveUrl(site.url(QStringLiteral("/moved")).toString());
    // Waits for /two although /moved was asked for. A tab that accepted only the address it had
    // requested would not get past this point.
    ASSERT_TRUE(QTest::qWaitFor([&] { return container.read(browserPageUrlProvider).value() == two; }, 30000));
    EXPECT_EQ(screen.tabState().activeTab()->title, QStringLiteral("Two"));

    screen.loadActiveUrl(one);
    ASSERT_TRUE(QTest::qWaitFor([&] { return container.read(browserPageUrlProvider).value() == one; }, 30000));
    // Two loads in one tab share one controller, so the first recorded callbacks are those of the
    // tab on screen.
    ASSERT_EQ(factory.callbacks_.size(), 1);
    const WebViewNavigationCallbacks& engine = factory.callbacks_.first();
    // The count before the replayed events, against which a stray history entry would show.
    const int entries = int(history.entries().size());

    // The finish and the error of a page the tab has left change nothing.
    const QString left = site.url(QStringLiteral("/left")).toString();
    // Calls the engine's callback directly with an address the tab does not show. The tab's
    // address, the page address and the history have to stay as they were.
    engine.onPageFinished(left);
    EXPECT_EQ(screen.tabState().activeTab()->url, one);
    EXPECT_EQ(container.read(browserPageUrlProvider).value(), one);
    EXPECT_EQ(int(history.entries().size()), entries);
    // This error and the next differ in two things: here the main frame flag is true and the
    // address is foreign, there the flag is false and the address is the tab's own. Each has one
    // thing wrong, so each condition is tested by itself.
    engine.onWebResourceError(QStringLiteral("net::ERR_FAILED"), false, true, left);
    EXPECT_FALSE(errorStripShown(screen));
    // Nor does a frame's error on the tab's own page.
    engine.onWebResourceError(QStringLiteral("net::ERR_FAILED"), false, false, one);
    EXPECT_FALSE(errorStripShown(screen));

    // A page that cannot load shows the strip, and it stays.
    const QString refused = QStringLiteral("http://127.0.0.1:%1/nothing").arg(closedPort());
    // Nothing listens on that port, so the connection is refused and the failure comes from the
    // engine itself, not from a replayed event.
    screen.loadActiveUrl(refused);
    ASSERT_TRUE(QTest::qWaitFor([&] { return errorStripShown(screen); }, 30000));
    QLabel* strip = screen.findChild<QLabel*>(QStringLiteral("browser_load_error_text"));
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->text(), l10n(QStringLiteral("browser.errorLoading")));
    // The strip stands on the theme's error container, in light and in dark.
    QDir().mkpath(buildDir() + QStringLiteral("/screenshots/browser"));
    for (const bool dark : {false, true}) {
        // The theme is installed for the whole application while the strip is showing, so this
        // also checks that widgets already on screen take on the new colours.
        AppTheme::install(*qApp, dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        QWidget* band = screen.findChild<QWidget*>(QStringLiteral("browser_load_error"));
        // Posted style and layout events are delivered first and the layout is then brought up to
        // date, so that the picture is taken at the final size and in the new colours.
        QCoreApplication::processEvents();
        band->parentWidget()->layout()->activate();
        const QImage shot = band->grab().toImage();
        // The point (2, 2) lies near the corner, away from the text. Both sides go through rgb(),
        // which drops transparency, so only the colour itself is compared.
        EXPECT_EQ(shot.pixelColor(2, 2).rgb(), QColor::fromRgba(AppTheme::installed().scheme.errorContainer).rgb()) << dark;
        shot.save(buildDir() + QStringLiteral("/screenshots/browser/load-error-%1.png").arg(dark ? "dark" : "light"));
        // The toolbar stands on the first surface colour with a thin line below it.
        QWidget* toolbar = screen.findChild<QWidget*>(QStringLiteral("browser_toolbar"));
        ASSERT_NE(toolbar, nullptr);
        const QImage bar = toolbar->grab().toImage();
        const Brightness brightness = dark ? Brightness::dark : Brightness::light;
        EXPECT_EQ(bar.pixelColor(2, 2).rgb(), QColor::fromRgb(AppColors::surface1(brightness)).rgb()) << dark;
        // The line is the last row of pixels: in a picture 48 pixels high that is row 47. The
        // height comes from the picture and not from the widget, so the row is right on a scaled
        // display too.
        EXPECT_EQ(bar.pixelColor(2, bar.height() - 1).rgb(), QColor::fromRgb(AppColors::border(brightness)).rgb()) << dark;
    }
    // The theme and the style sheet belong to the application, not to this screen, and would
    // otherwise colour the tests that run later in the same process.
    AppTheme::resetInstalled();
    qApp->setStyleSheet(QString());
    AppWebViewController* controller = screen.controllerFor(screen.tabState().activeTabId);
    // The optional tells "no answer yet" from an answer that is itself an empty QVariant.
    std::optional<QVariant> settled;
    // A round trip to the page: when the answer is back, the engine has had time to deliver what
    // followed the failure. The strip is checked after that, so one that flashed up and was then
    // cleared by a late event would fail.
    controller->runJavaScriptReturningResult(QStringLiteral("1"), [&settled](QVariant v) { settled = v; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled.has_value(); }, 20000));
    EXPECT_TRUE(errorStripShown(screen));
    // Taken as a copy so that begin and end belong to the same list. The address that failed to
    // load must not have entered the history.
    const QList<BrowserHistoryEntry> visited = history.entries();
    EXPECT_FALSE(std::any_of(visited.begin(), visited.end(), [&](const BrowserHistoryEntry& entry) { return entry.url == refused; }));
}

// Loads a page with a title and one without in the same tab, and for each compares the star, the
// shield and the bookmark before and after the page is committed.
TEST(BrowserPageState, ABookmarkIsNamedAfterItsPageAndTheStarFollowsTheCommittedPage)
{
    if (const QString why = WebEngineSession::unavailable(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    BrowserTestSession session;
    ASSERT_TRUE(session.start());
    TestHttpServer& site = session.site;
    site.route("GET", QStringLiteral("/named"), [](const HttpRequest&) { return HttpResponse::text(200, "<title>  Named page </title>", "text/html"); });
    site.route("GET", QStringLiteral("/untitled"), [](const HttpRequest&) { return HttpResponse::text(200, "<p>no title</p>", "text/html"); });
    ProviderContainer& container = session.container;
    BrowserScreen screen(container, *session.engine.factory(), MediaSniffPanelServices{});
    screen.resize(1000, 700);
    screen.show();
    screen.setActive(true);
    BrowserBookmarkService& bookmarks = container.read(browserBookmarkServiceProvider);
    auto* star = screen.findChild<QToolButton*>(QStringLiteral("browser_star"));
    ASSERT_NE(star, nullptr);
    auto* shield = screen.findChild<QLabel*>(QStringLiteral("browser_security_shield"));
    ASSERT_NE(shield, nullptr);

    struct Case {
        const char* path;
        QString title;
    };
    // The first title is served with spaces around it and expected without them. The second page
    // has no title, so its bookmark takes the host, without the port.
    const QList<Case> cases{{"/named", QStringLiteral("Named page")}, {"/untitled", QStringLiteral("127.0.0.1")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const QString url = site.url(QString::fromLatin1(c.path)).toString();
        // The checks right after this call run before the event loop does, so the engine cannot
        // have committed the page yet. In the second round the page before it is still committed
        // and bookmarked, and the star must be disabled all the same.
        screen.loadActiveUrl(url);
        // While the page loads there is no committed page to bookmark, nor one to judge secure.
        EXPECT_FALSE(star->isEnabled());
        EXPECT_FALSE(shield->isVisibleTo(&screen));
        // A toggle during the load must do nothing. Had it stored a bookmark, the toggle after the
        // load would remove it instead of adding it.
        screen.toggleBookmark();
        EXPECT_FALSE(bookmarks.isBookmarked(url));
        // The exact address is compared, because in the second round the first page's address
        // could still be there.
        ASSERT_TRUE(QTest::qWaitFor([&] { return container.read(browserPageUrlProvider).value() == url; }, 30000));
        EXPECT_TRUE(star->isEnabled());
        EXPECT_TRUE(shield->isVisibleTo(&screen));
        EXPECT_EQ(star->toolTip(), l10n(QStringLiteral("browser.addBookmark")));
        screen.toggleBookmark();
        ASSERT_TRUE(bookmarks.isBookmarked(url));
        // A copy, so that the iterator found in it stays valid while the title is checked.
        const QList<BrowserBookmark> saved = bookmarks.bookmarks();
        const auto entry = std::find_if(saved.begin(), saved.end(), [&](const BrowserBookmark& b) { return b.url == url; });
        ASSERT_NE(entry, saved.end());
        EXPECT_EQ(entry->title, c.title);
        EXPECT_EQ(star->toolTip(), l10n(QStringLiteral("browser.removeBookmark")));
    }
}

// Goes from a settled page, with its menus and the address field's camera, to a page that is held
// while loading, because the menu checks need a load that has finished.
TEST(BrowserPageState, ARealRightClickOpensTheProgramsPageMenuAndCtrlRReloadsALoadingPage)
{
    if (const QString why = WebEngineSession::unavailable(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    BrowserTestSession session;
    ASSERT_TRUE(session.start());
    TestHttpServer& site = session.site;
    site.route("GET", QStringLiteral("/page"), [](const HttpRequest&) {
        return HttpResponse::text(200, "<title>Page</title><body style=\"height:2000px\">text</body>", "text/html");
    });
    ProviderContainer& container = session.container;
    QList<BrowserDownloadTarget> picked;
    MediaSniffPanelServices services;
    // Notes what the camera sends to the download flow and accepts it, so that the test can look
    // at the target afterwards.
    services.onDownloadTarget = [&picked](BrowserDownloadTarget target) -> QCoro::Task<bool> {
        picked << target;
        co_return true;
    };
    BrowserScreen screen(container, *session.engine.factory(), services);
    screen.resize(1000, 700);
    screen.show();
    screen.setActive(true);
    const QString page = site.url(QStringLiteral("/page")).toString();
    screen.loadActiveUrl(page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return container.read(browserPageUrlProvider).value() == page; }, 30000));

    QWidget* surface = statePageSurface(screen);
    ASSERT_NE(surface, nullptr);
    // A popup menu is a window of its own, so it is looked for among the top level widgets and not
    // under the screen. It is looked up anew at each use because a later click may bring a
    // different object.
    const auto shownMenu = [] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == u"browser_context_menu" && top->isVisible())
                return qobject_cast<QMenu*>(top);
        // The cast gives both return statements the same type, which the lambda needs to deduce
        // its result.
        return static_cast<QMenu*>(nullptr);
    };
    // Both halves of the click are sent, since some platforms open a context menu on the press and
    // others on the release.
    QTest::mousePress(surface, Qt::RightButton, {}, QPoint(200, 200));
    QTest::mouseRelease(surface, Qt::RightButton, {}, QPoint(200, 200));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownMenu() != nullptr; }, 15000));
    QMenu* menu = shownMenu();
    // With no video at the page's address, copying the link comes first and no download entry
    // stands before it.
    EXPECT_EQ(menu->actions().first()->objectName(), QStringLiteral("browser_menu_copy_link"));
    // Copy link ends in its "⌘C" hint on a chip of its own.
    auto* hint = menu->findChild<QLabel*>(QStringLiteral("browser_menu_shortcut_hint"));
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->text(), QStringLiteral("⌘C"));
    EXPECT_TRUE(hint->isVisible());
    menu->close();
    // The first menu has to be gone before the next click, or the wait after that click would be
    // satisfied by the old one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownMenu() == nullptr; }, 5000));

    // At the window's far corner the menu opens towards the inside, whole within the window.
    const QPoint corner = surface->mapFrom(&screen, QPoint(screen.width() - 4, screen.height() - 4));
    // The screen is 1000 by 700, so the point is (996, 696) in the screen's coordinates, mapped to
    // those of the page's widget. A menu opening down and to the right from there would leave the
    // window.
    QTest::mousePress(surface, Qt::RightButton, {}, corner);
    QTest::mouseRelease(surface, Qt::RightButton, {}, corner);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownMenu() != nullptr; }, 15000));
    // The window's rectangle is put in global coordinates because a top level menu's geometry is
    // global too.
    const QRect window(screen.mapToGlobal(QPoint(0, 0)), screen.size());
    EXPECT_TRUE(window.contains(shownMenu()->geometry())) << shownMenu()->geometry().x() << "," << shownMenu()->geometry().y();
    shownMenu()->close();

    // A route message that names a video arms the address field's camera; the page menu reads the
    // page's own address, which is not a video's, and offers no download.
    const QString video = QStringLiteral("https://www.youtube.com/watch?v=bbbbbbbbbbb");
    // The message goes straight to the handler for the active tab, so the detection moves to the
    // video while the page's real address remains /page. That difference is what the next two
    // checks rest on.
    screen.mediaController()->handleSpaMessage(screen.tabState().activeTabId, screen.controllerFor(screen.tabState().activeTabId),
                                               QStringLiteral(R"({"type":"spa_navigation","url":"%1","title":"Video"})").arg(video));
    {
        // The menu gets the screen as its parent and is also held by a unique_ptr. It is deleted
        // at the end of the block, which takes it off the screen's children, so it is not deleted
        // twice.
        std::unique_ptr<QMenu> pageMenu(screen.buildContextMenu(&screen));
        ASSERT_NE(pageMenu, nullptr);
        ASSERT_FALSE(pageMenu->actions().isEmpty());
        EXPECT_EQ(pageMenu->actions().first()->objectName(), QStringLiteral("browser_menu_copy_link"));
    }
    QAction* camera = screen.findChild<QAction*>(QStringLiteral("browser_address_prefix"));
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->toolTip(), l10n(QStringLiteral("browser.downloadVideo")));
    // Unlike the page menu, the camera acts on the detected video, so the target is the address
    // from the message and not that of the page.
    camera->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return picked.size() == 1; }, 5000));
    EXPECT_EQ(picked.first().url, video);
    // The target is a page that holds a video, not a media file, so the download flow has to
    // resolve it first.
    EXPECT_FALSE(picked.first().isDirectMedia);

    // Ctrl+R during a load reloads: the page still coming in is asked for again, not stopped.
    auto held = std::make_shared<std::atomic<bool>>(true);
    // The flag is captured as a shared pointer by value, so it lives as long as any response that
    // uses it. The 4096 spaces alone make 64 pieces of 64 bytes, 20 ms apart, which stretches the
    // body over more than a second.
    site.route("GET", QStringLiteral("/slow"), [held](const HttpRequest&) {
        HttpResponse response = HttpResponse::text(200, "<title>Slow</title>" + QByteArray(4096, ' ') + "<p>done</p>", "text/html");
        response.trickleBytes = 64;
        response.trickleInterval = std::chrono::milliseconds(20);
        response.trickleHeld = held;
        return response;
    });
    screen.loadActiveUrl(site.url(QStringLiteral("/slow")).toString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return site.requestCount(QStringLiteral("/slow")) == 1; }, 30000));
    // The engine reloads the entry it has (the one still coming in, or the page before it).
    const auto asked = [&] { return site.requestCount(QStringLiteral("/slow")) + site.requestCount(QStringLiteral("/page")); };
    // The sum is taken before the key is pressed. Either page asked for again raises it, while a
    // load that was merely stopped would leave it unchanged.
    const int before = asked();
    // The key goes to the screen and not to the web view, so it is the screen's shortcut that has
    // to answer.
    QTest::keyClick(&screen, Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked() > before; }, 30000));

    // Stop ends the load on screen at once, before the engine has answered.
    auto* progress = screen.findChild<QProgressBar*>(QStringLiteral("browser_progress"));
    auto* reload = screen.findChild<QToolButton*>(QStringLiteral("browser_reload"));
    // The reload may have started the load afresh, so the progress bar is waited for. While it
    // shows, the same button stands for stop, as its tool tip says.
    ASSERT_TRUE(QTest::qWaitFor([&] { return progress->isVisible(); }, 30000));
    ASSERT_EQ(reload->toolTip(), l10n(QStringLiteral("browser.stop")));
    // No wait follows the click: the bar and the tool tip must change within the click itself,
    // without an event from the engine.
    reload->click();
    EXPECT_FALSE(progress->isVisible());
    EXPECT_EQ(reload->toolTip(), l10n(QStringLiteral("browser.refresh")));
    // Released only after the checks, since a load that ended by itself would hide the progress
    // bar too and make the stop look as if it worked.
    held->store(false);
}

namespace {

// The page's agent tells what it serves once the program's relay is ready; the page marks in its
// title when the program's own YouTube button leaves it.
const char* const kAgentStatusPage = R"(<html><head><title>Agent status</title></head><body>
<div id="__tarvo-youtube-download">Download</div>
<script>
new MutationObserver(function () {
  if (!document.getElementById('__tarvo-youtube-download')) document.title = 'button removed';
}).observe(document.body, {childList: true});
var told = false;
document.addEventListener('__pelkin_media_host_ready', function () {
  if (told) return;
  told = true;
  document.dispatchEvent(new CustomEvent('__pelkin_media_agent_catalog_status',
    {detail: JSON.stringify({version: 1, count: 0, pageUrl: location.href})}));
});
</script></body></html>)";

} // namespace

// Follows the policy from remote settings into the options of a new view, then the agent's status
// back from the page, and last a view made with the agent switched off.
TEST(BrowserPageState, TheRemotePolicyReachesEachNewViewAndTheAgentsStatusIsHeard)
{
    if (const QString why = WebEngineSession::unavailable(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    BrowserTestSession session;
    ASSERT_TRUE(session.start());
    TestHttpServer& site = session.site;
    site.route("GET", QStringLiteral("/agent/status"), [](const HttpRequest&) { return HttpResponse::text(200, kAgentStatusPage, "text/html"); });
    site.route("GET", QStringLiteral("/agent/plain"), [](const HttpRequest&) { return HttpResponse::text(200, "<title>Plain</title>", "text/html"); });
    ProviderContainer& container = session.container;
    // Set before the screen exists, so the very first view is made under it. The text "Off", with
    // its capital, has to be read as false.
    container.read(remoteConfigProvider).set({RemoteConfigResponse{QStringLiteral("pelkin_inapp_media_adapter_tiktok_enabled"), QStringLiteral("Off")}});
    RecordingFactory factory(*session.engine.factory());
    BrowserScreen screen(container, factory, MediaSniffPanelServices{});
    screen.resize(1000, 700);
    screen.show();
    screen.setActive(true);
    const QString page = site.url(QStringLiteral("/agent/status")).toString();
    screen.loadActiveUrl(page);
    // The controller has to be created within loadActiveUrl, as nothing waits here. The reference
    // taken next points into the recorder's list and is used only before the new tab adds a second
    // entry.
    ASSERT_EQ(factory.options_.size(), 1);
    const AppWebViewOptions& first = factory.options_.first();
    EXPECT_TRUE(first.mediaAgentEnabled);
    EXPECT_EQ(first.mediaAdapterFlags.value(QStringLiteral("tiktok")), QJsonValue(false));
    // The settings name one adapter of six. The one they do not mention stays on, and the map
    // still has an entry for all of them.
    EXPECT_EQ(first.mediaAdapterFlags.value(QStringLiteral("youtube")), QJsonValue(true));
    EXPECT_EQ(first.mediaAdapterFlags.size(), 6);
    // The settings' defaults: a video at the recommended quality, at most 1080 lines, in MP4.
    ASSERT_TRUE(first.mediaSelectionHint.has_value());
    EXPECT_EQ(*first.mediaSelectionHint, (QJsonObject{{QStringLiteral("mode"), QStringLiteral("video")},
                                                      {QStringLiteral("intent"), QStringLiteral("recommended")},
                                                      {QStringLiteral("targetHeight"), 1080},
                                                      {QStringLiteral("container"), QStringLiteral("mp4")}}));

    // The agent's word for the page the tab shows registers the tab and removes the program's button.
    const QString tabId = screen.tabState().activeTabId;
    AppWebViewController* controller = screen.controllerFor(tabId);
    // The page changes its title only when the button has left its body, so this title proves the
    // whole way round: the relay became ready, the page told its status, and the program acted on
    // the page. A count of 0 in the status is enough for that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->title() == QStringLiteral("button removed"); }, 30000))
        << controller->title().value_or(QString()).toStdString();
    // The provider is waited for separately because the button's removal and the tab's
    // registration need not become visible to the test together.
    ASSERT_TRUE(QTest::qWaitFor([&] { return container.read(browserMediaAgentCatalogByTabProvider).value().contains(tabId); }, 10000));
    // The next page starts without it.
    screen.loadActiveUrl(site.url(QStringLiteral("/agent/plain")).toString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return container.read(browserPageUrlProvider).value() == site.url(QStringLiteral("/agent/plain")).toString(); }, 30000));
    // Checked without a wait: by the time the new page's address is known, the former page's entry
    // must already be gone.
    EXPECT_FALSE(container.read(browserMediaAgentCatalogByTabProvider).value().contains(tabId));

    // The remote switch turns the agent off for views made after it: no bridge, no relay.
    container.read(remoteConfigProvider).set({RemoteConfigResponse{QStringLiteral("pelkin_inapp_media_agent_enabled"), QStringLiteral("false")}});
    // A new tab is needed because the options are handed over when a controller is created. The
    // same page is then loaded, so any difference comes from the switch.
    screen.newTab();
    screen.loadActiveUrl(page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return container.read(browserPageUrlProvider).value() == page; }, 30000));
    AppWebViewController* off = screen.controllerFor(screen.tabState().activeTabId);
    // last() is the controller of the new tab, the newest one recorded. The missing token and the
    // missing relay script are checked as well, since the option alone would not show that it was
    // obeyed.
    EXPECT_FALSE(factory.options_.last().mediaAgentEnabled);
    EXPECT_FALSE(off->mediaBridgeToken().has_value());
    EXPECT_FALSE(screen.lastInjectedScripts().contains(QStringLiteral("__pelkinMediaHostActive")));
}

namespace {

// The cookie snapshot of the shared profile stands for the platform's sign-in here: the test says
// what the browser holds for the detected page's platform.
class HeldSignIn : public WebViewCookieSnapshots {
public:
    // What the browser is said to hold: cookie file text, or nullopt for no cookies at all. The
    // test changes it between detections through its shared pointer.
    std::optional<QString> text;
    // All four lookups give the same text whatever address is asked about, so the test does not
    // depend on which of them the screen uses.
    QCoro::Task<std::optional<QString>> netscapeForDownloadUrlOrThrow(QString) override { co_return text; }
    QCoro::Task<std::optional<QString>> netscapeForDownloadUrl(QString) override { co_return text; }
    QCoro::Task<std::optional<QString>> netscapeForRequestUrls(QStringList) override { co_return text; }
    QCoro::Task<std::optional<QString>> netscapeForUrl(QString) override { co_return text; }
};

QString signInCookie(const QString& name, qint64 secondsLeft)
{
    // One line of a Netscape cookie file, seven fields separated by tabs: domain, subdomains too,
    // path, secure, expiry, name and value. The expiry is counted from now, so secondsLeft of
    // 172800 gives a cookie with two days left.
    return QStringLiteral(".youtube.com\tTRUE\t/\tTRUE\t%1\t%2\tvalue\n")
        .arg(QDateTime::currentSecsSinceEpoch() + secondsLeft)
        .arg(name);
}

} // namespace

// Uses a local page and moves the detection to a platform by route messages, so no platform is
// contacted by the test's own loads. Each case changes the held cookies first and then detects a
// new video to have the sign-in judged again.
TEST(BrowserPageState, TheSessionDotAndTheExpiryBannerFollowTheDetectedPlatformsSignIn)
{
    if (const QString why = WebEngineSession::unavailable(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    BrowserTestSession session;
    ASSERT_TRUE(session.start());
    session.site.route("GET", QStringLiteral("/blog/app"), [](const HttpRequest&) { return HttpResponse::text(200, "<title>App</title>", "text/html"); });
    ProviderContainer& container = session.container;
    auto held = std::make_shared<HeldSignIn>();
    // Replaced before the screen is built, so the screen cannot get hold of the real service. The
    // test keeps its own pointer to the same object in order to change the text.
    container.overrideWithValue(webViewCookieSnapshotServiceProvider, std::shared_ptr<WebViewCookieSnapshots>(held));
    QList<QWidget*> pushed;
    // Pages the screen asks to open in full arrive here as plain pointers, and the test deletes
    // them at its end.
    QObject::connect(&container.read(fullPageNavigatorProvider), &FullPageNavigator::pushRequested, [&pushed](QWidget* page) { pushed << page; });
    BrowserScreen screen(container, *session.engine.factory(), MediaSniffPanelServices{});
    screen.resize(1000, 700);
    screen.show();
    screen.setActive(true);
    const QString app = session.site.url(QStringLiteral("/blog/app")).toString();
    screen.loadActiveUrl(app);
    ASSERT_TRUE(QTest::qWaitFor([&] { return container.read(browserPageUrlProvider).value() == app; }, 30000));
    // No platform page detected: no dot, no banner.
    EXPECT_FALSE(screen.sessionDot()->isVisible());
    EXPECT_FALSE(screen.expiryBanner()->isVisible());
    const QString tabId = screen.tabState().activeTabId;
    AppWebViewController* controller = screen.controllerFor(tabId);

    // The first line that marks a text as a Netscape cookie file. The cases put their cookie lines
    // after it.
    const QString header = QStringLiteral("# Netscape HTTP Cookie File\n");
    struct Case {
        const char* name;
        std::optional<QString> held;
        const char* tooltip;
        bool banner;
    };
    // Two days and ten days fall on either side of the limit for "expiring soon". The last case
    // holds a cookie that is good for ten days but is not a sign-in, and it is reported as
    // expired, unlike having no cookies at all.
    const QList<Case> cases{
        {"expiring in two days", header + signInCookie("SID", 2 * 86400), "browser.cookieManagementExpiringSoon", true},
        {"good for ten days", header + signInCookie("SID", 10 * 86400), "browser.cookieManagementHealthy", false},
        {"not signed in", std::nullopt, "browser.cookieManagementNoSession", false},
        {"cookies but no sign-in", header + signInCookie("PREF", 10 * 86400), "browser.cookieManagementExpired", false},
    };
    // Makes the videos differ. Ten letters and one digit give the eleven characters of a video id;
    // the test detects six times, so the number stays a single digit.
    int route = 0;
    const auto detect = [&] {
        // A route of the single-page site moves the detection to another YouTube video.
        const QString video = QStringLiteral("https://www.youtube.com/watch?v=aaaaaaaaaa%1").arg(++route);
        const QString message = QStringLiteral(R"({"type":"spa_navigation","url":"%1","title":"Video"})").arg(video);
        screen.mediaController()->handleSpaMessage(tabId, controller, message);
        // A summary and a detection are left from the case before, so the detection must also
        // carry the new address before the wait may end.
        return QTest::qWaitFor([&] { return screen.sessionSummary().has_value() && screen.videoDetection() &&
                                            screen.videoDetection()->url == video; }, 10000);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        held->text = c.held;
        // Created before the detection so that a signal sent during it is counted.
        QSignalSpy computed(&screen, &BrowserScreen::sessionHealthChanged);
        ASSERT_TRUE(detect());
        // wait() reacts only to signals that come after it is called, so the count is looked at
        // first. Without this step the dot could still show the result of the case before.
        ASSERT_TRUE(computed.count() > 0 || computed.wait(10000));
        EXPECT_TRUE(screen.sessionDot()->isVisible());
        EXPECT_EQ(screen.sessionDot()->toolTip(), l10n(QString::fromLatin1(c.tooltip)));
        // The banner belongs to a sign-in about to run out, so the other three cases, with good,
        // missing or expired sign-ins, show the dot alone.
        EXPECT_EQ(screen.expiryBanner()->isVisible(), c.banner);
        if (c.banner) {
            EXPECT_EQ(screen.findChild<QLabel*>(QStringLiteral("browser_expiry_text"))->text(),
                      l10nArgs(QStringLiteral("browser.cookieManagementExpiringSoonBanner"), {QStringLiteral("youtube")}));
            EXPECT_TRUE(screen.findChild<QWidget*>(QStringLiteral("browser_expiry_relogin"))->isVisible());
            // Looked at in light, dark and right-to-left.
            const QString folder = tarvo::test::buildDir() + QStringLiteral("/screenshots/browser");
            QDir().mkpath(folder);
            // The top 140 pixels across the full width, the part of the screen where the banner
            // stands. The pictures are saved to be looked at and are not compared.
            const QRect top(0, 0, screen.width(), 140);
            screen.grab(top).save(folder + QStringLiteral("/session-expiring-light.png"));
            // The palette is kept to be put back after the dark picture, and the layout direction
            // is reset after the mirrored one, so the next case starts from the same look.
            const QPalette light = screen.palette();
            QPalette dark = light;
            dark.setColor(QPalette::Window, QColor(0x12, 0x12, 0x14));
            dark.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xF0));
            dark.setColor(QPalette::Base, QColor(0x1E, 0x1E, 0x22));
            dark.setColor(QPalette::Text, QColor(0xEE, 0xEE, 0xF0));
            dark.setColor(QPalette::Button, QColor(0x1E, 0x1E, 0x22));
            dark.setColor(QPalette::ButtonText, QColor(0xEE, 0xEE, 0xF0));
            screen.setPalette(dark);
            screen.grab(top).save(folder + QStringLiteral("/session-expiring-dark.png"));
            screen.setPalette(light);
            screen.setLayoutDirection(Qt::RightToLeft);
            screen.grab(top).save(folder + QStringLiteral("/session-expiring-rtl.png"));
            screen.setLayoutDirection(Qt::LeftToRight);
        }
    }

    // Closed once, the platform's banner stays away while the screen lives.
    held->text = header + signInCookie("SID", 86400);
    {
        QSignalSpy computed(&screen, &BrowserScreen::sessionHealthChanged);
        // One day left is within the limit again. This detection is needed because the last case
        // ended without a banner, and there has to be one on screen before it can be closed.
        ASSERT_TRUE(detect());
        ASSERT_TRUE(computed.count() > 0 || computed.wait(10000));
    }
    // Makes sure that the banner is there, so that its absence after the click is due to the
    // click.
    ASSERT_TRUE(screen.expiryBanner()->isVisible());
    screen.findChild<QToolButton*>(QStringLiteral("browser_expiry_close"))->click();
    EXPECT_FALSE(screen.expiryBanner()->isVisible());
    {
        // The same platform, the same cookies and another new video: everything that brought the
        // banner up before is repeated. Waiting for the signal means that the sign-in has been
        // judged again, so a missing banner is a decision and not a delay.
        QSignalSpy computed(&screen, &BrowserScreen::sessionHealthChanged);
        ASSERT_TRUE(detect());
        ASSERT_TRUE(computed.count() > 0 || computed.wait(10000));
    }
    EXPECT_FALSE(screen.expiryBanner()->isVisible());

    // The dot opens the sign-ins screen as a full page.
    QTest::mouseClick(screen.sessionDot(), Qt::LeftButton);
    // One page for one click, and already pushed when the click returns, since nothing waits in
    // between.
    ASSERT_EQ(pushed.size(), 1);
    EXPECT_NE(qobject_cast<CookieManagementScreen*>(pushed.first()), nullptr);
    // The pages were only handed to the list above, so they are deleted here, while the container
    // and the session they may use still exist.
    qDeleteAll(pushed);
}
