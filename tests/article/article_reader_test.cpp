/*
 * Tests the article reader at three levels: parsing HTML into visual metadata, parsing ISO 8601
 * durations, and loading pages over HTTP. Parsing runs from a table of HTML snippets, each with
 * its own check, against one fixed page address. Loading runs against local servers, one with
 * routes and one raw socket server whose replies give no length. Both loading tests probe the same
 * limit of 1,048,576 bytes.
 */
#include "features/downloads/data/datasources/article_reader.h"

#include "support/await.h"
#include "support/test_http_server.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

const QUrl kPage(QStringLiteral("https://news.example/story/1"));

TEST(ArticleReader, MetaTagsThumbnailsAndStructuredVideos)
{
    struct Case {
        const char* name;
        QString html;
        std::function<void(const ArticleVisualMetadata&)> check;
    };
    const QList<Case> cases{
        {"two_videos_in_a_list_and_a_duplicate",
         R"(<script type="application/ld+json; charset=utf-8">[{"@type":"VideoObject","contentUrl":"/v/1.mp4","name":" One ","duration":"PT1H2M3S"},
            {"@type":["Thing","VideoObject"],"contentUrl":{"url":"https://cdn.example/2.mp4"},"thumbnailUrl":"//img.example/t.jpg"},
            {"@type":"VideoObject","contentUrl":"/v/1.mp4"}]</script>)",
         [](const ArticleVisualMetadata& m) {
             // Three objects give two entries, because the third repeats the first one's
             // contentUrl. ASSERT stops the check here, before the indexing below could run past a
             // shorter list.
             ASSERT_EQ(m.structuredMedia.size(), 2);
             EXPECT_EQ(m.structuredMedia[0].url, QStringLiteral("https://news.example/v/1.mp4"));
             EXPECT_EQ(m.structuredMedia[0].title, QStringLiteral("One"));
             // 1 h 2 min 3 s is 3600 + 120 + 3 = 3723 seconds.
             EXPECT_EQ(m.structuredMedia[0].duration, std::chrono::milliseconds(3723000));
             // An address starting with "//" takes only its scheme from the page.
             EXPECT_EQ(m.structuredMedia[1].thumbnailUrl, QStringLiteral("https://img.example/t.jpg"));
         }},
        {"nested_videos_in_the_order_the_page_wrote_their_members",
         R"(<script type="application/ld+json">{"@type":"WebPage","zMain":{"@type":"VideoObject","contentUrl":"/v/z.mp4"},
            "about":{"@type":"VideoObject","contentUrl":"/v/a.mp4"}}</script>)",
         [](const ArticleVisualMetadata& m) {
             // "zMain" is written before "about", so a parser that sorts object keys, as
             // QJsonObject does, would give these two the wrong way round.
             ASSERT_EQ(m.structuredMedia.size(), 2);
             EXPECT_EQ(m.structuredMedia[0].url, QStringLiteral("https://news.example/v/z.mp4"));
             EXPECT_EQ(m.structuredMedia[1].url, QStringLiteral("https://news.example/v/a.mp4"));
         }},
        {"plain_json_and_other_schemes_are_not_read",
         R"(<script type="application/json">{"@type":"VideoObject","contentUrl":"https://a/1.mp4"}</script>
            <script type="application/ld+json">{"@type":"VideoObject","contentUrl":"ftp://a/1.mp4"}</script>)",
         [](const ArticleVisualMetadata& m) { EXPECT_TRUE(m.structuredMedia.isEmpty()); }},
        {"broken_block_keeps_the_rest",
         R"(<script type="application/ld+json">{oops</script><script type="application/ld+json">{"@type":"https://schema.org/VideoObject","contentUrl":"https://a/2.mp4"}</script>)",
         [](const ArticleVisualMetadata& m) { EXPECT_EQ(m.structuredMedia.size(), 1); }},
        {"poster_then_thumbnail_image",
         R"(<video poster="/p1.jpg"></video><img class="video-thumb" data-src="/t2.jpg?a=1&amp;b=2"><video src="/2.mp4"></video>)",
         [](const ArticleVisualMetadata& m) {
             // The poster comes first, then the image's data-src, made absolute and with its
             // escaped ampersand decoded.
             ASSERT_EQ(m.videoThumbnails.size(), 2);
             EXPECT_EQ(m.videoThumbnails[0], QStringLiteral("https://news.example/p1.jpg"));
             EXPECT_EQ(m.videoThumbnails[1], QStringLiteral("https://news.example/t2.jpg?a=1&b=2"));
         }},
        {"page_image_stands_in",
         R"(<meta property="og:image" content="/og.jpg"><meta name="twitter:title" content=" First "><meta property="og:title" content="Second">
            <meta name="description" content=" About "><title>Ignored</title>)",
         [](const ArticleVisualMetadata& m) {
             // With no video on the page, og:image is the single thumbnail. The first title tag in
             // page order wins over the later og:title and the title element, and surrounding
             // spaces are trimmed.
             EXPECT_EQ(m.videoThumbnails, (QList<std::optional<QString>>{QStringLiteral("https://news.example/og.jpg")}));
             EXPECT_EQ(m.title, QStringLiteral("First"));
             EXPECT_EQ(m.description, QStringLiteral("About"));
         }},
        {"title_element", R"(<TITLE> Headline </TITLE>)", [](const ArticleVisualMetadata& m) { EXPECT_EQ(m.title, QStringLiteral("Headline")); }},
    };
    for (const Case& c : cases) {
        // Adds the case's name to any failure inside its check.
        SCOPED_TRACE(c.name);
        c.check(parseArticleVisualMetadata(c.html, kPage));
    }

    // A valid video wrapped in 25 arrays must yield nothing. The first table case reads videos
    // from a single array, so it is the depth that makes the difference here.
    QString deep = QStringLiteral("{\"@type\":\"VideoObject\",\"contentUrl\":\"https://a/deep.mp4\"}");
    for (int i = 0; i < 25; ++i)
        deep = QStringLiteral("[") + deep + QStringLiteral("]");
    EXPECT_TRUE(parseArticleVisualMetadata(QStringLiteral("<script type=\"application/ld+json\">") + deep + "</script>", kPage)
                    .structuredMedia.isEmpty());
}

TEST(ArticleReader, Durations)
{
    EXPECT_EQ(parseIso8601Duration(QStringLiteral("PT0.5S")), std::chrono::milliseconds(500));
    // One day and one hour is 25 hours, or 90,000 seconds.
    EXPECT_EQ(parseIso8601Duration(QStringLiteral("P1DT1H")), std::chrono::milliseconds(90000000));
    // A zero length counts as no duration, and so does a year, which has no fixed number of days.
    EXPECT_EQ(parseIso8601Duration(QStringLiteral("PT0S")), std::nullopt);
    EXPECT_EQ(parseIso8601Duration(QStringLiteral("P1Y")), std::nullopt);
    // Overflow must give nothing rather than a wrapped value: this number of days exceeds a 64-bit
    // integer, and the 400 digits below exceed the range of a double.
    EXPECT_EQ(parseIso8601Duration(QStringLiteral("P99999999999999999999D")), std::nullopt);
    EXPECT_EQ(parseIso8601Duration(QStringLiteral("PT") + QString(400, QLatin1Char('9')) + QStringLiteral("S")), std::nullopt);
}

TEST(ArticleReader, LoadsWithinItsLimits)
{
    TestHttpServer server;
    ASSERT_TRUE(server.start());
    server.route("GET", QStringLiteral("/ok"), [](const HttpRequest&) {
        // The byte E9 is "é" in ISO 8859-1 but not valid UTF-8 on its own, so the title comes out
        // right only if the declared charset is used.
        return HttpResponse::text(200, "<meta property=\"og:title\" content=\"Caf\xe9\">", "text/html; charset=iso-8859-1");
    });
    server.routeRedirect(QStringLiteral("/moved"), QStringLiteral("/ok"));
    server.route("GET", QStringLiteral("/big"), [](const HttpRequest&) {
        return HttpResponse::text(200, QByteArray(2 * 1048576, 'a'), "text/html");
    });
    server.route("GET", QStringLiteral("/exact"), [](const HttpRequest&) {
        // The title element takes 16 bytes, so the padding brings the body to exactly 1,048,576,
        // the largest size still read.
        return HttpResponse::text(200, "<title>t</title>" + QByteArray(1048576 - 16, ' '), "text/html");
    });
    // Loading through "/moved" covers the redirect and the charset in one request chain.
    const ArticleVisualMetadata ok = awaitTask(loadArticleVisualMetadata(server.url(QStringLiteral("/moved")).toString()));
    EXPECT_EQ(ok.title, QStringLiteral("Café"));
    // The last request is the one that followed the redirect, so the browser-like user agent must
    // survive it.
    EXPECT_TRUE(server.requests().last().header("user-agent").contains("Chrome/140.0.0.0"));
    EXPECT_TRUE(awaitTask(loadArticleVisualMetadata(server.url(QStringLiteral("/big")).toString())).isEmpty());
    EXPECT_EQ(awaitTask(loadArticleVisualMetadata(server.url(QStringLiteral("/exact")).toString())).title, QStringLiteral("t"));
    // Failures come back as empty metadata: an unrouted path here, then a scheme other than HTTP.
    EXPECT_TRUE(awaitTask(loadArticleVisualMetadata(server.url(QStringLiteral("/missing")).toString())).isEmpty());
    EXPECT_TRUE(awaitTask(loadArticleVisualMetadata(QStringLiteral("ftp://example.com/a"))).isEmpty());
    // This page loads without a proxy, so an empty result shows that an unreachable proxy is not
    // bypassed by a direct connection.
    EXPECT_TRUE(awaitTask(loadArticleVisualMetadata(server.url(QStringLiteral("/ok")).toString(), QStringLiteral("socks5://127.0.0.1:1")))
                    .isEmpty());
}

TEST(ArticleReader, AStreamedPageIsCutAtItsLimitToo)
{
    // A server that announces no length and ends its body by closing the connection.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QByteArray body;
    // The body is captured by reference, so each round below sets it before its request starts.
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket* socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &body] {
            // readyRead can fire more than once per request; the property keeps the reply from
            // being sent twice.
            if (!socket->readAll().contains("\r\n\r\n") || socket->property("answered").toBool())
                return;
            socket->setProperty("answered", true);
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n" + body);
            // Closes only after the pending bytes are written, and that close is what marks the
            // end of the body.
            socket->disconnectFromHost();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    });
    const QString url = QStringLiteral("http://127.0.0.1:%1/story").arg(server.serverPort());
    struct Case {
        qint64 size;
        QString title;
    };
    // One byte decides: 1,048,576 keeps the title and 1,048,577 loses it. As the title sits in the
    // first 16 bytes, its absence shows that an oversized page is dropped whole, not parsed up to
    // the limit.
    for (const Case& c : {Case{1048576, QStringLiteral("t")}, Case{1048577, QString()}}) {
        body = "<title>t</title>" + QByteArray(c.size - 16, ' ');
        const ArticleVisualMetadata page = awaitTask(loadArticleVisualMetadata(url));
        EXPECT_EQ(page.title.value_or(QString()), c.title) << c.size;
    }
}

} // namespace
} // namespace tarvo::test
