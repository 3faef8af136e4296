/*
 * Picks the proxy for an operation from the user's settings and applies an http proxy to a
 * QNetworkAccessManager. ProxySnapshotResolver reads the settings on each call and keeps the
 * rotation between calls, while captureProxyRoute() asks a resolver once and freezes the answer.
 * The rotation position has no lock, so calls on one resolver must not overlap.
 */
#include "core/network/proxy_configuration.h"

#include "core/network/network_errors.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QUrl>

namespace tarvo {



ProxyRotationService::ProxyRotationService(const QStringList& proxyList)
{
    for (const QString& entry : proxyList)
        if (const auto normalized = normalizeProxyUrl(entry))
            m_proxies << *normalized;
}

std::optional<QString> ProxyRotationService::nextProxy()
{
    if (m_proxies.isEmpty())
        return std::nullopt;
    const QString proxy = m_proxies.at(m_position);
    // Wraps at the end of the list. The list is filled in the constructor and not changed here
    // afterwards, so the position stays a valid index.
    m_position = (m_position + 1) % m_proxies.size();
    return proxy;
}

ProxyRouteSnapshot captureProxyRoute(const ProxyResolver& resolver) { return {resolver ? resolver() : std::nullopt}; }

std::optional<QString> resolveActiveProxy(const ProxySettings& settings, ProxyRotationService* rotation)
{
    // A non-empty list wins outright: if none of its entries normalized, the answer is no proxy,
    // not the single proxyUrl.
    if (!settings.proxyList.isEmpty())
        return rotation ? rotation->nextProxy() : std::nullopt;
    return normalizeProxyUrl(settings.proxyUrl);
}

std::optional<QString> ProxySnapshotResolver::operator()()
{
    const ProxySettings settings = m_settings ? m_settings() : ProxySettings{};
    if (settings.proxyList.isEmpty())
        return resolveActiveProxy(settings, nullptr);
    // Compares the list as the user wrote it, so even an edit that normalizes to the same proxies
    // starts again at the first.
    if (!m_rotation || m_rotationList != settings.proxyList) {
        m_rotation = std::make_shared<ProxyRotationService>(settings.proxyList);
        m_rotationList = settings.proxyList;
    }
    return resolveActiveProxy(settings, m_rotation.get());
}

ProxyResolver ProxySnapshotResolver::asResolver()
{
    // Captures this: the resolver object must outlive the returned function and stay where it is.
    return [this] { return (*this)(); };
}

std::optional<HttpClientProxySettings> httpClientProxySettings(const QString& proxyUrl)
{
    const QString trimmed = proxyUrl.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const auto normalized = normalizeProxyUrl(trimmed);
    if (!normalized)
        throw FormatException(QStringLiteral("invalid_proxy_url"));
    const QUrl url(*normalized);
    if (url.scheme().toLower() != QLatin1String("http"))
        throw UnsupportedOperationException(QStringLiteral("http_client_proxy_scheme_unsupported"));
    HttpClientProxySettings s;
    s.host = url.host();
    s.port = url.port();
    // QUrl::host() gives IPv6 without brackets, so "::1" with port 8080 becomes "PROXY
    // [::1]:8080".
    const QString shownHost = s.host.contains(QLatin1Char(':')) ? QLatin1Char('[') + s.host + QLatin1Char(']') : s.host;
    s.directive = QStringLiteral("PROXY %1:%2").arg(shownHost).arg(s.port);
    const QString userInfo = url.userInfo(QUrl::FullyEncoded);
    if (!userInfo.isEmpty()) {
        // Splits while still percent-encoded, so an encoded colon stays in the user name:
        // "a%3Ab:c" gives user "a:b" and password "c".
        const int colon = userInfo.indexOf(QLatin1Char(':'));
        const QString user = colon < 0 ? userInfo : userInfo.left(colon);
        const QString password = colon < 0 ? QString() : userInfo.mid(colon + 1);
        s.user = QUrl::fromPercentEncoding(user.toUtf8());
        s.password = QUrl::fromPercentEncoding(password.toUtf8());
    }
    return s;
}

void configureHttpClientProxy(QNetworkAccessManager& client, const QString& proxyUrl)
{
    const auto settings = httpClientProxySettings(proxyUrl);
    // Blank text leaves whatever proxy the client already has.
    if (!settings)
        return;
    QNetworkProxy proxy(QNetworkProxy::HttpProxy, settings->host, static_cast<quint16>(settings->port));
    if (settings->user) {
        proxy.setUser(*settings->user);
        proxy.setPassword(settings->password);
    }
    client.setProxy(proxy);
}

} // namespace tarvo
