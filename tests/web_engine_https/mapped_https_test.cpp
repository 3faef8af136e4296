// The in-app browser on real site names over HTTPS: the engine maps www.youtube.com,
// www.tiktok.com and an ad host to a TLS server on 127.0.0.1 whose test authority the engine trusts from the
// temporary HOME's certificate database. A plain-HTTP address of a mapped site is upgraded while
// one of 127.0.0.1 is not; a YouTube page gets no ad filter and no scan, its Secure, HttpOnly
// cookies are lines of the platform snapshot and its player data one stored snapshot; a TikTok
// photo post's own catalog request gets the post's images. A page's frame on the ad host is never
// requested and its window.open to a foreign site opens nothing. A failed YouTube download's page,
// whose player fetches its streams from the mapped video CDN, finishes it from the page's button.
#include "core/auth/data/native_cookie_extractor.h"
#include "core/auth/data/web_view_cookie_snapshot_service.h"
#include "core/l10n/localization.h"
#include "core/providers/provider_container.h"
#include "core/services/browser_preferences.h"
#include "core/services/youtube_web_view_snapshot_service.h"
#include "features/browser/data/services/web_view_extension_providers.h"
#include "features/browser/domain/content_filters.h"
#include "features/browser/presentation/providers/browser_media_providers.h"
#include "features/browser/presentation/browser_screen/browser_screen.h"
#include "core/theme/app_theme.h"
#include "support/test_paths.h"
#include "support/await.h"
#include "support/browser_test_session.h"
#include "features/browser/presentation/providers/youtube_stream_capture.h"
#include "support/nss_test_authority.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QTest>

#include <atomic>
#include <memory>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// The TLS server the mapped names reach. The engine reads its resolver rules once, when it starts,
// so the server is up before the first test and stays for the whole run.
class MappedSitesEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        server = std::make_unique<TestHttpServer>(TestHttpServer::Scheme::https);
        if (!server->start())
            return;
        const QString port = QString::number(server->port());
        QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        flags += " --host-resolver-rules=\"MAP www.youtube.com 127.0.0.1:" + port.toUtf8() + ", MAP www.tiktok.com 127.0.0.1:" +
                 port.toUtf8() + ", MAP doubleclick.net 127.0.0.1:" + port.toUtf8() +
                 ", MAP rr1---sn-tarvo.googlevideo.com 127.0.0.1:" + port.toUtf8() + ", MAP myaccount.google.com 127.0.0.1:" +
                 port.toUtf8() + "\"";
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    void TearDown() override { server.reset(); }

    static std::unique_ptr<TestHttpServer> server;
};

std::unique_ptr<TestHttpServer> MappedSitesEnvironment::server;

[[maybe_unused]] ::testing::Environment* const kMappedSites = ::testing::AddGlobalTestEnvironment(new MappedSitesEnvironment);

// A watch page that counts how often its page data is read (once in each capture).
const char* const kWatchPage = R"(<html><head><title>Watch page</title><script>
window.__playerReads = 0;
var playerResponse = {videoDetails: {videoId: 'abcdefghijk', title: 'Harbour'},
                      streamingData: {adaptiveFormats: [{itag: 251, mimeType: 'audio/webm'}]}};
window.ytInitialPlayerResponse = playerResponse;
window.ytcfg = {data_: {INNERTUBE_CLIENT_NAME: 'WEB'}};
var initialData = {contents: {}};
Object.defineProperty(window, 'ytInitialData', {get: function () { window.__playerReads++; return initialData; }});
</script></head><body>signed in <a href="https://www.youtube.com/watch?v=zyxwvutsrqp">next</a></body></html>)";

const char* const kPhotoPostPage = R"(<html><head><title>Photo post</title></head><body>
<script>
document.addEventListener('__tarvo_inapp_download_result', function (e) {
  var reply = JSON.parse(e.detail);
  document.title = reply.ok ? 'images:' + reply.value.images.map(function (i) { return i.label; }).join('|') +
                              ';sources:' + reply.value.sources.length : 'error:' + reply.error;
});
var asked = false;
document.addEventListener('__pelkin_media_host_ready', function () {
  if (asked) return;
  asked = true;
  document.dispatchEvent(new CustomEvent('__tarvo_inapp_download_request', {detail: JSON.stringify({
    type: 'resolve-platform-catalog', requestId: '11111111-2222-3333-4444-555555555555', payload: {pageUrl: location.href}})}));
});
document.dispatchEvent(new CustomEvent('__pelkin_media_host_request'));
</script></body></html>)";

// The engine open over the mapped sites, the test authority trusted in the process's HOME, whose
// database the engine opens when it first checks a certificate.
void startMappedSession(BrowserTestSession& session)
{
    const QString untrusted = trustTestAuthorityIn(qEnvironmentVariable("HOME"));
    ASSERT_TRUE(untrusted.isEmpty()) << untrusted.toStdString();
    ASSERT_TRUE(session.start());
}

QString activeTitle(BrowserScreen& screen)
{
    AppWebViewController* controller = screen.controllerFor(screen.tabState().activeTabId);
    return controller ? controller->title().value_or(QString()) : QString();
}

QString activeUrl(BrowserScreen& screen)
{
    AppWebViewController* controller = screen.controllerFor(screen.tabState().activeTabId);
    return controller ? controller->currentUrl().value_or(QString()) : QString();
}

} // namespace

TEST(MappedHttpsSites, UpgradesMappedHttpKeepsSecureCookiesAndOneSnapshotAndAnswersATikTokPostsCatalog)
{
    if (const QString why = WebEngineSession::unavailable(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    ASSERT_TRUE(MappedSitesEnvironment::server);
    TestHttpServer& mapped = *MappedSitesEnvironment::server;
    BrowserTestSession session;
    ASSERT_NO_FATAL_FAILURE(startMappedSession(session));
    mapped.route("GET", QStringLiteral("/upgraded"), [](const HttpRequest&) {
        return HttpResponse::text(200, "<html><head><title>Upgraded page</title></head><body>over TLS</body></html>", "text/html");
    });
    mapped.route("GET", QStringLiteral("/watch"), [](const HttpRequest&) {
        return HttpResponse::text(200, kWatchPage, "text/html")
            .withHeader("Set-Cookie", "LOGIN_INFO=signed-in-session; Max-Age=3600; Path=/; Secure; HttpOnly")
            .withHeader("Set-Cookie", "SAPISID=api-key; Max-Age=3600; Path=/; Secure");
    });
    mapped.route("GET", QStringLiteral("/@ann/photo/7301234567890"), [](const HttpRequest&) {
        return HttpResponse::text(200, kPhotoPostPage, "text/html");
    });
    session.site.route("GET", QStringLiteral("/plain"), [](const HttpRequest&) {
        return HttpResponse::text(200, "<html><head><title>Plain page</title></head><body>"
                                       "<a href=\"https://www.youtube.com/watch?v=zyxwvutsrqp\">a video</a></body></html>", "text/html");
    });
    // The post's catalogue: three pictures and the post's sound.
    auto catalogue = std::make_shared<WebViewTikTokCatalogResolver>();
    QStringList cataloguesAsked;
    catalogue->extractInfo = [&cataloguesAsked](QString url) -> QCoro::Task<GalleryDlInfo> {
        cataloguesAsked << url;
        GalleryDlInfo info;
        for (int i = 1; i <= 3; ++i)
            info.items << GalleryDlItem{i, QStringLiteral("https://p16.tiktokcdn.com/%1.jpeg").arg(i), std::nullopt, QStringLiteral("jpeg")};
        info.items << GalleryDlItem{4, QStringLiteral("https://sf16.tiktokcdn.com/sound.mp3"), std::nullopt, QStringLiteral("mp3")};
        co_return info;
    };
    session.container.overrideWithValue(webViewTikTokCatalogResolverProvider, catalogue);

    BrowserScreen screen(session.container, *session.engine.factory(), MediaSniffPanelServices{});
    screen.resize(900, 600);
    screen.show();
    screen.setActive(true);

    // A mapped site's plain address is loaded over TLS; one on this machine stays as it is.
    screen.loadActiveUrl(QStringLiteral("http://www.youtube.com/upgraded"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return activeTitle(screen) == u"Upgraded page"; }, 60000)) << activeUrl(screen).toStdString();
    EXPECT_EQ(activeUrl(screen), QStringLiteral("https://www.youtube.com/upgraded"));
    EXPECT_EQ(mapped.requestCount(QStringLiteral("/upgraded")), 1);
    const QString plain = session.site.url(QStringLiteral("/plain")).toString();
    screen.loadActiveUrl(plain);
    ASSERT_TRUE(QTest::qWaitFor([&] { return activeTitle(screen) == u"Plain page"; }, 30000)) << activeUrl(screen).toStdString();
    EXPECT_EQ(activeUrl(screen), plain);
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.container.read(browserPageUrlProvider).value() == plain; }, 30000));
    // That page is filtered and scanned: its video link is found.
    EXPECT_TRUE(screen.lastInjectedScripts().contains(AdBlockService().generateHideAdsScript()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.detectedVideos().isEmpty(); }, 20000));

    // The watch page's signed-in Secure cookies, an HttpOnly one among them, are the platform
    // snapshot's lines.
    screen.loadActiveUrl(QStringLiteral("https://www.youtube.com/watch?v=abcdefghijk"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return activeTitle(screen) == u"Watch page"; }, 30000)) << activeUrl(screen).toStdString();
    const QString watch = QStringLiteral("https://www.youtube.com/watch?v=abcdefghijk");
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.container.read(browserPageUrlProvider).value() == watch; }, 30000));
    // A YouTube page gets neither the ad filter nor the scan.
    EXPECT_FALSE(screen.lastInjectedScripts().contains(AdBlockService().generateHideAdsScript()));
    // Its player data is read into the snapshot store once; the later reads of the capture find
    // it fresh and run no script.
    YouTubeWebViewSnapshotService& youTube = session.container.read(youTubeWebViewSnapshotServiceProvider);
    ASSERT_TRUE(QTest::qWaitFor([&] { return youTube.hasFreshForUrl(QStringLiteral("https://www.youtube.com/watch?v=abcdefghijk")); },
                                20000));
    QTest::qWait(2500);
    std::optional<int> reads;
    screen.controllerFor(screen.tabState().activeTabId)->runJavaScriptReturningResult(QStringLiteral("window.__playerReads"),
                                                                                   [&reads](QVariant answer) { reads = answer.toInt(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return reads.has_value(); }, 10000));
    EXPECT_EQ(*reads, 1);
    EXPECT_TRUE(screen.detectedVideos().isEmpty());
    EXPECT_EQ(youTube.forUrl(QStringLiteral("https://www.youtube.com/watch?v=abcdefghijk"))->videoId, QStringLiteral("abcdefghijk"));
    NativeCookieExtractor extractor(session.engine.service());
    WebViewCookieSnapshotService snapshots([&extractor](QString domain) { return extractor.getCookiesForDomain(std::move(domain)); });
    std::optional<QString> snapshot;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            snapshot = awaitTask(snapshots.netscapeForUrl(QStringLiteral("https://www.youtube.com/watch?v=abcdefghijk")));
            return snapshot && snapshot->contains(QStringLiteral("\tLOGIN_INFO\tsigned-in-session"));
        },
        20000))
        << snapshot.value_or(QStringLiteral("(none)")).toStdString();
    EXPECT_TRUE(snapshot->contains(QStringLiteral("\tSAPISID\tapi-key")));
    QStringList sidLines;
    for (const QString& line : snapshot->split(u'\n'))
        if (line.contains(QStringLiteral("\tLOGIN_INFO\t")))
            sidLines << line;
    ASSERT_EQ(sidLines.size(), 1);
    EXPECT_EQ(sidLines.first().section(u'\t', 3, 3), QStringLiteral("TRUE")) << sidLines.first().toStdString();

    // The photo post's page asks for its catalog and gets the post's pictures.
    screen.loadActiveUrl(QStringLiteral("https://www.tiktok.com/@ann/photo/7301234567890"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return activeTitle(screen).startsWith(u"images:") || activeTitle(screen).startsWith(u"error:"); },
                                30000))
        << activeTitle(screen).toStdString();
    EXPECT_EQ(activeTitle(screen), QStringLiteral("images:Image 1|Image 2|Image 3;sources:1"));
    EXPECT_EQ(cataloguesAsked, QStringList{QStringLiteral("https://www.tiktok.com/@ann/photo/7301234567890")});
}

// The page menu reads the page's own address: a video page still coming in, which the toolbar has
// not yet taken for a video, already offers its download there.
TEST(MappedHttpsSites, ThePageMenuOffersTheDownloadOfAVideoPageStillLoading)
{
    if (const QString why = WebEngineSession::unavailable(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    ASSERT_TRUE(MappedSitesEnvironment::server);
    TestHttpServer& mapped = *MappedSitesEnvironment::server;
    BrowserTestSession session;
    ASSERT_NO_FATAL_FAILURE(startMappedSession(session));
    auto held = std::make_shared<std::atomic<bool>>(true);
    mapped.route("GET", QStringLiteral("/shorts/slowshort01"), [held](const HttpRequest&) {
        HttpResponse response = HttpResponse::text(200, "<title>Short</title>" + QByteArray(4096, ' ') + "<p>done</p>", "text/html");
        response.trickleBytes = 64;
        response.trickleInterval = std::chrono::milliseconds(20);
        response.trickleHeld = held;
        return response;
    });
    BrowserScreen screen(session.container, *session.engine.factory(), MediaSniffPanelServices{});
    screen.resize(900, 600);
    screen.show();
    screen.setActive(true);
    const QString shortPage = QStringLiteral("https://www.youtube.com/shorts/slowshort01");
    screen.loadActiveUrl(shortPage);
    // Committed and still loading.
    ASSERT_TRUE(QTest::qWaitFor([&] { return activeUrl(screen) == shortPage; }, 60000)) << activeUrl(screen).toStdString();
    ASSERT_NE(activeTitle(screen), QStringLiteral("Short"));
    std::unique_ptr<QMenu> menu(screen.buildContextMenu(&screen));
    held->store(false);
    ASSERT_TRUE(menu);
    ASSERT_GE(menu->actions().size(), 4);
    EXPECT_EQ(menu->actions().first()->objectName(), QStringLiteral("browser_menu_download_video"));
    EXPECT_TRUE(menu->actions().first()->font().bold());
    EXPECT_TRUE(menu->actions().at(1)->isSeparator());
    // For the eye: the video page's menu in each theme.
    ASSERT_TRUE(QTest::qWaitFor([&] { return activeTitle(screen) == u"Short"; }, 30000));
    const QString folder = tarvo::test::buildDir() + QStringLiteral("/screenshots/browser");
    QDir().mkpath(folder);
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
    for (const bool dark : {false, true}) {
        AppTheme::install(*qApp, dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        std::unique_ptr<QMenu> shown(screen.buildContextMenu(&screen));
        shown->popup(screen.mapToGlobal(QPoint(120, 120)));
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        EXPECT_TRUE(shown->grab().save(folder + QStringLiteral("/page-menu-") + (dark ? QStringLiteral("dark") : QStringLiteral("light")) +
                                       QStringLiteral(".png")));
        shown->close();
    }
    AppTheme::resetInstalled();
    qApp->setStyleSheet(QString());
    Localization::instance().unload();
}

TEST(MappedHttpsSites, ABlockedHostsFrameIsNeverRequestedAndAForeignWindowOpenOpensNothing)
{
    if (const QString why = WebEngineSession::unavailable(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    ASSERT_TRUE(MappedSitesEnvironment::server);
    TestHttpServer& mapped = *MappedSitesEnvironment::server;
    BrowserTestSession session;
    ASSERT_NO_FATAL_FAILURE(startMappedSession(session));
    mapped.clearRequests();
    // Both names answer over TLS, so a request that got through would be seen.
    mapped.route("GET", QStringLiteral("/ad"), [](const HttpRequest&) { return HttpResponse::text(200, "an ad", "text/html"); });
    mapped.route("GET", QStringLiteral("/popup"), [](const HttpRequest&) { return HttpResponse::text(200, "a pop-up", "text/html"); });
    session.site.route("GET", QStringLiteral("/framed"), [](const HttpRequest&) {
        return HttpResponse::text(200, R"(<html><head><title>Framed page</title></head><body>
<iframe src="https://doubleclick.net/ad"></iframe><iframe src="/frame"></iframe>
<script>
window.addEventListener('load', function () {
  var opened = window.open('https://www.youtube.com/popup');
  document.title = 'opened:' + (opened ? 'window' : 'none');
});
</script></body></html>)", "text/html");
    });
    session.site.route("GET", QStringLiteral("/frame"), [](const HttpRequest&) { return HttpResponse::text(200, "own frame", "text/html"); });

    BrowserScreen screen(session.container, *session.engine.factory(), MediaSniffPanelServices{});
    screen.resize(900, 600);
    screen.show();
    screen.setActive(true);
    screen.loadActiveUrl(session.site.url(QStringLiteral("/framed")).toString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return activeTitle(screen).startsWith(u"opened:"); }, 60000)) << activeTitle(screen).toStdString();
    // The page's own frame is asked for before the tab's address has followed the page: it loads.
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.site.requestCount(QStringLiteral("/frame")) == 1; }, 20000));
    // A late request would still be logged: the engine is given time to make one.
    QTest::qWait(1500);
    EXPECT_EQ(mapped.requestCount(QStringLiteral("/ad")), 0);
    EXPECT_EQ(mapped.requestCount(QStringLiteral("/popup")), 0);
    EXPECT_EQ(screen.tabState().tabs.size(), 1);
    EXPECT_EQ(activeUrl(screen), session.site.url(QStringLiteral("/framed")).toString());

    // With the filters off the same frame loads, so the refusal above was theirs; the pop-up still
    // opens nothing, as the view itself refuses every new window.
    awaitTask(session.container.read(adBlockEnabledProvider).setValue(false));
    awaitTask(session.container.read(popupBlockEnabledProvider).setValue(false));
    screen.controllerFor(screen.tabState().activeTabId)->reload();
    EXPECT_TRUE(QTest::qWaitFor([&] { return mapped.requestCount(QStringLiteral("/ad")) == 1; }, 30000));
    EXPECT_EQ(mapped.requestCount(QStringLiteral("/popup")), 0);
}

namespace {

// A short's page whose player keeps fetching a 1080p video stream and its audio from the video
// CDN, with a stand-in of the media agent's download button.
const char* const kRecoveryPage = R"(<html><head><title>Recovery page</title></head><body>
<div id="__tarvo-youtube-download"></div>
<script>
var host = document.getElementById('__tarvo-youtube-download');
var button = document.createElement('button');
button.textContent = 'Download';
host.attachShadow({mode: 'open'}).appendChild(button);
button.addEventListener('click', function () {
  window.TarvoYouTubeDownload.postMessage(JSON.stringify({type: 'download'}));
});
var cdn = 'https://rr1---sn-tarvo.googlevideo.com/videoplayback?expire=' + (Math.floor(Date.now() / 1000) + 21600) +
          '&id=o-harbour&pot=MnQtVG9rZW5fb2ZfdGhlX3BhZ2U-&rn=1&range=0-99';
var rounds = 0;
function play() {
  fetch(cdn + '&itag=137&mime=video%2Fmp4&height=1080&fps=30', {mode: 'no-cors'}).catch(function () {});
  fetch(cdn + '&itag=140&mime=audio%2Fmp4', {mode: 'no-cors'}).catch(function () {});
  if (++rounds < 40) setTimeout(play, 500);
}
window.addEventListener('load', function () { setTimeout(play, 300); });
</script></body></html>)";

} // namespace

TEST(MappedHttpsSites, AFailedYouTubeDownloadFinishesFromTheStreamsItsPagePlays)
{
    if (const QString why = WebEngineSession::unavailable(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    ASSERT_TRUE(MappedSitesEnvironment::server);
    TestHttpServer& mapped = *MappedSitesEnvironment::server;
    BrowserTestSession session;
    ASSERT_NO_FATAL_FAILURE(startMappedSession(session));
    const QString page = QStringLiteral("https://www.youtube.com/shorts/harbour1234");
    mapped.route("GET", QStringLiteral("/shorts/harbour1234"), [](const HttpRequest&) {
        return HttpResponse::text(200, kRecoveryPage, "text/html");
    });
    mapped.route("GET", QStringLiteral("/videoplayback"), [](const HttpRequest&) {
        return HttpResponse::text(200, QByteArray(100, 'x'), "application/vnd.yt-ump");
    });
    // The hand-off's materialiser records what it is given.
    struct Sent {
        BrowserDownloadEnvelope envelope;
        BrowserHeaderScopes headers;
        std::optional<QString> token;
    };
    auto sent = std::make_shared<QList<Sent>>();
    auto services = std::make_shared<YouTubeBrowserRecoveryServices>();
    services->materialize = [sent](BrowserDownloadEnvelope envelope, std::optional<QString>, BrowserHeaderScopes headers,
                                   std::optional<QString> token) -> QCoro::Task<Result<DownloadEntity>> {
        sent->append({std::move(envelope), std::move(headers), std::move(token)});
        DownloadEntity queued;
        queued.id = 5;
        co_return Result<DownloadEntity>::success(queued);
    };
    session.container.overrideWithValue(youtubeBrowserRecoveryServicesProvider, services);

    BrowserScreen screen(session.container, *session.engine.factory(), MediaSniffPanelServices{});
    screen.resize(900, 600);
    screen.show();
    screen.setActive(true);
    DownloadEntity failed;
    failed.id = 9;
    failed.url = page;
    failed.title = QStringLiteral("Harbour");
    failed.status = DownloadStatus::failed;
    YouTubeBrowserRecoveryNotifier& recovery = session.container.read(youtubeBrowserRecoveryProvider);
    recovery.begin(failed);
    screen.loadActiveUrl(page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return recovery.state().status == YouTubeBrowserRecoveryStatus::ready; }, 60000))
        << "streams captured: " << session.container.read(youtubeWebViewStreamsProvider).state().size()
        << ", CDN requests: " << mapped.requestCount(QStringLiteral("/videoplayback"));
    EXPECT_TRUE(session.container.read(youtubeWebViewStreamsProvider).isPairReady());

    AppWebViewController* controller = screen.controllerFor(screen.tabState().activeTabId);
    ASSERT_NE(controller, nullptr);
    controller->runJavaScript(QStringLiteral("document.getElementById('__tarvo-youtube-download').shadowRoot.querySelector('button').click()"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return recovery.state().status == YouTubeBrowserRecoveryStatus::started; }, 30000));
    std::optional<QString> button;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            controller->runJavaScriptReturningResult(
                QStringLiteral("(function () { var b = document.getElementById('__tarvo-youtube-download').shadowRoot.querySelector('button');"
                               " return b.title + '|' + b.disabled; })()"),
                [&button](QVariant answer) { button = answer.toString(); });
            QTest::qWait(100);
            return button == QStringLiteral("Download started|true");
        },
        20000))
        << button.value_or(QStringLiteral("(none)")).toStdString();

    // One envelope: the two streams the page played, replayed without their piece parameters,
    // with the headers the engine sent and the page's token.
    ASSERT_EQ(sent->size(), 1);
    const Sent& one = sent->first();
    const BrowserDownloadRecipe& recipe = one.envelope.recipe;
    EXPECT_EQ(recipe.kind, BrowserRecipeKind::resolved);
    EXPECT_EQ(recipe.videoFormatId, QStringLiteral("137"));
    EXPECT_EQ(recipe.audioFormatIds, QStringList{QStringLiteral("140")});
    EXPECT_EQ(one.envelope.selection.container, QStringLiteral("mp4"));
    EXPECT_EQ(recipe.pageUrl, page);
    EXPECT_EQ(recipe.qualityLabel, QStringLiteral("1080p Browser capture"));
    EXPECT_FALSE(recipe.sourceUrl.contains(QStringLiteral("range=")) || recipe.sourceUrl.contains(QStringLiteral("rn=")))
        << recipe.sourceUrl.toStdString();
    EXPECT_EQ(recipe.header(QStringLiteral("referer")), QStringLiteral("https://www.youtube.com/"));
    EXPECT_EQ(recipe.header(QStringLiteral("origin")), QStringLiteral("https://www.youtube.com"));
    EXPECT_TRUE(recipe.header(QStringLiteral("user-agent")).value_or(QString()).contains(QStringLiteral("Mozilla")));
    EXPECT_EQ(one.token, QStringLiteral("MnQtVG9rZW5fb2ZfdGhlX3BhZ2U-"));
    ASSERT_EQ(one.headers.size(), 2);
    EXPECT_EQ(one.headers.first().first, QStringLiteral("https://rr1---sn-tarvo.googlevideo.com"));
}

// A page answers the scripts still pending on it as it goes: the screen closing while a YouTube
// page's player data is being read must not meet those answers half taken apart.
TEST(MappedHttpsSites, AScreenClosedWhileAWatchPagesPlayerDataIsReadGoesCleanly)
{
    if (const QString why = WebEngineSession::unavailable(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    ASSERT_TRUE(MappedSitesEnvironment::server);
    TestHttpServer& mapped = *MappedSitesEnvironment::server;
    BrowserTestSession session;
    ASSERT_NO_FATAL_FAILURE(startMappedSession(session));
    // No player data (so no snapshot is ever fresh), and a page busy for seconds once asked to be.
    mapped.route("GET", QStringLiteral("/watch"), [](const HttpRequest&) {
        return HttpResponse::text(200, "<html><head><title>Busy watch page</title><script>"
                                       "window.__busy = function () { var t = Date.now(); while (Date.now() - t < 4000) {} };"
                                       "</script></head><body>busy</body></html>",
                                  "text/html");
    });
    const QString watch = QStringLiteral("https://www.youtube.com/watch?v=bsybsybsy01");
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        auto screen = std::make_unique<BrowserScreen>(session.container, *session.engine.factory(), MediaSniffPanelServices{});
        screen->resize(900, 600);
        screen->show();
        screen->setActive(true);
        screen->loadActiveUrl(watch);
        ASSERT_TRUE(QTest::qWaitFor([&] { return activeTitle(*screen) == u"Busy watch page" && activeUrl(*screen) == watch; }, 60000))
            << activeUrl(*screen).toStdString();
        const QString tab = screen->tabState().activeTabId;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isCapturingSnapshot(tab); }, 20000));
        screen->controllerFor(tab)->runJavaScript(QStringLiteral("setTimeout(window.__busy, 0)"));
        QTest::qWait(300);
        screen->captureYouTubeSnapshot(tab, false);
        ASSERT_TRUE(screen->isCapturingSnapshot(tab));
        screen.reset();
    }
}

// The relay of the page's media agent keeps off Google's account pages: a page of the account
// management host gets the program's scripts without the relay, a page of another host gets it.
TEST(MappedHttpsSites, TheAgentsRelayKeepsOffGooglesAccountManagementHost)
{
    if (const QString why = WebEngineSession::unavailable(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    ASSERT_TRUE(MappedSitesEnvironment::server);
    TestHttpServer& mapped = *MappedSitesEnvironment::server;
    BrowserTestSession session;
    ASSERT_NO_FATAL_FAILURE(startMappedSession(session));
    mapped.route("GET", QStringLiteral("/guarded"), [](const HttpRequest&) {
        return HttpResponse::text(200, "<html><head><title>Guarded</title></head><body>page</body></html>", "text/html");
    });
    BrowserScreen screen(session.container, *session.engine.factory(), MediaSniffPanelServices{});
    screen.resize(900, 600);
    screen.show();
    screen.setActive(true);
    struct Case {
        const char* url;
        const char* relay;
    };
    for (const Case& c : {Case{"https://myaccount.google.com/guarded", "false"}, Case{"https://www.tiktok.com/guarded", "true"}}) {
        SCOPED_TRACE(c.url);
        const QString url = QString::fromLatin1(c.url);
        screen.loadActiveUrl(url);
        ASSERT_TRUE(QTest::qWaitFor([&] { return session.container.read(browserPageUrlProvider).value() == url; }, 60000));
        // The relay was among the scripts the finished page got; the page runs them before this read.
        EXPECT_TRUE(screen.lastInjectedScripts().contains(QStringLiteral("__pelkinMediaHostActive")));
        AppWebViewController* controller = screen.controllerFor(screen.tabState().activeTabId);
        std::optional<QVariant> active;
        controller->runJavaScriptReturningResult(QStringLiteral("String(window.__pelkinMediaHostActive === true)"),
                                                 [&active](QVariant value) { active = value; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return active.has_value(); }, 20000));
        EXPECT_EQ(active->toString(), QString::fromLatin1(c.relay));
    }
}
