#include "features/downloads/data/datasources/yt_dlp_adaptive_relay.h"
#include "features/downloads/domain/entities/yt_dlp_exception.h"

#include "support/await.h"
#include "support/qt_printers.h"
#include "support/refusing_servers.h"
#include "support/test_http_server.h"

#include <QNetworkReply>

#include <gtest/gtest.h>

#include <functional>

namespace tarvo::test {
namespace {

constexpr qint64 kRelayCap = YtDlpAdaptiveRelay::kMaxManifestBytes;

// A playlist of exactly this many bytes: its header and one long comment line.
QByteArray hlsOfSize(qint64 size)
{
    const QByteArray head = "#EXTM3U\n#";
    return head + QByteArray(size - head.size(), ' ');
}

TEST(AdaptiveRelayAnswer, TheOriginsAnswerIsReadWithinTheCapOrRefusedWithItsReason)
{
    TestHttpServer server;
    ASSERT_TRUE(server.start());
    const struct {
        const char* what;
        std::function<HttpResponse()> answer;
        // Empty: the relay opens.
        QString refusal;
    } cases[] = {
        {"a manifest of exactly the cap", [] { return HttpResponse::text(200, hlsOfSize(kRelayCap), "application/vnd.apple.mpegurl"); }, {}},
        {"a manifest declared past the cap",
         [] {
             HttpResponse response = HttpResponse::text(200, hlsOfSize(4096)).withHeader("Content-Length", QByteArray::number(kRelayCap + 1));
             // Trickled so slowly that only a refusal at the head ends the test in time.
             response.trickleBytes = 64;
             response.trickleInterval = std::chrono::seconds(1);
             return response;
         },
         QStringLiteral("answered more than 8 MiB")},
        {"a manifest one byte past the cap without a length",
         [] {
             HttpResponse response = HttpResponse::text(200, hlsOfSize(kRelayCap + 1));
             response.omitContentLength = true;
             return response;
         },
         QStringLiteral("answered more than 8 MiB")},
        {"a refused POST", [] { return HttpResponse::text(403, "no"); }, QStringLiteral("was answered with HTTP 403")},
        {"a redirect, never followed", [] { return HttpResponse::redirect(QStringLiteral("/elsewhere.m3u8")); },
         QStringLiteral("was answered with HTTP 302")},
    };
    for (const auto& c : cases) {
        const auto answer = c.answer;
        server.route("POST", QStringLiteral("/live/master.m3u8"), [answer](const HttpRequest&) { return answer(); });
        const QString url = server.url(QStringLiteral("/live/master.m3u8")).toString();
        const std::optional<AdaptiveOneShotRequest> request =
            AdaptiveOneShotRequest::create(QStringLiteral("dG9rZW49b25jZQ=="), AdaptiveManifestHint::hls, url);
        ASSERT_TRUE(request) << c.what;
        try {
            const std::shared_ptr<YtDlpAdaptiveRelay> relay = awaitTask(YtDlpAdaptiveRelay::open(*request, {}, std::nullopt));
            EXPECT_TRUE(c.refusal.isEmpty()) << c.what << ": opened";
            EXPECT_FALSE(relay->url().isEmpty()) << c.what;
        } catch (const YtDlpException& refused) {
            EXPECT_EQ(refused.type(), YtDlpErrorType::browserContextRequired) << c.what;
            EXPECT_FALSE(c.refusal.isEmpty()) << c.what << ": " << refused.toString().toStdString();
            if (!c.refusal.isEmpty()) {
                EXPECT_TRUE(refused.toString().contains(c.refusal)) << c.what << ": " << refused.toString().toStdString();
            }
        }
        EXPECT_TRUE(request->isDiscarded()) << c.what;
    }

    const QString nowhere = QStringLiteral("http://127.0.0.1:%1/live/master.m3u8").arg(closedLocalPort());
    const std::optional<AdaptiveOneShotRequest> unanswered =
        AdaptiveOneShotRequest::create(QStringLiteral("dG9rZW49b25jZQ=="), AdaptiveManifestHint::hls, nowhere);
    ASSERT_TRUE(unanswered);
    try {
        awaitTask(YtDlpAdaptiveRelay::open(*unanswered, {}, std::nullopt));
        ADD_FAILURE() << "a POST nobody answered opened a relay";
    } catch (const YtDlpException& refused) {
        EXPECT_TRUE(refused.toString().contains(QStringLiteral("failed (network error %1)").arg(int(QNetworkReply::ConnectionRefusedError))))
            << refused.toString().toStdString();
    }
}

} // namespace
} // namespace tarvo::test
