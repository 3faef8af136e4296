// The clipboard watcher and the light link previews under the clipboard radar: the watcher over
// a clipboard the test writes, the previews over pages served from 127.0.0.1.
#include "features/floating_capture/data/clipboard_monitor_service.h"
#include "features/home/data/history/lightweight_preview_service.h"
#include "support/await.h"
#include "support/fake_clock.h"
#include "support/test_clipboard_source.h"
#include "support/test_http_server.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

// Waits for the future and turns its outcome into text: an empty string when it finished,
// otherwise the what() of the exception. A check against "" thus means "did not fail" and prints
// the reason when it does. The future is an argument, made before the try block is entered, so a
// call that threw directly instead of failing through its future would escape this helper.
std::string failureOf(QFuture<void> future)
{
    try {
        awaitFuture(std::move(future));
        return {};
    } catch (const std::exception& e) {
        return e.what();
    }
}

TEST(ClipboardWatcher, AnnouncesCopiesWhileHeldAndEachLinkOnceAMinute)
{
    auto source = std::make_shared<TestClipboardSource>();
    // The test keeps its own share of the source, so this reference stays valid while the monitor
    // holds the same object.
    TestClipboardSource& clipboard = *source;
    FakeClock clock;
    // The monitor reads its time from the fake clock, so the minute between two announcements of a
    // link passes only through the advances below.
    ClipboardMonitorService monitor(source, clock.timeSource());
    QSignalSpy texts(&monitor, &ClipboardMonitor::textCopied);
    QSignalSpy links(&monitor, &ClipboardMonitor::urlCopied);

    // Not held: nothing is watched.
    clipboard.copy(QStringLiteral("https://vimeo.com/1"));
    EXPECT_EQ(clipboard.starts, 0);
    EXPECT_EQ(texts.count(), 0);

    // The same consumer asks twice. The second request succeeds without a second start, and the
    // single release further down ends the watch, so holding is kept per consumer and not counted
    // per call.
    EXPECT_EQ(failureOf(monitor.acquire(ClipboardMonitorConsumer::radar)), "");
    EXPECT_EQ(failureOf(monitor.acquire(ClipboardMonitorConsumer::radar)), "");
    EXPECT_EQ(clipboard.starts, 1) << "one watch for the consumers together";

    struct Copy {
        const char* name;
        QString copied;
        QString text;  // announced text; empty: none
        QString link;  // announced link; empty: none
        // Time that passes before this copy. One monitor and one clock serve the whole table, so
        // the steps add up from row to row.
        std::chrono::milliseconds later{0};
    };
    // The order of the rows matters. The first link is announced at 0 s, its repeat at 59 s gives
    // text alone, and the last row comes at 59 + 2 = 61 s, when the link is announced again. That
    // also shows that the silent repeat did not restart the minute: counted from it, only 2 s
    // would have passed.
    const Copy copies[] = {
        {"a media link, trimmed", QStringLiteral("  https://vimeo.com/76979871 \n"), QStringLiteral("https://vimeo.com/76979871"),
         QStringLiteral("https://vimeo.com/76979871")},
        {"the same link again within the minute: text only", QStringLiteral("https://vimeo.com/76979871"),
         QStringLiteral("https://vimeo.com/76979871"), {}, std::chrono::seconds(59)},
        {"blank text: nothing", QStringLiteral("   "), {}, {}},
        {"plain words: text only", QStringLiteral("shopping list"), QStringLiteral("shopping list"), {}},
        {"a link of no media site: text only", QStringLiteral("https://example.org/page"),
         QStringLiteral("https://example.org/page"), {}},
        {"one link in prose: the link", QStringLiteral("look at https://www.youtube.com/watch?v=abcdefghijk now"),
         QStringLiteral("look at https://www.youtube.com/watch?v=abcdefghijk now"),
         QStringLiteral("https://www.youtube.com/watch?v=abcdefghijk")},
        {"the first link once the minute is over", QStringLiteral("https://vimeo.com/76979871"),
         QStringLiteral("https://vimeo.com/76979871"), QStringLiteral("https://vimeo.com/76979871"), std::chrono::seconds(2)},
    };
    for (const Copy& c : copies) {
        SCOPED_TRACE(c.name);
        clock.advance(c.later);
        // Both spies are emptied before each copy, so the counts below belong to this row alone.
        texts.clear();
        links.clear();
        clipboard.copy(c.copied);
        EXPECT_EQ(texts.count(), c.text.isEmpty() ? 0 : 1);
        // EXPECT_EQ does not end the test, so the count is checked again before at(0), which must
        // not be called on an empty spy.
        if (!c.text.isEmpty() && texts.count() == 1) {
            EXPECT_EQ(texts.at(0).at(0).toString(), c.text);
        }
        EXPECT_EQ(links.count(), c.link.isEmpty() ? 0 : 1);
        if (!c.link.isEmpty() && links.count() == 1) {
            EXPECT_EQ(links.at(0).at(0).toString(), c.link);
        }
    }

    // Released, it stops; a change the old watch still reports is not announced.
    EXPECT_EQ(failureOf(monitor.release(ClipboardMonitorConsumer::radar)), "");
    // Two requests and one release give one stop.
    EXPECT_EQ(clipboard.stops, 1);
    texts.clear();
    clipboard.report(QStringLiteral("https://vimeo.com/2"));
    EXPECT_EQ(texts.count(), 0);
}

// Takes one monitor through a refused start, a successful one and its disposal. Each step builds
// on the state the step before left behind.
TEST(ClipboardWatcher, AFailedStartOrADisposedWatcherRefusesTheConsumer)
{
    auto source = std::make_shared<TestClipboardSource>();
    TestClipboardSource& clipboard = *source;
    clipboard.refuses = true;
    ClipboardMonitorService monitor(source);
    // The refusal has to arrive through the returned future. Just the presence of a reason is
    // checked, not its wording.
    EXPECT_FALSE(failureOf(monitor.acquire(ClipboardMonitorConsumer::radar)).empty());
    EXPECT_FALSE(monitor.isRunning());
    // The failed consumer was not kept: a later try starts the watch anew.
    clipboard.refuses = false;
    EXPECT_EQ(failureOf(monitor.acquire(ClipboardMonitorConsumer::radar)), "");
    EXPECT_TRUE(monitor.isRunning());

    EXPECT_EQ(failureOf(monitor.dispose()), "");
    EXPECT_FALSE(monitor.isRunning());
    // The counter covers the whole test: disposal stopped the running watch, and the refused start
    // before it added no stop.
    EXPECT_EQ(clipboard.stops, 1);
    // Disposal is final: a later request fails with this exact text instead of starting the watch
    // again.
    EXPECT_EQ(failureOf(monitor.acquire(ClipboardMonitorConsumer::radar)), "ClipboardMonitorService has been disposed");
}

// Hands bytes straight to the static parser, with no request involved. The address is passed as
// well, because relative pictures are resolved against it.
TEST(LinkPreviews, APageHeadGivesTitlePictureAndAuthor)
{
    const QString page = QStringLiteral("https://vimeo.com/76979871");
    struct Case {
        const char* name;
        QByteArray html;
        std::optional<QString> title;
        std::optional<QString> thumbnail;
        std::optional<QString> uploader;
        // In these cases true where the page gave at least one field, and false where it gave none
        // and the preview rests on the address alone.
        bool fetched;
    };
    const Case cases[] = {
        {"open graph tags in either quoting, entities decoded",
         R"(<html><head><meta property="og:title" content="Tom &amp; Jerry &#8211; &quot;Live&quot;">)"
         R"(<meta content='https://i.vimeocdn.com/a.jpg' property='og:image'><meta name="author" content="Ann">)",
         QStringLiteral("Tom & Jerry \u2013 \"Live\""), QStringLiteral("https://i.vimeocdn.com/a.jpg"), QStringLiteral("Ann"), true},
        {"a relative picture is made absolute; the first title wins",
         R"(<meta property="og:title" content="First"><meta property="og:title" content="Second">)"
         R"(<meta name="twitter:image" content="/thumbs/b.png">)",
         QStringLiteral("First"), QStringLiteral("https://vimeo.com/thumbs/b.png"), std::nullopt, true},
        {"only a title element", "<html><head><title>  Plain\n title </title></head>",
         QStringLiteral("Plain title"), std::nullopt, std::nullopt, true},
        {"a picture that is no web address is dropped",
         R"html(<meta property="og:image" content="javascript:alert(1)"><meta property="og:title" content="T">)html",
         QStringLiteral("T"), std::nullopt, std::nullopt, true},
        {"nothing announced: the fallback", "<html><body>hello</body></html>", std::nullopt, std::nullopt, std::nullopt,
         false},
        {"not a page at all", QByteArray("\x00\xff\xfe garbage", 12), std::nullopt, std::nullopt, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VideoPreview preview = LightweightPreviewService::previewFromPage(page, c.html);
        EXPECT_EQ(preview.rawUrl, page);
        // The platform comes from the address, not from the page: even the bytes that are no page
        // give vimeo.
        EXPECT_EQ(preview.platform, VideoPlatform::vimeo);
        EXPECT_EQ(preview.title, c.title);
        EXPECT_EQ(preview.thumbnailUrl, c.thumbnail);
        EXPECT_EQ(preview.uploader, c.uploader);
        EXPECT_EQ(preview.hasFetchedMetadata, c.fetched);
    }
}

// Gives each test its own server with one page that has metadata and one that answers 404, and
// builds preview services whose requests are turned to that server.
class LinkPreviewFetch : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        server.route("GET", QStringLiteral("/page"), [](const HttpRequest&) {
            // The tags come first and 4 MiB of filler follow, so the preview has to come out of
            // the beginning of a large page.
            return HttpResponse::text(200, R"(<html><head><meta property="og:title" content="Served">)"
                                           R"(<meta property="og:image" content="/p.jpg"></head><body>)" +
                                               QByteArray(4 * 1024 * 1024, 'x'),
                                      "text/html");
        });
        server.route("GET", QStringLiteral("/gone"), [](const HttpRequest&) { return HttpResponse::text(404, "no"); });
    }
    // Every page request goes to the test's server, whatever link is asked.
    LightweightPreviewService service(const QString& path, bool anyLink = false)
    {
        // The path is captured by value because the returned service outlives this call, while the
        // server and the network are reached through the fixture, which must outlive the service.
        // Without anyLink an empty predicate is passed, which leaves the service to its own rule
        // about which links to fetch.
        return LightweightPreviewService(
            [this, path](QNetworkRequest request) {
                // Just the address of the request is replaced. The service still knows the link it
                // was asked for and judges and resolves by that one.
                request.setUrl(server.url(path));
                return network.get(request);
            },
            anyLink ? LightweightPreviewService::Previewable([](const QString&) { return true; })
                    : LightweightPreviewService::Previewable());
    }

    TestHttpServer server;
    QNetworkAccessManager network;
};

TEST_F(LinkPreviewFetch, AMediaSitesPageIsReadUpToItsHeadOthersFallBack)
{
    const QString link = QStringLiteral("https://vimeo.com/76979871");
    // The service is a temporary that lives until the end of the full expression, so waiting
    // inside the same expression keeps it alive during the fetch.
    const VideoPreview served = awaitFuture(service(QStringLiteral("/page")).fetchPreview(link));
    EXPECT_TRUE(served.hasFetchedMetadata);
    EXPECT_EQ(served.title, QStringLiteral("Served"));
    // The page's "/p.jpg" is resolved against the requested link, not against the address of the
    // local server.
    EXPECT_EQ(served.thumbnailUrl, QStringLiteral("https://vimeo.com/p.jpg"));

    const VideoPreview missing = awaitFuture(service(QStringLiteral("/gone")).fetchPreview(link));
    // A 404 is no error for the caller: the result equals the fallback made from the link alone.
    EXPECT_EQ(missing, LightweightPreviewService::fallbackPreview(link));

    // A link of no media site (a file on some server) is never fetched for its preview.
    server.clearRequests();
    const QString file = QStringLiteral("https://files.example/movie.mp4");
    // The route would answer with the title "Served", so a fetch would show up in the preview as
    // well as in the request list checked at the end.
    EXPECT_EQ(awaitFuture(service(QStringLiteral("/page")).fetchPreview(file)), LightweightPreviewService::fallbackPreview(file));
    EXPECT_EQ(awaitFuture(service(QStringLiteral("/page")).fetchPreview(QStringLiteral("file:///etc/passwd"))).hasFetchedMetadata,
              false);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(LinkPreviewFetch, TheCoordinatorAsksOncePerLinkAndRemembersOnlyRealPreviews)
{
    // With anyLink neither service turns a link down, so the request counts below depend on the
    // coordinator. Both services are declared before it because its callback refers to them.
    LightweightPreviewService pages = service(QStringLiteral("/page"), true);
    LightweightPreviewService gone = service(QStringLiteral("/gone"), true);
    ClipboardPreviewCoordinator previews([&](const QString& url) {
        return url.contains(QStringLiteral("gone")) ? gone.fetchPreview(url) : pages.fetchPreview(url);
    });
    const QString link = QStringLiteral("https://vimeo.com/1");
    QFuture<VideoPreview> first = previews.resolve(link);
    // Asked before the first answer is awaited, and with leading spaces: it has to join the
    // request under way for the trimmed link. The third call, made after the answer, is served
    // from memory, which leaves one request for three calls.
    QFuture<VideoPreview> second = previews.resolve(QStringLiteral("  ") + link);
    EXPECT_EQ(awaitFuture(first).title, QStringLiteral("Served"));
    EXPECT_EQ(awaitFuture(second).title, QStringLiteral("Served"));
    EXPECT_EQ(awaitFuture(previews.resolve(link)).title, QStringLiteral("Served"));
    EXPECT_EQ(server.requestCount(QStringLiteral("/page")), 1);

    const QString missing = QStringLiteral("https://vimeo.com/gone");
    // The fallback made for a 404 carries no fetched metadata and is not remembered, so the second
    // call goes to the server again.
    EXPECT_FALSE(awaitFuture(previews.resolve(missing)).hasFetchedMetadata);
    EXPECT_FALSE(awaitFuture(previews.resolve(missing)).hasFetchedMetadata);
    EXPECT_EQ(server.requestCount(QStringLiteral("/gone")), 2) << "a link that gave nothing is asked again";
}

} // namespace
} // namespace tarvo::test
