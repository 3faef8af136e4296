/*
 * The tests run the OpenSubtitles client against a small HTTP server on the loopback address and
 * check searching, fetching a download link and downloading the file. FakeOpenSubtitles answers
 * with whatever body and status its fields hold at that moment and keeps the last request for the
 * test to inspect. The download test adds a second server that speaks TLS, because subtitle
 * content is accepted only over https.
 */
#include "network_test_support.h"

#include "core/services/open_subtitles_service.h"

#include <QFile>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QSslCertificate>
#include <QSslKey>

#include <gtest/gtest.h>
#include "support/test_paths.h"

using namespace tarvo;
using namespace tarvo::test;

namespace {

// A file that cannot be opened gives an empty array and no error, so the caller has to check what
// it makes of the content.
QByteArray fixture(const char* name)
{
    QFile file((tarvo::test::fixturesDir() + QStringLiteral("/network/")) + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The OpenSubtitles REST API as the client uses it, on 127.0.0.1.
class FakeOpenSubtitles {
public:
    // The handlers capture this and read the fields when a request comes in, so a test can change
    // body and status between calls on the same server.
    FakeOpenSubtitles()
    {
        server.route(QStringLiteral("/api/v1/subtitles"), [this](const QHttpServerRequest& request) {
            lastQuery = request.query();
            lastApiKey = request.value("Api-Key");
            lastUserAgent = request.value("User-Agent");
            return QHttpServerResponse("application/json", searchBody, searchStatus);
        });
        server.route(QStringLiteral("/api/v1/download"), [this](const QHttpServerRequest& request) {
            lastBody = request.body();
            return QHttpServerResponse("application/json", linkBody, linkStatus);
        });
        // No port is named, so the system picks a free one and tests can run side by side. The
        // port is 0 if listening failed.
        port = server.listen(QHostAddress::LocalHost);
    }

    // The address contains the port chosen in the constructor, so each server needs a config of
    // its own.
    OpenSubtitlesConfig config() const
    {
        OpenSubtitlesConfig c;
        c.apiBase = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
        return c;
    }

    QHttpServer server;
    quint16 port = 0;
    QByteArray searchBody = R"({"data":[]})";
    QHttpServerResponder::StatusCode searchStatus = QHttpServerResponder::StatusCode::Ok;
    QByteArray linkBody;
    QHttpServerResponder::StatusCode linkStatus = QHttpServerResponder::StatusCode::Ok;
    QUrlQuery lastQuery;
    QByteArray lastApiKey;
    QByteArray lastUserAgent;
    QByteArray lastBody;
};

} // namespace

TEST(OpenSubtitles, SearchReadsHitsInOrderAndSkipsIncompleteOnes)
{
    FakeOpenSubtitles api;
    // Five entries give two results. The first has two files and only file 1 is used. The next
    // three are skipped for lacking attributes, files or a file id. The last has nothing but an
    // id, which is enough.
    api.searchBody = R"({"data":[
        {"attributes":{"language":"de","download_count":12,"files":[{"file_id":1,"file_name":"a.srt"},{"file_id":9}]}},
        {"id":"no-attributes"},
        {"attributes":{"files":[]}},
        {"attributes":{"files":[{"file_name":"no-id.srt"}]}},
        {"attributes":{"files":[{"file_id":2}]}}
    ]})";
    OpenSubtitlesService service(QStringLiteral("user-key"), api.config());
    const auto results = awaitTask(service.searchSubtitles(QStringLiteral("Big Movie"), QStringLiteral("en")));
    ASSERT_EQ(results.size(), 2);
    // The language comes from the hit itself: "de" is kept although "en" was asked for.
    EXPECT_EQ(results[0], (SubtitleResult{1, QStringLiteral("de"), QStringLiteral("a.srt"), 12}));
    // Missing values are filled in: the language from the search, the name with "subtitle". The
    // download count stays empty instead of becoming 0.
    EXPECT_EQ(results[1], (SubtitleResult{2, QStringLiteral("en"), QStringLiteral("subtitle"), std::nullopt}));
    EXPECT_EQ(api.lastQuery.queryItemValue(QStringLiteral("query")), QStringLiteral("Big Movie"));
    EXPECT_EQ(api.lastQuery.queryItemValue(QStringLiteral("type")), QStringLiteral("movie"));
    EXPECT_EQ(api.lastApiKey, "user-key");
    EXPECT_EQ(api.lastUserAgent, "Tarvo v1.0");

    // An answer without a data field counts as no hits and not as an error.
    api.searchBody = "{}";
    EXPECT_TRUE(awaitTask(service.searchSubtitles(QStringLiteral("x"), QStringLiteral("en"))).isEmpty());

    api.searchBody = R"({"message":"bad key"})";
    api.searchStatus = QHttpServerResponder::StatusCode::Unauthorized;
    try {
        awaitTask(service.searchSubtitles(QStringLiteral("x"), QStringLiteral("en")));
        FAIL() << "expected a failure";
    } catch (const Exception& e) {
        // The message holds both the status and the unchanged body, so the server's own
        // explanation is not lost.
        EXPECT_EQ(e.message(), QStringLiteral(R"(OpenSubtitles search failed (401): {"message":"bad key"})"));
    }
}

TEST(OpenSubtitles, DownloadLinkAndContentOnlyOverHttps)
{
    FakeOpenSubtitles api;
    OpenSubtitlesService service(QStringLiteral("k"), api.config());
    // The request succeeds but the body has no link, which must be an error and not an empty link.
    api.linkBody = R"({"remaining":5})";
    try {
        awaitTask(service.getDownloadLink(7));
        FAIL() << "expected a failure";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("OpenSubtitles: no download link in response"));
    }
    // The request was sent before the answer proved useless, so its body can still be checked: the
    // id goes out as a number, not as a string.
    EXPECT_EQ(api.lastBody, R"({"file_id":7})");

    // The file host, served over TLS with our own authority.
    const QSslCertificate cert(fixture("localhost-cert.pem"), QSsl::Pem);
    const QSslKey key(fixture("localhost-key.pem"), QSsl::Rsa, QSsl::Pem);
    // If the fixture could not be read, the certificate is null and the test stops here instead of
    // failing later with an unclear TLS error.
    ASSERT_FALSE(cert.isNull());
    QHttpServer files;
    int fileRequests = 0;
    files.route(QStringLiteral("/file.srt"), [&fileRequests](const QHttpServerRequest&) {
        ++fileRequests;
        return QHttpServerResponse("text/plain", "1\n00:00:01,000 --> 00:00:02,000\nHello\n");
    });
    // TLS has to be set up before listen, since it applies to the listening that follows.
    files.sslSetup(cert, key);
    const quint16 port = files.listen(QHostAddress::LocalHost);
    ASSERT_NE(port, 0);

    const QString https = QStringLiteral("https://127.0.0.1:%1/file.srt").arg(port);
    api.linkBody = QStringLiteral(R"({"link":"%1"})").arg(https).toUtf8();
    const QString link = awaitTask(service.getDownloadLink(7));
    EXPECT_EQ(link, https);

    // Only this second service accepts the test certificate as an authority. The first keeps its
    // plain config and is used below for the refusal.
    OpenSubtitlesConfig trusted = api.config();
    trusted.extraCaCertificates = {cert};
    OpenSubtitlesService tls(QStringLiteral("k"), trusted);
    EXPECT_TRUE(awaitTask(tls.downloadSubtitleContent(link)).contains(QStringLiteral("Hello")));

    // A plain http link is refused before any request is made.
    EXPECT_THROW(awaitTask(tls.downloadSubtitleContent(QStringLiteral("http://127.0.0.1:%1/file.srt").arg(api.port))), Exception);
    // An authority we do not trust fails the download.
    EXPECT_THROW(awaitTask(service.downloadSubtitleContent(link)), Exception);
    // Only the accepted download reached the handler. The attempt without the extra authority
    // breaks off during the TLS handshake, before a request is sent.
    EXPECT_EQ(fileRequests, 1);
}
