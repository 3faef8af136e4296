#pragma once

#include <QHash>
#include <QObject>
#include <QStringList>

class QTcpServer;

namespace tarvo::test {

// A minimal HTTP proxy on 127.0.0.1 that tunnels (CONNECT) and hands on plain requests (absolute
// form) to loopback targets only, for tests of clients set to go through the user's proxy. Runs on the test's event loop, so the test
// must keep the loop running while a client uses it.
class HttpConnectProxy : public QObject {
public:
    HttpConnectProxy();
    ~HttpConnectProxy() override;

    bool start();
    QString url() const; // "http://127.0.0.1:<port>"
    // Tunnels asked for authority ("releases.test:443") to 127.0.0.1:localPort instead, so that a
    // client can reach a named host that only this machine serves.
    void forward(const QString& authority, quint16 localPort) { m_forwards.insert(authority, localPort); }
    // The "host:port" of each tunnel asked for, in order.
    const QStringList& tunnels() const { return m_tunnels; }
    // "METHOD http://..." of each plain request handed on, in order.
    const QStringList& requests() const { return m_requests; }

private:
    void accept();

    QTcpServer* m_server;
    QStringList m_tunnels;
    QStringList m_requests;
    QHash<QString, quint16> m_forwards;
};

} // namespace tarvo::test
