// The hosted web view and the profile's cookie store on the real engine: a page's HttpOnly cookie
// is read back for its host, an address set before the view exists is requested once, pausing
// and resuming ends in the last state, a blocked frame is never requested, and a sign-in view
// has no script bridge.
#include "core/auth/data/native_cookie_extractor.h"
#include "core/auth/data/web_view_cookie_snapshot_service.h"
#include "core/errors/general_errors.h"
#include "core/l10n/localization.h"
#include "core/services/web_view_environment_service.h"
#include "core/services/web_view_factory.h"
#include "features/browser/domain/content_filters.h"
#include "support/await.h"
#include "support/temp_environment.h"
#include "support/test_media.h"
#include "support/test_http_server.h"
#include "support/test_paths.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// The initializer runs before main, so the variable is in the environment before any test can load
// the engine. The bool exists only to give the lambda a place to run.
[[maybe_unused]] const bool kHostedSandboxOff = [] {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    return true;
}();

// The skip check and the engine factory both use this path, so what is checked is what gets
// loaded.
const QString kHostedEngine = tarvo::test::buildDir() + QStringLiteral("/bin/libtarvo_webengine.so");

// Skipping in SetUp keeps the test body from running at all, so the body can assume the library
// file exists.
class HostedWebViewTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        if (!QFileInfo::exists(kHostedEngine))
            GTEST_SKIP() << "the web engine's library was not built";
    }
};

// Compares whole paths and counts repeats, so 1 means loaded exactly once and 0 means the server
// never saw the address.
int requestsTo(const TestHttpServer& site, const QString& path)
{
    int count = 0;
    for (const HttpRequest& request : site.requests())
        count += request.path == path ? 1 : 0;
    return count;
}

} // namespace

// One long sequence over a single service, server and window. The order matters: /second sets the
// cookie that the extractor, the snapshot and yt-dlp then use, and it is cleared only after them.
// The later views share the same factory and differ in their options.
TEST_F(HostedWebViewTest, CookiesDeferredLoadsPauseFramesAndTheSignInMode)
{
    TestHttpServer site;
    ASSERT_TRUE(site.start());
    site.route("GET", QStringLiteral("/first"), [](const HttpRequest&) {
        return HttpResponse::text(200, "<title>first</title>", "text/html");
    });
    site.route("GET", QStringLiteral("/second"), [](const HttpRequest&) {
        // The first frame points at another host and is the one to be refused; the second is
        // served here and must load. HttpOnly hides the cookie from page scripts, so reading it
        // back has to go through the profile's store.
        return HttpResponse::text(200, "<title>second</title><iframe src=\"http://localhost:1/ad\"></iframe>"
                                       "<iframe src=\"/frame\"></iframe>", "text/html")
            .withHeader("Set-Cookie", "tarvo_session=signed-in; Max-Age=3600; Path=/; HttpOnly");
    });
    site.route("GET", QStringLiteral("/frame"), [](const HttpRequest&) { return HttpResponse::text(200, "frame", "text/html"); });

    env.keepUntilProgramEnd();
    // The folders lie under the test's temporary environment, so the profile starts without
    // cookies from elsewhere.
    WebViewEnvironmentService service(
        [this] {
            return WebViewEnvironmentService::Folders{env.path(QStringLiteral("support")), env.path(QStringLiteral("data")),
                                                      QStringLiteral("tarvo")};
        },
        WebViewEnvironmentService::engineFactory(kHostedEngine));
    // The environment and its factory are asked for only after init has completed.
    awaitTask(service.init());
    WebViewFactory* factory = service.environment()->viewFactory();
    ASSERT_NE(factory, nullptr);

    // Both lists are declared before the window and so are destroyed after it; the callbacks write
    // to them by reference.
    QStringList finished;
    QStringList frames;
    WebViewNavigationCallbacks callbacks;
    callbacks.onPageFinished = [&finished](QString url) { finished << url; };
    callbacks.onNavigationRequest = [&frames](QString url, bool mainFrame) {
        if (!mainFrame)
            frames << url;
        // The browser refuses what its filters block; localhost:1 stands for an ad host here.
        return mainFrame || !url.contains(QLatin1String("localhost:1"));
    };
    AppWebViewOptions options;
    options.initialUrl = site.url(QStringLiteral("/first")).toString();
    QWidget window;
    AppWebViewController* view = factory->createController(options, callbacks, &window);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isNativeViewCreationPending());
    EXPECT_FALSE(view->canGoBack());
    // Called while the native view is still pending, so this address has to replace initialUrl
    // rather than follow it. The counts below check that: one request for /second, none for
    // /first.
    view->loadUrl(site.url(QStringLiteral("/second")).toString());
    view->buildWidget(&window)->resize(400, 300);
    window.resize(400, 300);
    window.show();
    // The long limit leaves room for the engine's first start; the wait ends as soon as one page
    // has finished.
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.size() >= 1; }, 60000)) << finished.join(u' ').toStdString();
    EXPECT_FALSE(view->isNativeViewCreationPending());
    EXPECT_EQ(requestsTo(site, QStringLiteral("/second")), 1);
    EXPECT_EQ(requestsTo(site, QStringLiteral("/first")), 0);
    // No events are processed between these calls, so the state must follow the last call even
    // when the engine has had no time to act on the earlier ones.
    view->pause();
    view->resume();
    view->pause();
    EXPECT_TRUE(view->isPaused());
    view->resume();
    EXPECT_FALSE(view->isPaused());
    EXPECT_EQ(view->mediaScriptsInstalled(), false);
    // The permitted frame can be requested after the page itself, so it gets a wait of its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return requestsTo(site, QStringLiteral("/frame")) == 1; }, 30000));
    EXPECT_TRUE(std::any_of(frames.begin(), frames.end(), [](const QString& f) { return f.contains(QLatin1String("localhost:1")); }));

    // The page's HttpOnly cookie, read as downloads read it.
    NativeCookieExtractor extractor(service);
    // Cookies are kept per host without the port, so the server's changing port plays no part in
    // the lookup.
    const QList<NativeCookie> cookies = awaitTask(extractor.getCookiesForDomain(QStringLiteral("127.0.0.1")));
    const auto found = std::find_if(cookies.begin(), cookies.end(), [](const NativeCookie& c) { return c.name == u"tarvo_session"; });
    // Has to stop the test here, since the iterator is dereferenced next.
    ASSERT_NE(found, cookies.end());
    EXPECT_TRUE(found->httpOnly);
    EXPECT_EQ(found->value, QStringLiteral("signed-in"));
    // The request-URL snapshot of the page lets yt-dlp fetch a file that is refused without it.
    const QString media = TestMedia::mp4(1);
    ASSERT_FALSE(media.isEmpty());
    QFile mediaFile(media);
    ASSERT_TRUE(mediaFile.open(QIODevice::ReadOnly));
    const QByteArray mediaBytes = mediaFile.readAll();
    // Answers 403 unless the session cookie is sent, so the same address fails or succeeds by the
    // cookie alone. The bytes are captured by value and stay valid for every later request.
    site.route("GET", QStringLiteral("/media/clip.mp4"), [mediaBytes](const HttpRequest& request) {
        if (!request.header("Cookie").contains("tarvo_session=signed-in"))
            return HttpResponse::text(403, "signed-in users only", "text/plain");
        // The helper sets status and content type; the binary clip then replaces the empty body.
        HttpResponse response = HttpResponse::text(200, QByteArray(), "video/mp4");
        response.body = mediaBytes;
        return response;
    });
    WebViewCookieSnapshotService snapshots([&extractor](QString domain) { return extractor.getCookiesForDomain(std::move(domain)); });
    const std::optional<QString> text =
        awaitTask(snapshots.netscapeForRequestUrls({site.url(QStringLiteral("/second")).toString()}));
    ASSERT_TRUE(text.has_value());
    // Netscape cookie lines are tab-separated with name and value last, hence the two tabs. Path=/
    // makes the cookie taken for /second valid for /media/clip.mp4 too.
    EXPECT_TRUE(text->contains(QStringLiteral("\ttarvo_session\tsigned-in")));
    const QString ytDlp = QStandardPaths::findExecutable(QStringLiteral("yt-dlp"));
    // Without yt-dlp on the PATH only this block is left out; the checks after it still run.
    if (!ytDlp.isEmpty()) {
        const QString cookieFile = env.writeFile(QStringLiteral("cookies.txt"), text->toUtf8());
        const auto fetch = [&](const QStringList& extra, const QString& out) {
            QProcess run;
            // --no-config keeps a user's own settings, which could supply cookies, out of both
            // runs, so extra is the only difference between them.
            run.start(ytDlp, QStringList{QStringLiteral("--no-config"), QStringLiteral("--no-playlist"), QStringLiteral("-o"), out} +
                                 extra + QStringList{site.url(QStringLiteral("/media/clip.mp4")).toString()});
            EXPECT_TRUE(run.waitForFinished(120000));
            return run.exitCode();
        };
        EXPECT_NE(fetch({}, env.path(QStringLiteral("without.mp4"))), 0);
        EXPECT_FALSE(QFileInfo::exists(env.path(QStringLiteral("without.mp4"))));
        EXPECT_EQ(fetch({QStringLiteral("--cookies"), cookieFile}, env.path(QStringLiteral("with.mp4"))), 0);
        // An equal size shows that the whole clip arrived, not a short error text.
        EXPECT_EQ(QFileInfo(env.path(QStringLiteral("with.mp4"))).size(), mediaBytes.size());
    }
    EXPECT_TRUE(awaitTask(extractor.clearCookies()));
    EXPECT_TRUE(awaitTask(extractor.getCookiesForDomain(QStringLiteral("127.0.0.1"))).isEmpty());

    // The one bridge: a channel added before the view exists hears the page; a message over
    // 512 KiB is dropped, one without arguments arrives as none.
    QList<std::optional<QString>> heard;
    AppWebViewOptions bridged;
    bridged.initialUrl = site.url(QStringLiteral("/first")).toString();
    QStringList bridgedLoads;
    WebViewNavigationCallbacks bridgedCallbacks;
    bridgedCallbacks.onPageFinished = [&bridgedLoads](QString url) { bridgedLoads << url; };
    AppWebViewController* page = factory->createController(bridged, bridgedCallbacks, &window);
    page->addJavaScriptChannel(QStringLiteral("spaUrlChange"), [](std::optional<QString>) {});
    // Registers the same name again; messages have to reach this handler, not the empty one before
    // it.
    page->addJavaScriptChannel(QStringLiteral("spaUrlChange"), [&heard](std::optional<QString> text) { heard << text; });
    page->buildWidget(&window)->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bridgedLoads.isEmpty(); }, 60000));
    // 600 * 1024 is 614,400 characters, above the limit of 524,288 bytes. It is posted first, so
    // if it got through it would stand ahead of "small" in the list.
    page->runJavaScript(QStringLiteral("window.spaUrlChange.postMessage('x'.repeat(600 * 1024));"
                                       "window.spaUrlChange.postMessage('small');"
                                       "window.spaUrlChange.postMessage();"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard.size() >= 2; }, 30000)) << heard.size();
    // Gives a surplus message time to arrive; the exact comparison would then fail.
    QTest::qWait(200);
    EXPECT_EQ(heard, (QList<std::optional<QString>>{QStringLiteral("small"), std::nullopt}));

    // A sign-in view has no bridge.
    AppWebViewOptions signIn;
    signIn.initialUrl = site.url(QStringLiteral("/first")).toString();
    signIn.mode = AppWebViewMode::authentication;
    AppWebViewController* login = factory->createController(signIn, {}, &window);
    EXPECT_FALSE(login->mediaBridgeToken().has_value());
    EXPECT_EQ(login->mediaScriptsInstalled(), false);
    // Adding a channel in this mode must throw, not be silently ignored.
    EXPECT_THROW(login->addJavaScriptChannel(QStringLiteral("x"), [](std::optional<QString>) {}), StateError);

    // A view given a user agent of its own sends it and shows it to its page's scripts; a view
    // without one keeps the engine's.
    QList<QByteArray> agentsSent;
    site.route("GET", QStringLiteral("/agent"), [&agentsSent](const HttpRequest& request) {
        agentsSent << request.header("User-Agent");
        return HttpResponse::text(200, "<title>agent</title>", "text/html");
    });
    // Each call makes a new view, loads /agent and returns what the page's script sees, while the
    // route records the header sent. An empty result means the script gave no answer.
    const auto agentOf = [&](std::optional<QString> userAgent) {
        AppWebViewOptions options;
        options.initialUrl = site.url(QStringLiteral("/agent")).toString();
        options.userAgent = std::move(userAgent);
        // Shared with the callback, because the view belongs to the window and can outlive this
        // call.
        auto loaded = std::make_shared<bool>(false);
        WebViewNavigationCallbacks callbacks;
        callbacks.onPageFinished = [loaded](QString) { *loaded = true; };
        AppWebViewController* view = factory->createController(options, callbacks, &window);
        view->buildWidget(&window)->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return *loaded; }, 60000));
        std::optional<QString> shown;
        view->runJavaScriptReturningResult(QStringLiteral("navigator.userAgent"), [&shown](QVariant answer) { shown = answer.toString(); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown.has_value(); }, 10000));
        return shown.value_or(QString());
    };
    EXPECT_EQ(agentOf(QStringLiteral("TarvoCheck/2.0 (a view of its own)")), QStringLiteral("TarvoCheck/2.0 (a view of its own)"));
    // Guards last(), which must not be called on an empty list.
    ASSERT_FALSE(agentsSent.isEmpty());
    EXPECT_EQ(agentsSent.last(), QByteArray("TarvoCheck/2.0 (a view of its own)"));
    const QString engines = agentOf(std::nullopt);
    EXPECT_FALSE(engines.isEmpty());
    EXPECT_NE(engines, QStringLiteral("TarvoCheck/2.0 (a view of its own)"));
    // Header and script must also agree when the engine supplies the agent itself.
    EXPECT_EQ(agentsSent.last(), engines.toUtf8());

    // The notice that covers a view slow to come up speaks the program's language.
    Localization::instance().load(QStringLiteral("ar"));
    AppWebViewOptions slow;
    slow.initialUrl = site.url(QStringLiteral("/first")).toString();
    // The labels are looked up straight after building, with no wait for the view to come up.
    QWidget* covered = factory->createController(slow, {}, &window)->buildWidget(&window);
    auto* noticeTitle = covered->findChild<QLabel*>(QStringLiteral("webview_recovery_title"));
    auto* noticeText = covered->findChild<QLabel*>(QStringLiteral("webview_recovery_text"));
    // English is restored before the first assertion that can end the test, so a failure cannot
    // leave Arabic loaded for later tests. The notice keeps the texts it was built with.
    Localization::instance().load(QStringLiteral("en"));
    ASSERT_TRUE(noticeTitle && noticeText);
    EXPECT_EQ(noticeTitle->text(), QStringLiteral("تعذّر تشغيل محرك المتصفح"));
    EXPECT_EQ(noticeText->text(), QStringLiteral("لا يزال عارض الويب المدمج قيد التشغيل. إذا استمر ذلك، فأعد تشغيل التطبيق."));
}
