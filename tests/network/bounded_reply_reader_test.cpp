#include "core/network/bounded_reply_reader.h"

#include "support/await.h"
#include "support/qt_printers.h"
#include "support/refusing_servers.h"
#include "support/test_http_server.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace tarvo::test {
namespace {

using Ending = BoundedRead::Ending;
using namespace std::chrono_literals;

constexpr qint64 kCap = 1000;

const char* endingName(Ending ending)
{
    switch (ending) {
    case Ending::complete: return "complete";
    case Ending::tooLarge: return "tooLarge";
    case Ending::timedOut: return "timedOut";
    case Ending::refusedStatus: return "refusedStatus";
    case Ending::transportError: return "transportError";
    case Ending::dropped: return "dropped";
    }
    return "?";
}

// A body in HTTP/1.1 chunks of the given size, with its last chunk.
QByteArray chunkedBody(qint64 total, qint64 piece)
{
    QByteArray out;
    for (qint64 sent = 0; sent < total; sent += piece) {
        const qint64 size = std::min(piece, total - sent);
        out += QByteArray::number(size, 16) + "\r\n" + QByteArray(size, 'c') + "\r\n";
    }
    return out + "0\r\n\r\n";
}

// Trickles in pieces so slow that only a reader that stopped early finishes in time.
HttpResponse slowly(HttpResponse response, qint64 piece = 100)
{
    response.trickleBytes = piece;
    response.trickleInterval = 400ms;
    return response;
}

struct ReadCase {
    const char* label;
    std::function<HttpResponse()> respond;
    BoundedReadRules rules;
    Ending ending;
    int status;
    // The body's size once read; -1 where it is not fixed.
    qint64 bodySize;
    bool manualRedirects = false;
};

BoundedReadRules capped(std::function<void(BoundedReadRules&)> change = {})
{
    BoundedReadRules rules;
    rules.maxBytes = kCap;
    rules.totalLimit = 60s;
    if (change)
        change(rules);
    return rules;
}

bool isSuccess(int status) { return status >= 200 && status <= 299; }

TEST(BoundedReplyReader, EndsEachReadByItsRules)
{
    TestHttpServer server;
    ASSERT_TRUE(server.start());
    server.routeRedirect(QStringLiteral("/moved"), QStringLiteral("/exact"));
    server.routeRedirect(QStringLiteral("/moved-big"), QStringLiteral("/declared-big"));
    server.route("GET", QStringLiteral("/exact"), [](const HttpRequest&) { return HttpResponse::text(200, QByteArray(kCap, 'e')); });
    server.route("GET", QStringLiteral("/declared-big"), [](const HttpRequest&) {
        // Announced far past the cap, trickled so that reading on would take minutes.
        return slowly(HttpResponse::text(200, QByteArray(kCap * 10, 'd')).withHeader("Content-Length", "10000000"));
    });
    const std::vector<ReadCase> cases{
        {"a body of exactly the cap", [] { return HttpResponse::text(200, QByteArray(kCap, 'e')); }, capped(), Ending::complete, 200, kCap},
        {"an empty body", [] { return HttpResponse::text(204, {}); }, capped(), Ending::complete, 204, 0},
        {"declared past the cap: refused at the head, nothing read",
         [] { return slowly(HttpResponse::text(200, QByteArray(kCap * 10, 'd')).withHeader("Content-Length", "10000000")); },
         capped(), Ending::tooLarge, 200, 0},
        {"chunked past the cap: cut one byte past it",
         [] {
             HttpResponse response = HttpResponse::text(200, chunkedBody(kCap * 50, 300)).withHeader("Transfer-Encoding", "chunked");
             response.omitContentLength = true;
             response.trickleBytes = 400;
             response.trickleInterval = 50ms;
             return response;
         },
         capped(), Ending::tooLarge, 200, kCap + 1},
        {"chunked within the cap",
         [] {
             HttpResponse response = HttpResponse::text(200, chunkedBody(kCap, 300)).withHeader("Transfer-Encoding", "chunked");
             response.omitContentLength = true;
             return response;
         },
         capped(), Ending::complete, 200, kCap},
        {"closed at its end without a length, one byte past the cap",
         [] {
             HttpResponse response = HttpResponse::text(200, QByteArray(kCap + 1, 'u'));
             response.omitContentLength = true;
             return response;
         },
         capped(), Ending::tooLarge, 200, kCap + 1},
        {"a trickle past the total budget",
         [] {
             HttpResponse response = HttpResponse::text(200, QByteArray(900, 't'));
             response.trickleBytes = 10;
             response.trickleInterval = 100ms;
             return response;
         },
         capped([](BoundedReadRules& r) { r.totalLimit = 300ms; }), Ending::timedOut, 200, -1},
        {"no head within the head limit",
         [] {
             HttpResponse response = HttpResponse::text(200, "late");
             response.headerDelay = 3s;
             return response;
         },
         capped([](BoundedReadRules& r) {
             r.headLimit = 200ms;
             r.idleLimit = 60s;
         }),
         Ending::timedOut, 0, 0},
        {"silence after the head past the idle limit", [] { return slowly(HttpResponse::text(200, QByteArray(500, 's'))); },
         capped([](BoundedReadRules& r) { r.idleLimit = 100ms; }), Ending::timedOut, 200, -1},
        {"an error status refused at the head, its body unread",
         [] { return slowly(HttpResponse::text(404, QByteArray(kCap, 'n'))); }, capped([](BoundedReadRules& r) { r.acceptStatus = isSuccess; }),
         Ending::refusedStatus, 404, 0},
        {"an error status read like any other body without a status rule", [] { return HttpResponse::text(500, "broken"); },
         capped(), Ending::complete, 500, 6},
        {"a redirect followed to a body of the cap", [] { return HttpResponse::redirect(QStringLiteral("/exact")); },
         capped([](BoundedReadRules& r) { r.acceptStatus = isSuccess; }), Ending::complete, 200, kCap},
        {"a redirect followed to a body declared past the cap", [] { return HttpResponse::redirect(QStringLiteral("/declared-big")); },
         capped(), Ending::tooLarge, 200, 0},
        {"a redirect not followed is the final head", [] { return HttpResponse::redirect(QStringLiteral("/exact")); },
         capped([](BoundedReadRules& r) { r.acceptStatus = isSuccess; }), Ending::refusedStatus, 302, 0, true},
        {"only the head", [] { return slowly(HttpResponse::text(200, QByteArray(kCap * 10, 'h'))); },
         capped([](BoundedReadRules& r) { r.headOnly = true; }), Ending::complete, 200, 0},
    };
    QNetworkAccessManager client;
    for (const ReadCase& c : cases) {
        const auto respond = c.respond;
        server.route("GET", QStringLiteral("/case"), [respond](const HttpRequest&) { return respond(); });
        QNetworkRequest request(server.url(QStringLiteral("/case")));
        if (c.manualRedirects)
            request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        std::unique_ptr<QNetworkReply> reply(client.get(request));
        const BoundedRead read = awaitTask(readBoundedReply(reply.get(), c.rules));
        EXPECT_STREQ(endingName(read.ending), endingName(c.ending)) << c.label;
        EXPECT_EQ(read.status, c.status) << c.label;
        if (c.bodySize >= 0) {
            EXPECT_EQ(read.body.size(), c.bodySize) << c.label;
        }
        EXPECT_LE(read.body.size(), kCap + 1) << c.label;
        // Whatever ended the read, the reply is over: nothing more comes in behind it.
        EXPECT_TRUE(reply->isFinished()) << c.label;
    }
}

TEST(BoundedReplyReader, AFailedOrDroppedReplyEndsTheRead)
{
    QNetworkAccessManager client;
    {
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closedLocalPort())));
        std::unique_ptr<QNetworkReply> reply(client.get(request));
        const BoundedRead read = awaitTask(readBoundedReply(reply.get(), capped()));
        EXPECT_STREQ(endingName(read.ending), endingName(Ending::transportError));
        EXPECT_EQ(read.status, 0);
        EXPECT_EQ(read.error, QNetworkReply::ConnectionRefusedError);
        EXPECT_FALSE(read.errorText.isEmpty());
    }
    TestHttpServer server;
    ASSERT_TRUE(server.start());
    server.route("GET", QStringLiteral("/slow"), [](const HttpRequest&) { return slowly(HttpResponse::text(200, QByteArray(kCap, 's'))); });
    QNetworkReply* reply = client.get(QNetworkRequest(server.url(QStringLiteral("/slow"))));
    // Its owner lets it go while the body is on its way.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, &QObject::deleteLater);
    const BoundedRead read = awaitTask(readBoundedReply(reply, capped()));
    EXPECT_STREQ(endingName(read.ending), endingName(Ending::dropped));
    EXPECT_EQ(read.error, QNetworkReply::OperationCanceledError);
}

} // namespace
} // namespace tarvo::test
