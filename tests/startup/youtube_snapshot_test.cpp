#include "core/services/youtube_web_view_snapshot_service.h"
#include "support/fake_clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

const QString kId = QStringLiteral("dQw4w9WgXcQ");

QJsonObject capture(const QString& id = kId, const QString& pageUrl = QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ"))
{
    return QJsonObject{
        {QStringLiteral("version"), 1},
        {QStringLiteral("videoId"), id},
        {QStringLiteral("pageUrl"), pageUrl},
        {QStringLiteral("playerResponse"),
         QJsonObject{{QStringLiteral("videoDetails"), QJsonObject{{QStringLiteral("videoId"), id}}},
                     {QStringLiteral("streamingData"),
                      QJsonObject{{QStringLiteral("adaptiveFormats"), QJsonArray{QJsonObject{{QStringLiteral("itag"), 251}}}}}}}},
        {QStringLiteral("ytcfg"), QJsonObject{{QStringLiteral("INNERTUBE_CLIENT_NAME"), QStringLiteral("WEB")}}},
        {QStringLiteral("initialData"), QJsonObject{{QStringLiteral("title"), QStringLiteral("</script><b>")}}},
    };
}

QString text(const QJsonObject& object) { return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)); }
// The text as a JSON string literal, as a script result arrives when encoded once more.
QString wrapped(const QString& inner)
{
    const QByteArray array = QJsonDocument(QJsonArray{inner}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

QJsonObject with(QJsonObject object, const QString& path, const QJsonValue& value)
{
    const QStringList keys = path.split(QLatin1Char('.'));
    if (keys.size() == 1) {
        if (value.isUndefined())
            object.remove(keys.first());
        else
            object.insert(keys.first(), value);
        return object;
    }
    const QString rest = keys.mid(1).join(QLatin1Char('.'));
    object.insert(keys.first(), with(object.value(keys.first()).toObject(), rest, value));
    return object;
}

TEST(YouTubeSnapshots, VideoIdsOnlyFromYouTubeVideoPagesOverHttps)
{
    const std::pair<const char*, std::optional<QString>> cases[] = {
        {"https://www.youtube.com/watch?v=dQw4w9WgXcQ", kId},
        {"https://youtube.com/watch?v=dQw4w9WgXcQ&t=10", kId},
        {"https://m.youtube.com/shorts/dQw4w9WgXcQ", kId},
        {"https://www.youtube.com/live/dQw4w9WgXcQ/extra", kId},
        {"http://www.youtube.com/watch?v=dQw4w9WgXcQ", std::nullopt},
        {"https://notyoutube.com/watch?v=dQw4w9WgXcQ", std::nullopt},
        {"https://youtube.com.evil.example/watch?v=dQw4w9WgXcQ", std::nullopt},
        {"https://www.youtube.com/watch/extra?v=dQw4w9WgXcQ", std::nullopt},
        {"https://www.youtube.com/watch?v=short", std::nullopt},
        {"https://www.youtube.com/shorts", std::nullopt},
        {"https://www.youtube.com/embed/dQw4w9WgXcQ", std::nullopt},
    };
    for (const auto& [url, expected] : cases)
        EXPECT_EQ(YouTubeWebViewSnapshotService::videoIdOf(QString::fromLatin1(url)), expected) << url;
}

TEST(YouTubeSnapshots, AcceptsOnlyCompleteConsistentCaptures)
{
    const QString once = wrapped(text(capture()));
    struct Case {
        const char* name;
        QVariant value;
        bool stored;
    };
    const Case cases[] = {
        {"plain", text(capture()), true},
        {"encoded once more", once, true},
        {"encoded twice more", wrapped(once), true},
        {"encoded three times more", wrapped(wrapped(once)), false},
        {"a shorts page of the same video", text(capture(kId, QStringLiteral("https://www.youtube.com/shorts/dQw4w9WgXcQ"))), true},
        {"a page of another video", text(capture(kId, QStringLiteral("https://www.youtube.com/watch?v=aaaaaaaaaaa"))), false},
        {"a page over http", text(capture(kId, QStringLiteral("http://www.youtube.com/watch?v=dQw4w9WgXcQ"))), false},
        {"no page address", text(with(capture(), QStringLiteral("pageUrl"), QJsonValue::Undefined)), false},
        {"no playable data",
         text(with(capture(), QStringLiteral("playerResponse.streamingData"), QJsonObject{{QStringLiteral("formats"), QJsonArray{}}})),
         false},
        {"only an HLS manifest",
         text(with(capture(), QStringLiteral("playerResponse.streamingData"),
                   QJsonObject{{QStringLiteral("hlsManifestUrl"), QStringLiteral("https://m.example/x.m3u8")}})),
         true},
        {"player response of another video", text(with(capture(), QStringLiteral("playerResponse.videoDetails.videoId"), QStringLiteral("aaaaaaaaaaa"))),
         false},
        {"another version", text(with(capture(), QStringLiteral("version"), 2)), false},
        {"configuration missing", text(with(capture(), QStringLiteral("ytcfg"), QJsonValue::Undefined)), false},
        {"initial data not a map", text(with(capture(), QStringLiteral("initialData"), QStringLiteral("x"))), false},
        {"initial data missing", text(with(capture(), QStringLiteral("initialData"), QJsonValue::Undefined)), true},
        {"empty", QString(), false},
        {"not text", QVariant(42), false},
        {"not JSON", QStringLiteral("{nope"), false},
        {"too large", text(with(capture(), QStringLiteral("ytcfg.pad"), QString(7 * 1024 * 1024, QLatin1Char('x')))), false},
    };
    for (const Case& c : cases) {
        YouTubeWebViewSnapshotService service;
        EXPECT_EQ(service.recordJavaScriptResult(c.value), c.stored) << c.name;
        EXPECT_EQ(service.hasFreshForUrl(QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ")), c.stored) << c.name;
    }
}

TEST(YouTubeSnapshots, ThePageCarriesTheDataAndCannotBeBrokenOutOf)
{
    YouTubeWebViewSnapshotService service;
    ASSERT_TRUE(service.recordJavaScriptResult(text(capture())));
    const auto snapshot = service.forUrl(QStringLiteral("https://youtube.com/shorts/dQw4w9WgXcQ"));
    ASSERT_TRUE(snapshot);
    EXPECT_TRUE(snapshot->html.startsWith(QStringLiteral("<!doctype html><html><head><script>var ytcfg=")));
    EXPECT_TRUE(snapshot->html.contains(QStringLiteral(R"(ytcfg.set({"INNERTUBE_CLIENT_NAME":"WEB"});var ytInitialData={"title":"<\/script><b>"};</script>)")))
        << snapshot->html.toStdString();
    EXPECT_TRUE(snapshot->html.endsWith(QStringLiteral(";</script></body></html>")));
    EXPECT_EQ(snapshot->html.count(QStringLiteral("</script>")), 2);

    // Empty initial data is left out.
    ASSERT_TRUE(service.recordJavaScriptResult(text(with(capture(), QStringLiteral("initialData"), QJsonObject{}))));
    EXPECT_FALSE(service.forUrl(QStringLiteral("https://youtube.com/watch?v=dQw4w9WgXcQ"))->html.contains(QStringLiteral("ytInitialData")));
}

TEST(YouTubeSnapshots, KeepsTheEightNewestForFifteenMinutes)
{
    FakeClock clock;
    YouTubeWebViewSnapshotService service(clock.timeSource());
    const auto url = [](int n) { return QStringLiteral("https://www.youtube.com/watch?v=video%1xxxx").arg(n, 2, 10, QLatin1Char('0')); };
    const auto id = [](int n) { return QStringLiteral("video%1xxxx").arg(n, 2, 10, QLatin1Char('0')); };
    for (int n = 1; n <= 8; ++n)
        ASSERT_TRUE(service.recordJavaScriptResult(text(capture(id(n), url(n)))));
    // Storing the first again makes it the newest; the ninth video then evicts the second.
    ASSERT_TRUE(service.recordJavaScriptResult(text(capture(id(1), url(1)))));
    ASSERT_TRUE(service.recordJavaScriptResult(text(capture(id(9), url(9)))));
    EXPECT_TRUE(service.hasFreshForUrl(url(1)));
    EXPECT_FALSE(service.hasFreshForUrl(url(2)));
    EXPECT_TRUE(service.hasFreshForUrl(url(3)));
    EXPECT_TRUE(service.hasFreshForUrl(url(9)));

    EXPECT_TRUE(service.capturedWithin(url(9)));
    clock.setNow(clock.now().addMSecs(4'999));
    EXPECT_TRUE(service.capturedWithin(url(9)));
    clock.setNow(clock.now().addMSecs(1));
    EXPECT_FALSE(service.capturedWithin(url(9)));
    EXPECT_TRUE(service.hasFreshForUrl(url(9)));

    clock.setNow(clock.now().addMSecs(900'000 - 5'000));
    EXPECT_TRUE(service.hasFreshForUrl(url(9))); // exactly 15 minutes old
    clock.setNow(clock.now().addMSecs(1));
    EXPECT_FALSE(service.forUrl(url(9)));
    // Dropped, not only hidden: an earlier clock does not bring it back.
    clock.setNow(clock.now().addMSecs(-10'000));
    EXPECT_FALSE(service.hasFreshForUrl(url(9)));
}

} // namespace
