// Route changes of a single-page site in the real engine: a pushState moves the page address and
// the address field and resets find in page; scrolling rescans a platform's page at most every
// 3 s on the program's clock.
#include "core/providers/provider_container.h"
#include "core/utils/clock_provider.h"
#include "core/services/web_view_factory.h"
#include "features/browser/domain/media_page_scripts.h"
#include "features/browser/presentation/providers/browser_media_providers.h"
#include "features/browser/presentation/browser_screen/browser_screen.h"
#include "features/browser/presentation/widgets/find_in_page_bar.h"
#include "support/fake_clock.h"
#include "support/browser_test_session.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

TEST(BrowserRouteChanges, PushStateMovesTheAddressAndScrollingRescansAtMostEveryThreeSeconds)
{
    if (const QString why = WebEngineSession::unavailable(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    BrowserTestSession session;
    ASSERT_TRUE(session.start());
    TestHttpServer& site = session.site;
    ProviderContainer& container = session.container;
    site.route("GET", QStringLiteral("/app"), [](const HttpRequest&) {
        return HttpResponse::text(200, "<title>Single page</title><p>some words to find</p>", "text/html");
    });
    auto clock = std::make_shared<FakeClock>();
    container.overrideWithValue(clockProvider, std::static_pointer_cast<Clock>(clock));
    BrowserScreen screen(container, *session.engine.factory());
    screen.resize(900, 600);
    screen.show();
    screen.setActive(true);
    const QString page = site.url(QStringLiteral("/app")).toString();
    screen.loadActiveUrl(page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return container.read(browserPageUrlProvider).value() == page; }, 30000));
    const QString tabId = screen.tabState().activeTabId;
    AppWebViewController* controller = screen.controllerFor(tabId);
    ASSERT_NE(controller, nullptr);

    screen.toggleFindBar();
    screen.onFindSearch(QStringLiteral("words"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.findTotalMatches() == 1; }, 10000));
    controller->runJavaScript(QStringLiteral("history.pushState({}, '', '/app/second')"));
    const QString second = site.url(QStringLiteral("/app/second")).toString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return container.read(browserPageUrlProvider).value() == second; }, 10000));
    EXPECT_EQ(screen.addressField()->text(), second);
    EXPECT_EQ(screen.findTotalMatches(), 0);
    EXPECT_EQ(site.requestCount(QStringLiteral("/app/second")), 0);

    // The route change rescans the page after a moment; scrolling on a platform's page then rescans
    // on its first report, not on the next ones within 3 s.
    QTest::qWait(1500);
    int scans = 0;
    QObject::connect(&screen, &BrowserScreen::detectedVideosChanged, &screen, [&scans] { ++scans; });
    container.read(browserPageUrlProvider).set(QStringLiteral("https://vimeo.com/123456"));
    const QString scroll = QStringLiteral(R"({"type":"scroll_update","url":"https://vimeo.com/123456"})");
    const auto scrolled = [&] { screen.mediaController()->handleSpaMessage(tabId, controller, scroll); };
    scrolled();
    ASSERT_TRUE(QTest::qWaitFor([&] { return scans == 1; }, 10000));
    for (const int stepMs : {1000, 1000, 900}) {
        clock->advance(std::chrono::milliseconds(stepMs));
        scrolled();
    }
    QTest::qWait(500);
    EXPECT_EQ(scans, 1);
    clock->advance(std::chrono::milliseconds(200));
    scrolled();
    EXPECT_TRUE(QTest::qWaitFor([&] { return scans == 2; }, 10000));
    // A background tab's report changes nothing.
    screen.mediaController()->handleSpaMessage(QStringLiteral("other-tab"), controller,
                                               QStringLiteral(R"({"type":"spa_navigation","url":"https://elsewhere.test/"})"));
    EXPECT_EQ(container.read(browserPageUrlProvider).value(), QStringLiteral("https://vimeo.com/123456"));

    // A rename reported for the page shown names the tab; one for an address the tab has left
    // neither names it nor moves the page.
    const auto titleOfTab = [&] { return screen.tabState().activeTab()->title; };
    const QString before = titleOfTab();
    screen.mediaController()->handleSpaMessage(
        tabId, controller, QStringLiteral(R"({"type":"title_update","url":"https://elsewhere.test/","title":"Stale"})"));
    EXPECT_EQ(container.read(browserPageUrlProvider).value(), QStringLiteral("https://vimeo.com/123456"));
    EXPECT_EQ(titleOfTab(), before);
    screen.mediaController()->handleSpaMessage(
        tabId, controller, QStringLiteral(R"({"type":"title_update","url":"https://vimeo.com/123456","title":"Renamed"})"));
    EXPECT_EQ(titleOfTab(), QStringLiteral("Renamed"));
    EXPECT_EQ(container.read(browserPageUrlProvider).value(), QStringLiteral("https://vimeo.com/123456"));
}

// The route monitor in a real page: a new document title is reported with the page's address, once
// per change.
TEST(BrowserRouteChanges, TheRouteMonitorReportsEachNewTitleOfThePage)
{
    if (const QString why = WebEngineSession::unavailable(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    BrowserTestSession session;
    ASSERT_TRUE(session.start());
    session.site.route("GET", QStringLiteral("/titled"), [](const HttpRequest&) {
        return HttpResponse::text(200, "<title>First</title><p>words</p>", "text/html");
    });
    QWidget window;
    AppWebViewOptions options;
    options.initialUrl = session.site.url(QStringLiteral("/titled")).toString();
    bool finished = false;
    WebViewNavigationCallbacks callbacks;
    callbacks.onPageFinished = [&finished](QString) { finished = true; };
    AppWebViewController* page = session.engine.factory()->createController(options, callbacks, &window);
    QList<QJsonObject> heard;
    page->addJavaScriptChannel(QStringLiteral("spaUrlChange"), [&heard](std::optional<QString> text) {
        if (text)
            heard << QJsonDocument::fromJson(text->toUtf8()).object();
    });
    page->buildWidget(&window)->show();
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 60000));
    page->runJavaScript(MediaInterceptorService(QStringLiteral("tarvo")).generateSpaMonitorScript());
    page->runJavaScript(QStringLiteral("document.title = 'Second'; setTimeout(function () { document.title = 'Second'; "
                                       "document.title = 'Third'; }, 50);"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard.size() >= 2; }, 30000)) << heard.size();
    const QString address = options.initialUrl;
    for (const QJsonObject& message : heard) {
        EXPECT_EQ(message.value("type").toString(), QStringLiteral("title_update"));
        EXPECT_EQ(message.value("url").toString(), address);
    }
    EXPECT_EQ(heard[0].value("title").toString(), QStringLiteral("Second"));
    EXPECT_EQ(heard[1].value("title").toString(), QStringLiteral("Third"));
}
