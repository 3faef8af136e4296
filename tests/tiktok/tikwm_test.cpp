/*
 * Drives the TikWM data source and the catalogue above it against a local HTTPS server, then
 * checks the ordering of stored TikTok downloads without any network. The fixture serves one
 * replaceable answer, so a test sets the answer, calls the source and compares the parsed items or
 * the error text. Waiting and cache age are measured on a fake clock, which the tests must advance
 * by hand between requests. The request spacing is shared by all sources in the process, so it is
 * reset around each fixture test.
 */
#include "core/network/shared_http_client.h"
#include "features/downloads/data/datasources/tiktok_catalog_data_source.h"
#include "features/downloads/data/datasources/tikwm_data_source.h"
#include "features/downloads/domain/entities/tiktok_post_output.h"
#include "features/downloads/domain/entities/download_entity.h"
#include "features/downloads/domain/entities/gallery_download_plan.h"

#include "support/await.h"
#include "support/fake_clock.h"
#include "support/test_certificate.h"
#include "support/test_http_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

// The number at the end equals the id in videoAnswer(), which lets the test without an id get the
// same post id back from the address.
const QString kPost = QStringLiteral("https://www.tiktok.com/@ann/video/7301234567890");

// A successful answer in which most fields need some normalising: a padded title and author, an
// address without a scheme, one relative to the host, a size given as text, a plain-http address,
// and zeros for duration and creation time. Tests copy it and change single fields, so altering a
// value here shifts expectations in several of them.
QJsonObject videoAnswer()
{
    return QJsonObject{{"code", 0},
                       {"msg", "success"},
                       {"data", QJsonObject{{"id", "7301234567890"},
                                            {"title", "  dance  "},
                                            {"play", "//cdn.example/sd.mp4"},
                                            {"size", 1000},
                                            {"hdplay", "/video/hd.mp4"},
                                            {"hd_size", "2000"},
                                            {"wmplay", "http://cdn.example/wm.mp4"},
                                            {"music_info", QJsonObject{{"play", "https://cdn.example/a.mp3"}, {"size", 30}}},
                                            {"author", QJsonObject{{"unique_id", " ann "}}},
                                            {"cover", "https://cdn.example/c.jpg"},
                                            {"duration", 0},
                                            {"create_time", 0}}}};
}

class TikwmTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The time of the last request start outlives a source object. Without the reset, a start
        // recorded by an earlier test could hold back the first request of this one, whose clock
        // is new.
        TikwmDataSource::resetSpacing();
        ASSERT_TRUE(server.start());
        // The handler copies the answer on each request, so a test can swap it between calls
        // without registering the route again.
        server.route("POST", QStringLiteral("/api/"), [this](const HttpRequest&) {
            QMutexLocker lock(&mutex);
            return answer;
        });
        setAnswer(videoAnswer());
    }
    void TearDown() override { TikwmDataSource::resetSpacing(); }

    void setAnswer(const QJsonObject& json)
    {
        QMutexLocker lock(&mutex);
        answer = HttpResponse::text(200, QJsonDocument(json).toJson(QJsonDocument::Compact), "application/json");
    }

    // Each call gives a new source, but all of them share the fixture's clock and server. The host
    // carries the server's port, and prepareRequest installs an SSL configuration that accepts the
    // test certificate.
    std::shared_ptr<TikwmDataSource> makeSource()
    {
        TikwmDataSource::Options options;
        options.host = QStringLiteral("127.0.0.1:%1").arg(server.port());
        options.clock = clock;
        options.prepareRequest = [](QNetworkRequest& request) { request.setSslConfiguration(trustingSslConfiguration()); };
        return std::make_shared<TikwmDataSource>(SharedHttpClient::instance(), options);
    }

    // Turns the outcome of a call into text: empty on success, otherwise toString(), which puts
    // the exception's class name before the message. Exceptions not derived from Exception pass
    // through and fail the test.
    static QString failure(QCoro::Task<GalleryDlInfo> task)
    {
        try {
            awaitTask(std::move(task));
        } catch (const Exception& e) {
            return e.toString();
        }
        return QString();
    }

    TestHttpServer server{TestHttpServer::Scheme::https};
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    // Guards answer, which the route handler reads while test code may replace it.
    QMutex mutex;
    HttpResponse answer;
};

TEST_F(TikwmTest, AVideoPostBecomesItsVariants)
{
    auto source = makeSource();
    const GalleryDlInfo info = awaitTask(source->extractInfo(kPost));
    ASSERT_EQ(info.items.size(), 3); // the plain-http watermark address is dropped
    EXPECT_EQ(info.items[0].url, QStringLiteral("https://cdn.example/sd.mp4"));
    EXPECT_EQ(info.items[0].label, QStringLiteral("No watermark"));
    // A path without a host is resolved against the configured host, here the test server with its
    // port.
    EXPECT_EQ(info.items[1].url, QStringLiteral("https://127.0.0.1:%1/video/hd.mp4").arg(server.port()));
    EXPECT_EQ(info.items[1].filename, QStringLiteral("7301234567890_hd_no_watermark.mp4"));
    // The size came as the text "2000" and is still read as a number.
    EXPECT_EQ(info.items[1].filesize, 2000);
    // Indexes start at 1 and count only the items kept: the audio is fourth among the candidates
    // but gets 3 once the watermark address is gone.
    EXPECT_EQ(info.items[2].index, 3);
    EXPECT_EQ(info.items[2].tiktokVariant->sourceField, QStringLiteral("music_info.play"));
    EXPECT_EQ(info.title, QStringLiteral("dance"));
    EXPECT_EQ(info.uploader, QStringLiteral("ann"));
    EXPECT_EQ(info.duration, std::chrono::seconds(0));
    // A zero creation time means no date, whereas a zero duration is kept as zero seconds.
    EXPECT_EQ(info.uploadDate, std::nullopt);

    const HttpRequest sent = server.requests().first();
    // The form is compared byte for byte, so both the order of the fields and the percent-encoding
    // of the address matter.
    EXPECT_EQ(sent.body, QByteArray("url=") + QUrl::toPercentEncoding(kPost) + "&count=12&cursor=0&web=1&hd=1");
    EXPECT_EQ(sent.header("x-requested-with"), QByteArray("XMLHttpRequest"));
    EXPECT_EQ(sent.header("origin"), QStringLiteral("https://127.0.0.1:%1").arg(server.port()).toUtf8());

    // Converting to a resolved post keeps one receipt for each item, and converting back preserves
    // the item indexes.
    const TikTokResolvedPost post = TikwmDataSource::toResolvedPost(info);
    EXPECT_EQ(post.catalog.postId, QStringLiteral("7301234567890"));
    EXPECT_EQ(post.receipts.size(), 3);
    EXPECT_EQ(toGalleryDlInfo(post).items[2].index, 3);
}

TEST_F(TikwmTest, AnswerTable)
{
    auto source = makeSource();
    const auto body = [&](const QJsonObject& json) { return QJsonDocument(json).toJson(QJsonDocument::Compact); };

    QJsonArray hundred;
    for (int i = 0; i < 100; ++i)
        hundred.append(QStringLiteral("https://img.example/p%1.%2").arg(i).arg(i == 0 ? "JPEG?x=1" : i == 1 ? "heic" : "webp"));
    QJsonObject photos = videoAnswer();
    QJsonObject data = photos["data"].toObject();
    data["images"] = hundred;
    photos["data"] = data;
    // infoFromBody parses bytes directly, so nothing here waits on the clock or reaches the
    // server. With images present, the video addresses in the same answer yield no items: 100
    // images give the audio plus 96 images, 97 items in all.
    const GalleryDlInfo photoInfo = source->infoFromBody(kPost, body(photos));
    ASSERT_EQ(photoInfo.items.size(), 97);
    EXPECT_EQ(photoInfo.items[0].label, QStringLiteral("Original audio"));
    // The extension is read without the query and regardless of case, so "JPEG?x=1" becomes jpg. A
    // heic image is listed as jpg too, while webp stays as it is.
    EXPECT_EQ(photoInfo.items[1].extension, QStringLiteral("jpg"));
    EXPECT_EQ(photoInfo.items[2].extension, QStringLiteral("jpg"));
    EXPECT_EQ(photoInfo.items[3].extension, QStringLiteral("webp"));
    EXPECT_EQ(photoInfo.items[96].label, QStringLiteral("Image 96"));
    // The selector counts photos from 1 and leaves out the audio, so the item at position 96 in
    // the list is photo 96.
    EXPECT_EQ(photoInfo.items[96].tiktokVariant->replaySelector(), QStringLiteral("tiktok:photo:96"));

    // A blank title names the post by its author; a long one is cut and kept whole as the
    // description. Without an id the items have no file names, and the post's id then comes from
    // its address, which a short link does not carry.
    QJsonObject untitled = videoAnswer();
    QJsonObject untitledData = untitled["data"].toObject();
    untitledData["title"] = "   ";
    untitledData["id"] = "";
    untitled["data"] = untitledData;
    const GalleryDlInfo untitledInfo = source->infoFromBody(kPost, body(untitled));
    EXPECT_EQ(untitledInfo.title, QStringLiteral("TikTok by ann"));
    EXPECT_EQ(untitledInfo.description, std::nullopt);
    EXPECT_EQ(untitledInfo.items[0].filename, std::nullopt);
    EXPECT_EQ(TikwmDataSource::toResolvedPost(untitledInfo).catalog.postId, QStringLiteral("7301234567890"));
    const GalleryDlInfo shortLink = source->infoFromBody(QStringLiteral("https://vm.tiktok.com/ZMabcdef/"), body(untitled));
    try {
        TikwmDataSource::toResolvedPost(shortLink);
        // Without this line the test would pass if nothing were thrown.
        ADD_FAILURE() << "a short link without an id has no post id";
    } catch (const TikwmException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("TikWM returned no canonical post ID"));
    }
    QJsonObject longTitle = videoAnswer();
    QJsonObject longData = longTitle["data"].toObject();
    longData["title"] = QString(250, QLatin1Char('t'));
    longTitle["data"] = longData;
    const GalleryDlInfo longInfo = source->infoFromBody(kPost, body(longTitle));
    // The cut title is 200 characters long with its dots: 197 + 3.
    EXPECT_EQ(longInfo.title, QString(197, QLatin1Char('t')) + QStringLiteral("..."));
    EXPECT_EQ(longInfo.description, QString(250, QLatin1Char('t')));

    // One body and the error it must give; an empty message means the body must parse.
    struct Case {
        QByteArray body;
        QString message;
    };
    // These cases separate the error paths. A code of "0" as text counts as success, but a missing
    // code is a failure even when msg says "success". A long msg is cut to 160 characters after
    // the prefix, 157 + 3. Without msg or data the answer has no media, whereas data holding only
    // unusable addresses gives the other message. "[1]" is valid JSON but not an object, while the
    // byte 0xff is not valid UTF-8 and fails as JSON.
    QJsonObject textCode = videoAnswer();
    textCode["code"] = "0";
    QJsonObject noCode = videoAnswer();
    noCode.remove("code");
    QJsonObject refused{{"code", -1}, {"msg", QString(200, QLatin1Char('m'))}};
    QJsonObject silent{{"code", 5}};
    QJsonObject noMedia{{"code", 0}, {"data", QJsonObject{{"play", "http://x/y.mp4"}}}};
    // An address that does not parse (a port that is not a number) is no media either.
    QJsonObject badAddress{{"code", 0}, {"data", QJsonObject{{"play", "https://cdn.exampl:e/y.mp4"}}}};
    const QList<Case> cases{
        {body(textCode), QString()},
        {body(noCode), QStringLiteral("TikWM: success")},
        {body(refused), QStringLiteral("TikWM: ") + QString(157, QLatin1Char('m')) + "..."},
        {body(silent), QStringLiteral("TikWM found no downloadable media")},
        {body(noMedia), QStringLiteral("TikWM found no valid media URL")},
        {body(badAddress), QStringLiteral("TikWM found no valid media URL")},
        {QByteArray("[1]"), QStringLiteral("TikWM returned invalid data")},
        {QByteArray("{\"code\":0,\"msg\":\"\xff\"}"), QStringLiteral("TikWM returned invalid JSON")},
    };
    for (const Case& c : cases) {
        try {
            source->infoFromBody(kPost, c.body);
            // Reached only when parsing succeeded, so a case that expects an error fails here.
            EXPECT_TRUE(c.message.isEmpty()) << c.body.toStdString();
        } catch (const TikwmException& e) {
            EXPECT_EQ(e.message(), c.message) << c.body.toStdString();
        }
    }
}

TEST_F(TikwmTest, StatusAndSizeLimits)
{
    auto source = makeSource();
    {
        // The lock must end with this block: the handler takes the same mutex, so holding it
        // during the request would block the answer.
        QMutexLocker lock(&mutex);
        answer = HttpResponse::text(503, "busy");
    }
    EXPECT_EQ(failure(source->extractInfo(kPost)), QStringLiteral("TikwmException: TikWM returned HTTP 503"));

    // Pads the JSON with spaces before its closing brace, which keeps it valid at exactly 2097152
    // bytes. That size is still accepted, and one more space makes the answer too large.
    QByteArray exact = QJsonDocument(videoAnswer()).toJson(QJsonDocument::Compact);
    exact.chop(1);
    exact += QByteArray(2097152 - exact.size() - 1, ' ') + "}";
    ASSERT_EQ(exact.size(), 2097152);
    {
        QMutexLocker lock(&mutex);
        answer = HttpResponse::text(200, exact, "application/json");
    }
    // Moves past the 1100 ms spacing; otherwise the next request would wait on a clock that nobody
    // advances.
    clock->advance(std::chrono::seconds(2));
    EXPECT_EQ(failure(source->extractInfo(kPost)), QString());
    {
        QMutexLocker lock(&mutex);
        answer = HttpResponse::text(200, exact + " ", "application/json");
    }
    clock->advance(std::chrono::seconds(2));
    EXPECT_EQ(failure(source->extractInfo(kPost)), QStringLiteral("TikwmException: TikWM response was too large"));
}

TEST_F(TikwmTest, RequestStartsAreSpacedOnTheClock)
{
    auto first = makeSource();
    auto second = makeSource();
    std::optional<GalleryDlInfo> a;
    std::optional<GalleryDlInfo> b;
    // The coroutine reaches its captures through the lambda object, so runA and runB must outlive
    // their tasks. QCoro tasks start when called, which gives the first source the first slot.
    auto runA = [&]() -> QCoro::Task<void> { a = co_await first->extractInfo(kPost); };
    auto runB = [&]() -> QCoro::Task<void> { b = co_await second->extractInfo(kPost); };
    auto taskA = runA();
    auto taskB = runB();
    ASSERT_TRUE(QTest::qWaitFor([&] { return a.has_value(); }, 10000));
    // Real time passes here so that a request sent too early could arrive and be counted. The fake
    // clock stands still meanwhile.
    QTest::qWait(200);
    EXPECT_EQ(server.requests().size(), 1);
    // The second source is still held at 1099 ms and is released at 1100 ms, although it is a
    // different object from the first.
    clock->advance(std::chrono::milliseconds(1099));
    QTest::qWait(200);
    EXPECT_EQ(server.requests().size(), 1);
    clock->advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.has_value(); }, 10000));
    EXPECT_EQ(server.requests().size(), 2);
}

TEST_F(TikwmTest, TheCatalogueJoinsCallsAndCachesFor30Seconds)
{
    TikTokCatalogDataSource catalogue(makeSource(), clock->timeSource());
    std::optional<TikTokPostCatalog> a;
    std::optional<TikTokPostCatalog> b;
    auto runA = [&]() -> QCoro::Task<void> { a = co_await catalogue.extractCatalog(kPost); };
    // The padded address and the blank second argument still match the first call, so both wait
    // for one request.
    auto runB = [&]() -> QCoro::Task<void> { b = co_await catalogue.extractCatalog(QStringLiteral("  ") + kPost, QStringLiteral(" ")); };
    auto taskA = runA();
    auto taskB = runB();
    ASSERT_TRUE(QTest::qWaitFor([&] { return a && b; }, 10000));
    EXPECT_EQ(*a, *b);
    EXPECT_EQ(server.requests().size(), 1);

    // At 29 seconds the cached result is used, and extractInfo shares it with extractCatalog. At
    // 31 seconds it has expired and a second request goes out.
    clock->advance(std::chrono::seconds(29));
    awaitTask(catalogue.extractInfo(kPost));
    EXPECT_EQ(server.requests().size(), 1);
    clock->advance(std::chrono::seconds(2));
    awaitTask(catalogue.extractInfo(kPost));
    EXPECT_EQ(server.requests().size(), 2);

    clock->advance(std::chrono::seconds(2));
    setAnswer(QJsonObject{{"code", 9}, {"msg", "gone"}});
    try {
        // The entry is only 2 seconds old, yet a refresh goes to the server. The error keeps
        // TikWM's message under the catalogue's own exception type.
        awaitTask(catalogue.refreshInfo(kPost));
        ADD_FAILURE();
    } catch (const TikTokCatalogException& e) {
        EXPECT_EQ(e.toString(), QStringLiteral("TikTokCatalogException: TikWM: gone"));
    }
    clock->advance(std::chrono::seconds(2));
    setAnswer(videoAnswer());
    awaitTask(catalogue.extractInfo(kPost));
    // The four requests are the first fetch, the one after expiry, the failed refresh and this
    // last call. The result fetched before the failed refresh is therefore not served again,
    // though it is only 4 seconds old.
    EXPECT_EQ(server.requests().size(), 4) << "a failure is not cached";
}

// The entities differ only in id and in the range held in the plan's JSON, so ordering and
// grouping have to rely on that range.
DownloadEntity downloadWith(qint64 id, const QString& range)
{
    DownloadEntity d = DownloadEntity::create(id, kPost, QStringLiteral("f"), QStringLiteral("/tmp"), DownloadStatus::completed,
                                              QStringLiteral("tiktok"), QDateTime(), QDateTime());
    GalleryDownloadPlan plan;
    plan.outputFilename = QStringLiteral("f");
    plan.range = range;
    d.executionPlanJson = plan.toJsonString();
    return d;
}

TEST(TikTokPostOutputs, OrderAndSiblings)
{
    EXPECT_EQ(TikTokPostOutput::fromReplaySelector(QStringLiteral("tiktok:photo:3"))->stableLabel(), QStringLiteral("Photo 3"));
    // Photo numbers start at 1 and take no leading zero, and a video selector without its quality
    // is not recognised.
    for (const char* none : {"tiktok:photo:0", "tiktok:photo:03", "tiktok:video"})
        EXPECT_EQ(TikTokPostOutput::fromReplaySelector(QString::fromLatin1(none)), std::nullopt) << none;
    const QList<DownloadEntity> downloads{downloadWith(1, "tiktok:audio"), downloadWith(2, "tiktok:photo:2"),
                                          downloadWith(3, "tiktok:video:hd"), downloadWith(4, "tiktok:photo:1"),
                                          downloadWith(5, "tiktok:video:sd"), downloadWith(6, "other")};
    QList<qint64> order;
    for (const DownloadEntity& d : orderTikTokPostDownloads(downloads))
        order.append(d.id);
    // Videos come first, hd before sd, then photos by number, then audio, and an unknown selector
    // goes last.
    EXPECT_EQ(order, (QList<qint64>{3, 5, 4, 2, 1, 6}));
    QList<qint64> siblings;
    // The entry at position 4 is the sd video with id 5. Its siblings are the videos, itself
    // included, in display order; photos and audio of the same post are left out.
    for (const DownloadEntity& d : tikTokPostMediaSiblings(downloads, downloads[4]))
        siblings.append(d.id);
    EXPECT_EQ(siblings, (QList<qint64>{3, 5}));
}

TEST_F(TikwmTest, TheHostSettingDecidesWhereTheFormGoes)
{
    QTemporaryDir dir;
    auto preferences = std::make_shared<PreferencesStore>(dir.filePath(QStringLiteral("preferences.json")));
    TikwmDataSource::Options options;
    options.host = QStringLiteral("127.0.0.1:9"); // nothing listens there
    options.preferences = preferences;
    options.clock = clock;
    options.prepareRequest = [](QNetworkRequest& request) { request.setSslConfiguration(trustingSslConfiguration()); };
    const auto source = std::make_shared<TikwmDataSource>(SharedHttpClient::instance(), options);

    // A host with its port takes the request, and is the Origin and Referer it carries.
    const QString serverHost = QStringLiteral("127.0.0.1:%1").arg(server.port());
    // The source already exists when the setting is stored, so the host must be read at the time
    // of use rather than at construction.
    ASSERT_TRUE(preferences->setString(TikwmDataSource::hostSettingKey, serverHost));
    const GalleryDlInfo info = awaitTask(source->extractInfo(kPost));
    const HttpRequest sent = server.requests().last();
    // Origin has no trailing slash, while Referer has one. The items carry the same Referer value
    // for their own downloads.
    EXPECT_EQ(sent.header("origin"), ("https://" + serverHost).toUtf8());
    EXPECT_EQ(sent.header("referer"), ("https://" + serverHost + "/").toUtf8());
    EXPECT_EQ(info.items[0].httpHeaders.value(0).second, "https://" + serverHost + "/");

    // Anything that is not a bare host leaves the option's host in use.
    for (const QString& bad : {QString(), QStringLiteral(" "), QStringLiteral("evil.test/api?x="),
                               QStringLiteral("user@evil.test"), QStringLiteral("evil.test#x"),
                               QStringLiteral("https://evil.test"), QStringLiteral("evil test")}) {
        ASSERT_TRUE(preferences->setString(TikwmDataSource::hostSettingKey, bad));
        EXPECT_EQ(source->endpoint(), QStringLiteral("https://127.0.0.1:9/api/")) << bad.toStdString();
    }
    // A valid host takes effect again after the rejected ones, on the same source object.
    ASSERT_TRUE(preferences->setString(TikwmDataSource::hostSettingKey, QStringLiteral("api.tikwm.example")));
    EXPECT_EQ(source->endpoint(), QStringLiteral("https://api.tikwm.example/api/"));
}

} // namespace
} // namespace tarvo::test
