#include "support/http_connect_proxy.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <memory>
#include <optional>

namespace tarvo::test {

HttpConnectProxy::HttpConnectProxy() : m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &HttpConnectProxy::accept);
}

HttpConnectProxy::~HttpConnectProxy() = default;

bool HttpConnectProxy::start() { return m_server->listen(QHostAddress::LocalHost, 0); }

// Call this after start() has succeeded: the port is chosen by the system then, and is 0 before.
QString HttpConnectProxy::url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server->serverPort()); }

void HttpConnectProxy::accept()
{
    while (QTcpSocket* client = m_server->nextPendingConnection()) {
        // The target is a child of the client, so the client's deleteLater() removes both.
        auto* target = new QTcpSocket(client);
        auto head = std::make_shared<QByteArray>();
        auto tunnelling = std::make_shared<bool>(false);
        // A plain HTTP request (absolute form) to hand on once connected, else a CONNECT tunnel.
        auto forwarded = std::make_shared<std::optional<QByteArray>>();
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        // disconnectFromHost() still sends what was already written to the client, so the end of
        // an answer is not cut off.
        connect(target, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
        connect(target, &QTcpSocket::readyRead, client, [client, target] { client->write(target->readAll()); });
        connect(target, &QTcpSocket::connected, client, [client, target, tunnelling, forwarded] {
            *tunnelling = true;
            if (*forwarded)
                target->write(**forwarded);
            else
                client->write("HTTP/1.1 200 Connection established\r\n\r\n");
        });
        connect(client, &QTcpSocket::readyRead, client, [this, client, target, head, tunnelling, forwarded] {
            if (*tunnelling) {
                target->write(client->readAll());
                return;
            }
            *head += client->readAll();
            // The headers may come in several reads; nothing is decided until their closing blank
            // line is there.
            const qsizetype end = head->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QList<QByteArray> words = head->left(head->indexOf("\r\n")).split(' ');
            if (words.size() == 3 && words.at(1).startsWith("http://")) {
                const QUrl absolute(QString::fromLatin1(words.at(1)));
                const QString plainHost = absolute.host();
                if (plainHost != QLatin1String("localhost") && !plainHost.startsWith(QLatin1String("127."))) {
                    client->write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
                    client->disconnectFromHost();
                    return;
                }
                m_requests << QString::fromLatin1(words.at(0) + ' ' + words.at(1));
                // The server hears the request in origin form, as from a client of its own.
                const QByteArray origin = absolute.path(QUrl::FullyEncoded).toLatin1() +
                                          (absolute.hasQuery() ? '?' + absolute.query(QUrl::FullyEncoded).toLatin1() : QByteArray());
                *forwarded = words.at(0) + ' ' + (origin.isEmpty() ? QByteArray("/") : origin) + ' ' + words.at(2) +
                             head->mid(head->indexOf("\r\n"));
                head->clear();
                target->connectToHost(plainHost, quint16(absolute.port(80)));
                return;
            }
            const QString authority = words.size() >= 2 ? QString::fromLatin1(words.at(1)) : QString();
            // "releases.test:443" splits into that host and port 443. Without a colon the result
            // is -1, which the check below refuses.
            const qsizetype colon = authority.lastIndexOf(QLatin1Char(':'));
            QString host = authority.left(colon);
            quint16 port = quint16(authority.mid(colon + 1).toUInt());
            if (const auto forwarded = m_forwards.constFind(authority); forwarded != m_forwards.cend()) {
                host = QStringLiteral("127.0.0.1");
                port = forwarded.value();
            }
            // Tests never leave this machine.
            if (words.value(0) != "CONNECT" || colon < 0 ||
                (host != QLatin1String("localhost") && !host.startsWith(QLatin1String("127.")))) {
                client->write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
                client->disconnectFromHost();
                return;
            }
            // This records the name the client asked for, not the forwarded address, and does so
            // before the target has connected.
            m_tunnels << authority;
            head->clear();
            target->connectToHost(host, port);
        });
    }
}

} // namespace tarvo::test
