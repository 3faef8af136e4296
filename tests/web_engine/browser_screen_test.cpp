// The browser screen on the real engine with pages served from 127.0.0.1: an address typed into
// the field loads once and fills the field, the tab and the history; only the visible tab's view
// runs; ten tabs are the limit; addresses that would run script or open local files are refused.
#include "core/l10n/localization.h"
#include "core/navigation/browser_shortcut_controller.h"
#include "core/navigation/full_page_navigator.h"
#include "core/providers/provider_container.h"
#include "core/services/web_view_environment_service.h"
#include "core/services/web_view_factory.h"
#include "core/storage/preferences_providers.h"
#include "core/storage/preferences_store.h"
#include "core/widgets/app_snack_bar.h"
#include "features/browser/data/browser_data_providers.h"
#include "features/browser/domain/rules/page_video_scanner.h"
#include "features/browser/presentation/browser_screen/browser_screen.h"
#include "support/await.h"
#include "support/temp_environment.h"
#include "support/test_http_server.h"
#include "support/test_paths.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QLineEdit>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

[[maybe_unused]] const bool kScreenSandboxOff = [] {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    return true;
}();

const QString kScreenEngine = tarvo::test::buildDir() + QStringLiteral("/bin/libtarvo_webengine.so");

int browserRequestsTo(const TestHttpServer& site, const QString& path)
{
    int count = 0;
    for (const HttpRequest& request : site.requests())
        count += request.path == path ? 1 : 0;
    return count;
}

} // namespace

TEST(BrowserScreenTest, TabsLoadOncePauseOffstageAndRefuseNonWebAddresses)
{
    if (!QFileInfo::exists(kScreenEngine))
        GTEST_SKIP() << "the web engine's library was not built";
    TempEnvironment env;
    TestHttpServer site;
    ASSERT_TRUE(site.start());
    site.route("GET", QStringLiteral("/one"), [](const HttpRequest&) {
        return HttpResponse::text(200, "<title>Page one</title><a href=\"/two\">two</a>", "text/html");
    });
    site.route("GET", QStringLiteral("/two"), [](const HttpRequest&) {
        return HttpResponse::text(200, "<title>Page two</title>", "text/html");
    });

    env.keepUntilProgramEnd();
    WebViewEnvironmentService service(
        [&env] {
            return WebViewEnvironmentService::Folders{env.path(QStringLiteral("support")), env.path(QStringLiteral("data")),
                                                      QStringLiteral("tarvo")};
        },
        WebViewEnvironmentService::engineFactory(kScreenEngine));
    awaitTask(service.init());
    WebViewFactory* factory = service.environment()->viewFactory();
    ASSERT_NE(factory, nullptr);

    ProviderContainer container;
    container.overrideWithValue(sharedPreferencesProvider, std::make_shared<PreferencesStore>(env.path(QStringLiteral("prefs.json"))));
    auto screen = std::make_unique<BrowserScreen>(container, *factory);
    screen->resize(1000, 700);
    screen->show();
    screen->setActive(true);
    BrowserHistoryService& history = container.read(browserHistoryServiceProvider);

    // Typed and submitted: one request, and the page's address, title and history entry.
    const QString one = site.url(QStringLiteral("/one")).toString();
    QLineEdit* field = screen->addressField();
    field->setFocus();
    QTest::keyClicks(field, one);
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !history.entries().isEmpty(); }, 60000));
    EXPECT_EQ(history.entries().first().url, one);
    EXPECT_EQ(history.entries().first().title, QStringLiteral("Page one"));
    EXPECT_EQ(browserRequestsTo(site, QStringLiteral("/one")), 1);
    EXPECT_EQ(field->text(), one);
    // A click in the field selects its whole address, also when the field has the focus already.
    for (const char* when : {"first click", "click into the focused field"}) {
        field->deselect();
        QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(field->width() / 3, field->height() / 2));
        EXPECT_TRUE(QTest::qWaitFor([&] { return field->selectedText() == one; }, 2000)) << when << ": " << field->selectedText().toStdString();
    }
    EXPECT_EQ(screen->tabState().activeTab()->title, QStringLiteral("Page one"));
    const QString firstTab = screen->tabState().activeTabId;
    AppWebViewController* first = screen->controllerFor(firstTab);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->isPaused());

    // A second tab with its own page: only that one runs. The new tab's view is there at once,
    // paused under the new tab page, and its first page loads in it, requested once.
    QTest::keyClick(screen.get(), Qt::Key_T, Qt::ControlModifier);
    ASSERT_EQ(screen->tabState().tabs.size(), 2);
    EXPECT_TRUE(field->text().isEmpty());
    AppWebViewController* blank = screen->controllerFor(screen->tabState().activeTabId);
    ASSERT_NE(blank, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return blank->isPaused(); }, 30000));
    const QString two = site.url(QStringLiteral("/two")).toString();
    screen->loadActiveUrl(two);
    ASSERT_TRUE(QTest::qWaitFor([&] { return history.entries().size() == 2; }, 60000));
    AppWebViewController* second = screen->controllerFor(screen->tabState().activeTabId);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second, blank);
    EXPECT_EQ(browserRequestsTo(site, QStringLiteral("/two")), 1);
    EXPECT_TRUE(first->isPaused());
    EXPECT_FALSE(second->isPaused());
    // Under a modal and on another destination nothing runs; back, only the visible tab.
    screen->setShowingDialog(true);
    EXPECT_TRUE(first->isPaused() && second->isPaused());
    screen->setShowingDialog(false);
    screen->setActive(false);
    EXPECT_TRUE(first->isPaused() && second->isPaused());
    screen->setActive(true);
    EXPECT_FALSE(second->isPaused());
    EXPECT_TRUE(first->isPaused());
    // The cookie management page lies over the whole browser: nothing runs under it until it closes.
    QPointer<QWidget> cookiePage;
    QObject::connect(&container.read(fullPageNavigatorProvider), &FullPageNavigator::pushRequested, screen.get(),
                     [&cookiePage](QWidget* page) { cookiePage = page; });
    screen->openCookieManagement();
    ASSERT_TRUE(cookiePage);
    EXPECT_TRUE(first->isPaused() && second->isPaused());
    delete cookiePage.data();
    EXPECT_FALSE(second->isPaused());
    // A press on the active chip starts its page state over: the address typed but not sent
    // gives way to the tab's own.
    field->setText(QStringLiteral("typed but not sent"));
    auto* chips = screen->findChild<QTabBar*>();
    ASSERT_NE(chips, nullptr);
    QTest::mouseClick(chips, Qt::LeftButton, {}, chips->tabRect(chips->currentIndex()).center());
    EXPECT_EQ(field->text(), two);
    EXPECT_EQ(screen->tabState().tabs.size(), 2);

    // Addresses that would run script in the page or open local files are refused.
    for (const QString& refused : {QStringLiteral("javascript:alert(1)"), QStringLiteral("file:///etc/passwd"),
                                   QStringLiteral("data:text/html,<b>x</b>")}) {
        screen->loadActiveUrl(refused);
        EXPECT_EQ(screen->tabState().activeTab()->url, two) << refused.toStdString();
    }

    // The shell's Ctrl+W closes the browser's tab; the first tab comes back with its page.
    EXPECT_TRUE(container.read(browserShortcutControllerProvider).closeActiveTab());
    ASSERT_EQ(screen->tabState().tabs.size(), 1);
    EXPECT_EQ(screen->tabState().activeTabId, firstTab);
    EXPECT_EQ(field->text(), one);
    EXPECT_EQ(screen->visibleControllerId().value_or(QString()), firstTab);
    EXPECT_EQ(screen->controllerFor(firstTab), first);
    EXPECT_EQ(screen->controllerCount(), 1);
    EXPECT_FALSE(first->isPaused());

    // Ten tabs at most: the eleventh asks tells the user.
    AppSnackBar::reset();
    for (int i = 1; i < BrowserTabState::kMaxTabs; ++i)
        screen->newTab();
    ASSERT_EQ(screen->tabState().tabs.size(), BrowserTabState::kMaxTabs);
    QTest::keyClick(screen.get(), Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(screen->tabState().tabs.size(), BrowserTabState::kMaxTabs);
    auto* card = qobject_cast<SnackCard*>(AppSnackBar::currentCard(screen.get()));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->look().message, l10n(QStringLiteral("browser.maxTabsReached")));
    EXPECT_EQ(screen->findChild<QTabBar*>(QStringLiteral("browser_tab_bar"))->count(), BrowserTabState::kMaxTabs);

    // Ctrl+Tab and Ctrl+Shift+Tab walk the tabs around the ends.
    screen->switchToTab(screen->tabState().tabs.last().id);
    QTest::keyClick(screen.get(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(screen->tabState().activeTabId, firstTab);
    QTest::keyClick(screen.get(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(screen->tabState().activeTabId, screen->tabState().tabs.last().id);

    // The page menu copies the page's address; a blank tab has none.
    EXPECT_EQ(screen->buildContextMenu(screen.get()), nullptr);
    screen->switchToTab(firstTab);
    QMenu* menu = screen->buildContextMenu(screen.get());
    ASSERT_NE(menu, nullptr);
    QStringList entries;
    for (QAction* action : menu->actions())
        entries << action->text();
    EXPECT_EQ(entries, (QStringList{l10n(QStringLiteral("browserMenu.copyLink")), l10n(QStringLiteral("browserMenu.openExternal"))}));
    // Its "⌘C" hint sits on a chip at the row's end.
    ASSERT_NE(menu->findChild<QLabel*>(QStringLiteral("browser_menu_shortcut_hint")), nullptr);
    EXPECT_EQ(menu->findChild<QLabel*>(QStringLiteral("browser_menu_shortcut_hint"))->text(), QStringLiteral("⌘C"));
    AppSnackBar::reset();
    menu->findChild<QAction*>(QStringLiteral("browser_menu_copy_link"))->trigger();
    ASSERT_TRUE(QTest::qWaitFor([] { return QGuiApplication::clipboard()->text() != QString(); }, 5000));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), one);
    delete menu;

    // Home sends the tab to its new tab page and drops its view.
    screen->switchToTab(firstTab);
    screen->loadActiveUrl(QStringLiteral("about:blank"));
    EXPECT_EQ(screen->controllerFor(firstTab), nullptr);
    EXPECT_TRUE(field->text().isEmpty());
    screen.reset();
    EXPECT_FALSE(container.read(browserShortcutControllerProvider).isAttached());
}

TEST(BrowserScreenTest, FindCountsLiterallyWrapsSkipsScriptTextAndTheScanReadsThePage)
{
    if (!QFileInfo::exists(kScreenEngine))
        GTEST_SKIP() << "the web engine's library was not built";
    TempEnvironment env;
    TestHttpServer site;
    ASSERT_TRUE(site.start());
    site.route("GET", QStringLiteral("/find"), [](const HttpRequest&) {
        return HttpResponse::text(200,
                                  "<title>Find</title><body><p>Apple apple</p><div>an APPLE (1+1)</div>"
                                  "<script>var apple = 'apple';</script><style>.apple{}</style>"
                                  "<p>ap<b>ple</b></p>"
                                  "<a href=\"https://www.youtube.com/watch?v=aaaaaaaaaaa\">A video</a>"
                                  "<a href=\"https://www.youtube.com/watch?v=aaaaaaaaaaa&t=1#c\">Same video</a>"
                                  "<a href=\"/relative\">relative</a>"
                                  "<iframe src=\"https://player.vimeo.com/video/42\"></iframe></body>",
                                  "text/html");
    });
    env.keepUntilProgramEnd();
    WebViewEnvironmentService service(
        [&env] {
            return WebViewEnvironmentService::Folders{env.path(QStringLiteral("support")), env.path(QStringLiteral("data")),
                                                      QStringLiteral("tarvo")};
        },
        WebViewEnvironmentService::engineFactory(kScreenEngine));
    awaitTask(service.init());
    WebViewFactory* factory = service.environment()->viewFactory();
    ASSERT_NE(factory, nullptr);
    ProviderContainer container;
    container.overrideWithValue(sharedPreferencesProvider, std::make_shared<PreferencesStore>(env.path(QStringLiteral("prefs.json"))));
    BrowserScreen screen(container, *factory);
    screen.resize(1000, 700);
    screen.show();
    screen.setActive(true);
    BrowserHistoryService& history = container.read(browserHistoryServiceProvider);
    screen.loadActiveUrl(site.url(QStringLiteral("/find")).toString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !history.entries().isEmpty(); }, 60000));

    // The finished page was scanned on its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.detectedVideos().size() == 2; }, 20000));
    EXPECT_FALSE(screen.videoDetection().has_value());

    // The shell's Ctrl+F opens the bar; fast typing keeps only the last answer.
    EXPECT_TRUE(container.read(browserShortcutControllerProvider).findInPage());
    ASSERT_TRUE(screen.isFindBarVisible());
    screen.onFindSearch(QStringLiteral("x"));
    screen.onFindSearch(QStringLiteral("APPLE"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.findTotalMatches() == 3; }, 20000)) << screen.findTotalMatches();
    QTest::qWait(300);
    EXPECT_EQ(screen.findTotalMatches(), 3);
    // Each mark carries its place among the matches.
    {
        std::optional<QVariant> places;
        screen.controllerFor(screen.tabState().activeTabId)
            ->runJavaScriptReturningResult(QStringLiteral("Array.from(document.querySelectorAll('mark')).map(function(m) { "
                                                          "return m.getAttribute('data-find-index'); }).join(',')"),
                                           [&places](QVariant v) { places = v; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return places.has_value(); }, 20000));
        EXPECT_EQ(places->toString(), QStringLiteral("0,1,2"));
    }
    screen.onFindPrevious();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.findCurrentIndex() == 2; }, 20000));
    screen.onFindNext();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.findCurrentIndex() == 0; }, 20000));
    // Regular-expression characters are literal text.
    screen.onFindSearch(QStringLiteral("(1+1)"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.findTotalMatches() == 1; }, 20000));
    screen.onFindSearch(QStringLiteral("'\"\\\n"));
    QTest::qWait(500);
    EXPECT_EQ(screen.findTotalMatches(), 0);
    // A new page empties the field; the bar stays open.
    screen.onFindSearch(QStringLiteral("apple"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.findTotalMatches() == 3; }, 20000));
    screen.resetFindForPageChange();
    EXPECT_EQ(screen.findTotalMatches(), 0);
    EXPECT_TRUE(screen.isFindBarVisible());
    EXPECT_TRUE(container.read(browserShortcutControllerProvider).findInPage());
    EXPECT_FALSE(screen.isFindBarVisible());

    // The page scan on the same page: platform links once per key, frames too, nothing relative.
    AppWebViewController* controller = screen.controllerFor(screen.tabState().activeTabId);
    ASSERT_NE(controller, nullptr);
    std::optional<QVariant> answer;
    const PageVideoScannerService scanner;
    controller->runIsolatedJavaScriptReturningResult(scanner.generateScanScript(), [&answer](QVariant value) { answer = value; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 20000));
    const QList<DetectedVideoLink> links = scanner.parseResults(answer->toString());
    ASSERT_EQ(links.size(), 2) << answer->toString().toStdString();
    EXPECT_EQ(links[0].title, QStringLiteral("A video"));
    EXPECT_EQ(links[1].platform, VideoPlatform::vimeo);
}
