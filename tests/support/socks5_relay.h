#pragma once

#include <QObject>
#include <QString>

#include <atomic>

class QTcpServer;

namespace tarvo::test {

// A minimal SOCKS5 proxy on 127.0.0.1 (no authentication, CONNECT only) that relays to loopback
// targets, for tests of code that goes through a socks5 proxy. Runs on the test's event loop, so
// the test must keep the loop running (QTest::qWaitFor) while a client uses it.
class Socks5Relay : public QObject {
public:
    Socks5Relay();
    ~Socks5Relay() override;

    bool start();
    QString url() const; // "socks5://127.0.0.1:<port>"
    int connectionsRelayed() const { return m_relayed; }

private:
    void accept();

    QTcpServer* m_server;
    std::atomic<int> m_relayed{0};
};

} // namespace tarvo::test
