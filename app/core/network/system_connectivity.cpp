#include "core/network/system_connectivity.h"

#include "core/network/network_manager_client.h"
#include "core/network/routing_table_monitor.h"

#include <QTimer>

namespace tarvo {

SystemConnectivity::SystemConnectivity(QObject* parent) : QObject(parent)
{
    // The system bus is connected from the event loop: its handshake is not the window's to wait for.
    QTimer::singleShot(0, this, &SystemConnectivity::start);
}

SystemConnectivity::SystemConnectivity(const QDBusConnection& bus, QObject* parent) : QObject(parent), m_bus(bus)
{
    QTimer::singleShot(0, this, &SystemConnectivity::start);
}

SystemConnectivity::~SystemConnectivity() = default;

void SystemConnectivity::start()
{
    m_manager = new NetworkManagerClient(m_bus ? *m_bus : QDBusConnection::systemBus(), this);
    connect(m_manager, &NetworkManagerClient::changed, this, &SystemConnectivity::follow);
    follow();
}

void SystemConnectivity::follow()
{
    using Presence = NetworkManagerClient::Presence;
    const Presence presence = m_manager->presence();
    if (presence == Presence::Absent && !m_routes) {
        m_routes = new RoutingTableMonitor(this);
        connect(m_routes, &RoutingTableMonitor::changed, this, &SystemConnectivity::follow);
    } else if (presence == Presence::Present && m_routes) {
        // Its socket is closed once NetworkManager answers; it may be inside its own signal here.
        m_routes->disconnect(this);
        m_routes->deleteLater();
        m_routes = nullptr;
    }
    const bool answered = presence == Presence::Present || (m_routes && m_routes->ready());
    if (answered && !m_ready) {
        m_ready = true;
        // From the event loop: a waiting coroutine resumed inside this call could end its sender.
        QMetaObject::invokeMethod(this, [this] { Q_EMIT becameReady(); }, Qt::QueuedConnection);
    }
    Q_EMIT changed();
}

std::optional<bool> SystemConnectivity::online() const
{
    if (!m_manager)
        return std::nullopt;
    if (m_manager->presence() == NetworkManagerClient::Presence::Present)
        return m_manager->online();
    return m_routes ? m_routes->online() : std::nullopt;
}

std::optional<bool> SystemConnectivity::wifi() const
{
    if (!m_manager)
        return std::nullopt;
    if (m_manager->presence() == NetworkManagerClient::Presence::Present)
        return m_manager->wifi();
    return m_routes ? m_routes->wifi() : std::nullopt;
}

} // namespace tarvo
