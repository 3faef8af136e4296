#pragma once

#include <QObject>
#include <QStringList>

class QTcpServer;

namespace tarvo::test {

// A minimal HTTP proxy on 127.0.0.1 that only tunnels (CONNECT) to loopback targets, for tests of
// HTTPS clients set to go through the user's proxy. Runs on the test's event loop, so the test
// must keep the loop running while a client uses it.
class HttpConnectProxy : public QObject {
public:
    HttpConnectProxy();
    ~HttpConnectProxy() override;

    bool start();
    QString url() const; // "http://127.0.0.1:<port>"
    // The "host:port" of each tunnel asked for, in order.
    const QStringList& tunnels() const { return m_tunnels; }

private:
    void accept();

    QTcpServer* m_server;
    QStringList m_tunnels;
};

} // namespace tarvo::test
