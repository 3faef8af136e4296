// The charts and trace client against servers on 127.0.0.1 over TLS: the chart request's body,
// entries parsed from wherever the trending list lies, the country from a trace page, and both
// requests through the user's proxy when one is set.

#include "features/youtube_search/data/youtube_charts_service.h"
#include "support/await.h"
#include "support/http_connect_proxy.h"
#include "support/test_certificate.h"
#include "support/test_http_server.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

// Without a title argument the value stays Undefined and the entry gets no "title" key at all,
// which is how a test asks for the fallback to the id.
QJsonObject chartEntry(const QString& id, const QJsonValue& title = QJsonValue::Undefined)
{
    // The values tell close readings apart: 215.7 gives 215 when cut but 216 when rounded, and two
    // thumbnails show whether the first or the last one is taken.
    QJsonObject entry{{"id", id}, {"channelName", "Harbour Radio"}, {"externalChannelId", "UCharbour"},
                      {"videoDuration", 215.7},
                      {"thumbnail", QJsonObject{{"thumbnails", QJsonArray{QJsonObject{{"url", "https://i/small.jpg"}},
                                                                          QJsonObject{{"url", "https://i/large.jpg"}}}}}}};
    if (!title.isUndefined())
        entry.insert("title", title);
    return entry;
}

// The trending list deep inside nested objects and lists, after an empty one.
QJsonObject chartDocument(const QJsonArray& views)
{
    // The first object has the right listType but no videos, so a search that stopped at the first
    // match would return nothing. The views passed in lie under "sections" and then "chart".
    return QJsonObject{
        {"contents",
         QJsonArray{QJsonObject{{"listType", "TRENDING_CHART"}, {"videoViews", QJsonArray{}}},
                    QJsonObject{{"sections", QJsonArray{QJsonObject{{"chart", QJsonObject{{"listType", "TRENDING_CHART"},
                                                                                            {"videoViews", views}}}}}}}}}};
}

TEST(YouTubeChartsParsing, EntriesTitlesDurationsAndTheLimitOfThirty)
{
    // The title's runs hold a number between two objects; it is passed over and the texts are
    // joined, "A" and "B" giving "AB". Of the four ids here only "abcdefghij" has 10 characters;
    // "short10char" has 11 and stays.
    QJsonArray views{chartEntry("abcdefghij0", QJsonObject{{"runs", QJsonArray{QJsonObject{{"text", "A"}}, 5,
                                                                              QJsonObject{{"text", "B"}}}}}),
                     chartEntry("short10char"),
                     chartEntry("abcdefghij"),
                     chartEntry("abcdefghij2", "Plain title")};
    QJsonObject textDuration = chartEntry("abcdefghij3");
    textDuration.insert("videoDuration", "3:35");
    views << textDuration;
    const QList<YouTubeSearchResult> results = YouTubeChartsService::parseChart(chartDocument(views));
    ASSERT_EQ(results.size(), 4) << "an id of 10 characters is skipped";
    EXPECT_EQ(results[0].title, "AB");
    EXPECT_EQ(results[0].durationSeconds, 215);
    EXPECT_EQ(results[0].thumbnail, "https://i/large.jpg");
    EXPECT_EQ(results[0].url, "https://www.youtube.com/watch?v=abcdefghij0");
    EXPECT_EQ(results[1].title, "short10char") << "no title: the id";
    EXPECT_EQ(results[2].title, "Plain title");
    EXPECT_FALSE(results[3].durationSeconds) << "a text duration is none";

    QJsonArray many;
    // The padding to six digits makes ids such as "video000030", 11 characters long. A shorter id
    // would be skipped, and the count would then say nothing about the limit.
    for (int n = 0; n < 31; ++n)
        many << chartEntry(QStringLiteral("video%1").arg(n, 6, 10, QLatin1Char('0')));
    EXPECT_EQ(YouTubeChartsService::parseChart(chartDocument(many)).size(), 30);
    EXPECT_TRUE(YouTubeChartsService::parseChart(
                    QJsonObject{{"c", QJsonObject{{"listType", "TRENDING_CHART"}, {"videoViews", QJsonArray{}}}}})
                    .isEmpty());
    // A channel name of the wrong type makes the whole parse throw, unlike the text duration
    // above, which just leaves that one field empty.
    QJsonObject wrongType = chartEntry("abcdefghij4");
    wrongType.insert("channelName", 7);
    EXPECT_THROW(YouTubeChartsService::parseChart(chartDocument(QJsonArray{wrongType})), std::exception);

    // The country is the value of the loc line, put in upper case. Three letters are no country
    // code, so "gbr" gives no value rather than a shortened one.
    EXPECT_EQ(YouTubeChartsService::regionFromTrace("fl=1\nloc=gb\ntls=TLSv1.3\n"), "GB");
    EXPECT_FALSE(YouTubeChartsService::regionFromTrace("loc=gbr\nip=127.0.0.1\n"));
}

class YouTubeChartsServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        trustTestCertificateInProcess();
        ASSERT_TRUE(server.start());
        // The handler reads failCharts when a request arrives, so a test can switch the chart to
        // 503 after SetUp has registered the route.
        server.route("POST", "/youtubei/v1/browse", [this](const HttpRequest& request) {
            if (failCharts)
                return HttpResponse::text(503, "busy");
            Q_UNUSED(request);
            return HttpResponse::text(200, QJsonDocument(chartDocument(QJsonArray{chartEntry("abcdefghij0", "One")}))
                                                .toJson(QJsonDocument::Compact),
                                      "application/json");
        });
        server.route("GET", "/cdn-cgi/trace",
                     [](const HttpRequest&) { return HttpResponse::text(200, "h=x\nloc=de\nwarp=off\n"); });
    }
    // Both addresses point at the one test server, whose port is known once SetUp has started it.
    // Each call builds a new service, so no state passes from one request to the next.
    YouTubeChartsService service(std::optional<QString> proxy = std::nullopt) const
    {
        return YouTubeChartsService({.charts = server.url(), .trace = server.url()}, proxy);
    }

    TestHttpServer server{TestHttpServer::Scheme::https};
    bool failCharts = false;
};

TEST_F(YouTubeChartsServiceTest, TheChartRequestNamesTheCountryAndAFailureGivesNothing)
{
    struct Case {
        QString asked;
        QString gl;
        QString code;
    };
    // The asked country is trimmed and sent in two forms: "  gb " becomes "GB" in the client
    // context and "gb" in the query. An empty one falls back to US.
    for (const Case& c : QList<Case>{{"  gb ", "GB", "gb"}, {"", "US", "us"}}) {
        // Clearing first makes requests().first() below the request of this case and not that of
        // the case before.
        server.clearRequests();
        const QList<YouTubeSearchResult> results = awaitTask(service().trendingVideos(c.asked));
        ASSERT_EQ(results.size(), 1) << c.asked.toStdString();
        EXPECT_EQ(results.first().title, "One");
        const HttpRequest request = server.requests().first();
        EXPECT_EQ(request.query.toString(), "alt=json&prettyPrint=false");
        EXPECT_EQ(request.header("Content-Type"), "application/json");
        EXPECT_EQ(request.header("Origin"), QStringLiteral("https://127.0.0.1:%1").arg(server.port()).toUtf8());
        EXPECT_TRUE(request.header("User-Agent").contains("Chrome/122.0"));
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        EXPECT_EQ(body.value("context").toObject().value("client").toObject().value("gl").toString(), c.gl);
        EXPECT_EQ(body.value("browseId").toString(), "FEmusic_analytics_charts_home");
        // The closing "&" pins the end of the value, so a longer code that merely starts with the
        // same letters would not match.
        EXPECT_TRUE(body.value("query").toString().contains("chart_params_country_code=" + c.code + "&"));
    }
    failCharts = true;
    // The 503 comes back as an empty list, not as an exception. The trace route does not look at
    // failCharts, so the country is still found.
    EXPECT_TRUE(awaitTask(service().trendingVideos(QStringLiteral("us"))).isEmpty());
    EXPECT_EQ(awaitTask(service().detectRegion()), "DE");
}

TEST_F(YouTubeChartsServiceTest, BothRequestsGoThroughTheUsersProxy)
{
    HttpConnectProxy proxy;
    ASSERT_TRUE(proxy.start());
    EXPECT_EQ(awaitTask(service(proxy.url()).trendingVideos(QStringLiteral("fr"))).size(), 1);
    EXPECT_EQ(awaitTask(service(proxy.url()).detectRegion()), "DE");
    const QString target = QStringLiteral("127.0.0.1:%1").arg(server.port());
    // Two tunnels to the same target, one for the chart and one for the trace: a request that went
    // straight to the server would still succeed above but be absent here.
    EXPECT_EQ(proxy.tunnels(), (QStringList{target, target}));
}

} // namespace
} // namespace tarvo::test
