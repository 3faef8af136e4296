#pragma once

#include "core/providers/provider_container.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <optional>

class QDBusConnection;

namespace tarvo {

class SystemConnectivity;

// The operating system's connectivity state: NetworkManager's where it runs, else the kernel's
// routing table (a default route on a link that is up). Each change of the reachability is announced
// with onlineChanged (true unless the system reports no connection at all); the first answer is not
// a change, nor is an answer that leaves it as it was.
class NetworkMonitorService : public QObject {
    Q_OBJECT
public:
    // The reachability source; nullopt means the system cannot tell. Tests replace it.
    using Probe = std::function<std::optional<bool>()>;

    explicit NetworkMonitorService(QObject* parent = nullptr);
    // Tests: NetworkManager is looked for on this bus instead of the system bus.
    explicit NetworkMonitorService(const QDBusConnection& systemBus, QObject* parent = nullptr);
    NetworkMonitorService(Probe probe, QObject* parent = nullptr);
    ~NetworkMonitorService() override;
    // Tests: whether the current connection is Wi-Fi (nullopt: cannot tell).
    void setWifiProbe(Probe probe) { m_wifiProbe = std::move(probe); }

    // Asks once (the system's sources: after their first answer); a state that cannot be read is
    // logged and gives assumeOnlineOnError.
    QCoro::Task<bool> isOnline(bool assumeOnlineOnError = false);
    // True when the current connection is Wi-Fi; false when it is not or cannot be told.
    QCoro::Task<bool> isWifi();

    // Tests and platform layers: announce a change as the system would.
    void notifyOnline(bool online)
    {
        Q_EMIT onlineChanged(online);
        Q_EMIT connectionChanged(online, online && m_wifiProbe && m_wifiProbe().value_or(false));
    }
    void notifyConnection(bool online, bool wifi) { Q_EMIT connectionChanged(online, wifi); }

Q_SIGNALS:
    void onlineChanged(bool online);
    // Every change of the reachability or of the kind of link (a move between wired, mobile and
    // Wi-Fi without going offline included); the first answer is not a change.
    void connectionChanged(bool online, bool wifi);

private:
    // Answers from the system's sources.
    void watch(SystemConnectivity* system);
    void followSystem();
    QCoro::Task<> systemAnswered();

    Probe m_probe;
    Probe m_wifiProbe;
    SystemConnectivity* m_system = nullptr;
    bool m_systemReady = false;
    std::optional<bool> m_lastOnline;
    std::optional<bool> m_lastWifi;
};

inline const Provider<NetworkMonitorService> networkMonitorServiceProvider{
    [](ProviderRef&) { return std::make_shared<NetworkMonitorService>(); }, "networkMonitorServiceProvider"};

} // namespace tarvo
