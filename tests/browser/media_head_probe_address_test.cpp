// A page's media is probed only where the page may reach: the rule is kept on the addresses the
// probe connects to, so no written form of this machine's address (the unspecified address, a
// trailing dot, IPv4 inside IPv6, a name that resolves here) and no redirect leads a probe here.
#include "core/network/shared_http_client.h"
#include "features/browser/data/services/media_head_probe_service.h"

#include "support/await.h"
#include "support/test_http_server.h"

#include <QHostInfo>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

// Takes connections on every address of this machine (IPv4 and IPv6) and answers each with a
// small file; counts what reached it.
class ListeningEverywhere {
public:
    bool start()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                ++m_connections;
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    socket->readAll();
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: 77\r\nConnection: close\r\n\r\n");
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        return m_server.listen(QHostAddress::Any, 0);
    }
    quint16 port() const { return m_server.serverPort(); }
    int connections() const { return m_connections; }

private:
    QTcpServer m_server;
    int m_connections = 0;
};

std::optional<HeadProbeResult> probeFor(const QString& url, const QString& page)
{
    MediaHeadProbeService probes(SharedHttpClient::instance());
    return tarvo::test::awaitTask(probes.probe(url, {}, page));
}

} // namespace

TEST(MediaHeadProbeAddresses, NoWrittenFormOfThisMachineIsProbedForAPublicPage)
{
    ListeningEverywhere here;
    ASSERT_TRUE(here.start());
    const QString port = QString::number(here.port());
    QStringList targets{QStringLiteral("http://[::]:%1/a.mp4"), QStringLiteral("http://localhost.:%1/a.mp4"),
                        QStringLiteral("http://[::ffff:127.0.0.1]:%1/a.mp4"), QStringLiteral("http://0.0.0.0:%1/a.mp4"),
                        QStringLiteral("http://127.1:%1/a.mp4"), QStringLiteral("http://2130706433:%1/a.mp4")};
    // This machine's own name resolves to one of its addresses.
    const QString ownName = QHostInfo::localHostName();
    const QList<QHostAddress> own = QHostInfo::fromName(ownName).addresses();
    if (!own.isEmpty() && own.first().isLoopback())
        targets << QStringLiteral("http://") + ownName + QStringLiteral(":%1/a.mp4");
    for (const QString& target : targets) {
        const QString url = target.arg(port);
        EXPECT_FALSE(probeFor(url, QStringLiteral("https://news.example/article")).has_value()) << url.toStdString();
        EXPECT_EQ(here.connections(), 0) << url.toStdString() << " reached this machine";
    }
    // For a page of its own the probe does connect here: the listener hears what a probe sends.
    const std::optional<HeadProbeResult> local = probeFor(QStringLiteral("http://127.0.0.1:%1/a.mp4").arg(port), QStringLiteral("http://127.0.0.1/page"));
    EXPECT_EQ(here.connections(), 1);
    ASSERT_TRUE(local);
    EXPECT_EQ(local->contentLength, 77);
}

TEST(MediaHeadProbeAddresses, TheNeverRangesAreRefusedEvenForALocalPageAndAfterARedirect)
{
    ListeningEverywhere here;
    ASSERT_TRUE(here.start());
    const QString port = QString::number(here.port());
    tarvo::test::TestHttpServer site;
    ASSERT_TRUE(site.start());
    site.routeRedirect(QStringLiteral("/hop.mp4"), QStringLiteral("http://0.0.0.0:%1/a.mp4").arg(port));
    site.routeRedirect(QStringLiteral("/hop6.mp4"), QStringLiteral("http://[::]:%1/a.mp4").arg(port));
    const QString page = site.url(QStringLiteral("/page")).toString();
    for (const QString& url : {QStringLiteral("http://0.0.0.0:%1/a.mp4").arg(port), QStringLiteral("http://[::]:%1/a.mp4").arg(port),
                               site.url(QStringLiteral("/hop.mp4")).toString(), site.url(QStringLiteral("/hop6.mp4")).toString()}) {
        EXPECT_FALSE(probeFor(url, page).has_value()) << url.toStdString();
        EXPECT_EQ(here.connections(), 0) << url.toStdString() << " reached this machine";
    }
    EXPECT_EQ(site.requestCount(QStringLiteral("/hop.mp4")), 1) << "the first hop is the page's own machine";
}

TEST(MediaHeadProbeAddresses, AProbeConnectedToTheAddressStillNamesTheHostItAsked)
{
    tarvo::test::TestHttpServer site;
    ASSERT_TRUE(site.start());
    site.routeBytes(QStringLiteral("/media/clip.mp4"), QByteArray(300, 'v'), "video/mp4");
    site.routeRedirect(QStringLiteral("/moved.mp4"), QStringLiteral("/media/clip.mp4"));
    const QString origin = QStringLiteral("http://localhost:%1").arg(site.port());
    const std::optional<HeadProbeResult> answer = probeFor(origin + QStringLiteral("/moved.mp4"), origin + QStringLiteral("/page"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->contentLength, 300);
    ASSERT_EQ(site.requests().size(), 2);
    for (const tarvo::test::HttpRequest& request : site.requests())
        EXPECT_EQ(request.header("Host"), QStringLiteral("localhost:%1").arg(site.port()).toUtf8()) << request.path.toStdString();
}
