// The interceptor's items as the page posts them: decoding, keys, declared durations, the
// per-page cap and the refinement a HEAD answer brings; the remote policy of the page's agent
// and the agent's catalog status.
#include "core/network/shared_http_client.h"
#include "features/browser/data/services/media_head_probe_service.h"
#include "features/browser/domain/entities/browser_download_target.h"
#include "features/browser/domain/entities/intercepted_media.h"
#include "features/browser/domain/media_page_scripts.h"
#include "features/browser/presentation/providers/intercepted_media_notifier.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "support/await.h"
#include "support/test_http_server.h"

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

QJsonValue interceptedItem(const QString& url, const QJsonObject& extra = {})
{
    QJsonObject item = extra;
    item.insert(QStringLiteral("url"), url);
    return item;
}

} // namespace

TEST(InterceptedMedia, DecodesMembersAndIgnoresWhatItCannotUse)
{
    const QDateTime now = QDateTime::currentDateTime();
    struct Case {
        const char* json;
        bool accepted;
        MediaCategory category;
        std::optional<qint64> size;
    };
    const Case cases[] = {
        {R"({"url":"https://a.test/v.mp4","type":"video","size":10.7})", true, MediaCategory::video, 10},
        {R"({"url":"https://a.test/v.mp4","type":"video","size":0})", true, MediaCategory::video, std::nullopt},
        {R"({"url":"https://a.test/v.mp4","type":"video","size":-5})", true, MediaCategory::video, std::nullopt},
        {R"({"url":"https://a.test/v.mp4","type":"video","size":"12"})", true, MediaCategory::video, std::nullopt},
        {R"({"url":"https://a.test/m.mpd","type":"stream","mimeType":"application/dash+xml"})", true, MediaCategory::dashStream, std::nullopt},
        {R"({"url":"https://a.test/m.m3u8","type":"stream"})", true, MediaCategory::hlsStream, std::nullopt},
        {R"({"url":"https://a.test/x","mimeType":"audio/mp4"})", true, MediaCategory::audio, std::nullopt},
        {R"({"url":"https://a.test/x","mimeType":"application/X-MPEGURL"})", true, MediaCategory::unknown, std::nullopt},
        {R"({"url":"https://a.test/x","mimeType":"application/vnd.apple.mpegurl"})", true, MediaCategory::hlsStream, std::nullopt},
        {R"({"url":"https://a.test/x"})", true, MediaCategory::unknown, std::nullopt},
        {R"({"url":"https://a.test/seg1.ts","type":"segment"})", false, MediaCategory::unknown, std::nullopt},
        {R"({"url":null,"source":"mediasource","mimeType":"video/mp4"})", false, MediaCategory::unknown, std::nullopt},
        {R"({"url":""})", false, MediaCategory::unknown, std::nullopt},
        {R"({"url":5})", false, MediaCategory::unknown, std::nullopt},
        {R"({"url":"https://a.test/v.mp4","pageTitle":7})", false, MediaCategory::unknown, std::nullopt},
        {R"(not json)", false, MediaCategory::unknown, std::nullopt},
        {R"([1,2])", false, MediaCategory::unknown, std::nullopt},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.json);
        const std::optional<InterceptedMedia> item = InterceptedMedia::fromMessage(QJsonValue(text), now);
        ASSERT_EQ(item.has_value(), c.accepted) << c.json;
        if (!item)
            continue;
        EXPECT_EQ(item->category, c.category) << c.json;
        EXPECT_EQ(item->size, c.size) << c.json;
        EXPECT_EQ(item->domain, QStringLiteral("a.test"));
    }
    const std::optional<InterceptedMedia> full = InterceptedMedia::fromMessage(
        QJsonDocument::fromJson(R"({"url":"https://cdn.test/path/My_clip-final.mp4?x=1","source":"structured","primary":true,
            "decorative":false,"pageTitle":"","pageThumb":"https://cdn.test/t.jpg","pageUrl":"https://site.test/a","duration":"PT1M5.5S"})")
            .object(),
        now);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->source, InterceptionSource::structured);
    EXPECT_TRUE(full->isPrimary);
    EXPECT_EQ(full->pageTitle, std::nullopt);
    EXPECT_EQ(full->pageThumb, QStringLiteral("https://cdn.test/t.jpg"));
    EXPECT_EQ(full->filename, QStringLiteral("My_clip-final.mp4"));
    EXPECT_EQ(full->duration, 65.5);
}

TEST(InterceptedMedia, DeclaredDurationsFilenamesAndKeys)
{
    const std::pair<const char*, std::optional<double>> durations[] = {
        {"90", 90},         {"-3", std::nullopt}, {"1:30", 90},        {"0:01:05", 65},   {"PT1M5.5S", 65.5},
        {"P1DT2M", 120},    {"PT", std::nullopt}, {"P1D", std::nullopt}, {"1:2:3:4", std::nullopt}, {"  ", std::nullopt},
        {"pt2h", 7200},     {"NaN", std::nullopt}, {"1.5e1", 15},
    };
    for (const auto& [text, seconds] : durations)
        EXPECT_EQ(InterceptedMedia::parseDeclaredDuration(QString::fromUtf8(text)), seconds) << text;
    EXPECT_EQ(InterceptedMedia::parseDeclaredDuration(std::nullopt), std::nullopt);

    EXPECT_EQ(InterceptedMedia::extractFilename(QStringLiteral("https://a.test/dir/file.mp4?x=1")), QStringLiteral("file.mp4"));
    EXPECT_EQ(InterceptedMedia::extractFilename(QStringLiteral("https://a.test/dir/")), std::nullopt);
    EXPECT_EQ(InterceptedMedia::extractFilename(QStringLiteral("https://a.test")), std::nullopt);

    const auto key = [](const char* url) { return InterceptedMedia::deduplicationKeyOf(QString::fromUtf8(url)); };
    EXPECT_EQ(key("https://a.test/v.mp4?cb=1"), key("https://a.test/v.mp4?cb=2"));
    EXPECT_EQ(key("https://a.test:8443/v.mp4"), key("https://a.test/v.mp4"));
    EXPECT_EQ(key("https://u:p@a.test/v.mp4#t=3"), key("https://a.test/v.mp4"));
    EXPECT_NE(key("https://a.test/v.mp4?itag=18"), key("https://a.test/v.mp4?itag=22"));
    EXPECT_NE(key("https://a.test/v.mp4?quality=hd"), key("https://a.test/v.mp4"));
    EXPECT_NE(key("https://a.test/v.mp4?Range=0-100"), key("https://a.test/v.mp4?Range=100-200"));
    EXPECT_EQ(key("https://a.test/v.mp4?itag=18&cb=3&itag=22"), QStringLiteral("https://a.test/v.mp4?itag=18"));
}

TEST(InterceptedMedia, NotifierCapsAPageAndKeepsDeclaredMediaWithinItsOwnLimit)
{
    InterceptedMediaNotifier notifier;
    for (int i = 0; i < 41; ++i)
        notifier.processMessage(interceptedItem(QStringLiteral("https://a.test/clip%1.mp4").arg(i)));
    EXPECT_EQ(notifier.state().size(), 40);
    EXPECT_TRUE(notifier.processMessage(interceptedItem(QStringLiteral("https://a.test/main.mp4"), {{"primary", true}})));
    EXPECT_EQ(notifier.state().size(), 41);
    // Reported again, also with another cache-busting parameter: listed once.
    EXPECT_FALSE(notifier.processMessage(interceptedItem(QStringLiteral("https://a.test/main.mp4?cb=9"), {{"primary", true}})));
    for (int i = 0; i < 30; ++i)
        notifier.processMessage(interceptedItem(QStringLiteral("https://a.test/declared%1.mp4").arg(i), {{"primary", true}}));
    EXPECT_EQ(notifier.state().size(), 40 + InterceptedMediaNotifier::kMaxPrimaryBeyondCap);
    notifier.clear();
    EXPECT_TRUE(notifier.state().isEmpty());
    EXPECT_TRUE(notifier.processMessage(interceptedItem(QStringLiteral("https://a.test/main.mp4"))));
}

TEST(InterceptedMedia, ProbeAnswersRefineTheCategory)
{
    InterceptedMedia unknown;
    unknown.url = QStringLiteral("https://a.test/stream");
    unknown.category = MediaCategory::unknown;
    const InterceptedMedia video = enrichedWithProbe(unknown, {123, QStringLiteral("video/mp4"), true});
    EXPECT_EQ(video.category, MediaCategory::video);
    EXPECT_EQ(video.supportsRanges, true);
    EXPECT_EQ(video.size, 123);
    EXPECT_EQ(refineMediaCategory(MediaCategory::unknown, QStringLiteral("application/x-mpegURL")), MediaCategory::hlsStream);
    EXPECT_EQ(refineMediaCategory(MediaCategory::video, QStringLiteral("application/dash+xml")), MediaCategory::dashStream);
    EXPECT_EQ(refineMediaCategory(MediaCategory::audio, QStringLiteral("text/html")), MediaCategory::audio);
    EXPECT_EQ(refineMediaCategory(MediaCategory::audio, std::nullopt), MediaCategory::audio);
}

TEST(MediaAgentPolicy, RemoteConfigAndCatalogStatus)
{
    const auto entry = [](const char* key, const char* value) {
        return RemoteConfigResponse{QString::fromUtf8(key), QString::fromUtf8(value)};
    };
    EXPECT_EQ(BrowserMediaAgentPolicy::fromRemoteConfig({}), BrowserMediaAgentPolicy());
    const BrowserMediaAgentPolicy off = BrowserMediaAgentPolicy::fromRemoteConfig(
        {entry(" PELKIN_INAPP_MEDIA_ADAPTER_YOUTUBE_ENABLED ", "Off"), entry("pelkin_inapp_media_adapter_tiktok_enabled", "disabled"),
         entry("pelkin_inapp_media_adapter_x_enabled", "0"), entry("pelkin_inapp_media_adapter_x_enabled", "yes"),
         entry("pelkin_inapp_media_agent_enabled", " FALSE ")});
    EXPECT_FALSE(off.mediaAgentEnabled);
    EXPECT_EQ(off.disabledPlatforms, QSet<QString>{QStringLiteral("youtube")});
    EXPECT_EQ(off.adapterFlags().value(QStringLiteral("youtube")), QJsonValue(false));
    EXPECT_EQ(off.adapterFlags().value(QStringLiteral("tiktok")), QJsonValue(true));
    EXPECT_EQ(off.adapterFlags().size(), 6);

    const QString token = QStringLiteral("tok");
    const auto status = [&token](const char* json) {
        return WebViewMediaExtensionService::parseCatalogStatus(QString::fromUtf8(json), token);
    };
    EXPECT_EQ(status(R"({"version":1,"count":3,"pageUrl":"https://a.test/p#frag","bridgeToken":"tok"})"),
              (WebViewMediaAgentCatalogStatus{3, QStringLiteral("https://a.test/p")}));
    EXPECT_EQ(status(R"({"version":1,"count":0,"pageUrl":"http://a.test/","bridgeToken":"tok"})")->count, 0);
    for (const char* rejected : {R"({"version":1,"count":3,"pageUrl":"https://a.test/","bridgeToken":"tok","title":"x"})",
                                 R"({"version":1,"count":513,"pageUrl":"https://a.test/","bridgeToken":"tok"})",
                                 R"({"version":"1","count":3,"pageUrl":"https://a.test/","bridgeToken":"tok"})",
                                 R"({"version":1,"count":2.5,"pageUrl":"https://a.test/","bridgeToken":"tok"})",
                                 R"({"version":1,"count":3,"pageUrl":"https://a.test/","bridgeToken":"other"})",
                                 R"({"version":1,"count":3,"pageUrl":"file:///etc/passwd","bridgeToken":"tok"})",
                                 R"({"version":1,"count":3,"pageUrl":"https://u@a.test/","bridgeToken":"tok"})", R"([1])", "nope"})
        EXPECT_FALSE(status(rejected)) << rejected;
    EXPECT_FALSE(WebViewMediaExtensionService::parseCatalogStatus(
        QStringLiteral(R"({"version":1,"count":3,"pageUrl":"https://a.test/","bridgeToken":"tok"})"), std::nullopt));
    EXPECT_FALSE(status(QStringLiteral(R"({"version":1,"count":3,"pageUrl":"https://a.test/%1","bridgeToken":"tok"})")
                            .arg(QString(5000, u'a'))
                            .toUtf8()
                            .constData()));
}

TEST(BrowserDownloadTargets, ThePagesRequestIsCheckedInOrder)
{
    const QString page = QStringLiteral("https://news.test/2024/a-long-story-about-things");
    const auto request = [&page](const QJsonObject& payloadExtra, const QJsonObject& extra = {}) {
        QJsonObject payload{{QStringLiteral("pageUrl"), page}};
        for (auto it = payloadExtra.begin(); it != payloadExtra.end(); ++it)
            payload.insert(it.key(), it.value());
        QJsonObject message{{QStringLiteral("type"), QStringLiteral("open-download-options")},
                            {QStringLiteral("bridgeToken"), QStringLiteral("tok")},
                            {QStringLiteral("requestId"), QStringLiteral("01234567-89AB-cdef-0123-456789abcdef")},
                            {QStringLiteral("payload"), payload}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            message.insert(it.key(), it.value());
        return message;
    };
    const auto code = [&page](const QJsonObject& message, std::optional<QString> token = QStringLiteral("tok")) {
        try {
            BrowserDownloadTarget::fromMessage(message, token, page);
        } catch (const BrowserDownloadRequestError& e) {
            return e.code();
        }
        return QString();
    };
    EXPECT_EQ(code(request({}, {{"blob", QString(33000, u'x')}})), QStringLiteral("request_size_invalid"));
    EXPECT_EQ(code(request({}), std::nullopt), QStringLiteral("request_invalid"));
    EXPECT_EQ(code(request({}, {{"bridgeToken", "other"}})), QStringLiteral("request_invalid"));
    EXPECT_EQ(code(request({}, {{"requestId", "1234"}})), QStringLiteral("request_id_invalid"));
    EXPECT_EQ(code(request({}, {{"payload", "text"}})), QStringLiteral("request_invalid"));
    EXPECT_EQ(code(request({{"pageUrl", "https://elsewhere.test/"}})), QStringLiteral("request_page_mismatch"));
    EXPECT_EQ(code(request({{"pageUrl", "javascript:alert(1)"}})), QStringLiteral("request_page_mismatch"));

    // No item: an article page stands for itself; a short page path has nothing to offer.
    auto [id, article] = BrowserDownloadTarget::fromMessage(request({{"title", "  Story  "}}), QStringLiteral("tok"), page);
    EXPECT_EQ(id, QStringLiteral("01234567-89AB-cdef-0123-456789abcdef"));
    EXPECT_EQ(article.url, page);
    EXPECT_EQ(article.title, QStringLiteral("Story"));
    EXPECT_FALSE(article.isDirectMedia);
    const QString shortPage = QStringLiteral("https://news.test/a");
    try {
        BrowserDownloadTarget::fromMessage(request({{"pageUrl", shortPage}}), QStringLiteral("tok"), shortPage);
        ADD_FAILURE() << "a page without an item was taken";
    } catch (const BrowserDownloadRequestError& e) {
        EXPECT_EQ(e.code(), QStringLiteral("selected_media_unavailable"));
    }
    // A platform's item page wins over the file; without one the file is direct media.
    const auto item = BrowserDownloadTarget::fromMessage(
        request({{"mediaPageUrl", "https://vimeo.com/123456#t=3"}, {"sourceUrl", "https://cdn.test/v.mp4"}, {"thumbnail", "ftp://x/y.jpg"}}),
        QStringLiteral("tok"), page);
    EXPECT_EQ(item.second.url, QStringLiteral("https://vimeo.com/123456"));
    EXPECT_FALSE(item.second.isDirectMedia);
    EXPECT_EQ(item.second.thumbnailUrl, std::nullopt);
    const auto file = BrowserDownloadTarget::fromMessage(
        request({{"mediaPageUrl", "https://vimeo.com/channels"}, {"sourceUrl", "https://cdn.test/v.mp4"}}), QStringLiteral("tok"), page);
    EXPECT_EQ(file.second.url, QStringLiteral("https://cdn.test/v.mp4"));
    EXPECT_TRUE(file.second.isDirectMedia);
    EXPECT_TRUE(BrowserDownloadTarget::resultScript({{"ok", true}}).contains(QStringLiteral("__tarvo_inapp_download_result")));
}

TEST(InterceptedMedia, TheHeadProbeSendsThePageItWasFoundOnAsReferer)
{
    tarvo::test::TestHttpServer site;
    ASSERT_TRUE(site.start());
    site.routeBytes(QStringLiteral("/media/clip.mp4"), QByteArray(4096, 'v'), "video/mp4");
    const QString page = site.url(QStringLiteral("/watch?v=1")).toString();
    InterceptedMedia media;
    media.url = site.url(QStringLiteral("/media/clip.mp4")).toString();
    media.domain = QStringLiteral("127.0.0.1");
    media.pageUrl = page + QStringLiteral("#t=2");
    MediaHeadProbeService probes(SharedHttpClient::instance());
    const InterceptedMedia enriched = tarvo::test::awaitTask(probes.enrich(media));
    ASSERT_EQ(site.requests().size(), 1);
    const tarvo::test::HttpRequest head = site.requests().first();
    EXPECT_EQ(head.method, "HEAD");
    // The page with its scheme and port, not a guessed https:// of the media's host.
    EXPECT_EQ(head.header("Referer"), page.toUtf8());
    EXPECT_EQ(head.header("Origin"), site.url(QStringLiteral("/")).toString().chopped(1).toUtf8());
    EXPECT_EQ(enriched.size, 4096);
}
