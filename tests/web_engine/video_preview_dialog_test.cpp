// The preview of a search result on the real engine: a result whose address is a page on this
// machine shows that page in the dialog's web view, whose spinner goes once the page has loaded.
#include "core/l10n/localization.h"
#include "core/services/web_view_factory.h"
#include "features/youtube_search/presentation/video_preview_dialog.h"
#include "support/browser_test_session.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

TEST(VideoPreviewOnTheEngine, ALocalPageShowsInTheWebViewAndItsSpinnerGoesWhenLoaded)
{
    if (const QString why = WebEngineSession::unavailable(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    BrowserTestSession session;
    ASSERT_TRUE(session.start());
    session.site.route("GET", QStringLiteral("/clip"), [](const HttpRequest&) {
        return HttpResponse::text(200, "<title>Harbour clip</title><body>clip page</body>", "text/html");
    });
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
    YouTubeSearchResult video;
    video.id = QStringLiteral("clip-1");
    video.title = QStringLiteral("Harbour clip");
    video.url = session.site.url(QStringLiteral("/clip")).toString();
    WebViewFactory* factory = session.engine.factory();
    VideoPreviewDialog dialog({.video = video,
                               .onDownload = {},
                               .webViews = [factory]() -> QCoro::Task<WebViewFactory*> { co_return factory; }});
    dialog.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.playerState() == VideoPreviewDialog::PlayerState::webView; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.isPageLoading(); }, 60000));
    EXPECT_EQ(dialog.webView()->page()->url(), QUrl(video.url));
    EXPECT_EQ(session.site.requestCount(QStringLiteral("/clip")), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.webView()->page()->title() == "Harbour clip"; }, 10000));
}
