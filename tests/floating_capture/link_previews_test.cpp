// The quick previews of copied links against platforms served from 127.0.0.1: every request the
// service makes reaches the test's server, which tells the platforms apart by the host asked.
#include "features/floating_capture/data/lightweight_preview_service.h"
#include "support/await.h"
#include "support/local_network.h"
#include "support/test_http_server.h"

#include <QJsonObject>
#include <QPromise>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

// One server answers for many platforms, so the host a request was meant for is read from this
// header; the shared oEmbed route picks its answer by it.
QByteArray askedHost(const HttpRequest& request)
{
    return request.header("X-Asked-Host");
}

// The fixture behind the preview tests: canned answers for the platforms, plus logs of what was
// asked. The route handlers and the photo callback append to the lists below, and the tests read
// those lists after awaiting a preview.
class LinkPreviews : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The server has to be listening before the network object is built, because that object
        // is given the server's port.
        ASSERT_TRUE(server.start());
        network = std::make_shared<LocalNetwork>(server.port());
        // Several platforms share this path, so the answer depends on the host. A host matched by
        // no branch falls through to a body that does not parse as JSON.
        server.route("GET", QStringLiteral("/oembed"), [this](const HttpRequest& request) {
            // The url parameter is logged fully decoded as "host link", so a test can compare it
            // with a plainly written link instead of a percent-encoded one.
            asked << askedHost(request) + " " + request.query.queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded).toUtf8();
            agents << request.header("User-Agent");
            if (askedHost(request) == "www.youtube.com") {
                // An id such as gone0000000 gets a 404, which leaves the preview with nothing but
                // what can be derived from the link itself.
                if (request.query.queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded).contains(QStringLiteral("gone")))
                    return HttpResponse::text(404, "no");
                // This picture differs on purpose from the maxresdefault.jpg the test expects, so
                // the result shows which of the two sources won.
                return HttpResponse::text(
                    200, R"({"title":"Big Buck","author_name":"Blender","thumbnail_url":"https://i.ytimg.com/vi/x/hq.jpg"})",
                    "application/json");
            }
            if (askedHost(request) == "www.tiktok.com")
                return HttpResponse::text(200, R"({"title":"Dance","author_name":"@ann"})", "application/json");
            // Valid JSON whose title is a number: the test expects no title and hasFetchedMetadata
            // false, not "5" as text.
            if (askedHost(request) == "soundcloud.com")
                return HttpResponse::text(200, R"({"title": 5})", "application/json");
            return HttpResponse::text(200, "not json", "application/json");
        });
        // The picture here is on another host than the vumbnail.com address the Vimeo case
        // expects, so a preview that kept the endpoint's picture would fail.
        server.route("GET", QStringLiteral("/api/oembed.json"), [](const HttpRequest&) {
            return HttpResponse::text(200, R"({"title":"Sintel","author_name":"Blender","thumbnail_url":"https://i.vimeocdn.com/v.jpg"})",
                                      "application/json");
        });
        // A short link that leads to a photo post. The target carries a query, which must be gone
        // by the time the photo callback receives the link.
        server.route("HEAD", QStringLiteral("/ZMphoto/"), [](const HttpRequest&) {
            return HttpResponse::redirect(QStringLiteral("https://www.tiktok.com/@ann/photo/7300000000000000001?is_from_webapp=1"), 301);
        });
        // The same hop with status 302 and a video as its target, so both redirect codes are
        // covered along with both kinds of post.
        server.route("HEAD", QStringLiteral("/ZMvideo/"), [](const HttpRequest&) {
            return HttpResponse::redirect(QStringLiteral("https://www.tiktok.com/@ann/video/7300000000000000002?lang=en"), 302);
        });
        // A 200 carries no redirect target, so the short link stays unresolved and the expected
        // preview has no title, uploader or picture.
        server.route("HEAD", QStringLiteral("/ZMstays/"), [](const HttpRequest&) { return HttpResponse::text(200, ""); });
        // The content attribute stands before property, so this passes only if the match does not
        // depend on the order of the attributes.
        server.route("GET", QStringLiteral("/pin/111/"), [](const HttpRequest&) {
            return HttpResponse::text(200, R"(<meta content="https://i.pinimg.com/a.jpg" property="og:image">)", "text/html");
        });
        // The image tag comes first and padding brings the body to just under 600,000 bytes. The
        // test expects no picture at all, so reading the head of the page and keeping b.jpg would
        // be wrong.
        server.route("GET", QStringLiteral("/pin/222/"), [](const HttpRequest&) {
            // Declares more than a page preview may read.
            return HttpResponse::text(200, R"(<meta property="og:image" content="https://i.pinimg.com/b.jpg">)" +
                                               QByteArray(600000 - 64, ' '),
                                      "text/html");
        });
        server.route("GET", QStringLiteral("/pin/333/"), [](const HttpRequest&) { return HttpResponse::text(503, "busy"); });
    }

    // Builds a service over the local network, with the default hosts. The photo callback holds
    // this fixture's pointer, so the service must not outlive the test that made it.
    LightweightPreviewService service()
    {
        // The link is taken by value, so the coroutine owns its copy whatever happens to the
        // caller's string.
        return LightweightPreviewService(LinkPreviewHosts{}, [this](QString url) -> QCoro::Task<VideoPreview> {
            photoAsked << url;
            VideoPreview preview;
            // The stub answers with the resolved link as rawUrl. The photo test expects the short
            // link back, so the service has to restore the link it was asked for.
            preview.rawUrl = url;
            preview.platform = VideoPlatform::tiktok;
            preview.urlType = UrlType::video;
            preview.title = QStringLiteral("Photos");
            preview.hasFetchedMetadata = true;
            co_return preview;
        }, network);
    }

    TestHttpServer server;
    // Null until SetUp has started the server and knows its port.
    std::shared_ptr<LocalNetwork> network;
    // One "host link" entry per hit on /oembed, in the order of arrival; the Vimeo route and the
    // HEAD routes do not add to it.
    QList<QByteArray> asked;
    QList<QByteArray> agents;
    QStringList photoAsked;
};

// Runs every row through one service and compares all the preview's fields, so a value that should
// be missing is checked as strictly as one that should be there.
TEST_F(LinkPreviews, EachPlatformGetsItsRoadAndEveryProblemASimplerPreview)
{
    LightweightPreviewService previews = service();
    struct Case {
        const char* name;
        QString link;
        // An empty optional here means the preview must have no title, not that the title is left
        // unchecked; the same holds for the next two.
        std::optional<QString> title;
        std::optional<QString> uploader;
        std::optional<QString> thumbnail;
        // Whether the metadata endpoint gave a usable answer. It can be false while a thumbnail is
        // expected, as in the refused YouTube row and the first pin.
        bool fetched;
    };
    const Case cases[] = {
        {"a YouTube watch link: the endpoint's title, the id's largest picture",
         QStringLiteral("https://www.youtube.com/watch?v=aqz-KE-bpKQ"), QStringLiteral("Big Buck"), QStringLiteral("Blender"),
         QStringLiteral("https://i.ytimg.com/vi/aqz-KE-bpKQ/maxresdefault.jpg"), true},
        {"a YouTube link the endpoint refuses: the derived picture still wins",
         QStringLiteral("https://www.youtube.com/watch?v=gone0000000"), std::nullopt, std::nullopt,
         QStringLiteral("https://i.ytimg.com/vi/gone0000000/maxresdefault.jpg"), false},
        {"a Vimeo link: the endpoint's picture gives way to the thumbnail service's", QStringLiteral("https://vimeo.com/76979871"),
         QStringLiteral("Sintel"), QStringLiteral("Blender"), QStringLiteral("https://vumbnail.com/76979871.jpg"), true},
        {"an answer that is not JSON", QStringLiteral("https://www.dailymotion.com/video/x7tgad0"), std::nullopt, std::nullopt,
         std::nullopt, false},
        {"a member of the wrong type", QStringLiteral("https://soundcloud.com/ann/track-one"), std::nullopt, std::nullopt,
         std::nullopt, false},
        {"a short link to a video: the endpoint is asked about the resolved link", QStringLiteral("https://vm.tiktok.com/ZMvideo/"),
         QStringLiteral("Dance"), QStringLiteral("@ann"), std::nullopt, true},
        {"a short link whose HEAD answers 200", QStringLiteral("https://vm.tiktok.com/ZMstays/"), std::nullopt, std::nullopt,
         std::nullopt, false},
        {"a pin whose page names its image content first", QStringLiteral("https://www.pinterest.com/pin/111/"), std::nullopt,
         std::nullopt, QStringLiteral("https://i.pinimg.com/a.jpg"), false},
        {"a pin whose page is too large", QStringLiteral("https://www.pinterest.com/pin/222/"), std::nullopt, std::nullopt,
         std::nullopt, false},
        {"a pin whose page answers 503", QStringLiteral("https://www.pinterest.com/pin/333/"), std::nullopt, std::nullopt,
         std::nullopt, false},
    };
    // The previews are awaited one after the other, so a row's requests are not mixed with those
    // of the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VideoPreview preview = awaitFuture(previews.fetchPreview(c.link));
        EXPECT_EQ(preview.rawUrl, c.link);
        EXPECT_EQ(preview.title, c.title);
        EXPECT_EQ(preview.uploader, c.uploader);
        EXPECT_EQ(preview.thumbnailUrl, c.thumbnail);
        EXPECT_EQ(preview.hasFetchedMetadata, c.fetched);
    }
    // The redirect target ended in ?lang=en; the logged link ends at the video's number.
    EXPECT_TRUE(asked.contains("www.tiktok.com https://www.tiktok.com/@ann/video/7300000000000000002"))
        << "the resolved link is asked without its query";
    // Stops the test here when nothing was logged, because first() on an empty list is not
    // allowed.
    ASSERT_FALSE(agents.isEmpty());
    // The agent must have the form name/version followed by a web address in parentheses.
    EXPECT_TRUE(agents.first().contains('/') && agents.first().contains(" (https://")) << agents.first().constData();
}

TEST_F(LinkPreviews, PhotoPostsGoToTheCatalogueAndSomeLinksAreNeverAsked)
{
    LightweightPreviewService previews = service();
    const QString shortLink = QStringLiteral("https://vm.tiktok.com/ZMphoto/");
    const VideoPreview photo = awaitFuture(previews.fetchPreview(shortLink));
    // The user's own link stays in the preview although the callback was given, and returned, the
    // resolved one.
    EXPECT_EQ(photo.rawUrl, shortLink);
    EXPECT_EQ(photo.title, QStringLiteral("Photos"));
    // Comparing the whole list also proves that the callback ran exactly once.
    EXPECT_EQ(photoAsked, QStringList{QStringLiteral("https://www.tiktok.com/@ann/photo/7300000000000000001")});

    // Forgets the requests made for the short link, so that the empty list expected at the end
    // speaks for the three links below alone.
    server.clearRequests();
    for (const QString& link : {QStringLiteral("https://www.instagram.com/reel/Cx1abcDEF/"),
                                QStringLiteral("https://www.youtube.com/playlist?list=PL0123456789"),
                                QStringLiteral("not a link at all")}) {
        SCOPED_TRACE(link.toStdString());
        EXPECT_FALSE(awaitFuture(previews.fetchPreview(link)).hasFetchedMetadata);
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

// Drives the coordinator with a counted fetch and two recording history writers, one for bare
// links and one for whole previews, and checks how many fetches and which writes a series of
// resolves causes.
TEST(ClipboardPreviews, OneFetchPerLinkRichPreviewsRememberedAndTheHistoryInOrder)
{
    int fetches = 0;
    QStringList history;
    // The thumbnail is the one thing that varies, since it decides whether a titled preview counts
    // as rich.
    auto preview = [](const QString& url, bool withThumbnail) {
        VideoPreview p;
        p.rawUrl = url;
        p.title = QStringLiteral("Title");
        if (withThumbnail)
            p.thumbnailUrl = QStringLiteral("https://img.example/t.jpg");
        p.hasFetchedMetadata = true;
        return p;
    };
    ClipboardPreviewCoordinator previews(
        [&](const QString& url) {
            // Counted when the fetch is asked for, not when it answers, so two overlapping fetches
            // would show up as 2.
            ++fetches;
            // Shared ownership keeps the promise alive after this lambda returns, until the timer
            // has delivered the result.
            auto promise = std::make_shared<QPromise<VideoPreview>>();
            promise->start();
            // The 10 ms delay keeps the first fetch unfinished while the second resolve comes in.
            // A link containing "bare" gets a preview without a picture.
            QTimer::singleShot(10, [promise, p = preview(url, !url.contains(QStringLiteral("bare")))] {
                promise->addResult(p);
                promise->finish();
            });
            return promise->future();
        },
        [&](QString url) -> QCoro::Task<void> {
            history << QStringLiteral("url ") + url;
            co_return;
        },
        [&](VideoPreview p) -> QCoro::Task<void> {
            history << QStringLiteral("preview ") + p.rawUrl;
            co_return;
        });

    const QString link = QStringLiteral("https://vimeo.com/76979871");
    QFuture<VideoPreview> first = previews.resolve(link);
    // Two trailing spaces do not make another link: this resolve joins the fetch already running,
    // and its rawUrl comes back trimmed.
    QFuture<VideoPreview> second = previews.resolve(link + QStringLiteral("  "));
    EXPECT_EQ(awaitFuture(first).title, QStringLiteral("Title"));
    EXPECT_EQ(awaitFuture(second).rawUrl, link);
    EXPECT_EQ(fetches, 1);

    // Tracking parameters name the same link: the remembered preview, for the link asked.
    const QString tracked = link + QStringLiteral("?utm_source=share");
    // The answer comes from memory, yet its rawUrl is the tracked link just asked for, not the one
    // that was fetched.
    EXPECT_EQ(awaitFuture(previews.resolve(tracked)).rawUrl, tracked);
    EXPECT_EQ(fetches, 1);

    // A title without a picture is not rich: asked again, and only its link reaches the history.
    const QString bare = QStringLiteral("https://vimeo.com/bare/1");
    awaitFuture(previews.resolve(bare));
    awaitFuture(previews.resolve(bare));
    // One fetch for the first link and two for the bare one, as nothing was remembered in between.
    EXPECT_EQ(fetches, 3);
    // Gives history writes that follow the resolved future time to land before the list is
    // compared.
    QTest::qWait(20);
    // Order matters: a link is written before its preview. The second and third resolves of the
    // Vimeo link add no entries, while the bare link is written twice.
    EXPECT_EQ(history, (QStringList{QStringLiteral("url ") + link, QStringLiteral("preview ") + link,
                                    QStringLiteral("url ") + bare, QStringLiteral("url ") + bare}));
}

// Checks two pieces without any server: finding the og:image in a page's text, and reading the
// hosts from JSON.
TEST(LinkPreviewParts, TheOgImageMatchAndTheHostsValue)
{
    struct Case {
        const char* html;
        std::optional<QString> image;
    };
    // Upper case and single quotes are accepted and a relative address comes back as written. A
    // longer property such as og:image:width, or a name attribute in place of property, does not
    // match.
    const Case cases[] = {
        {R"(<META PROPERTY="og:image" CONTENT="https://a/1.jpg">)", QStringLiteral("https://a/1.jpg")},
        {R"(<meta content='/rel.jpg' property='og:image'>)", QStringLiteral("/rel.jpg")},
        {R"(<meta property="og:image:width" content="10">)", std::nullopt},
        {R"(<meta name="og:image" content="https://a/2.jpg">)", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LightweightPreviewService::parseOgImageFromHtml(QString::fromUtf8(c.html)), c.image) << c.html;

    LinkPreviewHosts changed;
    // One value is moved off its default, so a fromJson that ignored its input would not pass the
    // round trip.
    changed.vimeoWeb = QStringLiteral("http://127.0.0.1:9");
    EXPECT_EQ(LinkPreviewHosts::fromJson(changed.toJson()), changed);
    // A file: address and a number are both refused, and each of the two members falls back to its
    // default.
    const LinkPreviewHosts refused = LinkPreviewHosts::fromJson(
        QJsonObject{{QStringLiteral("vimeoWeb"), QStringLiteral("file:///etc")}, {QStringLiteral("youtubeWeb"), 5}});
    EXPECT_EQ(refused, LinkPreviewHosts{});
}

} // namespace
} // namespace tarvo::test
