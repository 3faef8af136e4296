// The preview of a search result on the real engine: a result whose address is a page on this
// machine shows that page in the dialog's web view, whose spinner goes once the page has loaded;
// the page is asked for with the preview's user agent and its sound starts by itself.
#include "core/l10n/localization.h"
#include "core/services/web_view_factory.h"
#include "features/youtube_search/presentation/video_preview_dialog.h"
#include "support/browser_test_session.h"
#include "support/test_media.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

// Both tests run the preview dialog on the real engine against pages served by the session's own
// local server. Each registers its routes first, then builds a result whose address is one of
// those pages, hands the dialog the session's view factory and waits for the web-view state and
// the end of loading before touching the page. From there they look from three sides: the requests
// the server recorded, scripts run in the page, and the widgets that hold it. Script answers and
// widget changes arrive through the event loop, so those checks poll with a time limit.
TEST(VideoPreviewOnTheEngine, ALocalPageShowsInTheWebViewAndItsSpinnerGoesWhenLoaded)
{
    if (const QString why = WebEngineSession::unavailable(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    BrowserTestSession session;
    ASSERT_TRUE(session.start());
    // The tone lasts 20 seconds, and currentTime stays above 0 once it has played, so the playback
    // check below cannot come too late to see it.
    const QString sound = TestMedia::make(QStringLiteral("preview-tone.wav"),
                                          {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                           QStringLiteral("sine=frequency=440:duration=20")});
    ASSERT_FALSE(sound.isEmpty());
    session.site.routeFile(QStringLiteral("/tone.wav"), sound, "audio/wav");
    session.site.route("GET", QStringLiteral("/clip"), [](const HttpRequest&) {
        return HttpResponse::text(200, "<title>Harbour clip</title><body>clip page<audio id='tone' src='/tone.wav' autoplay></audio></body>",
                                  "text/html");
    });
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
    YouTubeSearchResult video;
    video.id = QStringLiteral("clip-1");
    video.title = QStringLiteral("Harbour clip");
    video.url = session.site.url(QStringLiteral("/clip")).toString();
    // The session is declared before the dialog, so the dialog is destroyed first, while the
    // engine that made its view still stands. The lambda copies the pointer and awaits nothing.
    WebViewFactory* factory = session.engine.factory();
    VideoPreviewDialog dialog({.video = video,
                               .onDownload = {},
                               .webViews = [factory]() -> QCoro::Task<WebViewFactory*> { co_return factory; }});
    dialog.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.playerState() == VideoPreviewDialog::PlayerState::webView; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.isPageLoading(); }, 60000));
    EXPECT_EQ(dialog.webView()->page()->url(), QUrl(video.url));
    // Exactly one request: a page loaded twice would count 2 here.
    EXPECT_EQ(session.site.requestCount(QStringLiteral("/clip")), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.webView()->page()->title() == "Harbour clip"; }, 10000));
    QByteArray agent;
    // The page's sound is requested from the same server, so the path picks out the request made
    // for the page itself.
    for (const HttpRequest& request : session.site.requests())
        if (request.path == QLatin1String("/clip"))
            agent = request.header("User-Agent");
    EXPECT_EQ(QString::fromUtf8(agent), *VideoPreviewDialog::webViewOptions().userAgent);
    // Without a click in the page: playing, not held for the user's gesture.
    const auto playing = [&] {
        // Empty means no answer yet, which differs from an answer of false. The script's result
        // comes later through the callback, so the wait must run the event loop, and the && keeps
        // an empty answer from being read.
        std::optional<QVariant> answer;
        dialog.webView()->page()->runJavaScript(QStringLiteral("document.getElementById('tone').currentTime > 0"),
                                                [&answer](const QVariant& value) { answer = value; });
        return QTest::qWaitFor([&] { return answer.has_value(); }, 10000) && answer->toBool();
    };
    // Each round runs the script afresh: a currentTime still at 0 answers false and is asked
    // again.
    EXPECT_TRUE(QTest::qWaitFor(playing, 30000));
}

// The embedded player's full-screen button, inside a frame of the page, fills the screen with the
// player, and leaving the mode puts it back into the dialog.
TEST(VideoPreviewOnTheEngine, APlayerInsideAFrameTakesTheWholeScreenAndGivesItBack)
{
    if (const QString why = WebEngineSession::unavailable(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    BrowserTestSession session;
    ASSERT_TRUE(session.start());
    // The button fills the frame, so a click at the centre of the view lands on it without working
    // out coordinates.
    session.site.route("GET", QStringLiteral("/player"), [](const HttpRequest&) {
        return HttpResponse::text(200,
                                  "<body style='margin:0'><button id='full' style='width:100vw;height:100vh' "
                                  "onclick='document.documentElement.requestFullscreen()'>full screen</button></body>",
                                  "text/html");
    });
    // Without allowfullscreen the browser refuses a full-screen request from inside the frame.
    session.site.route("GET", QStringLiteral("/watch"), [](const HttpRequest&) {
        return HttpResponse::text(200,
                                  "<title>Watch</title><body style='margin:0'><iframe src='/player' allowfullscreen "
                                  "style='border:0;width:100vw;height:100vh'></iframe></body>",
                                  "text/html");
    });
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
    YouTubeSearchResult video;
    video.id = QStringLiteral("clip-2");
    video.title = QStringLiteral("Watch");
    video.url = session.site.url(QStringLiteral("/watch")).toString();
    WebViewFactory* factory = session.engine.factory();
    VideoPreviewDialog dialog({.video = video,
                               .onDownload = {},
                               .webViews = [factory]() -> QCoro::Task<WebViewFactory*> { co_return factory; }});
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.playerState() == VideoPreviewDialog::PlayerState::webView; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.isPageLoading(); }, 60000));
    // Gives the script's value, or an invalid QVariant after 10 seconds, which toBool() reads as
    // false.
    const auto ask = [&](const QString& script) {
        std::optional<QVariant> answer;
        dialog.webView()->page()->runJavaScript(script, [&answer](const QVariant& value) { answer = value; });
        return QTest::qWaitFor([&] { return answer.has_value(); }, 10000) ? *answer : QVariant();
    };
    // The outer page can read the frame's document because both come from one origin. A click
    // before the frame is complete could miss the button.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ask(QStringLiteral("window.frames.length === 1 && window.frames[0].document.readyState === 'complete'")).toBool(); }, 10000));
    // The page's own click: the engine's surface takes the pointer where the button is.
    QWidget* surface = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QWidget* child : dialog.webView()->findChildren<QWidget*>())
            if (child->focusProxy())
                surface = child->focusProxy();
        return surface != nullptr && surface->isVisible();
    }, 10000));
    // Browsers grant requestFullscreen only on a user's gesture, so this is a mouse event on the
    // widget and not a script's click().
    QTest::mouseClick(surface, Qt::LeftButton, {}, surface->rect().center());
    // While an element inside a frame is full screen, the outer document reports the iframe as its
    // own fullscreenElement, so asking the top page is enough.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ask(QStringLiteral("document.fullscreenElement !== null")).toBool(); }, 10000));
    QWidget* whole = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == QLatin1String("web-view-full-screen") && top->isVisible())
            whole = top;
    ASSERT_NE(whole, nullptr);
    EXPECT_TRUE(whole->isFullScreen());
    // The same surface widget has moved out of the dialog's view, so the full-screen window shows
    // the running page and not a second copy.
    EXPECT_FALSE(dialog.webView()->isAncestorOf(surface));

    // exitFullscreen() returns a promise; the trailing true makes the script end in a plain value.
    ask(QStringLiteral("document.exitFullscreen(); true"));
    // The pointer found before the click is used again: the very same widget has to return to the
    // view.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.webView()->isAncestorOf(surface); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ask(QStringLiteral("document.fullscreenElement !== null")).toBool(); }, 10000));
}
