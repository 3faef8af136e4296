#pragma once

#include <QByteArrayView>
#include <QHash>
#include <QObject>
#include <QString>

#include <optional>
#include <vector>

class QSocketNotifier;

namespace tarvo {

// The kernel's links and default routes as its route messages tell them (RTM_NEWLINK, RTM_DELLINK,
// RTM_NEWROUTE, RTM_DELROUTE): a default route of the main table (IPv4 or IPv6) on a link that is
// up and running is a way out. Messages of other kinds are passed over.
class RouteTable {
public:
    // Applies the messages of one datagram in order. False when a message is cut short (its length
    // claims more than there is): it and those after it are left out. A route whose attributes do
    // not add up is passed over.
    bool apply(QByteArrayView messages);
    // Before the routes are read afresh (the kernel drops some without a message, say IPv4's routes
    // over a link that goes down).
    void clearRoutes() { m_routes.clear(); }
    void clear();

    bool online() const;
    // The link of the default route taken first (the lowest metric among those on a usable link);
    // nullopt when there is none.
    std::optional<QString> defaultDevice() const;
    // Whether a link became usable or stopped being so since the last call.
    bool takeLinkChange();

private:
    struct Link {
        QString name;
        bool usable = false;
    };
    struct Route {
        int family = 0;
        quint32 metric = 0;
        QByteArray gateway;
        // Empty for a route whose next hop the kernel keeps apart (a nexthop object): its link is
        // not told, and the route counts as a way out.
        std::vector<int> links;
        bool operator==(const Route&) const = default;
    };
    void applyLink(quint16 type, QByteArrayView body);
    void applyRoute(quint16 type, QByteArrayView body);
    bool usable(int link) const;

    QHash<int, Link> m_links;
    std::vector<Route> m_routes;
    bool m_linkChanged = false;
};

// Follows the kernel's routing table over a NETLINK_ROUTE socket (its link and route change groups)
// and says whether there is a way out. No process is started and nothing leaves the machine.
class RoutingTableMonitor : public QObject {
    Q_OBJECT
public:
    explicit RoutingTableMonitor(QObject* parent = nullptr);
    ~RoutingTableMonitor() override;

    // Whether the first complete read of the table is done (or the socket failed).
    bool ready() const { return m_ready; }
    // nullopt until ready, and when the socket could not be opened or read.
    std::optional<bool> online() const;
    // The default route's link (see RouteTable::defaultDevice); nullopt also until ready.
    std::optional<QString> defaultDevice() const { return m_ready && !m_failed ? m_lastDevice : std::nullopt; }
    // Whether the default route's link is a wireless one; nullopt when there is no default route.
    std::optional<bool> wifi() const;

Q_SIGNALS:
    // The first complete read, a change of the answer, or a failure.
    void changed();

private:
    enum class Reading { Nothing, Links, Routes };
    void open();
    void fail(const QString& what, int error);
    void requestDump(Reading what);
    void readAvailable();
    void settle();

    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    RouteTable m_table;
    Reading m_reading = Reading::Nothing;
    bool m_rereadRoutes = false;
    bool m_ready = false;
    bool m_failed = false;
    quint32 m_sequence = 0;
    std::optional<bool> m_lastOnline;
    std::optional<QString> m_lastDevice;
};

} // namespace tarvo
