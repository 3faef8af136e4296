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
} // namespace

NetworkMonitorService::NetworkMonitorService(QObject* parent) : QObject(parent), m_probe(systemReachability)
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

} // namespace tarvo
