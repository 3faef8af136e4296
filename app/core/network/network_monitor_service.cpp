#include "core/network/network_monitor_service.h"

#include "core/logging/app_logger.h"

#include <QNetworkInformation>

namespace tarvo {

namespace {
QNetworkInformation* loadedInformation()
{
    if (!QNetworkInformation::instance())
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    return QNetworkInformation::instance();
}

std::optional<bool> systemReachability()
{
    QNetworkInformation* info = loadedInformation();
    if (!info)
        return std::nullopt;
    return info->reachability() != QNetworkInformation::Reachability::Disconnected;
}
std::optional<bool> systemWifi()
{
    QNetworkInformation* info = loadedInformation();
    if (!info || !info->supports(QNetworkInformation::Feature::TransportMedium))
        return std::nullopt;
    return info->transportMedium() == QNetworkInformation::TransportMedium::WiFi;
}
} // namespace

NetworkMonitorService::NetworkMonitorService(QObject* parent)
    : QObject(parent), m_probe(systemReachability), m_wifiProbe(systemWifi)
{
    if (QNetworkInformation* info = loadedInformation()) {
        connect(info, &QNetworkInformation::reachabilityChanged, this,
                [this](QNetworkInformation::Reachability r) {
                    Q_EMIT onlineChanged(r != QNetworkInformation::Reachability::Disconnected);
                });
    }
}

NetworkMonitorService::NetworkMonitorService(Probe probe, QObject* parent) : QObject(parent), m_probe(std::move(probe))
{
}

QCoro::Task<bool> NetworkMonitorService::isOnline(bool assumeOnlineOnError)
{
    try {
        const std::optional<bool> online = m_probe ? m_probe() : std::nullopt;
        if (!online) {
            appLogger().warning(QStringLiteral("Connectivity online check failed: "),
                                QStringLiteral("connectivity state unavailable"));
            co_return assumeOnlineOnError;
        }
        co_return *online;
    } catch (const std::exception& e) {
        appLogger().warning(QStringLiteral("Connectivity online check failed: "), QString::fromUtf8(e.what()));
        co_return assumeOnlineOnError;
    }
}

QCoro::Task<bool> NetworkMonitorService::isWifi()
{
    try {
        const std::optional<bool> wifi = m_wifiProbe ? m_wifiProbe() : std::nullopt;
        if (!wifi) {
            appLogger().warning(QStringLiteral("Connectivity WiFi check failed: "),
                                QStringLiteral("connection kind unavailable"));
            co_return false;
        }
        co_return *wifi;
    } catch (const std::exception& e) {
        appLogger().warning(QStringLiteral("Connectivity WiFi check failed: "), QString::fromUtf8(e.what()));
        co_return false;
    }
}

} // namespace tarvo
