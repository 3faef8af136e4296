#pragma once

#include "core/providers/provider_container.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <optional>

namespace tarvo {

// The operating system's connectivity state. Each change of the reachability is announced with
// onlineChanged (true unless the system reports no connection at all).
class NetworkMonitorService : public QObject {
    Q_OBJECT
public:
    // The reachability source; nullopt means the system cannot tell. Tests replace it.
    using Probe = std::function<std::optional<bool>()>;

    explicit NetworkMonitorService(QObject* parent = nullptr);
    NetworkMonitorService(Probe probe, QObject* parent = nullptr);
    // Tests: whether the current connection is Wi-Fi (nullopt: cannot tell).
    void setWifiProbe(Probe probe) { m_wifiProbe = std::move(probe); }

    // Asks once; a state that cannot be read is logged and gives assumeOnlineOnError.
    QCoro::Task<bool> isOnline(bool assumeOnlineOnError = false);
    // True when the current connection is Wi-Fi; false when it is not or cannot be told.
    QCoro::Task<bool> isWifi();

    // Tests and platform layers: announce a change as the system would.
    void notifyOnline(bool online) { Q_EMIT onlineChanged(online); }

Q_SIGNALS:
    void onlineChanged(bool online);

private:
    Probe m_probe;
    Probe m_wifiProbe;
};

inline const Provider<NetworkMonitorService> networkMonitorServiceProvider{
    [](ProviderRef&) { return std::make_shared<NetworkMonitorService>(); }, "networkMonitorServiceProvider"};

} // namespace tarvo
