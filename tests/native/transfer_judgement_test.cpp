// The direct road judges what it connects to and what it received. Every connection's address is
// judged as it is opened, a redirect's too: a public address never leads it into the local network,
// and the never ranges are never reached. A body that is a page, an error object, a text or nothing
// is no media, whatever its content type said, unless a document was asked for.
#include "direct/http_transfer.h"
#include "features/downloads/domain/rules/download_error_classifier.h"
#include "support/temp_environment.h"
#include "support/test_http_server.h"

#include <QFile>

#include <gtest/gtest.h>

#include <netinet/in.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

class TransferJudgementTest : public TempEnvTest {
protected:
    native::TransferOutcome fetch(const QUrl& url, const QString& name, std::optional<quint16> publicPort = {})
    {
        native::TransferRequest request;
        request.url = url.toString().toStdString();
        request.outputPath = env.path(name).toStdString();
        request.stallSeconds = 20;
        if (publicPort) {
            // The resolver stand-in: the server on this port is the public host the link names.
            request.reachOf = [port = *publicPort](const sockaddr& address) {
                if (address.sa_family == AF_INET && ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port) == port)
                    return native::AddressReach::publicNetwork;
                return native::reachOfAddress(address);
            };
        }
        native::TransferControl control;
        return native::HttpTransfer::run(request, control, {});
    }
};

} // namespace

TEST_F(TransferJudgementTest, ARedirectNeverLeadsFromAPublicHostIntoTheLocalNetworkNorToTheNeverRanges)
{
    TestHttpServer service; // the loopback service nothing may reach
    ASSERT_TRUE(service.start());
    service.routeBytes(QStringLiteral("/secret.mp4"), QByteArray(4096, '\x01'));
    TestHttpServer host;
    ASSERT_TRUE(host.start());
    const QString loopback = QStringLiteral("http://127.0.0.1:%1/secret.mp4").arg(service.port());
    const QString unspecified = QStringLiteral("http://0.0.0.0:%1/secret.mp4").arg(service.port());
    host.routeRedirect(QStringLiteral("/to-loopback.mp4"), loopback);
    host.routeRedirect(QStringLiteral("/to-unspecified.mp4"), unspecified);

    struct Case {
        const char* name;
        QUrl url;
        bool hostIsPublic;
        bool reachesService;
    };
    const Case cases[] = {
        {"public host to loopback", host.url(QStringLiteral("/to-loopback.mp4")), true, false},
        {"public host to 0.0.0.0", host.url(QStringLiteral("/to-unspecified.mp4")), true, false},
        {"local host to 0.0.0.0", host.url(QStringLiteral("/to-unspecified.mp4")), false, false},
        {"0.0.0.0 itself", QUrl(unspecified), false, false},
        // The user's own network, reached from a link of its own: the download goes as before.
        {"local host to loopback", host.url(QStringLiteral("/to-loopback.mp4")), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service.clearRequests();
        QFile::remove(env.path(QStringLiteral("clip.mp4")));
        const native::TransferOutcome outcome =
            fetch(c.url, QStringLiteral("clip.mp4"), c.hostIsPublic ? std::optional<quint16>(host.port()) : std::nullopt);
        EXPECT_EQ(service.requests().size(), c.reachesService ? 1 : 0);
        if (c.reachesService) {
            EXPECT_EQ(outcome.end, native::TransferEnd::completed) << outcome.message;
        } else {
            EXPECT_EQ(outcome.end, native::TransferEnd::failed);
            EXPECT_EQ(DownloadErrorClassifier::classifyMessage(QString::fromStdString(outcome.message)),
                      DownloadErrorCode::accessDenied)
                << outcome.message;
            EXPECT_FALSE(QFile::exists(env.path(QStringLiteral("clip.mp4"))));
        }
    }
}

TEST_F(TransferJudgementTest, ABodyThatIsNoMediaFailsWhateverItsTypeUnlessADocumentWasAskedFor)
{
    TestHttpServer server;
    ASSERT_TRUE(server.start());
    QByteArray media("\x00\x00\x00\x18" "ftypmp42", 12);
    media.append(2048, '\x07');
    struct Case {
        const char* name;
        QByteArray body;
        QByteArray type; // empty: no Content-Type at all
        QString saveAs;
        bool completes;
    };
    const Case cases[] = {
        {"page as octet-stream", "<!DOCTYPE html><html><body>Sign in</body></html>", "application/octet-stream",
         QStringLiteral("a.mp4"), false},
        {"error object without a type", "{\"error\": \"expired\"}", {}, QStringLiteral("b.mp4"), false},
        {"text as video", "Access denied\n", "video/mp4", QStringLiteral("c.mp4"), false},
        {"blank body", "   \n", "application/octet-stream", QStringLiteral("d.mp4"), false},
        {"media", media, "application/octet-stream", QStringLiteral("e.mp4"), true},
        {"a document asked for", "{\"items\": []}", "application/json", QStringLiteral("f.json"), true},
        {"a document's partial file", "Notes\n", "text/plain", QStringLiteral("g.txt.Ab12Cd.part"), true},
        {"a video's partial file", "Notes\n", "text/plain", QStringLiteral("h.mp4.Ab12Cd.part"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QStringLiteral("/") + c.saveAs;
        server.route("GET", path, [c](const HttpRequest&) {
            HttpResponse response;
            response.body = c.body;
            if (!c.type.isEmpty())
                response.headers << qMakePair(QByteArray("Content-Type"), c.type);
            return response;
        });
        const native::TransferOutcome outcome = fetch(server.url(path), c.saveAs);
        EXPECT_EQ(outcome.end, c.completes ? native::TransferEnd::completed : native::TransferEnd::failed)
            << outcome.message;
        EXPECT_EQ(QFile::exists(env.path(c.saveAs)), c.completes);
        if (!c.completes) {
            EXPECT_EQ(outcome.message.rfind("INVALID_MEDIA_RESPONSE: ", 0), 0u) << outcome.message;
        }
    }
}
