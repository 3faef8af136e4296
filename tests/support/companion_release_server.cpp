/*
 * Puts an HTTPS server behind a CONNECT forwarder and changes the process-wide proxy to reach it.
 * The constructor saves the current proxy, start replaces it and the destructor restores it, so
 * overlapping instances must be destroyed in reverse order.
 */
#include "support/companion_release_server.h"

#include "support/test_certificate.h"

#include <QUrl>

namespace tarvo::test {

CompanionReleaseServer::CompanionReleaseServer() : m_previousProxy(QNetworkProxy::applicationProxy()) {}

CompanionReleaseServer::~CompanionReleaseServer() { QNetworkProxy::setApplicationProxy(m_previousProxy); }

bool CompanionReleaseServer::start()
{
    if (!m_server.start() || !m_forwarder.start())
        return false;
    // Uses the port of the started server, so it has to follow the start calls.
    m_forwarder.forward(QStringLiteral("releases.test:443"), m_server.port());
    trustTestCertificateInProcess();
    const QUrl proxy(m_forwarder.url());
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, proxy.host(), quint16(proxy.port())));
    return true;
}

QString CompanionReleaseServer::forwarderAddress() const
{
    const QUrl proxy(m_forwarder.url());
    return proxy.host() + QLatin1Char(':') + QString::number(proxy.port());
}

void CompanionReleaseServer::publishManifest(const QByteArray& document)
{
    // The lambda holds its own copy of document, which outlives the caller's.
    m_server.route("GET", QStringLiteral("/manifest.json"), [document](const HttpRequest&) {
        return HttpResponse::text(200, document, "application/json");
    });
}

void CompanionReleaseServer::serveArchive(const QString& name, const QString& path, BytesRouteOptions options)
{
    // Overrides the caller's options: archives go out without range support.
    options.supportRanges = false;
    m_server.routeFile(QStringLiteral("/releases/") + name, path, "application/zip", options);
}

} // namespace tarvo::test
