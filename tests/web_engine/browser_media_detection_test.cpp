// What a page plays or links to, found by the real engine in pages served from 127.0.0.1: the
// declared video first, one entry for an HLS master and its variants, a DASH manifest seen but not
// listed, a fetched file listed, HEAD probes with the page's Referer and Origin that turn an
// unknown item into a ranged video, batches of 15, a DRM page, platform links on an article, and
// the offer to download a whole collection.
#include "core/navigation/pending_website_download_deep_link.h"
#include "core/providers/provider_container.h"
#include "features/browser/presentation/providers/browser_media_providers.h"
#include "features/browser/presentation/browser_screen/browser_screen.h"
#include "features/browser/presentation/widgets/contextual_suggestion_banner.h"
#include "support/test_media.h"
#include "support/test_paths.h"
#include "support/browser_test_session.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Holds one browser screen over a session's engine, container and local web server. A test
// registers pages with page(), loads them one after another in the same screen with open(), and
// polls the unified media list with waitForListed(). Both parts are needed, because open() returns
// once an address is known while finds arrive later.
class BrowserMediaDetection : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping here also skips the test body, but TearDown still runs, with screen still null.
        // That works because resetting an empty unique_ptr does nothing.
        if (const QString why = WebEngineSession::unavailable(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        ASSERT_TRUE(session.start());
        screen = std::make_unique<BrowserScreen>(container, *session.engine.factory());
        screen->resize(1100, 700);
        screen->show();
        screen->setActive(true);
        container.read(sniffPanelOpenProvider).set(true);
    }
    void TearDown() override
    {
        // The screen goes before the session whose container and engine it was built on. The short
        // wait runs the event loop so that deletions the screen posted happen while the session
        // still exists, since the members are destroyed only after TearDown.
        screen.reset();
        QTest::qWait(50);
    }
    void page(const QString& path, const QByteArray& html)
    {
        // html is captured by value because the route answers long after this call has returned
        // and its argument is gone.
        site.route("GET", path, [html](const HttpRequest&) { return HttpResponse::text(200, html, "text/html"); });
    }
    void open(const QString& path)
    {
        screen->loadActiveUrl(site.url(path).toString());
        // Any address ends this wait, not just that of path, so a test that opens several pages
        // still has to wait for something belonging to the new one. A failed ASSERT leaves open()
        // and not the calling test.
        ASSERT_TRUE(QTest::qWaitFor([&] { return container.read(browserPageUrlProvider).value().has_value(); }, 30000));
    }
    QList<UnifiedMediaItem> listed() { return container.read(unifiedMediaProvider).shownEntries(); }
    bool waitForListed(const std::function<bool(const QList<UnifiedMediaItem>&)>& done, int ms = 20000)
    {
        // Every poll hands done a fresh temporary list, so a predicate must not keep references or
        // iterators into it after it returns.
        return QTest::qWaitFor([&] { return done(listed()); }, ms);
    }
    QString at(const QString& path) { return site.url(path).toString(); }

    // Declaration order matters here: site and container are references into session and need it
    // constructed first, and screen comes last so that it would be destroyed first even without
    // TearDown.
    BrowserTestSession session;
    TestHttpServer& site = session.site;
    ProviderContainer& container = session.container;
    std::unique_ptr<BrowserScreen> screen;
};

} // namespace

// Walks four pages through one screen: declared video, HLS, DASH and plain fetches. All routes for
// media are set up first, so a page can be added without touching the files it refers to.
TEST_F(BrowserMediaDetection, DeclaredVideoFirstHlsOnceDashUnlistedAndFetchedFilesListed)
{
    const QString mp4 = TestMedia::mp4();
    // Random brightness on every pixel compresses badly in H.264, so two seconds of it give a much
    // larger file than a flat picture of the same length would.
    const QString noisy = TestMedia::make(QStringLiteral("noise.mp4"), {"-f", "lavfi", "-i", "nullsrc=s=320x240:d=2,geq=random(1)*255:128:128",
                                                                         "-c:v", "libx264", "-pix_fmt", "yuv420p"});
    const QString hls = TestMedia::hlsPlaylist();
    const QString dash = TestMedia::dashManifest();
    // An empty path from any of the four helpers ends the test here, before a route is made for a
    // file that does not exist.
    ASSERT_FALSE(mp4.isEmpty() || noisy.isEmpty() || hls.isEmpty() || dash.isEmpty());
    site.routeFile(QStringLiteral("/play.mp4"), mp4, "video/mp4");
    site.routeFile(QStringLiteral("/declared.mp4"), noisy, "video/mp4");
    site.routeFile(QStringLiteral("/files/fetched.mp4"), noisy, "video/mp4");
    // The master playlist names its one variant by the relative name index.m3u8, which resolves to
    // /hls/index.m3u8, the route added next.
    site.routeBytes(QStringLiteral("/hls/master.m3u8"), "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=800000,RESOLUTION=320x240\nindex.m3u8\n",
                    "application/vnd.apple.mpegurl");
    site.routeFile(QStringLiteral("/hls/index.m3u8"), hls, "application/vnd.apple.mpegurl");
    // The segments keep their file names under /hls/ because the playlist refers to them relative
    // to itself. The stream page later asks for seg000.ts by name, so that name has to be among
    // them.
    for (const QString& segment : QDir(QFileInfo(hls).path()).entryList({QStringLiteral("*.ts")}))
        site.routeFile(QStringLiteral("/hls/") + segment, QFileInfo(hls).path() + u'/' + segment, "video/mp2t");
    site.routeFile(QStringLiteral("/dash/manifest.mpd"), dash, "application/dash+xml");
    // An address that says nothing of its type until its HEAD answer does.
    site.routeFile(QStringLiteral("/media"), noisy, "video/mp4");

    // The page offers two videos: one named by its structured data and one in the video element.
    // The structured data's contentUrl is relative, so the list has to hold it resolved against
    // the page's address.
    page(QStringLiteral("/declared"), R"(<html><head><title>Declared page</title>
<script type="application/ld+json">{"@context":"https://schema.org","@type":"VideoObject","name":"Declared",
 "contentUrl":"/declared.mp4","duration":"PT2M5S"}</script></head>
<body><video src="/play.mp4" controls width="320"></video></body></html>)");
    open(QStringLiteral("/declared"));
    // Waits for the declared file to be in first place rather than for any item, since the video
    // element's /play.mp4 may be listed earlier.
    ASSERT_TRUE(waitForListed([&](const auto& items) { return !items.isEmpty() && items.first().url == at(QStringLiteral("/declared.mp4")); }))
        << listed().size();
    const UnifiedMediaItem declared = listed().first();
    EXPECT_TRUE(declared.isPrimary);
    // PT2M5S is an ISO 8601 duration: 2 * 60 + 5 = 125 seconds.
    EXPECT_EQ(declared.duration, 125);
    EXPECT_EQ(declared.type, MediaItemType::directMediaFile);
    // The probe asked with the page as Referer and its origin, scheme and port included, and learned the size.
    ASSERT_TRUE(QTest::qWaitFor([&] { return site.requestCount(QStringLiteral("/declared.mp4")) >= 1; }, 20000));
    // The loop checks the headers of all HEAD requests for the file, and without the flag it would
    // pass when there was none. The page names the file only in its structured data, so the engine
    // has no element that loads it.
    bool headSeen = false;
    for (const HttpRequest& request : site.requests())
        if (request.method == "HEAD" && request.path == u"/declared.mp4") {
            headSeen = true;
            EXPECT_EQ(request.header("Referer"), site.url(QStringLiteral("/declared")).toString().toUtf8());
            EXPECT_EQ(request.header("Origin"), site.url(QStringLiteral("/")).toString().chopped(1).toUtf8());
        }
    EXPECT_TRUE(headSeen);
    // The size may arrive after the item is already listed, so it is polled for instead of read
    // from the copy taken above.
    EXPECT_TRUE(waitForListed([&](const auto& items) { return !items.isEmpty() && items.first().size == QFileInfo(noisy).size(); }));

    // The fetches start 1.2 seconds after the script runs, which leaves time to see the empty
    // state first. They are chained, so a request for the segment means that both playlists have
    // been answered before it.
    page(QStringLiteral("/hls"), R"(<html><head><title>Stream page</title></head><body><script>
setTimeout(function () {
  fetch('/hls/master.m3u8').then(function (r) { return r.text(); })
    .then(function () { return fetch('/hls/index.m3u8'); }).then(function (r) { return r.text(); })
    .then(function () { return fetch('/hls/seg000.ts'); });
}, 1200);
</script></body></html>)");
    open(QStringLiteral("/hls"));
    // Nothing has been fetched yet, so whatever stood here would have been left over from the
    // declared page.
    EXPECT_TRUE(container.read(interceptedMediaProvider).state().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return site.requestCount(QStringLiteral("/hls/seg000.ts")) >= 1; }, 20000));
    ASSERT_TRUE(waitForListed([](const auto& items) { return !items.isEmpty(); }));
    // One entry right after the first find would prove little. The wait gives the variant and the
    // segment time to turn up as entries of their own.
    QTest::qWait(1500);
    ASSERT_EQ(listed().size(), 1);
    EXPECT_EQ(listed().first().type, MediaItemType::hlsManifest);
    EXPECT_EQ(listed().first().url, at(QStringLiteral("/hls/master.m3u8")));

    page(QStringLiteral("/dash"), R"(<html><head><title>Dash page</title></head><body><script>
setTimeout(function () { var x = new XMLHttpRequest(); x.open('GET', '/dash/manifest.mpd'); x.send();
  setTimeout(function () { fetch('/media'); }, 300); }, 1200);
</script></body></html>)");
    open(QStringLiteral("/dash"));
    // The first item with the manifest's address decides the poll: a wrong category gives false
    // and the wait goes on until it is right or time runs out.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (const InterceptedMedia& item : container.read(interceptedMediaProvider).state())
            if (item.url == at(QStringLiteral("/dash/manifest.mpd")))
                return item.category == MediaCategory::dashStream;
        return false;
    }, 20000));
    // The manifest is known to have been intercepted by now, so its absence from the list means it
    // was left out, not that it had yet to arrive. An empty list passes too.
    for (const UnifiedMediaItem& item : listed())
        EXPECT_NE(item.url, at(QStringLiteral("/dash/manifest.mpd")));

    page(QStringLiteral("/fetch"), R"(<html><head><title>Fetch page</title></head><body><script>
setTimeout(function () { fetch('/files/fetched.mp4'); fetch('/media?mime=video'); }, 1200);
</script></body></html>)");
    open(QStringLiteral("/fetch"));
    ASSERT_TRUE(waitForListed([&](const auto& items) {
        return std::any_of(items.begin(), items.end(), [&](const UnifiedMediaItem& i) { return i.url == at(QStringLiteral("/files/fetched.mp4")); });
    })) << listed().size();
    // The address without a type became a video that answers ranges once its HEAD answer came.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // Matched by prefix because the page asks for /media?mime=video and the stored address may
        // carry that query. The range support has to be known as true, so an item whose probe is
        // unanswered keeps the wait going.
        for (const InterceptedMedia& item : container.read(interceptedMediaProvider).state())
            if (item.url.startsWith(at(QStringLiteral("/media"))))
                return item.category == MediaCategory::video && item.supportsRanges == true;
        return false;
    }, 20000));
}

// Three independent parts share one screen: how finds are batched, what the panel shows for
// protected playback, and which pages get their platform links listed.
TEST_F(BrowserMediaDetection, FortyFindsArriveInBatchesDrmShowsItsViewAndArticlesListPlatformLinks)
{
    QByteArray many = "<html><head><title>Many</title></head><body>";
    // The addresses sit in data-src attributes of plain div elements, which the engine does not
    // load, so they can be found only by reading the page. They have no routes on the server.
    for (int i = 0; i < 40; ++i)
        many += "<div data-src=\"/v/clip" + QByteArray::number(i) + ".mp4\"></div>";
    many += "</body></html>";
    page(QStringLiteral("/many"), many);
    QList<int> batches;
    // Connected before the page is opened, so that the first batch cannot slip by.
    QObject::connect(screen->mediaController(), &BrowserMediaController::mediaBatchReceived, screen.get(), [&batches](int n) { batches << n; });
    open(QStringLiteral("/many"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return batches.size() >= 3; }, 20000)) << batches.size();
    // The wait above ends at the third batch. This one lets a surplus fourth show itself, so that
    // 15 + 15 + 10 = 40 is the whole sequence and not just its beginning.
    QTest::qWait(500);
    EXPECT_EQ(batches, (QList<int>{15, 15, 10}));

    // Asking for key system access is enough here, with no encrypted media involved. The page
    // swallows a refusal, so the result does not depend on the engine supporting the codec. The
    // call works over plain http because a loopback address counts as a secure context.
    page(QStringLiteral("/drm"), R"(<html><head><title>Protected</title></head><body><script>
setTimeout(function () { navigator.requestMediaKeySystemAccess('org.w3.clearkey',
  [{initDataTypes: ['cenc'], videoCapabilities: [{contentType: 'video/mp4; codecs="avc1.42E01E"'}]}]).catch(function () {}); }, 1200);
</script></body></html>)");
    open(QStringLiteral("/drm"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return container.read(browserDrmDetectedProvider).value(); }, 20000));
    // Leaves the panel a moment to follow the provider's change before its view is read.
    QTest::qWait(50);
    EXPECT_EQ(screen->sniffPanel()->view(), MediaSniffPanel::View::drm);

    // Five links make three entries: the first two name the same video and differ only in t=95s,
    // so they collapse into one under the first link's title, and example.org is no video
    // platform.
    const QByteArray links = R"(<html><head><title>Reading list</title></head><body>
<a href="https://www.youtube.com/watch?v=abcdefghijk">A great talk</a>
<a href="https://www.youtube.com/watch?v=abcdefghijk&t=95s">The talk's best minute</a>
<a href="https://www.youtube.com/watch?v=lmnopqrstuv">The talk that answered it</a>
<a href="https://vimeo.com/123456">Short film</a>
<a href="https://example.org/about">About</a></body></html>)";
    // The same bytes are served at an article's path and at the root, so a difference between the
    // two results can come only from the address.
    page(QStringLiteral("/blog/reading-list"), links);
    page(QStringLiteral("/"), links);
    open(QStringLiteral("/blog/reading-list"));
    ASSERT_TRUE(waitForListed([](const auto& items) { return items.size() == 3; })) << listed().size();
    EXPECT_EQ(listed()[0].type, MediaItemType::videoPageLink);
    EXPECT_EQ(listed()[0].title, QStringLiteral("A great talk"));
    EXPECT_EQ(listed()[1].title, QStringLiteral("The talk that answered it"));
    EXPECT_EQ(listed()[2].title, QStringLiteral("Short film"));
    EXPECT_EQ(screen->sniffPill()->text(), QStringLiteral("3"));
    open(QStringLiteral("/"));
    // Fails only when the links are missing now and still missing ten seconds later. They must
    // have been detected before the empty list below can mean that a site's root page does not
    // list them.
    ASSERT_FALSE(container.read(browserDetectedVideosProvider).value().isEmpty() &&
                 !QTest::qWaitFor([&] { return !container.read(browserDetectedVideosProvider).value().isEmpty(); }, 10000));
    EXPECT_TRUE(listed().isEmpty());
}

// Follows one offer through both ways out, dismissing and accepting, on two addresses that differ
// in the season number.
TEST_F(BrowserMediaDetection, ACollectionPageOffersItsWholeDownloadUntilTakenOrDismissed)
{
    page(QStringLiteral("/show/season-2/"), "<title>Season two</title><p>Episodes</p>");
    page(QStringLiteral("/show/season-3/"), "<title>Season three</title><p>Episodes</p>");
    open(QStringLiteral("/show/season-2/"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->suggestionBanner() != nullptr; }, 10000));
    EXPECT_EQ(screen->suggestionBanner()->suggestion().type, SuggestionType::genericSeries);
    // The buttons are found by object name, so renaming one in the banner makes findChild return
    // null here.
    screen->suggestionBanner()->findChild<QToolButton*>(QStringLiteral("browser_suggestion_dismiss"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->suggestionBanner() == nullptr; }, 5000));
    // The same page again: no offer; another season: offered, and taking it hands the address to home.
    open(QStringLiteral("/show/season-2/"));
    // open() returns when the address is known, and an offer may come after that. The wait gives
    // it time to appear before its absence is checked.
    QTest::qWait(300);
    EXPECT_EQ(screen->suggestionBanner(), nullptr);
    open(QStringLiteral("/show/season-3/"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->suggestionBanner() != nullptr; }, 10000));
    PendingWebsiteDownloadDeepLink& pending = container.read(pendingWebsiteDownloadDeepLinkProvider);
    screen->suggestionBanner()->findChild<QPushButton*>(QStringLiteral("browser_suggestion_accept"))->click();
    // Checked straight after the click, so the address must be handed over within the click
    // itself. A count of exactly one also shows that dismissing the first offer queued nothing.
    ASSERT_EQ(pending.waiting(), 1);
    EXPECT_EQ(pending.request()->url, at(QStringLiteral("/show/season-3/")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->suggestionBanner() == nullptr; }, 5000));
}
