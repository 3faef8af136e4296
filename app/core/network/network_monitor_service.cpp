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

namespace {

// Asks a probe once; a state that cannot be read is logged with the check's line and gives the
// fallback.
bool askProbe(const NetworkMonitorService::Probe& probe, const QString& failureLine, const QString& unavailable,
              bool fallback)
{
    try {
        const std::optional<bool> answer = probe ? probe() : std::nullopt;
        if (!answer) {
            appLogger().warning(failureLine, unavailable);
            return fallback;
        }
        return *answer;
    } catch (const std::exception& e) {
        appLogger().warning(failureLine, QString::fromUtf8(e.what()));
        return fallback;
    }
}

} // namespace

QCoro::Task<bool> NetworkMonitorService::isOnline(bool assumeOnlineOnError)
{
    co_return askProbe(m_probe, QStringLiteral("Connectivity online check failed: "),
                       QStringLiteral("connectivity state unavailable"), assumeOnlineOnError);
}

QCoro::Task<bool> NetworkMonitorService::isWifi()
{
    co_return askProbe(m_wifiProbe, QStringLiteral("Connectivity WiFi check failed: "),
                       QStringLiteral("connection kind unavailable"), false);
}

} // namespace tarvo
