// A direct media link that cannot be fetched, taken the whole way a pasted link goes: the direct
// fetch of the analysed item, one refresh by the real gallery-dl, then the real gallery-dl run.
// Its failure must name the cause in words the error classifier reads, and nothing empty stays.
#include <gtest/gtest.h>
#include "features/downloads/domain/rules/download_error_classifier.h"
#include "gallery_dl/gallery_dl_test_support.h"

#include "support/refusing_servers.h"
#include "support/test_http_server.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace tarvo::test {
namespace {

class GalleryDlFailureCauseTest : public GalleryDlTest {};

TEST_F(GalleryDlFailureCauseTest, EachCauseOfADirectLinkReachesTheClassifier)
{
    TestHttpServer server;
    ASSERT_TRUE(server.start());
    TestHttpServer tlsServer(TestHttpServer::Scheme::https);
    ASSERT_TRUE(tlsServer.start());
    server.route("GET", "/403.mp4", [](const HttpRequest&) { return HttpResponse::text(403, "no"); });
    server.route("GET", "/404.mp4", [](const HttpRequest&) { return HttpResponse::text(404, "no"); });
    server.route("GET", "/500.mp4", [](const HttpRequest&) { return HttpResponse::text(500, "oops"); });
    server.route("GET", "/nocontent.mp4", [](const HttpRequest&) { return HttpResponse::text(204, ""); });
    server.route("GET", "/empty.mp4", [](const HttpRequest&) { return HttpResponse::text(200, "", "video/mp4"); });
    tlsServer.route("GET", "/clip.mp4", [](const HttpRequest&) { return HttpResponse::text(200, "data", "video/mp4"); });
    const quint16 closedPort = tarvo::test::closedLocalPort();
    ASSERT_NE(closedPort, 0);
    tarvo::test::PlainHttpAnswerer plainHttp;
    ASSERT_TRUE(plainHttp.isListening());

    struct Case {
        const char* name;
        QString url;
        DownloadErrorCode code;
    };
    const std::vector<Case> cases{
        {"refused", QStringLiteral("http://127.0.0.1:%1/clip.mp4").arg(closedPort), DownloadErrorCode::connectionRefused},
        {"tls_to_plain", QStringLiteral("https://127.0.0.1:%1/clip.mp4").arg(plainHttp.serverPort()), DownloadErrorCode::sslError},
        {"self_signed", tlsServer.url(QStringLiteral("/clip.mp4")).toString(), DownloadErrorCode::sslError},
        {"403", server.url(QStringLiteral("/403.mp4")).toString(), DownloadErrorCode::accessDenied},
        {"404", server.url(QStringLiteral("/404.mp4")).toString(), DownloadErrorCode::videoNotFound},
        {"500", server.url(QStringLiteral("/500.mp4")).toString(), DownloadErrorCode::serverError},
        // No media is empty: the server sent nothing, and a later try may do better.
        {"204", server.url(QStringLiteral("/nocontent.mp4")).toString(), DownloadErrorCode::serverError},
        {"empty_200", server.url(QStringLiteral("/empty.mp4")).toString(), DownloadErrorCode::serverError},
    };
    // gallery-dl retries some causes for seconds: the cases run side by side.
    auto source = makeSource(QStringLiteral("/usr/bin/gallery-dl"));
    std::vector<std::optional<GalleryDlFinalEvent>> events(cases.size());
    std::vector<QCoro::Task<void>> runs;
    for (size_t i = 0; i < cases.size(); ++i) {
        GalleryDlDownloadRequest r = request(cases[i].url, QStringLiteral("1"));
        r.outputFilename = QStringLiteral("d%1_%2").arg(i + 1).arg(QLatin1String(cases[i].name));
        runs.push_back([](GalleryDlDataSourceImpl& s, GalleryDlDownloadRequest r,
                          std::optional<GalleryDlFinalEvent>& into) -> QCoro::Task<void> {
            into = co_await s.downloadWithProgress(r);
        }(*source, r, events[i]));
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return std::all_of(events.begin(), events.end(), [](const auto& e) { return e.has_value(); }); }, 240000));

    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const auto* error = std::get_if<GalleryDlDownloadError>(&*events[i]);
        ASSERT_TRUE(error);
        EXPECT_EQ(DownloadErrorClassifier::classifyMessage(error->message), cases[i].code) << error->message.toStdString();
        EXPECT_FALSE(error->message.contains(QStringLiteral("d%1_").arg(i + 1))) << "names our own file: " << error->message.toStdString();
    }
    EXPECT_EQ(QDir(outputDir).entryList(QDir::Files | QDir::Hidden), QStringList()) << "nothing is left behind";
}

TEST(GalleryDlErrors, TheDownloaderWarningNamesTheCauseOfAFailedFile)
{
    using gallery_dl_internal::extractErrorMessage;
    const QString failed = QStringLiteral("\n[download][error] Failed to download d3_clip.mp4\n");
    // A run with no downloader warning keeps gallery-dl's own line.
    EXPECT_EQ(extractErrorMessage(failed), QStringLiteral("[download][error] Failed to download d3_clip.mp4"));
    // A long cause keeps its end, where the cause is.
    const QString longCause = QStringLiteral("[downloader.http][warning] ") + QString(300, QLatin1Char('x')) +
                              QStringLiteral(" Connection refused (5/5)") + failed;
    const std::optional<QString> cut = extractErrorMessage(longCause);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->size(), 200);
    EXPECT_TRUE(cut->endsWith(QLatin1String("x Connection refused"))) << cut->toStdString();

    // Name lookups, as gallery-dl reports them (a lookup is not made from a test: it would leave
    // this machine). A name that does not exist is no sign of being offline; a lookup that could
    // not be made is.
    const QString lookup = QStringLiteral(
        "[downloader.http][warning] HTTPConnectionPool(host='nothing.invalid', port=80): Max retries exceeded with "
        "url: /x.mp4 (Caused by NewConnectionError('<urllib3.connection.HTTPConnection object at 0x7f5c87e45890>: "
        "Failed to establish a new connection: [Errno %1] %2')) (5/5)");
    const struct {
        QString line;
        DownloadErrorCode code;
    } lookups[] = {
        {lookup.arg(QStringLiteral("-2"), QStringLiteral("Name or service not known")), DownloadErrorCode::connectionRefused},
        {lookup.arg(QStringLiteral("-3"), QStringLiteral("Temporary failure in name resolution")), DownloadErrorCode::networkOffline},
    };
    for (const auto& l : lookups) {
        const QString message = extractErrorMessage(l.line + failed).value_or(QString());
        EXPECT_EQ(DownloadErrorClassifier::classifyMessage(message), l.code) << message.toStdString();
        EXPECT_FALSE(message.contains(QLatin1String("object at 0x"))) << message.toStdString();
    }
}

} // namespace
} // namespace tarvo::test
