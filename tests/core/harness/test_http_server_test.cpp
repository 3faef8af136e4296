/*
 * Checks the HTTP test server from the outside: each test starts its own server, adds routes, and
 * sends real requests to it through Qt's network stack. Nearly all of them go through one helper,
 * which runs the event loop until the reply has finished and hands back the status, error, body
 * and the reply itself. The expected answers are exact where the server decides them, and only
 * bounds where the network decides how the bytes are grouped. The TLS test also swaps the
 * process-wide SSL default and puts it back, because later tests in the same process would inherit
 * it.
 */
#include "support/qt_printers.h"
#include "support/test_certificate.h"
#include "support/test_http_server.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace tarvo::test;
using namespace std::chrono_literals;

namespace {

// What is left of one exchange. The reply is kept because headers, the final URL and the peer
// certificate are read from it later. QNetworkAccessManager is the parent of its replies and
// deletes those still alive, so a Fetched must be destroyed before its manager; the tests get this
// by declaring the manager first.
struct Fetched {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray body;
    // Counts readyRead signals, not pieces sent: several pieces may arrive under one signal, so
    // tests can only put a lower bound on it.
    int reads = 0;
    std::unique_ptr<QNetworkReply> reply;
};

// Sends one request and waits for its end, gathering the body as it arrives. It checks with EXPECT
// because gtest's ASSERT macros need a function that returns void.
Fetched fetch(QNetworkAccessManager& manager, QNetworkRequest request, const QByteArray& method = "GET",
              const QByteArray& body = {})
{
    Fetched out;
    out.reply.reset(manager.sendCustomRequest(request, method, body));
    QObject::connect(out.reply.get(), &QNetworkReply::readyRead, [&out] {
        ++out.reads;
        out.body += out.reply->readAll();
    });
    // qWaitFor keeps this thread's event loop running, without which the manager would make no
    // progress. The minute is only a ceiling; the wait ends as soon as the reply is finished.
    EXPECT_TRUE(QTest::qWaitFor([&] { return out.reply->isFinished(); }, 60'000));
    // An aborted reply, such as one that hit its transfer time-out, is already closed, and reading
    // a closed device gives only a warning.
    if (out.reply->isOpen())
        out.body += out.reply->readAll();
    out.error = out.reply->error();
    // Stays 0 when no status line ever came, as after a refused handshake: an invalid QVariant
    // converts to 0.
    out.status = out.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return out;
}

// Repeats the alphabet, so a slice taken at a wrong offset shows up unless it is off by a multiple
// of 26. Offset 10 gives 'k', and mid(10, 10) is "klmnopqrst".
QByteArray numbered(int size)
{
    QByteArray data;
    for (int i = 0; i < size; ++i)
        data += char('a' + i % 26);
    return data;
}

TEST(TestHttpServerTest, RoutesStatusesHeadersAndTheRequestLog)
{
    TestHttpServer server;
    ASSERT_TRUE(server.start());
    // The answer is built from the body, the query and a header, so one exchange proves that all
    // three reach the handler. The route is given without its query, yet it must match
    // "/api/echo?id=7".
    server.route("POST", QStringLiteral("/api/echo"), [](const HttpRequest& request) {
        return HttpResponse::text(201, "got " + request.body + " for " + request.query.queryItemValue("id").toUtf8())
            .withHeader("X-Test", request.header("x-client"));
    });
    server.route("GET", QStringLiteral("/busy"), [](const HttpRequest&) { return HttpResponse::text(503, "busy"); });

    QNetworkAccessManager manager;
    QNetworkRequest request(server.url(QStringLiteral("/api/echo?id=7")));
    request.setRawHeader("X-Client", "unit");
    const Fetched posted = fetch(manager, request, "POST", "payload");
    EXPECT_EQ(posted.status, 201);
    EXPECT_EQ(posted.body, "got payload for 7");
    EXPECT_EQ(posted.reply->rawHeader("X-Test"), "unit");

    EXPECT_EQ(fetch(manager, QNetworkRequest(server.url(QStringLiteral("/busy")))).status, 503);
    // An unknown path and a known path with the wrong method both end as 404; the server does not
    // answer 405 for the second.
    EXPECT_EQ(fetch(manager, QNetworkRequest(server.url(QStringLiteral("/nowhere")))).status, 404);
    EXPECT_EQ(fetch(manager, QNetworkRequest(server.url(QStringLiteral("/api/echo")))).status, 404);  // GET not routed

    const QList<HttpRequest> log = server.requests();
    // Two of the four requests matched no route, so the log must record a request whether or not
    // it was routed. ASSERT stops the test before at(0) could index an empty list.
    ASSERT_EQ(log.size(), 4);
    EXPECT_EQ(log.at(0).method, "POST");
    EXPECT_EQ(log.at(0).path, QStringLiteral("/api/echo"));
    EXPECT_EQ(log.at(0).target, "/api/echo?id=7");
    EXPECT_EQ(log.at(0).body, "payload");
    EXPECT_EQ(server.requestCount(QStringLiteral("/busy")), 1);
}

TEST(TestHttpServerTest, RangeRequests)
{
    TestHttpServer server;
    ASSERT_TRUE(server.start());
    const QByteArray content = numbered(100);
    server.routeBytes(QStringLiteral("/file.bin"), content);
    server.routeBytes(QStringLiteral("/plain.bin"), content, "application/octet-stream", {.supportRanges = false});
    QNetworkAccessManager manager;

    // Both ends of a range are inclusive, so 10-19 is ten bytes. "-5" means the last five, and an
    // end past the content is cut back to 99. A start at the size (100) or after its own end
    // (20-10) cannot be met: 416, no body, and a Content-Range that gives only the size.
    const struct {
        const char* range;
        int status;
        QByteArray body;
        QByteArray contentRange;
    } cases[] = {
        {"bytes=10-19", 206, content.mid(10, 10), "bytes 10-19/100"},
        {"bytes=90-", 206, content.mid(90), "bytes 90-99/100"},
        {"bytes=-5", 206, content.right(5), "bytes 95-99/100"},
        {"bytes=95-500", 206, content.mid(95), "bytes 95-99/100"},
        {"bytes=100-", 416, {}, "bytes */100"},
        {"bytes=20-10", 416, {}, "bytes */100"},
    };
    for (const auto& c : cases) {
        QNetworkRequest request(server.url(QStringLiteral("/file.bin")));
        request.setRawHeader("Range", c.range);
        const Fetched got = fetch(manager, request);
        EXPECT_EQ(got.status, c.status) << c.range;
        EXPECT_EQ(got.body, c.body) << c.range;
        EXPECT_EQ(got.reply->rawHeader("Content-Range"), c.contentRange) << c.range;
    }

    QNetworkRequest whole(server.url(QStringLiteral("/file.bin")));
    const Fetched all = fetch(manager, whole);
    EXPECT_EQ(all.status, 200);
    EXPECT_EQ(all.body, content);
    EXPECT_EQ(all.reply->rawHeader("Accept-Ranges"), "bytes");

    // HEAD must work on a route set up with routeBytes alone, and announce the 100 bytes that a
    // GET would bring without sending them.
    const Fetched head = fetch(manager, whole, "HEAD");
    EXPECT_EQ(head.status, 200);
    EXPECT_TRUE(head.body.isEmpty());
    EXPECT_EQ(head.reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(), 100);

    // With ranges turned off the header is ignored rather than refused: the client gets a 200 with
    // everything, which is how a download that hoped to resume learns that it must start over.
    QNetworkRequest ignored(server.url(QStringLiteral("/plain.bin")));
    ignored.setRawHeader("Range", "bytes=10-19");
    const Fetched plain = fetch(manager, ignored);
    EXPECT_EQ(plain.status, 200);
    EXPECT_EQ(plain.body, content);
}

TEST(TestHttpServerTest, TrickledCutOffAndDelayedBodies)
{
    TestHttpServer server;
    ASSERT_TRUE(server.start());
    const QByteArray content = numbered(4000);
    // 4000 bytes in steps of 1000 make four pieces 50 ms apart. The check below asks for only two
    // reads, since the client may see neighbouring pieces together.
    server.routeBytes(QStringLiteral("/slow"), content, "application/octet-stream",
                      {.trickleBytes = 1000, .trickleInterval = 50ms});
    server.routeBytes(QStringLiteral("/cut"), content, "application/octet-stream", {.cutAfterBytes = 1500});
    server.route("GET", QStringLiteral("/late"), [](const HttpRequest&) {
        HttpResponse response = HttpResponse::text(200, "late");
        response.headerDelay = 3s;
        return response;
    });
    QNetworkAccessManager manager;

    const Fetched slow = fetch(manager, QNetworkRequest(server.url(QStringLiteral("/slow"))));
    EXPECT_EQ(slow.error, QNetworkReply::NoError);
    EXPECT_EQ(slow.body, content);
    EXPECT_GE(slow.reads, 2);  // arrived in pieces

    // Released after its first piece, the rest of a trickle that would take twenty seconds comes at once.
    auto released = std::make_shared<std::atomic<bool>>(false);
    // Ten bytes at a time makes 400 pieces. The flag is shared and atomic because the test sets it
    // while the server is still sending.
    server.routeBytes(QStringLiteral("/released"), content, "application/octet-stream",
                      {.trickleBytes = 10, .trickleInterval = 50ms, .trickleReleased = released});
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(server.url(QStringLiteral("/released")))));
    QByteArray arrived;
    int pieces = 0;
    // The first bytes to arrive set the flag, so the release always falls in the middle of the
    // body and never before it starts.
    QObject::connect(reply.get(), &QNetworkReply::readyRead, [&] {
        ++pieces;
        arrived += reply->readAll();
        released->store(true);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 60'000));
    arrived += reply->readAll();
    EXPECT_EQ(reply->error(), QNetworkReply::NoError);
    EXPECT_EQ(arrived, content);
    EXPECT_LT(pieces, 20) << "not a piece every turn after the release";

    // The connection ends before the promised length, so the client must report an error; which
    // one is left open. What did arrive has to be a true prefix of the content, and may be shorter
    // than the 1500 bytes sent.
    const Fetched cut = fetch(manager, QNetworkRequest(server.url(QStringLiteral("/cut"))));
    EXPECT_NE(cut.error, QNetworkReply::NoError);
    EXPECT_EQ(cut.body, content.left(cut.body.size()));
    EXPECT_LE(cut.body.size(), 1500);

    // A client time-out shorter than the server's delay.
    QNetworkRequest late(server.url(QStringLiteral("/late")));
    // 200 ms against a header delay of 3 s: the client gives up first, and Qt reports its own
    // time-out as a cancelled operation.
    late.setTransferTimeout(200);
    EXPECT_EQ(fetch(manager, late).error, QNetworkReply::OperationCanceledError);
}

TEST(TestHttpServerTest, RedirectsAreFollowedAndLogged)
{
    TestHttpServer server;
    ASSERT_TRUE(server.start());
    // The first hop names a bare path and the second a full URL, so both forms of Location are
    // covered. The request sets no redirect policy and relies on the manager's default to follow
    // them.
    server.routeRedirect(QStringLiteral("/old"), QStringLiteral("/middle"), 301);
    server.routeRedirect(QStringLiteral("/middle"), server.url(QStringLiteral("/new")).toString(), 307);
    server.route("GET", QStringLiteral("/new"), [](const HttpRequest&) { return HttpResponse::text(200, "arrived"); });
    QNetworkAccessManager manager;
    const Fetched got = fetch(manager, QNetworkRequest(server.url(QStringLiteral("/old"))));
    EXPECT_EQ(got.body, "arrived");
    EXPECT_EQ(got.reply->url(), server.url(QStringLiteral("/new")));
    QStringList paths;
    for (const HttpRequest& r : server.requests())
        paths << r.path;
    EXPECT_EQ(paths, QStringList({"/old", "/middle", "/new"}));
}

TEST(TestHttpServerTest, TlsWithTheTestCertificate)
{
    TestHttpServer server(TestHttpServer::Scheme::https);
    ASSERT_TRUE(server.start());
    server.routeBytes(QStringLiteral("/secure"), "secret bytes", "text/plain");
    QNetworkAccessManager manager;

    QNetworkRequest trusted(server.url(QStringLiteral("/secure")));
    trusted.setSslConfiguration(trustingSslConfiguration());
    const Fetched ok = fetch(manager, trusted);
    EXPECT_EQ(ok.error, QNetworkReply::NoError) << ok.reply->errorString().toStdString();
    EXPECT_EQ(ok.body, "secret bytes");
    EXPECT_TRUE(ok.reply->sslConfiguration().peerCertificate() == testCertificate().certificate);

    // Without trust the handshake is refused: nothing is accepted by accident.
    QNetworkAccessManager untrusting;
    // A manager of its own, because the first one may still hold an open, already trusted
    // connection to this host and would not need a new handshake.
    const Fetched refused = fetch(untrusting, QNetworkRequest(server.url(QStringLiteral("/secure"))));
    EXPECT_EQ(refused.error, QNetworkReply::SslHandshakeFailedError);

    // Code under test that builds its own requests trusts it once it is the process default.
    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    // This changes the default for the whole process. Between here and the restore only EXPECT is
    // used, since a failing ASSERT would return early and leave the certificate trusted for later
    // tests.
    trustTestCertificateInProcess();
    QNetworkAccessManager ownRequests;
    EXPECT_EQ(fetch(ownRequests, QNetworkRequest(server.url(QStringLiteral("/secure")))).body, "secret bytes");
    QSslConfiguration::setDefaultConfiguration(saved);

    // The PEM file serves child processes; a blocking client is served because the server has its own thread.
    QProcess curl;
    // Needs curl on the PATH. -sS drops the progress meter but keeps error messages, so stderr is
    // worth printing when the exit code is not 0.
    curl.start(QStringLiteral("curl"), {"-sS", "--cacert", testCertificate().pemFilePath,
                                        server.url(QStringLiteral("/secure")).toString()});
    ASSERT_TRUE(curl.waitForFinished(60'000));
    EXPECT_EQ(curl.exitCode(), 0) << curl.readAllStandardError().toStdString();
    EXPECT_EQ(curl.readAllStandardOutput(), "secret bytes");
}

} // namespace
