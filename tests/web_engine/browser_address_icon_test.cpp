// The address field's leading icon on the real engine: a globe on a plain page, a camera that
// pulses once when a video comes to be detected, and a spinner while a link is analysed, after
// which the camera comes back without pulsing again.
#include "core/errors/app_exception.h"
#include "core/l10n/l10n.h"
#include "features/browser/presentation/providers/browser_media_providers.h"
#include "features/browser/presentation/browser_screen/browser_screen.h"
#include "features/downloads/presentation/providers/extraction_notifier.h"
#include "support/await.h"
#include "support/browser_test_session.h"

#include <QAction>
#include <QPromise>
#include <QSignalSpy>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

TEST(BrowserAddressIcon, AGlobeACameraThatPulsesOnceAndASpinnerWhileALinkIsAnalysed)
{
    if (const QString why = WebEngineSession::unavailable(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    BrowserTestSession session;
    ASSERT_TRUE(session.start());
    session.site.route("GET", QStringLiteral("/blog/app"), [](const HttpRequest&) {
        return HttpResponse::text(200, "<title>App</title><p>A single-page site</p>", "text/html");
    });
    std::shared_ptr<QPromise<Result<VideoInfo>>> held;
    ExtractionNotifier extraction([&held](QString, std::optional<QString>, ExtractVideoInfoOptions) {
        held = std::make_shared<QPromise<Result<VideoInfo>>>();
        held->start();
        return held->future();
    });
    MediaSniffPanelServices services;
    services.extraction = &extraction;
    BrowserScreen screen(session.container, *session.engine.factory(), services);
    screen.resize(1000, 700);
    screen.show();
    screen.setActive(true);
    auto* prefix = screen.findChild<QAction*>(QStringLiteral("browser_address_prefix"));
    auto* pulse = screen.findChild<QVariantAnimation*>(QStringLiteral("browser_address_prefix_pulse"));
    ASSERT_TRUE(prefix && pulse);
    const auto shown = [prefix] { return prefix->property("browserPrefix").toString(); };
    const QString app = session.site.url(QStringLiteral("/blog/app")).toString();
    screen.loadActiveUrl(app);
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.container.read(browserPageUrlProvider).value() == app; }, 30000));
    EXPECT_EQ(shown(), QStringLiteral("globe"));

    // A route of the single-page site comes to a video: the camera, pulsing once.
    QSignalSpy pulsed(pulse, &QAbstractAnimation::finished);
    const QString tabId = screen.tabState().activeTabId;
    screen.mediaController()->handleSpaMessage(
        tabId, screen.controllerFor(tabId), QStringLiteral(R"({"type":"spa_navigation","url":"https://www.youtube.com/watch?v=aaaaaaaaaaa","title":"Video"})"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.videoDetection() && screen.videoDetection()->isMediaPage; }, 10000));
    EXPECT_EQ(shown(), QStringLiteral("camera"));
    EXPECT_EQ(prefix->toolTip(), l10n(QStringLiteral("browser.downloadVideo")));
    ASSERT_TRUE(pulsed.count() == 1 || pulsed.wait(10000));

    // An analysis, whoever started it, turns the camera into a spinner without an action.
    const QString link = QStringLiteral("https://www.youtube.com/watch?v=aaaaaaaaaaa");
    ASSERT_TRUE(extraction.tryBeginRequest(link, {}, {}, ExtractionOwner::browser));
    ExtractionStartRequest request;
    request.url = link;
    request.owner = ExtractionOwner::browser;
    QCoro::Task<bool> running = extraction.startExtraction(request);
    ASSERT_TRUE(QTest::qWaitFor([&] { return extraction.state().isExtracting; }, 10000));
    EXPECT_EQ(shown(), QStringLiteral("spinner"));
    EXPECT_TRUE(prefix->toolTip().isEmpty());
    ASSERT_NE(held, nullptr);
    held->addResult(Result<VideoInfo>::failure(AppException::network(QStringLiteral("Could not reach the site"))));
    held->finish();
    EXPECT_FALSE(awaitTask(std::move(running)));
    EXPECT_EQ(shown(), QStringLiteral("camera"));
    // The detection did not change: no second pulse.
    EXPECT_EQ(pulse->state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(pulsed.count(), 1);
}
