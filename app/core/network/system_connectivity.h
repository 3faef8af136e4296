#pragma once

#include <QDBusConnection>
#include <QObject>

#include <optional>

namespace tarvo {

class NetworkManagerClient;
class RoutingTableMonitor;

// The system's connectivity: NetworkManager's where it runs, else the kernel's routing table.
// Nothing is asked before the event loop runs, and no question waits on its answer (the system
// bus's handshake, once, is the only wait).
class SystemConnectivity : public QObject {
    Q_OBJECT
public:
    // Looks for NetworkManager on the system bus.
    explicit SystemConnectivity(QObject* parent = nullptr);
    // Tests: NetworkManager is looked for on this bus instead.
    explicit SystemConnectivity(const QDBusConnection& bus, QObject* parent = nullptr);
    ~SystemConnectivity() override;

    // Whether the first answer is in (it may still be "cannot tell").
    bool ready() const { return m_ready; }
    std::optional<bool> online() const;
    std::optional<bool> wifi() const;

Q_SIGNALS:
    // Any change of what the sources tell, the first answer included.
    void changed();
    // Once, from the event loop, when the first answer is in.
    void becameReady();

private:
    void start();
    void follow();

    std::optional<QDBusConnection> m_bus;
    NetworkManagerClient* m_manager = nullptr;
    RoutingTableMonitor* m_routes = nullptr;
    bool m_ready = false;
};

} // namespace tarvo
