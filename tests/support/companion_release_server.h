#pragma once

// The maker's release host as this machine plays it: an HTTPS server on 127.0.0.1 with the test
// certificate, reached as https://releases.test/ through a CONNECT forwarder, so the client keeps
// its rule of the default port.

#include "support/http_connect_proxy.h"
#include "support/test_http_server.h"

#include <QNetworkProxy>
#include <QString>

namespace tarvo::test {

class CompanionReleaseServer {
public:
    CompanionReleaseServer();
    ~CompanionReleaseServer();

    // Starts both and makes the forwarder this process's proxy, trusting the test certificate.
    bool start();

    static QString manifestUrl() { return QStringLiteral("https://releases.test/manifest.json"); }
    static QString archiveUrl(const QString& name) { return QStringLiteral("https://releases.test/releases/") + name; }

    void publishManifest(const QByteArray& document);
    void serveArchive(const QString& name, const QString& path, BytesRouteOptions options = {});

    TestHttpServer& http() { return m_server; }
    HttpConnectProxy& forwarder() { return m_forwarder; }
    // "host:port" for a child process's proxy setting.
    QString forwarderAddress() const;

private:
    TestHttpServer m_server{TestHttpServer::Scheme::https};
    HttpConnectProxy m_forwarder;
    QNetworkProxy m_previousProxy;
};

} // namespace tarvo::test
