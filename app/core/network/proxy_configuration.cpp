#include "core/network/proxy_configuration.h"

#include "core/network/network_errors.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QUrl>

namespace tarvo {

namespace {

bool validPercentEscapes(const QString& text)
{
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('%'))
            continue;
        if (i + 2 >= text.size() || !isxdigit(text[i + 1].toLatin1()) || !isxdigit(text[i + 2].toLatin1()))
            return false;
        i += 2;
    }
    return true;
}

bool allDigits(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

} // namespace

std::optional<QString> normalizeProxyUrl(const std::optional<QString>& input)
{
    if (!input)
        return std::nullopt;
    const QString text = input->trimmed();
    if (text.isEmpty())
        return std::nullopt;
    for (QChar c : text) {
        const ushort u = c.unicode();
        if (c.isSpace() || u < 32 || (u >= 127 && u <= 159))
            return std::nullopt;
    }
    const int schemeEnd = text.indexOf(QStringLiteral("://"));
    if (schemeEnd < 1)
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = text.left(schemeEnd).toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("socks5"))
        return std::nullopt;
    if (url.host().isEmpty() || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    const QString path = url.path();
    if (!path.isEmpty() && path != QLatin1String("/"))
        return std::nullopt;

    const QString rest = text.mid(schemeEnd + 3);
    int authorityEnd = rest.size();
    for (QChar stop : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
        const int at = rest.indexOf(stop);
        if (at >= 0 && at < authorityEnd)
            authorityEnd = at;
    }
    const QString authority = rest.left(authorityEnd);
    if (authority.count(QLatin1Char('@')) > 1)
        return std::nullopt;
    QString hostPort = authority;
    const int atSign = authority.indexOf(QLatin1Char('@'));
    if (atSign >= 0) {
        const QString userInfo = authority.left(atSign);
        if (userInfo.section(QLatin1Char(':'), 0, 0).isEmpty() || !validPercentEscapes(userInfo))
            return std::nullopt;
        hostPort = authority.mid(atSign + 1);
    }
    QString host;
    QString port;
    if (hostPort.startsWith(QLatin1Char('['))) {
        const int close = hostPort.indexOf(QLatin1Char(']'));
        if (close < 0 || hostPort.mid(close + 1, 1) != QLatin1String(":"))
            return std::nullopt;
        host = hostPort.mid(1, close - 1);
        port = hostPort.mid(close + 2);
    } else {
        const int colon = hostPort.lastIndexOf(QLatin1Char(':'));
        if (colon < 0)
            return std::nullopt;
        host = hostPort.left(colon);
        port = hostPort.mid(colon + 1);
        if (host.contains(QLatin1Char(':')))
            return std::nullopt; // an IPv6 host must be in brackets
    }
    if (host.isEmpty() || !allDigits(port) || port.size() > 5)
        return std::nullopt;
    const int portNumber = port.toInt();
    if (portNumber < 1 || portNumber > 65535)
        return std::nullopt;
    return text;
}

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
    m_position = (m_position + 1) % m_proxies.size();
    return proxy;
}

ProxyRouteSnapshot captureProxyRoute(const ProxyResolver& resolver) { return {resolver ? resolver() : std::nullopt}; }

std::optional<QString> resolveActiveProxy(const ProxySettings& settings, ProxyRotationService* rotation)
{
    if (!settings.proxyList.isEmpty())
        return rotation ? rotation->nextProxy() : std::nullopt;
    return normalizeProxyUrl(settings.proxyUrl);
}

std::optional<QString> ProxySnapshotResolver::operator()()
{
    const ProxySettings settings = m_settings ? m_settings() : ProxySettings{};
    if (settings.proxyList.isEmpty())
        return resolveActiveProxy(settings, nullptr);
    if (!m_rotation || m_rotationList != settings.proxyList) {
        m_rotation = std::make_shared<ProxyRotationService>(settings.proxyList);
        m_rotationList = settings.proxyList;
    }
    return resolveActiveProxy(settings, m_rotation.get());
}

ProxyResolver ProxySnapshotResolver::asResolver()
{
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
    const QString shownHost = s.host.contains(QLatin1Char(':')) ? QLatin1Char('[') + s.host + QLatin1Char(']') : s.host;
    s.directive = QStringLiteral("PROXY %1:%2").arg(shownHost).arg(s.port);
    const QString userInfo = url.userInfo(QUrl::FullyEncoded);
    if (!userInfo.isEmpty()) {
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
