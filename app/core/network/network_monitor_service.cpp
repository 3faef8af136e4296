#include "core/network/network_monitor_service.h"

#include "core/logging/app_logger.h"
#include "core/network/system_connectivity.h"

#include <QCoroSignal>
#include <QDBusConnection>

#include <chrono>

namespace tarvo {

NetworkMonitorService::NetworkMonitorService(QObject* parent) : QObject(parent)
{
    watch(new SystemConnectivity(this));
}

NetworkMonitorService::NetworkMonitorService(const QDBusConnection& systemBus, QObject* parent) : QObject(parent)
{
    watch(new SystemConnectivity(systemBus, this));
}

void NetworkMonitorService::watch(SystemConnectivity* system)
{
    m_system = system;
    m_probe = [this] { return m_system->online(); };
    m_wifiProbe = [this] { return m_system->wifi(); };
    connect(m_system, &SystemConnectivity::changed, this, &NetworkMonitorService::followSystem);
}

NetworkMonitorService::NetworkMonitorService(Probe probe, QObject* parent) : QObject(parent), m_probe(std::move(probe))
{
}

NetworkMonitorService::~NetworkMonitorService() = default;

void NetworkMonitorService::followSystem()
{
    if (!m_system->ready())
        return;
    const std::optional<bool> online = m_system->online();
    const std::optional<bool> wifi = m_system->wifi();
    if (!std::exchange(m_systemReady, true)) {
        m_lastOnline = online;
        m_lastWifi = wifi;
        return;
    }
    // "Cannot tell" for a while (NetworkManager leaving, the table being read again) is no change;
    // the next answer is compared with the last one told.
    if (!online)
        return;
    const bool reachabilityChanged = online != m_lastOnline;
    const bool kindChanged = wifi && wifi != m_lastWifi;
    if (wifi)
        m_lastWifi = wifi;
    if (!reachabilityChanged && !kindChanged)
        return;
    m_lastOnline = online;
    if (reachabilityChanged)
        Q_EMIT onlineChanged(*online);
    Q_EMIT connectionChanged(*online, m_lastWifi.value_or(false));
}

QCoro::Task<> NetworkMonitorService::systemAnswered()
{
    if (!m_system || m_system->ready())
        co_return;
    // The kernel answers at once and NetworkManager's question has a shorter deadline of its own:
    // this one only keeps a caller from waiting for ever.
    auto answered = qCoro(m_system, &SystemConnectivity::becameReady, std::chrono::seconds(10));
    co_await answered;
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
    QCoro::Task<> answered = systemAnswered();
    co_await answered;
    co_return askProbe(m_probe, QStringLiteral("Connectivity online check failed: "),
                       QStringLiteral("connectivity state unavailable"), assumeOnlineOnError);
}

QCoro::Task<bool> NetworkMonitorService::isWifi()
{
    QCoro::Task<> answered = systemAnswered();
    co_await answered;
    co_return askProbe(m_wifiProbe, QStringLiteral("Connectivity WiFi check failed: "),
                       QStringLiteral("connection kind unavailable"), false);
}

} // namespace tarvo
