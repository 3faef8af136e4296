// Addresses other features ask the browser to show: asked for before the browser was first
// built, or while it is built but another destination is shown, the page is requested once when
// the browser is shown; the address already shown is not loaded again.
#include "core/navigation/browser_navigation_request.h"
#include "core/providers/provider_container.h"
#include "features/browser/presentation/providers/browser_media_providers.h"
#include "features/browser/presentation/browser_screen/browser_screen.h"
#include "support/browser_test_session.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

TEST(BrowserNavigationRequests, AskedFromElsewhereTheirPageLoadsOnceWhenTheBrowserIsShown)
{
    if (const QString why = WebEngineSession::unavailable(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    BrowserTestSession session;
    ASSERT_TRUE(session.start());
    TestHttpServer& site = session.site;
    ProviderContainer& container = session.container;
    for (const char* path : {"/first", "/second"})
        site.route("GET", QString::fromLatin1(path), [path](const HttpRequest&) {
            return HttpResponse::text(200, QByteArray("<title>") + path + "</title>", "text/html");
        });
    const auto pageShown = [&container](const QString& url) {
        return QTest::qWaitFor([&] { return container.read(browserPageUrlProvider).value() == url; }, 30000);
    };

    // Before the browser exists: the address it opens first.
    const QString first = site.url(QStringLiteral("/first")).toString();
    openInAppBrowser(container, first);
    auto screen = std::make_unique<BrowserScreen>(container, *session.engine.factory());
    screen->resize(900, 600);
    screen->show();
    screen->setActive(true);
    ASSERT_TRUE(pageShown(first));
    QTest::qWait(300);
    EXPECT_EQ(site.requestCount(QStringLiteral("/first")), 1);
    EXPECT_EQ(container.read(browserInitialUrlProvider).value(), QStringLiteral("about:blank"));

    // While another destination is shown: loaded when the browser is shown again.
    screen->setActive(false);
    const QString second = site.url(QStringLiteral("/second")).toString();
    openInAppBrowser(container, second);
    QTest::qWait(500);
    EXPECT_EQ(site.requestCount(QStringLiteral("/second")), 0);
    screen->setActive(true);
    ASSERT_TRUE(pageShown(second));
    QTest::qWait(300);
    EXPECT_EQ(site.requestCount(QStringLiteral("/second")), 1);

    // The page already shown is not requested again.
    openInAppBrowser(container, second);
    QTest::qWait(800);
    EXPECT_EQ(site.requestCount(QStringLiteral("/second")), 1);
}
