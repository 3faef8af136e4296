#include "network_test_support.h"

#include "core/network/network_errors.h"
#include "core/network/proxy_configuration.h"
#include "core/network/shared_http_client.h"
#include "core/services/user_agent_service.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QTest>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

TEST(ProxyUrl, NormalizeTable)
{
    const std::vector<std::pair<QString, std::optional<QString>>> rows = {
        {QStringLiteral("  http://proxy.local:8080  "), QStringLiteral("http://proxy.local:8080")},
        {QStringLiteral("HTTPS://proxy.local:443/"), QStringLiteral("HTTPS://proxy.local:443/")},
        {QStringLiteral("socks5://user:p%40ss@10.0.0.1:1080"), QStringLiteral("socks5://user:p%40ss@10.0.0.1:1080")},
        {QStringLiteral("http://[::1]:3128"), QStringLiteral("http://[::1]:3128")},
        {QString(), std::nullopt},
        {QStringLiteral("http://proxy.local"), std::nullopt},           // no port
        {QStringLiteral("http://proxy.local:0"), std::nullopt},         // port out of range
        {QStringLiteral("http://proxy.local:65536"), std::nullopt},
        {QStringLiteral("ftp://proxy.local:21"), std::nullopt},         // scheme
        {QStringLiteral("proxy.local:8080"), std::nullopt},             // no "://"
        {QStringLiteral("http://proxy.local:8080/path"), std::nullopt}, // path
        {QStringLiteral("http://proxy.local:8080?x=1"), std::nullopt},  // query
        {QStringLiteral("http://proxy.local:8080#f"), std::nullopt},    // fragment
        {QStringLiteral("http://a b:8080"), std::nullopt},              // whitespace
        {QStringLiteral("http://:pw@proxy.local:8080"), std::nullopt},  // empty user
        {QStringLiteral("http://u@v@proxy.local:8080"), std::nullopt},  // two "@"
        {QStringLiteral("http://u:%zz@proxy.local:8080"), std::nullopt},
        {QStringLiteral("http://::1:8080"), std::nullopt},              // IPv6 without brackets
        {QStringLiteral("http://proxy.local:80a"), std::nullopt},
    };
    for (const auto& [input, expected] : rows)
        EXPECT_EQ(normalizeProxyUrl(input), expected) << input.toStdString();
    EXPECT_EQ(normalizeProxyUrl(std::nullopt), std::nullopt);
}

TEST(ProxyRotation, RotatesValidEntriesAndRestartsOnlyWhenTheListChanges)
{
    ProxyRotationService rotation({QStringLiteral("http://a:1"), QStringLiteral("bad"), QStringLiteral("http://b:2"),
                                   QStringLiteral("http://a:1")});
    QStringList got;
    for (int i = 0; i < 5; ++i)
        got << *rotation.nextProxy();
    EXPECT_EQ(got, (QStringList{"http://a:1", "http://b:2", "http://a:1", "http://a:1", "http://b:2"}));
    EXPECT_FALSE(ProxyRotationService({QStringLiteral("bad")}).nextProxy());

    ProxySettings settings{{QStringLiteral("http://a:1"), QStringLiteral("http://b:2"), QStringLiteral("http://c:3")},
                           QStringLiteral("http://single:9")};
    ProxySnapshotResolver resolver([&settings] { return settings; });
    const ProxyResolver resolve = resolver.asResolver();
    EXPECT_EQ(captureProxyRoute(resolve).proxyUrl, QStringLiteral("http://a:1"));
    EXPECT_EQ(captureProxyRoute(resolve).proxyUrl, QStringLiteral("http://b:2"));
    settings.proxyUrl = QStringLiteral("http://other:9"); // unrelated change: the rotation goes on
    EXPECT_EQ(captureProxyRoute(resolve).proxyUrl, QStringLiteral("http://c:3"));
    settings.proxyList = {QStringLiteral("http://x:1"), QStringLiteral("http://y:2")}; // edited list: starts again
    EXPECT_EQ(captureProxyRoute(resolve).proxyUrl, QStringLiteral("http://x:1"));

    settings.proxyList = {QStringLiteral("invalid")}; // a list of invalid entries never falls back to the single proxy
    EXPECT_EQ(captureProxyRoute(resolve).proxyUrl, std::nullopt);
    settings.proxyList.clear();
    EXPECT_EQ(captureProxyRoute(resolve).proxyUrl, QStringLiteral("http://other:9"));
    settings.proxyUrl = QStringLiteral("  ");
    EXPECT_EQ(captureProxyRoute(resolve), ProxyRouteSnapshot::empty());
}

TEST(HttpClientProxy, SettingsCredentialsAndRefusals)
{
    const auto s = httpClientProxySettings(QStringLiteral("http://user:p%40ss%3Aword@proxy.local:8080"));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->directive, QStringLiteral("PROXY proxy.local:8080"));
    EXPECT_EQ(s->user, QStringLiteral("user"));
    EXPECT_EQ(s->password, QStringLiteral("p@ss:word"));

    const auto noPassword = httpClientProxySettings(QStringLiteral("http://user@proxy.local:8080"));
    EXPECT_EQ(noPassword->user, QStringLiteral("user"));
    EXPECT_EQ(noPassword->password, QString());

    const auto v6 = httpClientProxySettings(QStringLiteral("http://u:p@[::1]:3128"));
    EXPECT_EQ(v6->directive, QStringLiteral("PROXY [::1]:3128"));
    EXPECT_EQ(v6->host, QStringLiteral("::1"));

    EXPECT_FALSE(httpClientProxySettings(QStringLiteral("   ")));
    EXPECT_THROW(httpClientProxySettings(QStringLiteral("http://proxy.local")), FormatException);
    EXPECT_THROW(httpClientProxySettings(QStringLiteral("socks5://proxy.local:1080")), UnsupportedOperationException);
    EXPECT_THROW(httpClientProxySettings(QStringLiteral("https://proxy.local:443")), UnsupportedOperationException);

    QNetworkAccessManager manager;
    configureHttpClientProxy(manager, QStringLiteral("http://user:secret@proxy.local:8080"));
    EXPECT_EQ(manager.proxy().type(), QNetworkProxy::HttpProxy);
    EXPECT_EQ(manager.proxy().hostName(), QStringLiteral("proxy.local"));
    EXPECT_EQ(manager.proxy().port(), 8080);
    EXPECT_EQ(manager.proxy().user(), QStringLiteral("user"));
    EXPECT_EQ(manager.proxy().password(), QStringLiteral("secret"));
}

TEST(HttpClientProxy, RequestsGoThroughTheConfiguredProxy)
{
    // A minimal proxy on 127.0.0.1 that answers every request itself and remembers its first line.
    QTcpServer proxy;
    ASSERT_TRUE(proxy.listen(QHostAddress::LocalHost));
    QByteArray requestLine;
    QObject::connect(&proxy, &QTcpServer::newConnection, [&] {
        QTcpSocket* socket = proxy.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, [socket, &requestLine] {
            const QByteArray data = socket->readAll();
            if (requestLine.isEmpty())
                requestLine = data.left(data.indexOf("\r\n"));
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
            socket->disconnectFromHost();
        });
    });
    QNetworkAccessManager manager;
    configureHttpClientProxy(manager, QStringLiteral("http://127.0.0.1:%1").arg(proxy.serverPort()));
    QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(QStringLiteral("http://media.invalid/video"))));
    awaitTask(qCoro(reply).waitForFinished());
    EXPECT_EQ(reply->readAll(), "ok");
    EXPECT_EQ(requestLine, "GET http://media.invalid/video HTTP/1.1");
    reply->deleteLater();
}

TEST(SharedHttpClient, CloseHasNoEffect)
{
    FakeBackend server;
    SharedHttpClient::instance().close();
    QNetworkReply* reply = SharedHttpClient::instance().get(QNetworkRequest(QUrl(server.baseUrl().toString() + QStringLiteral("/config/flags"))));
    awaitTask(qCoro(reply).waitForFinished());
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 401);
    EXPECT_EQ(&SharedHttpClient::instance(), &SharedHttpClient::instance());
    reply->deleteLater();
}

// A kept-alive connection of the shared client is closed after 20 idle seconds; a request that
// asks for its own limit keeps it.
TEST(SharedHttpClient, KeptAliveConnectionsCloseAfterTwentyIdleSeconds)
{
    FakeBackend server;
    const QUrl url(server.baseUrl().toString() + QStringLiteral("/config/flags"));
    QNetworkReply* plain = SharedHttpClient::instance().get(QNetworkRequest(url));
    QNetworkRequest ownLimit(url);
    ownLimit.setAttribute(QNetworkRequest::ConnectionCacheExpiryTimeoutSecondsAttribute, 5);
    QNetworkReply* own = SharedHttpClient::instance().head(ownLimit);
    awaitTask(qCoro(plain).waitForFinished());
    awaitTask(qCoro(own).waitForFinished());
    EXPECT_EQ(plain->request().attribute(QNetworkRequest::ConnectionCacheExpiryTimeoutSecondsAttribute).toInt(), 20);
    EXPECT_EQ(own->request().attribute(QNetworkRequest::ConnectionCacheExpiryTimeoutSecondsAttribute).toInt(), 5);
    plain->deleteLater();
    own->deleteLater();
}

namespace {

// A host that keeps every request it is sent unanswered until the test answers one, counting how
// many it holds at once.
class HoldingHost : public QObject {
public:
    HoldingHost()
    {
        server.listen(QHostAddress::LocalHost);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                    QByteArray& buffer = buffers[socket];
                    buffer += socket->readAll();
                    qsizetype end = 0;
                    while ((end = buffer.indexOf("\r\n\r\n")) >= 0) {
                        buffer.remove(0, end + 4);
                        waiting.append(socket);
                        maxHeld = std::max(maxHeld, int(waiting.size()));
                    }
                });
            }
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/held").arg(server.serverPort())); }
    void answerOne()
    {
        QTcpSocket* socket = waiting.takeFirst();
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    }

    QTcpServer server;
    QHash<QTcpSocket*, QByteArray> buffers;
    QList<QTcpSocket*> waiting;
    int maxHeld = 0;
};

} // namespace

// Eight requests to one host run at once; the ones after them wait for a free connection and all
// are answered.
TEST(SharedHttpClient, EightRequestsToOneHostRunAtOnceAndTheRestWait)
{
    HoldingHost host;
    QList<QNetworkReply*> replies;
    for (int i = 0; i < 12; ++i)
        replies << SharedHttpClient::instance().get(QNetworkRequest(host.url()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.waiting.size() == 8; }, 10000)) << host.waiting.size() << " at once";
    int finished = 0;
    for (QNetworkReply* reply : replies)
        QObject::connect(reply, &QNetworkReply::finished, [&finished] { ++finished; });
    for (int answered = 1; answered <= 12; ++answered) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !host.waiting.isEmpty(); }, 10000)) << answered;
        host.answerOne();
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished == answered; }, 10000)) << answered;
    }
    EXPECT_EQ(host.maxHeld, 8);
    for (QNetworkReply* reply : replies) {
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        reply->deleteLater();
    }
}

// Only the connection is timed: a host that takes the connection but never completes the TLS
// handshake is given up on, while a connected host that is slow to answer is waited for, with no
// limit on the wait but the one the request sets itself.
TEST(SharedHttpClient, AConnectionThatDoesNotComeUpIsAbortedButASlowAnswerIsAwaited)
{
    SharedHttpClient client(SharedHttpClient::Limits{std::chrono::milliseconds(300), 8});
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QList<QTcpSocket*> kept;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] { kept << silent.nextPendingConnection(); });
    QNetworkRequest handshake(QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(silent.serverPort())));
    handshake.setTransferTimeout(120000);
    QNetworkReply* neverUp = client.get(handshake);

    QTcpServer slow;
    ASSERT_TRUE(slow.listen(QHostAddress::LocalHost));
    QObject::connect(&slow, &QTcpServer::newConnection, [&] {
        QTcpSocket* socket = slow.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            if (!socket->readAll().contains("\r\n\r\n"))
                return;
            // Answered well after the connection limit has passed.
            QTimer::singleShot(1200, socket, [socket] { socket->write("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nslow"); });
        });
    });
    QNetworkRequest late(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(slow.serverPort())));
    QNetworkReply* answered = client.get(late);
    EXPECT_EQ(answered->request().transferTimeout(), 0) << "no wait of the client's own for the answer";

    ASSERT_TRUE(QTest::qWaitFor([&] { return neverUp->isFinished(); }, 20000));
    EXPECT_TRUE(SharedHttpClient::connectionTimedOut(neverUp));
    EXPECT_NE(neverUp->error(), QNetworkReply::NoError);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered->isFinished(); }, 20000));
    EXPECT_FALSE(SharedHttpClient::connectionTimedOut(answered));
    EXPECT_EQ(answered->readAll(), "slow");
    delete neverUp;
    delete answered;
}

TEST(UserAgents, PickComesFromTheFixedList)
{
    UserAgentService service(42);
    ASSERT_EQ(UserAgentService::userAgents().size(), 13);
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString agent = service.getRandomUserAgent();
        EXPECT_TRUE(UserAgentService::userAgents().contains(agent));
        seen.insert(agent);
    }
    EXPECT_GT(seen.size(), 5);
}
