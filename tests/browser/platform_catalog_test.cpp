// The in-page agent's catalog requests: which requests are refused with which code, the TikTok
// catalog built from the catalogue (or the embed page when it fails), a Facebook catalog from a
// yt-dlp run that replays a recorded answer, and the embed page resolver over a 127.0.0.1 server.
#include "core/logging/app_logger.h"
#include "core/network/shared_http_client.h"
#include "features/browser/data/services/tiktok_embed_fallback_resolver.h"
#include "features/browser/data/services/web_view_extension_download_service.h"
#include "features/downloads/data/datasources/yt_dlp_data_source_impl.h"
#include "features/downloads/domain/entities/tiktok_exceptions.h"
#include "support/await.h"
#include "support/temp_environment.h"
#include "support/test_http_server.h"
#include "support/test_paths.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

// Goes into every request from catalogRequest and is also the default token of handled, so the two
// match unless a test changes one of them.
const QString kToken = QStringLiteral("0b6f3c1e-8d2a-4e5f-9a7b-1c2d3e4f5a6b");
// The letters are upper case on purpose: the id has to be accepted in that form and come back
// unchanged in the reply.
const QString kRequestId = QStringLiteral("AB12CD34-EF56-7890-ABCD-EF1234567890");
const QString kPhotoPost = QStringLiteral("https://www.tiktok.com/@ann/photo/7301234567890");

// The payload holds pageUrl and nothing else, because the service refuses a request with a further
// key in it.
QJsonObject catalogRequest(const QString& pageUrl, const QString& requestId = kRequestId)
{
    return QJsonObject{{"type", "resolve-platform-catalog"},
                       {"requestId", requestId},
                       {"bridgeToken", kToken},
                       {"payload", QJsonObject{{"pageUrl", pageUrl}}}};
}

GalleryDlItem catalogItem(int index, const QString& extension, const QString& url = {})
{
    GalleryDlItem item;
    item.index = index;
    item.extension = extension;
    item.url = url.isEmpty() ? QStringLiteral("https://p16.tiktokcdn.com/item%1.%2").arg(index).arg(extension) : url;
    return item;
}

// A catalogue that answers with info and counts its calls, and an embed fallback that fails.
struct RecordedSources {
    // An empty optional makes its source throw, a filled one is the answer. The lambdas read these
    // fields at call time, so a test can change them between requests to a service that is already
    // built.
    std::optional<GalleryDlInfo> catalogue;
    std::optional<GalleryDlInfo> embed;
    std::optional<YtDlpVideoInfo> ytDlp;
    QStringList asked;

    // The lambdas hold a pointer to this object, so it has to outlive the service that receives
    // them and must not be moved meanwhile.
    WebViewCatalogSources sources()
    {
        WebViewCatalogSources out;
        // The address is taken by value because a coroutine's frame keeps its own copy of such a
        // parameter, while a reference could dangle after a suspension. The captured pointer lives
        // in the lambda object, not in the frame, so the lambda has to outlast the task.
        out.tiktokCatalog = [this](QString url) -> QCoro::Task<GalleryDlInfo> {
            // Noted before the throw, so a source that fails still shows up in the list of calls.
            asked << QStringLiteral("catalogue ") + url;
            if (!catalogue)
                throw TikTokCatalogException(QStringLiteral("TikWM returned code -1"));
            GalleryDlInfo copy = *catalogue; // co_return of a member would move it away
            co_return copy;
        };
        out.tiktokEmbedFallback = [this](QString url) -> QCoro::Task<GalleryDlInfo> {
            asked << QStringLiteral("embed ") + url;
            if (!embed)
                throw TikTokEmbedFallbackException(QStringLiteral("TikTok embed returned HTTP 403"));
            GalleryDlInfo copy = *embed; // co_return of a member would move it away
            co_return copy;
        };
        out.ytDlpInfo = [this](QString url) -> QCoro::Task<YtDlpVideoInfo> {
            asked << QStringLiteral("yt-dlp ") + url;
            if (!ytDlp)
                throw Exception(QStringLiteral("ERROR: Unsupported URL"));
            YtDlpVideoInfo copy = *ytDlp; // co_return of a member would move it away
            co_return copy;
        };
        return out;
    }
};

// Waits until the service's task is done and returns its reply, which lets the tests read as plain
// sequential code.
QJsonObject handled(WebViewExtensionDownloadService& service, const QJsonValue& message, const std::optional<QString>& active,
                    const std::optional<QString>& token = kToken)
{
    return test::awaitTask(service.handle(message, active, token, std::nullopt));
}

// The log lines land in the temporary environment's log folder.
class PlatformCatalogRequests : public test::TempEnvTest {};

} // namespace

TEST_F(PlatformCatalogRequests, RefusesWhatDidNotComeFromTheHostScriptForThePageShown)
{
    RecordedSources recorded;
    // The catalogue has a usable answer ready, so a refusal below comes from the request itself
    // and not from a lack of media.
    recorded.catalogue = GalleryDlInfo{};
    recorded.catalogue->items = {catalogItem(1, QStringLiteral("mp4"))};
    WebViewExtensionDownloadService service(recorded.sources());
    const QString video = QStringLiteral("https://www.tiktok.com/@ann/video/7301234567890");
    // Each variant starts as a valid request and has one field replaced, which ties the expected
    // code to that field.
    QJsonObject otherToken = catalogRequest(video);
    otherToken.insert(QStringLiteral("bridgeToken"), QStringLiteral("forged"));
    QJsonObject extraKey = catalogRequest(video);
    extraKey.insert(QStringLiteral("payload"), QJsonObject{{"pageUrl", video}, {"extra", 1}});
    QJsonObject otherType = catalogRequest(video);
    otherType.insert(QStringLiteral("type"), QStringLiteral("open-download-options"));
    QJsonObject noPayload = catalogRequest(video);
    noPayload.insert(QStringLiteral("payload"), QJsonArray{});
    QJsonObject numericId = catalogRequest(video);
    numericId.insert(QStringLiteral("requestId"), 7);
    const QString shortId = kRequestId.left(35);
    struct Case {
        const char* name;
        QJsonValue message;
        std::optional<QString> active;
        std::optional<QString> token;
        // What the reply echoes depends on how far the request got. A refusal over the token or
        // unreadable text echoes an empty id. Once the token has matched, a text id comes back
        // even if it is malformed, as with the 35-character one.
        QString error;
        QString requestId;
    };
    const Case cases[] = {
        {"array text", QStringLiteral("[1,2]"), video, kToken, "request_invalid", ""},
        {"not JSON", QStringLiteral("{"), video, kToken, "request_invalid", ""},
        {"other token", otherToken, video, kToken, "bridge_token_invalid", ""},
        {"controller without token", catalogRequest(video), video, std::nullopt, "bridge_token_invalid", ""},
        {"35-character id", catalogRequest(video, shortId), video, kToken, "request_id_invalid", shortId},
        {"id of another kind", numericId, video, kToken, "in_app_handoff_failed", ""},
        {"payload not an object", noPayload, video, kToken, "request_type_invalid", kRequestId},
        {"type the service does not take", otherType, video, kToken, "request_type_invalid", kRequestId},
        {"key besides pageUrl", extraKey, video, kToken, "platform_catalog_request_invalid", kRequestId},
        {"plain http page", catalogRequest(QStringLiteral("http://www.tiktok.com/@ann/video/7301234567890")),
         QStringLiteral("http://www.tiktok.com/@ann/video/7301234567890"), kToken, "request_page_mismatch", kRequestId},
        {"another page than the one shown", catalogRequest(video), QStringLiteral("https://www.tiktok.com/@ann/video/7309999999999"),
         kToken, "request_page_mismatch", kRequestId},
        {"no page shown", catalogRequest(video), std::nullopt, kToken, "request_page_mismatch", kRequestId},
        {"neither platform", catalogRequest(QStringLiteral("https://127.0.0.1/@ann/video/7301234567890")),
         QStringLiteral("https://127.0.0.1/@ann/video/7301234567890"), kToken, "request_page_mismatch", kRequestId},
        {"TikTok profile", catalogRequest(QStringLiteral("https://www.tiktok.com/@ann")), QStringLiteral("https://www.tiktok.com/@ann"),
         kToken, "platform_catalog_page_unsupported", kRequestId},
        {"Facebook watch without v", catalogRequest(QStringLiteral("https://www.facebook.com/watch/")),
         QStringLiteral("https://www.facebook.com/watch/"), kToken, "platform_catalog_page_unsupported", kRequestId},
        {"Facebook watch with a short v", catalogRequest(QStringLiteral("https://www.facebook.com/watch/?v=1234")),
         QStringLiteral("https://www.facebook.com/watch/?v=1234"), kToken, "platform_catalog_page_unsupported", kRequestId},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QJsonObject reply = handled(service, c.message, c.active, c.token);
        // Compared as a QJsonValue because toBool would also give false for a reply that lacks the
        // key altogether.
        EXPECT_EQ(reply.value("ok"), QJsonValue(false));
        EXPECT_EQ(reply.value("error").toString(), c.error);
        EXPECT_EQ(reply.value("requestId"), QJsonValue(c.requestId));
    }
    // No source was asked, so the refusals happen before any lookup starts.
    EXPECT_TRUE(recorded.asked.isEmpty()) << recorded.asked.join(u'\n').toStdString();
    // The upper-case id and the JSON text form are taken.
    const QJsonObject accepted =
        handled(service, QString::fromUtf8(QJsonDocument(catalogRequest(video)).toJson(QJsonDocument::Compact)), video);
    // The same service and video now succeed, which shows that the refusals were not caused by the
    // setup.
    EXPECT_EQ(accepted.value("ok"), QJsonValue(true));
    EXPECT_EQ(accepted.value("requestId").toString(), kRequestId);
}

TEST_F(PlatformCatalogRequests, TikTokPhotoPostGivesItsImagesAndOriginalSound)
{
    RecordedSources recorded;
    GalleryDlInfo post;
    post.title = QStringLiteral("Harbour at dawn");
    post.thumbnail = QStringLiteral("https://p16.tiktokcdn.com/cover.jpg");
    // The extensions differ in letter case, yet the reply is expected to give "jpeg" for all three
    // images. The mp3 belongs to the sources and not to the images.
    post.items = {catalogItem(1, QStringLiteral("jpeg")), catalogItem(2, QStringLiteral("JPEG")), catalogItem(3, QStringLiteral("jpeg")),
                  catalogItem(4, QStringLiteral("mp3"))};
    // Only the first image gets a size, so the reply can be checked for leaving width out where it
    // is unknown instead of sending zero.
    post.items[0].width = 1080;
    post.items[0].height = 1440;
    // The Cookie is there to be dropped: the headers handed to the page are expected to hold the
    // Referer alone.
    post.items[3].httpHeaders = {{QStringLiteral("Cookie"), QStringLiteral("sid=1")}, {QStringLiteral("Referer"), QStringLiteral("https://www.tiktok.com/")}};
    recorded.catalogue = post;
    WebViewExtensionDownloadService service(recorded.sources());

    // The page asks with the picture it shows; the tab's address has none.
    const QJsonObject reply = handled(service, catalogRequest(kPhotoPost + QStringLiteral("?image_index=2&lang=en")),
                                      kPhotoPost + QStringLiteral("?lang=en"));
    ASSERT_EQ(reply.value("ok"), QJsonValue(true)) << QJsonDocument(reply).toJson().toStdString();
    // The catalogue is asked for the address without image_index but with lang kept, so the
    // picture on show does not change which post is looked up.
    EXPECT_EQ(recorded.asked, QStringList{QStringLiteral("catalogue ") + kPhotoPost + QStringLiteral("?lang=en")});
    const QJsonObject value = reply.value("value").toObject();
    EXPECT_EQ(value.value("type").toString(), "PlatformCatalog");
    EXPECT_EQ(value.value("platform").toString(), "tiktok");
    EXPECT_EQ(value.value("title").toString(), "Harbour at dawn");
    const QJsonArray images = value.value("images").toArray();
    ASSERT_EQ(images.size(), 3);
    // The reply counts images from 0 while the catalogue's items start at 1, and the label counts
    // from 1 again: index 0 is "Image 1". The group id is the last path segment of the post's
    // address, shared by its images.
    for (int i = 0; i < 3; ++i) {
        const QJsonObject image = images[i].toObject();
        EXPECT_EQ(image.value("index").toInt(), i);
        EXPECT_EQ(image.value("label").toString(), QStringLiteral("Image %1").arg(i + 1));
        EXPECT_EQ(image.value("mimeType").toString(), "image/jpeg");
        EXPECT_EQ(image.value("extension").toString(), "jpeg");
        EXPECT_EQ(image.value("groupId").toString(), "7301234567890");
    }
    EXPECT_EQ(images[0].toObject().value("width").toInt(), 1080);
    EXPECT_FALSE(images[1].toObject().contains("width"));
    const QJsonArray sources = value.value("sources").toArray();
    ASSERT_EQ(sources.size(), 1);
    const QJsonObject sound = sources[0].toObject();
    EXPECT_EQ(sound.value("mimeType").toString(), "audio/mpeg");
    EXPECT_EQ(sound.value("hasVideo"), QJsonValue(false));
    EXPECT_EQ(sound.value("isOriginalAudio"), QJsonValue(true));
    EXPECT_EQ(sound.value("label").toString(), "Original audio");
    // The number is the item's own catalogue index, 4, and not its position 0 in the sources.
    EXPECT_EQ(sound.value("formatId").toString(), "tiktok-direct-4");
    EXPECT_EQ(sound.value("headers").toObject(), (QJsonObject{{"Referer", "https://www.tiktok.com/"}}));

    // A post address ending in a slash has no last segment to group by.
    const QJsonObject slashed = handled(service, catalogRequest(kPhotoPost + u'/'), kPhotoPost + u'/');
    const QJsonArray slashedImages = slashed.value("value").toObject().value("images").toArray();
    ASSERT_EQ(slashedImages.size(), 3) << QJsonDocument(slashed).toJson().toStdString();
    // toString gives an empty string for a missing key as well, so this holds whether the group id
    // is empty or left out.
    EXPECT_EQ(slashedImages[0].toObject().value("groupId").toString(), QString());
}

TEST_F(PlatformCatalogRequests, TakesTheFirst96ItemsOfKnownKindsAndFallsBackToTheEmbedPage)
{
    const QString video = QStringLiteral("https://www.tiktok.com/@ann/video/7301234567890");
    RecordedSources recorded;
    GalleryDlInfo big;
    // 120 items go past the limit of 96. The playlist at index 2 shows that the cut comes before
    // unknown kinds are skipped: cutting afterwards would leave the MP4 and 95 images, not 94.
    for (int i = 1; i <= 120; ++i)
        big.items << catalogItem(i, i == 1 ? QStringLiteral("MP4") : i == 2 ? QStringLiteral("m3u8") : QStringLiteral("webp"));
    recorded.catalogue = big;
    WebViewExtensionDownloadService service(recorded.sources());
    const QJsonObject value = handled(service, catalogRequest(video), video).value("value").toObject();
    ASSERT_EQ(value.value("sources").toArray().size(), 1);
    EXPECT_EQ(value.value("sources").toArray()[0].toObject().value("mimeType").toString(), "video/mp4");
    EXPECT_EQ(value.value("sources").toArray()[0].toObject().value("label").toString(), "TikTok video");
    EXPECT_EQ(value.value("images").toArray().size(), 94); // 96 looked at, the MP4 and the skipped playlist among them

    // The catalogue answers here, but with no kind the service takes. That has its own code, apart
    // from the general failure given when the sources throw.
    recorded.catalogue = GalleryDlInfo{};
    recorded.catalogue->items = {catalogItem(1, QStringLiteral("m3u8")), catalogItem(2, QStringLiteral("txt"))};
    EXPECT_EQ(handled(service, catalogRequest(video), video).value("error").toString(), "platform_catalog_empty");

    // The catalogue fails: the embed page's one item answers.
    recorded.catalogue.reset();
    // Cleared so that the list compared below holds the calls of this one request, with the
    // catalogue asked first and the embed page second.
    recorded.asked.clear();
    GalleryDlInfo embedded;
    embedded.items = {catalogItem(1, QStringLiteral("mp4"))};
    // An item's own label wins. Without one, the MP4 above was called "TikTok video".
    embedded.items[0].label = QStringLiteral("Standard video");
    recorded.embed = embedded;
    const QJsonObject fallback = handled(service, catalogRequest(video), video);
    EXPECT_EQ(recorded.asked, (QStringList{QStringLiteral("catalogue ") + video, QStringLiteral("embed ") + video}));
    EXPECT_EQ(fallback.value("value").toObject().value("sources").toArray()[0].toObject().value("label").toString(), "Standard video");

    // Both fail: the page hears a plain failure, the log keeps both reasons.
    recorded.embed.reset();
    const QJsonObject failed = handled(service, catalogRequest(video), video);
    EXPECT_EQ(failed.value("error").toString(), "in_app_handoff_failed");
    // The id had been read before the sources failed, so the page can still match this general
    // failure to its request.
    EXPECT_EQ(failed.value("requestId").toString(), kRequestId);
    EXPECT_TRUE(appLogger().getRecentLogs(20).contains(
        QStringLiteral("Platform catalog failed {primary=TikWM returned code -1, embed=TikTok embed returned HTTP 403}")));
}

TEST_F(PlatformCatalogRequests, BoundPagesAndFailureDetails)
{
    // image_index says which picture of a post is on show, so it does not make another page. The
    // next check differs in the last digit of the post's number, and that does.
    EXPECT_TRUE(WebViewExtensionDownloadService::sameBoundPage(kPhotoPost, kPhotoPost + QStringLiteral("?image_index=2")));
    EXPECT_FALSE(WebViewExtensionDownloadService::sameBoundPage(kPhotoPost, QStringLiteral("https://www.tiktok.com/@ann/photo/7301234567891")));
    // Only a TikTok post loses the parameter.
    EXPECT_EQ(WebViewExtensionDownloadService::canonicalBoundPageUri(QStringLiteral("https://a.test/p?image_index=2"))->toString(),
              QStringLiteral("https://a.test/p?image_index=2"));
    // The parameter is cut out of the middle, the repeated "a" keeps both values in order, and the
    // fragment goes as well.
    EXPECT_EQ(WebViewExtensionDownloadService::canonicalBoundPageUri(kPhotoPost + QStringLiteral("?a=1&image_index=2&a=3#x"))->toString(),
              kPhotoPost + QStringLiteral("?a=1&a=3"));
    const QString longMessage(300, u'x');
    const QString detail = WebViewExtensionDownloadService::safeErrorDetail(std::make_exception_ptr(TikTokCatalogException(longMessage)));
    // The limit includes the three dots, so 237 characters of the message remain.
    EXPECT_EQ(detail.size(), 240);
    EXPECT_TRUE(detail.endsWith(QStringLiteral("...")));
    // The text of a TikTok exception is passed on, but a plain Exception is reduced to its type
    // name, since its message can hold local details such as the path here.
    EXPECT_EQ(WebViewExtensionDownloadService::safeErrorDetail(std::make_exception_ptr(Exception(QStringLiteral("secret path /home/u")))),
              QStringLiteral("Exception"));
}

TEST_F(PlatformCatalogRequests, ReplyScriptCarriesQuotesAndLineBreaksIntact)
{
    // The double quote and the line break would each end or break a script string if they were
    // copied in unescaped.
    const QJsonObject reply{{"requestId", kRequestId}, {"ok", false}, {"error", "a \"quoted\"\nline'"}};
    const QString script = WebViewExtensionDownloadService::resultScript(reply);
    // The detail is a string literal holding JSON text, not an object literal, so the reply is
    // encoded twice and a listener has to parse it.
    EXPECT_TRUE(script.startsWith(QStringLiteral("document.dispatchEvent(new CustomEvent('__tarvo_inapp_download_result', {detail: \"")));
    EXPECT_TRUE(script.endsWith(QStringLiteral("\"}));")));
    // After the cut at "{detail: " the text still ends in the four characters that close the
    // object, both calls and the statement. Chopping them leaves the quoted literal.
    const QString literal = script.section(QStringLiteral("{detail: "), 1).chopped(4);
    // A Qt JSON document has to be an array or an object at the top, so the bare string is wrapped
    // in brackets to be decoded. The line after it parses the inner JSON.
    const QString detail = QJsonDocument::fromJson(QByteArray("[") + literal.toUtf8() + "]").array()[0].toString();
    EXPECT_EQ(QJsonDocument::fromJson(detail.toUtf8()).object(), reply);
}

// Runs the real data source and the real service, with a script in place of the yt-dlp program. A
// test calls record before its request, because the script's answers come from the scenario file.
class FacebookCatalogTest : public test::TempEnvTest {
protected:
    void SetUp() override
    {
        scenario = env.path(QStringLiteral("yt-dlp-scenario.json"));
        // The script runs as a child process and inherits this environment, so the variable has to
        // be set before a request starts it. The log variable is removed so that a value left in
        // the environment has no effect.
        qputenv("FAKE_YTDLP_SCENARIO", scenario.toUtf8());
        qunsetenv("FAKE_YTDLP_LOG");
        YtDlpDataSourceDependencies deps;
        deps.tools = YtDlpTools::fixed(test::fixturesDir() + QStringLiteral("/link_analysis/fake_yt_dlp.py"), std::nullopt,
                                       QStringLiteral("2023.03.04"));
        deps.authTempDir = env.path(QStringLiteral("tmp"));
        engine = std::make_shared<YtDlpDataSourceImpl>(std::move(deps));
        WebViewCatalogSources sources;
        // A member cannot be captured directly, so a local copy of the shared pointer is. The
        // lambda then keeps the data source alive for as long as the service holds it.
        std::shared_ptr<YtDlpDataSourceImpl> ytDlp = engine;
        sources.ytDlpInfo = [ytDlp](QString url) { return ytDlp->extractInfo(std::move(url)); };
        service = std::make_unique<WebViewExtensionDownloadService>(std::move(sources));
    }
    // Opening for writing truncates the file, so the scenario knows just the address recorded
    // last. A failed ASSERT_TRUE leaves this helper only, and the calling test carries on.
    void record(const QString& url, const QString& fixture)
    {
        QFile file(scenario);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonObject{{url, QJsonObject{{"recorded", QStringLiteral("../browser/") + fixture}}}}).toJson());
    }

    QString scenario;
    std::shared_ptr<YtDlpDataSourceImpl> engine;
    std::unique_ptr<WebViewExtensionDownloadService> service;
};

TEST_F(FacebookCatalogTest, AnswersFromTheRecordedExtraction)
{
    const QString reel = QStringLiteral("https://www.facebook.com/reel/1234567890123");
    record(reel, QStringLiteral("facebook_reel.json"));
    const QJsonObject reply = handled(*service, catalogRequest(reel), reel);
    ASSERT_EQ(reply.value("ok"), QJsonValue(true)) << QJsonDocument(reply).toJson().toStdString();
    const QJsonObject value = reply.value("value").toObject();
    EXPECT_EQ(value.value("platform").toString(), "facebook");
    EXPECT_EQ(value.value("title").toString(), "Harbour reel");
    EXPECT_EQ(value.value("images").toArray(), QJsonArray());
    const QJsonArray sources = value.value("sources").toArray();
    QStringList labels;
    // Joining format id and label into one string lets a single comparison check the names, the
    // count and the order of the sources.
    for (const QJsonValue& source : sources)
        labels << source.toObject().value("formatId").toString() + u'=' + source.toObject().value("label").toString();
    EXPECT_EQ(labels, (QStringList{"audio-aac=Audio - DASH audio", "sd=SD - SD", "hd-1080=HD - 1080p"}));
    const QJsonObject audio = sources[0].toObject();
    EXPECT_EQ(audio.value("mimeType").toString(), "audio/mp4");
    EXPECT_EQ(audio.value("audioTrackId").toString(), "audio-aac");
    EXPECT_EQ(audio.value("audioBitrateKbps").toDouble(), 64);
    const QJsonObject hd = sources[2].toObject();
    // The source carries the page's address with a yt-dlp recipe, not a direct media address, so
    // the format id is what tells the entries apart.
    EXPECT_EQ(hd.value("url").toString(), reel);
    EXPECT_EQ(hd.value("recipeKind").toString(), "ytdlp");
    EXPECT_EQ(hd.value("hasAudio"), QJsonValue(false));
    EXPECT_EQ(hd.value("sizeBytes").toDouble(), 5000000);
    EXPECT_EQ(hd.value("fps").toDouble(), 30);
    // A format without sound has no audio track id, while the audio entry above uses its own
    // format id as one.
    EXPECT_FALSE(hd.contains("audioTrackId"));

    const QString quiet = QStringLiteral("https://www.facebook.com/reel/2234567890123");
    record(quiet, QStringLiteral("facebook_audio_only.json"));
    // The extraction itself succeeds here and yields nothing to offer, which is reported
    // differently from the failing run below.
    EXPECT_EQ(handled(*service, catalogRequest(quiet), quiet).value("error").toString(), "platform_catalog_empty");
    // yt-dlp cannot read the page.
    const QString unknown = QStringLiteral("https://www.facebook.com/ann/videos/3234567890123");
    // Nothing was recorded for this address, so the run fails and the page gets just the general
    // code.
    EXPECT_EQ(handled(*service, catalogRequest(unknown), unknown).value("error").toString(), "in_app_handoff_failed");
}

// Points the resolver at a local server, while the posts keep their tiktok.com addresses. The
// check of the post's address therefore runs as usual, and the fetch arrives at /embed/v2/
// followed by the post's number.
class EmbedFallbackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed start is fatal, and gtest then skips the test body, so no test runs without its
        // server.
        ASSERT_TRUE(server.start());
        resolver = std::make_unique<TikTokEmbedFallbackResolver>(SharedHttpClient::instance(), server.url(QString()).toString());
    }
    void serveEmbed(const QByteArray& page, int status = 200)
    {
        // The page and status are captured by value because the handler runs after this call has
        // returned. Routing the same path again replaces the earlier answer, which lets one test
        // serve several pages in turn.
        server.route("GET", QStringLiteral("/embed/v2/7301234567890"), [page, status](const test::HttpRequest&) {
            test::HttpResponse response = test::HttpResponse::text(status, page, "text/html; charset=utf-8");
            // Long enough for a second caller to arrive while the first waits.
            response.headerDelay = std::chrono::milliseconds(200);
            return response;
        });
    }
    // Returns the exception instead of checking it, so callers can look at its message or compare
    // it with nullptr, which means that the post was resolved.
    std::exception_ptr failureOf(const QString& url)
    {
        try {
            test::awaitTask(resolver->resolvePost(url));
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }
    QString messageOf(const QString& url)
    {
        // Goes through the service's own shortening, which lets the resolver's messages through.
        // Use it where a failure is expected, since success leaves no exception to describe.
        return WebViewExtensionDownloadService::safeErrorDetail(failureOf(url));
    }

    // Declared before the resolver and so destroyed after it, which keeps the server up for as
    // long as the resolver exists.
    test::TestHttpServer server;
    std::unique_ptr<TikTokEmbedFallbackResolver> resolver;
};

const QString kVideoPost = QStringLiteral("https://www.tiktok.com/@ann/video/7301234567890");
// The first CDN address is a picture and has to be passed over. The second is the video, with its
// ampersands written as HTML entities. The third is also a video, but it comes later and must not
// be chosen.
const QByteArray kEmbedPage =
    "<html><img src=\"https://p16-sign.tiktokcdn.com/obj/cover.jpeg?x=1\">"
    "<script>{\"playAddr\":\"https://v16-webapp.tiktokcdn.com/abc/video/tos/useast2a/v.mp4?a=1&amp;mime_type=video_mp4&amp;br=9\"}</script>"
    "<a href='https://v19.tiktokcdn-us.com/video/tos/other.mp4'>later</a></html>";

TEST_F(EmbedFallbackTest, SharesOneFetchPerPostAndDecodesTheCdnAddress)
{
    serveEmbed(kEmbedPage);
    // A QCoro task starts running when it is created, so the first fetch is under way before the
    // second call is made. Awaiting the first one here would end the overlap that the test needs.
    QCoro::Task<GalleryDlInfo> first = resolver->resolvePost(kVideoPost);
    // The spaces and the line break are trimmed before posts are compared, otherwise this would
    // count as another post and fetch again.
    QCoro::Task<GalleryDlInfo> second = resolver->resolvePost(QStringLiteral("  ") + kVideoPost + QStringLiteral("\n"));
    const GalleryDlInfo a = test::awaitTask(std::move(first));
    const GalleryDlInfo b = test::awaitTask(std::move(second));
    EXPECT_EQ(server.requestCount(QStringLiteral("/embed/v2/7301234567890")), 1);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.url, kVideoPost);
    EXPECT_EQ(a.extractor, "tiktok");
    ASSERT_EQ(a.items.size(), 1);
    EXPECT_EQ(a.items[0].url, QStringLiteral("https://v16-webapp.tiktokcdn.com/abc/video/tos/useast2a/v.mp4?a=1&mime_type=video_mp4&br=9"));
    EXPECT_EQ(a.items[0].filename, QStringLiteral("7301234567890_embed.mp4"));
    EXPECT_EQ(a.items[0].label, QStringLiteral("Standard video"));
    EXPECT_EQ(server.requests()[0].header("User-Agent"), TikTokEmbedFallbackResolver::kBrowserIdentity.toUtf8());
    // Once done, the next call asks again.
    test::awaitTask(resolver->resolvePost(kVideoPost));
    // The fetch is shared while it runs, but its result is not kept, so the count goes up to 2.
    EXPECT_EQ(server.requestCount(QStringLiteral("/embed/v2/7301234567890")), 2);
}

TEST_F(EmbedFallbackTest, FailsWithTheReasonAndKeepsNoFailure)
{
    EXPECT_EQ(messageOf(QStringLiteral("https://www.tiktok.com/@ann/photo/7301234567890")),
              "TikTok embed fallback only supports video posts");
    // The path is that of a video post, so it is the host that gets this address refused.
    EXPECT_EQ(messageOf(QStringLiteral("https://evil.test/@ann/video/7301234567890")), "TikTok embed fallback only supports video posts");
    // Both addresses were refused before anything was fetched.
    EXPECT_TRUE(server.requests().isEmpty());
    serveEmbed("<img src=\"https://p16-sign.tiktokcdn.com/obj/cover.jpeg\">");
    EXPECT_EQ(messageOf(kVideoPost), "TikTok embed returned no portable video URL");
    serveEmbed("denied", 403);
    EXPECT_EQ(messageOf(kVideoPost), "TikTok embed returned HTTP 403");
    // One byte over the limit is refused. The page below is padded with spaces to exactly the
    // limit and has to pass, which fixes the boundary from both sides.
    serveEmbed(QByteArray(TikTokEmbedFallbackResolver::kMaxBodyBytes + 1, 'a'));
    EXPECT_EQ(messageOf(kVideoPost), "TikTok embed response was too large");
    QByteArray exact = kEmbedPage;
    exact.append(QByteArray(TikTokEmbedFallbackResolver::kMaxBodyBytes - exact.size(), ' '));
    serveEmbed(exact);
    EXPECT_EQ(failureOf(kVideoPost), nullptr);
    // Three failures and one success make four fetches. A remembered failure would have answered a
    // later call and left the count lower. The two refused addresses add nothing.
    EXPECT_EQ(server.requestCount(QStringLiteral("/embed/v2/7301234567890")), 4);
}

TEST(EmbedFallbackPage, FindsOnlyPortableVideoAddresses)
{
    struct Case {
        const char* page;
        std::optional<QString> found;
    };
    // A path with video/tos and an .mp4 name qualifies, and so does a bare path with the video
    // mime type in its query. The host has to end in a CDN domain: "tiktokcdn" as a label under
    // another domain does not count. An address with a user name in it is refused, and so is a
    // picture on the right host. Scheme and host come back in lower case.
    const Case cases[] = {
        {"x https://v16.tiktokcdn.com/video/tos/a.mp4 y", QStringLiteral("https://v16.tiktokcdn.com/video/tos/a.mp4")},
        {"HTTPS://v16.TIKTOKCDN.com/x?mime_type=video_mp4", QStringLiteral("https://v16.tiktokcdn.com/x?mime_type=video_mp4")},
        {"https://user@v16.tiktokcdn.com/video/tos/a.mp4", std::nullopt},
        {"https://tiktokcdn.evil.test/video/tos/a.mp4", std::nullopt},
        {"https://v16.tiktokcdn.com/obj/cover.jpeg", std::nullopt},
        {"https://a.tiktokcdn-us.com/video/tos/b.mp4", QStringLiteral("https://a.tiktokcdn-us.com/video/tos/b.mp4")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        const std::optional<QString> found = TikTokEmbedFallbackResolver::extractPlayUrl(QString::fromUtf8(c.page));
        EXPECT_EQ(found, c.found);
    }
}
