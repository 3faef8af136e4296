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

    // Asks once; a state that cannot be read is logged and gives assumeOnlineOnError.
    QCoro::Task<bool> isOnline(bool assumeOnlineOnError = false);

    // Tests and platform layers: announce a change as the system would.
    void notifyOnline(bool online) { Q_EMIT onlineChanged(online); }

Q_SIGNALS:
    void onlineChanged(bool online);

private:
    Probe m_probe;
};

inline const Provider<NetworkMonitorService> networkMonitorServiceProvider{
    [](ProviderRef&) { return std::make_shared<NetworkMonitorService>(); }, "networkMonitorServiceProvider"};

} // namespace tarvo
