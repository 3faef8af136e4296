/*
 * Accepts SOCKS5 clients on loopback and passes bytes between each client and the target it asks
 * for. Every connection has its own buffer and stage, shared by the signal handlers, which take it
 * from greeting to request to relaying. start() has to succeed before url() names a usable port.
 * Clients are children of the server and targets children of their client, so destroying the relay
 * frees them all.
 */
#include "support/socks5_relay.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>

namespace tarvo::test {

Socks5Relay::Socks5Relay() : m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &Socks5Relay::accept);
}

Socks5Relay::~Socks5Relay() = default;

bool Socks5Relay::start()
{
    // Port 0 lets the system choose a free port, which url() reads back.
    return m_server->listen(QHostAddress::LocalHost, 0);
}

QString Socks5Relay::url() const
{
    return QStringLiteral("socks5://127.0.0.1:%1").arg(m_server->serverPort());
}

void Socks5Relay::accept()
{
    // Takes every waiting connection, since several may be pending when the signal is handled.
    while (QTcpSocket* client = m_server->nextPendingConnection()) {
        auto* target = new QTcpSocket(client);
        auto buffer = std::make_shared<QByteArray>();
        auto stage = std::make_shared<int>(0); // 0 greeting, 1 request, 2 relaying
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        // When the target closes, the client is disconnected and then deleted, and the target goes
        // with it.
        connect(target, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
        connect(target, &QTcpSocket::readyRead, client, [client, target] { client->write(target->readAll()); });
        // The client hears of success only after the target is connected, so its payload normally
        // follows stage 2.
        connect(target, &QTcpSocket::connected, client, [this, client, target, stage] {
            *stage = 2;
            ++m_relayed;
            client->write(QByteArray::fromHex("05000001000000000000"));
            Q_UNUSED(target);
        });
        connect(client, &QTcpSocket::readyRead, client, [client, target, buffer, stage] {
            if (*stage == 2) {
                target->write(client->readAll());
                return;
            }
            *buffer += client->readAll();
            if (*stage == 0) {
                // A greeting is two bytes plus one per offered method, so 05 01 00 is complete at
                // 3 bytes. TCP may deliver it in pieces, hence the wait. The quint8 cast keeps
                // counts above 127 from turning negative.
                if (buffer->size() < 2 || buffer->size() < 2 + quint8(buffer->at(1)))
                    return;
                buffer->remove(0, 2 + quint8(buffer->at(1)));
                client->write(QByteArray::fromHex("0500"));
                *stage = 1;
            }
            // No else here: the request may have arrived in the same read as the greeting. The
            // fifth byte is needed because it holds the length of a domain name.
            if (*stage == 1 && buffer->size() >= 5) {
                const quint8 type = quint8(buffer->at(3));
                QString host;
                int headerSize = 0;
                // An IPv4 request takes 4 + 4 + 2 = 10 bytes. A named one takes 7 plus the name,
                // so "localhost" makes 16. The port is the last two bytes in both.
                if (type == 1 && buffer->size() >= 10) {
                    host = QHostAddress(qFromBigEndian<quint32>(buffer->constData() + 4)).toString();
                    headerSize = 10;
                } else if (type == 3 && buffer->size() >= 7 + quint8(buffer->at(4))) {
                    host = QString::fromLatin1(buffer->mid(5, quint8(buffer->at(4))));
                    headerSize = 7 + quint8(buffer->at(4));
                } else {
                    return;
                }
                const quint16 port = qFromBigEndian<quint16>(buffer->constData() + headerSize - 2);
                // Tests never leave this machine.
                if (host != QLatin1String("localhost") && !host.startsWith(QLatin1String("127."))) {
                    client->disconnectFromHost();
                    return;
                }
                // Bytes that came along with the request belong to the target, not to the
                // handshake.
                const QByteArray early = buffer->mid(headerSize);
                buffer->clear();
                *stage = 3; // waiting for the target
                target->connectToHost(host, port);
                if (!early.isEmpty())
                    target->write(early);
            }
        });
    }
}

} // namespace tarvo::test
