/*
 * Redirects requests in createRequest(), which QNetworkAccessManager calls for get(), post() and
 * the like, so the calling code needs no change.
 */
#include "support/local_network.h"

#include <QNetworkRequest>
#include <QUrl>

namespace tarvo::test {

QNetworkReply* LocalNetwork::createRequest(Operation op, const QNetworkRequest& original, QIODevice* data)
{
    QNetworkRequest request(original);
    QUrl url = request.url();
    // The host has to be saved before setHost() replaces it below.
    request.setRawHeader("X-Asked-Host", url.host().toUtf8());
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(m_port);
    request.setUrl(url);
    return QNetworkAccessManager::createRequest(op, request, data);
}

} // namespace tarvo::test
