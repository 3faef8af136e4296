#include "core/network/shared_http_client.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace tarvo {

SharedHttpClient::SharedHttpClient() : m_inner(new QNetworkAccessManager(QCoreApplication::instance())) {}

SharedHttpClient& SharedHttpClient::instance()
{
    static SharedHttpClient* client = new SharedHttpClient(); // never destroyed: nothing may close it
    return *client;
}

QNetworkRequest SharedHttpClient::prepared(QNetworkRequest request) const
{
    if (request.transferTimeout() == 0)
        request.setTransferTimeout(kConnectionTimeoutMs);
    if (!request.attribute(QNetworkRequest::ConnectionCacheExpiryTimeoutSecondsAttribute).isValid())
        request.setAttribute(QNetworkRequest::ConnectionCacheExpiryTimeoutSecondsAttribute, kIdleConnectionLimitSeconds);
    return request;
}

QNetworkReply* SharedHttpClient::get(QNetworkRequest request) { return m_inner->get(prepared(std::move(request))); }

QNetworkReply* SharedHttpClient::head(QNetworkRequest request) { return m_inner->head(prepared(std::move(request))); }

QNetworkReply* SharedHttpClient::send(QNetworkRequest request, const QByteArray& verb, const QByteArray& body)
{
    return m_inner->sendCustomRequest(prepared(std::move(request)), verb, body);
}

} // namespace tarvo
