#pragma once

#include "core/providers/provider_container.h"
#include "core/utils/proxy_arguments.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace tarvo {

// A plain rotation over the user's proxy list (entries that do not normalize are dropped,
// duplicates stay): with A, B, C the calls give A, B, C, A, ...
class ProxyRotationService {
public:
    explicit ProxyRotationService(const QStringList& proxyList);
    std::optional<QString> nextProxy();
    const QStringList& proxies() const { return m_proxies; }

private:
    QStringList m_proxies;
    int m_position = 0;
};

// The route of one operation, chosen once when it begins so that its analysis and its download go
// through the same proxy while the rotation moves on for other operations.
struct ProxyRouteSnapshot {
    std::optional<QString> proxyUrl;
    bool operator==(const ProxyRouteSnapshot&) const = default;
    static ProxyRouteSnapshot empty() { return {}; }
};

using ProxyResolver = std::function<std::optional<QString>()>;

ProxyRouteSnapshot captureProxyRoute(const ProxyResolver& resolver);

// The proxy settings a resolver reads on every call.
struct ProxySettings {
    QStringList proxyList;
    QString proxyUrl;
};

// With a non-empty list the next proxy of the rotation; else the single proxy setting, normalized.
std::optional<QString> resolveActiveProxy(const ProxySettings& settings, ProxyRotationService* rotation);

// Builds one rotation per proxy list: the rotation starts again only when the list changes.
class ProxySnapshotResolver {
public:
    explicit ProxySnapshotResolver(std::function<ProxySettings()> settings) : m_settings(std::move(settings)) {}
    std::optional<QString> operator()();
    ProxyResolver asResolver();

private:
    std::function<ProxySettings()> m_settings;
    std::optional<QStringList> m_rotationList;
    std::shared_ptr<ProxyRotationService> m_rotation;
};

// How an HTTP client of ours goes through an http proxy: "PROXY host:port" for every request
// (IPv6 in brackets), plus Basic credentials for host (without brackets) and port.
struct HttpClientProxySettings {
    QString directive;
    QString host;
    int port = 0;
    std::optional<QString> user;
    QString password;
    bool operator==(const HttpClientProxySettings&) const = default;
};

// nullopt for a blank text; throws FormatException "invalid_proxy_url" for a text that does not
// normalize and UnsupportedOperationException "http_client_proxy_scheme_unsupported" for https or
// socks5 proxies (they are handed on to the external tools only).
std::optional<HttpClientProxySettings> httpClientProxySettings(const QString& proxyUrl);
void configureHttpClientProxy(QNetworkAccessManager& client, const QString& proxyUrl);

} // namespace tarvo
