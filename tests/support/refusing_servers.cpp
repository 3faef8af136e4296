/*
 * Provides two local endpoints for connection failures: a port with no listener, and a server that
 * answers the first bytes it gets with a 400.
 */
#include "support/refusing_servers.h"

#include <QTcpSocket>

namespace tarvo::test {

quint16 closedLocalPort()
{
    // Listening without a port number lets the system pick one; the probe closes on return,
    // freeing it. 0 means listening failed.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost))
        return 0;
    return probe.serverPort();
}

PlainHttpAnswerer::PlainHttpAnswerer()
{
    if (!listen(QHostAddress::LocalHost))
        return;
    QObject::connect(this, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                socket->readAll();
                socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                // Closes only after the pending answer is written.
                socket->disconnectFromHost();
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

} // namespace tarvo::test
