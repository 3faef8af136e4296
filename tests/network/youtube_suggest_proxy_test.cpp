// Suggestions from a server on 127.0.0.1 over TLS, through the user's proxy when one is set: the
// texts of the answer's second list, nothing asked for blanks, a failed answer named as such.

#include "core/network/youtube_suggest_service.h"
#include "support/await.h"
#include "support/http_connect_proxy.h"
#include "support/test_certificate.h"
#include "support/test_http_server.h"

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

TEST(YouTubeSuggestThroughProxy, SuggestionsTakeTheUsersProxyAndFailuresAreNamed)
{
    // Has to come before the first request, or the TLS handshake with the test server's
    // certificate would be refused.
    trustTestCertificateInProcess();
    TestHttpServer server(TestHttpServer::Scheme::https);
    ASSERT_TRUE(server.start());
    bool failing = false;
    // The flag is captured by reference, so the same route can turn from answering to failing
    // halfway through the test.
    server.route("GET", "/complete/search", [&failing](const HttpRequest& request) {
        if (failing)
            return HttpResponse::text(500, "no");
        // The answer repeats the query first and then lists the suggestions, with an empty one in
        // the middle that the service must leave out.
        return HttpResponse::text(200, QStringLiteral("[\"%1\",[\"lofi beats\",\"\",\"lofi girl\"]]")
                                           .arg(request.query.queryItemValue(QStringLiteral("q")))
                                           .toUtf8(),
                                  "application/json; charset=UTF-8");
    });
    HttpConnectProxy proxy;
    ASSERT_TRUE(proxy.start());
    std::optional<QString> active = proxy.url();
    // The proxy is looked up through a callback and not fixed here, so resetting active later
    // takes effect on the same service.
    YouTubeSuggestService service(SharedHttpClient::instance(), server.url(),
                                  YouTubeSuggestService::viaProxy(SharedHttpClient::instance(), [&active] { return active; }));

    EXPECT_EQ(awaitFuture(service.getSuggestions(QStringLiteral(" lofi "))), (QStringList{"lofi beats", "lofi girl"}));
    // The proxy notes the host and port of each tunnel it opens, which proves that the request did
    // not go straight to the server.
    EXPECT_EQ(proxy.tunnels(), QStringList{QStringLiteral("127.0.0.1:%1").arg(server.port())});
    const HttpRequest asked = server.requests().first();
    EXPECT_EQ(asked.query.queryItemValue("client"), "firefox");
    EXPECT_EQ(asked.query.queryItemValue("ds"), "yt");

    EXPECT_TRUE(awaitFuture(service.getSuggestions(QStringLiteral("   "))).isEmpty());
    EXPECT_EQ(server.requests().size(), 1) << "blanks ask nothing";

    active.reset();
    failing = true;
    try {
        awaitFuture(service.getSuggestions(QStringLiteral("lofi")));
        // Reached only if nothing was thrown; it records a failure without throwing, so the
        // handler below is not entered.
        ADD_FAILURE() << "a 500 answer is a failure";
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        EXPECT_TRUE(text.contains("Failed to fetch suggestions: ")) << text.toStdString();
        EXPECT_TRUE(text.contains("HTTP 500")) << text.toStdString();
    }
    // Still the one tunnel from the first request.
    EXPECT_EQ(proxy.tunnels().size(), 1) << "without a proxy the shared client asks directly";
}

} // namespace
} // namespace tarvo::test
