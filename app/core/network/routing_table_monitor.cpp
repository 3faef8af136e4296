/*
 * Follows the kernel's links and default routes over a netlink socket and derives from them
 * whether the machine is online and through which device. RoutingTableMonitor subscribes to
 * changes, asks for a dump of the links and then of the routes, and feeds each datagram to
 * RouteTable, which keeps the state. A link whose usability changes causes the routes to be read
 * again. While a dump is under way nothing is announced; settle() compares the finished table with
 * the last answer and emits changed() when it differs. After a failure the socket is closed and
 * the answers stay empty.
 */
#include "core/network/routing_table_monitor.h"

#include "core/logging/app_logger.h"

#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarvo {

namespace {

// The kernel's structures are read by copy: a datagram's bytes carry no alignment promise here.
template <typename T>
bool readStruct(QByteArrayView bytes, qsizetype at, T& out)
{
    // Subtracting from the size avoids the overflow that adding to a large offset could cause. On
    // failure out is left as it was.
    if (at < 0 || bytes.size() - at < qsizetype(sizeof(T)))
        return false;
    std::memcpy(&out, bytes.data() + at, sizeof(T));
    return true;
}

// Calls visit(type, payload) for each attribute of an attribute list; false when one is malformed.
template <typename Visit>
bool forEachRouteAttribute(QByteArrayView attributes, Visit visit)
{
    qsizetype at = 0;
    while (attributes.size() - at >= qsizetype(sizeof(rtattr))) {
        rtattr header{};
        readStruct(attributes, at, header);
        // The length includes the header, so anything shorter is malformed; the check also keeps a
        // zero length from looping forever on the same attribute.
        if (header.rta_len < sizeof(rtattr) || qsizetype(header.rta_len) > attributes.size() - at)
            return false;
        // The mask strips the flag bits that netlink keeps in the top of the type field; with them
        // set, the comparisons in the visitors would miss.
        visit(quint16(header.rta_type & NLA_TYPE_MASK),
              attributes.sliced(at + qsizetype(RTA_LENGTH(0)), qsizetype(header.rta_len) - qsizetype(RTA_LENGTH(0))));
        // The length leaves out the padding: an attribute of 7 bytes has 3 of payload, and the
        // next one starts 8 bytes on. After the last attribute this may step past the end, which
        // ends the loop.
        at += qsizetype(RTA_ALIGN(header.rta_len));
    }
    return true;
}

// Gives 0 for a payload shorter than four bytes.
quint32 routeAttributeU32(QByteArrayView payload)
{
    quint32 value = 0;
    readStruct(payload, 0, value);
    return value;
}

} // namespace

void RouteTable::clear()
{
    m_links.clear();
    m_routes.clear();
    m_linkChanged = false;
}

// Walks the messages packed into one datagram. When a later one is malformed the result is false,
// but the earlier ones stay applied.
bool RouteTable::apply(QByteArrayView messages)
{
    qsizetype at = 0;
    while (messages.size() - at >= qsizetype(sizeof(nlmsghdr))) {
        nlmsghdr header{};
        readStruct(messages, at, header);
        if (header.nlmsg_len < sizeof(nlmsghdr) || qsizetype(header.nlmsg_len) > messages.size() - at)
            return false;
        const QByteArrayView body =
            messages.sliced(at + qsizetype(NLMSG_HDRLEN), qsizetype(header.nlmsg_len) - qsizetype(NLMSG_HDRLEN));
        switch (header.nlmsg_type) {
        case RTM_NEWLINK:
        case RTM_DELLINK:
            applyLink(header.nlmsg_type, body);
            break;
        case RTM_NEWROUTE:
        case RTM_DELROUTE:
            applyRoute(header.nlmsg_type, body);
            break;
        // Dump ends and errors land here too; readAvailable() looks at those itself.
        default:
            break;
        }
        at += qsizetype(NLMSG_ALIGN(header.nlmsg_len));
    }
    // Missing padding after the last message is fine, as it puts the offset past the end; leftover
    // bytes too few for a header give false.
    return at >= messages.size();
}

void RouteTable::applyLink(quint16 type, QByteArrayView body)
{
    ifinfomsg info{};
    if (!readStruct(body, 0, info))
        return;
    // Must be taken before the table changes. An unknown link counts as unusable, so a new link
    // that is down is no change.
    const bool wasUsable = usable(info.ifi_index);
    if (type == RTM_DELLINK) {
        m_links.remove(info.ifi_index);
        // The kernel drops the link's routes with it, IPv4's without a message.
        std::erase_if(m_routes, [&](Route& route) {
            // The erase runs first and the emptiness test second: a multipath route just loses
            // this hop and goes when its last one does. A route that never had links, because it
            // names a next-hop object, erases nothing and stays.
            return std::erase(route.links, info.ifi_index) > 0 && route.links.empty();
        });
    } else {
        Link& link = m_links[info.ifi_index];
        // Up (set by the user) and running (a carrier, or a link that has none to lose).
        link.usable = (info.ifi_flags & IFF_UP) && (info.ifi_flags & IFF_RUNNING);
        // In range even for a body that ends right after the structure, since its size is already
        // a multiple of the netlink alignment.
        const QByteArrayView attributes = body.sliced(qsizetype(NLMSG_ALIGN(sizeof(ifinfomsg))));
        forEachRouteAttribute(attributes, [&](quint16 kind, QByteArrayView payload) {
            // The name arrives with its terminating NUL; the bounded length stops there, or at the
            // payload's end if there is none.
            if (kind == IFLA_IFNAME)
                link.name = QString::fromUtf8(payload.data(), qsizetype(qstrnlen(payload.data(), size_t(payload.size()))));
        });
    }
    if (usable(info.ifi_index) != wasUsable)
        m_linkChanged = true;
}

void RouteTable::applyRoute(quint16 type, QByteArrayView body)
{
    rtmsg header{};
    if (!readStruct(body, 0, header))
        return;
    // A destination length of 0 marks a default route in both families. Requiring unicast leaves
    // out entries such as an unreachable default, which exist in the table but lead nowhere.
    if ((header.rtm_family != AF_INET && header.rtm_family != AF_INET6) || header.rtm_dst_len != 0 ||
        header.rtm_type != RTN_UNICAST)
        return;
    Route route;
    route.family = header.rtm_family;
    // This header field is a single byte; RTA_TABLE carries the full 32-bit number and overrides
    // it when present.
    quint32 table = header.rtm_table;
    bool hasNextHopObject = false;
    const bool wellFormed = forEachRouteAttribute(
        body.sliced(qsizetype(NLMSG_ALIGN(sizeof(rtmsg)))), [&](quint16 kind, QByteArrayView payload) {
            switch (kind) {
            case RTA_TABLE:
                table = routeAttributeU32(payload);
                break;
            case RTA_PRIORITY:
                route.metric = routeAttributeU32(payload);
                break;
            case RTA_GATEWAY:
                route.gateway = payload.toByteArray();
                break;
            case RTA_OIF:
                route.links.push_back(int(routeAttributeU32(payload)));
                break;
            // Such a route may name its next hop by id alone, with no interface in the message.
            case RTA_NH_ID:
                hasNextHopObject = true;
                break;
            case RTA_MULTIPATH: {
                qsizetype at = 0;
                rtnexthop hop{};
                // The length check ends the loop at a hop shorter than its own header, which would
                // otherwise be read over and over. Attributes nested in a hop are skipped by its
                // length.
                while (readStruct(payload, at, hop) && hop.rtnh_len >= sizeof(rtnexthop)) {
                    route.links.push_back(hop.rtnh_ifindex);
                    at += qsizetype(RTNH_ALIGN(hop.rtnh_len));
                }
                break;
            }
            default:
                break;
            }
        });
    // A route without links is kept when it names a next-hop object, because online() then takes
    // it as usable.
    if (!wellFormed || table != RT_TABLE_MAIN || (route.links.empty() && !hasNextHopObject))
        return;
    // Sorting makes two announcements of the same hops in a different order compare equal.
    // Removing an equal route before adding keeps a repeated announcement from storing it twice,
    // and the same line serves deletion.
    std::sort(route.links.begin(), route.links.end());
    std::erase(m_routes, route);
    if (type == RTM_NEWROUTE)
        m_routes.push_back(std::move(route));
}

bool RouteTable::usable(int link) const
{
    const auto found = m_links.constFind(link);
    return found != m_links.constEnd() && found->usable;
}

bool RouteTable::online() const
{
    return std::any_of(m_routes.begin(), m_routes.end(), [this](const Route& route) {
        // No links means a next-hop object whose interfaces are not known here; it counts as
        // online. defaultDevice() cannot name a device for it, so online with no device is a
        // possible state.
        return route.links.empty() ||
               std::any_of(route.links.begin(), route.links.end(), [this](int link) { return usable(link); });
    });
}

// Picks the lowest metric among routes with a usable link: with eth0 at 100 and wlan0 at 600 the
// answer is eth0, and wlan0 once eth0 loses its carrier.
std::optional<QString> RouteTable::defaultDevice() const
{
    const Route* best = nullptr;
    int bestLink = 0;
    for (const Route& route : m_routes) {
        for (int link : route.links) {
            // IPv4 first at an equal metric, as the kernel's own source address choice leans.
            if (usable(link) && (!best || route.metric < best->metric ||
                                 (route.metric == best->metric && route.family == AF_INET && best->family != AF_INET))) {
                best = &route;
                bestLink = link;
                break;
            }
        }
    }
    if (!best)
        return std::nullopt;
    return m_links.value(bestLink).name;
}

// Reading the flag also resets it, so one change is reported once.
bool RouteTable::takeLinkChange()
{
    return std::exchange(m_linkChanged, false);
}

RoutingTableMonitor::RoutingTableMonitor(QObject* parent) : QObject(parent) { open(); }

RoutingTableMonitor::~RoutingTableMonitor()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void RoutingTableMonitor::open()
{
    m_fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (m_fd < 0) {
        fail(QStringLiteral("cannot open a routing socket"), errno);
        return;
    }
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    // Joining the groups before the first dump is requested means a change made during the dump
    // arrives as a message and is not missed.
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
    if (::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        fail(QStringLiteral("cannot listen for route changes"), errno);
        return;
    }
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &RoutingTableMonitor::readAvailable);
    requestDump(Reading::Links);
}

void RoutingTableMonitor::fail(const QString& what, int error)
{
    // One line for the life of the monitor: the state stays "cannot tell" after it.
    if (!m_failed)
        appLogger().warning(QStringLiteral("Connectivity from the routing table unavailable: ") + what,
                            QString::fromLocal8Bit(std::strerror(error)));
    m_failed = true;
    m_reading = Reading::Nothing;
    // The notifier must stop before the descriptor is closed, since the number can be reused by
    // another open file.
    if (m_notifier)
        m_notifier->setEnabled(false);
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    // A failure before the first answer is announced as well, so a listener waiting for one is not
    // left hanging. Later it is announced only if an answer was known.
    const bool wasReady = std::exchange(m_ready, true);
    if (!wasReady || m_lastOnline) {
        m_lastOnline.reset();
        Q_EMIT changed();
    }
}

void RoutingTableMonitor::requestDump(Reading what)
{
    struct {
        nlmsghdr header;
        rtmsg body;
    } request{};
    // A route request's body starts with the family as a link request's does; AF_UNSPEC asks for
    // every family.
    request.header.nlmsg_len = sizeof(request);
    request.header.nlmsg_type = what == Reading::Links ? RTM_GETLINK : RTM_GETROUTE;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    // A fresh number for each request lets readAvailable() tell the end of this dump from replies
    // to an earlier one.
    request.header.nlmsg_seq = ++m_sequence;
    // A dump lists just what exists now, so a route that vanished unnoticed would survive without
    // this. The table is briefly empty, but settle() stays silent until the dump ends.
    if (what == Reading::Routes)
        m_table.clearRoutes();
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(m_fd, &request, sizeof(request), 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof(kernel)) < 0) {
        fail(QStringLiteral("cannot ask for the table"), errno);
        return;
    }
    m_reading = what;
}

void RoutingTableMonitor::readAvailable()
{
    // Dumps come in datagrams of at most a few pages; one of 64 KiB holds any the kernel sends.
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    while (m_fd >= 0) {
        // With MSG_TRUNC the result is the datagram's real length, which can exceed the buffer;
        // hence the std::min below.
        const ssize_t got = ::recv(m_fd, buffer.data(), size_t(buffer.size()), MSG_DONTWAIT | MSG_TRUNC);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                break;
            if (errno == ENOBUFS) {
                // Changes came faster than they were read: some are lost, so the table is read anew.
                m_table.clear();
                m_reading = Reading::Nothing;
                m_rereadRoutes = false;
                requestDump(Reading::Links);
                // If the request failed, the descriptor is now -1 and the loop condition ends the
                // reading.
                continue;
            }
            fail(QStringLiteral("cannot read route changes"), errno);
            return;
        }
        const QByteArrayView datagram(buffer.constData(), std::min<qsizetype>(got, buffer.size()));
        if (!m_table.apply(datagram))
            appLogger().warning(QStringLiteral("Connectivity: a malformed route message was passed over"));
        // The end of our dump, or the kernel's refusal of it.
        qsizetype at = 0;
        nlmsghdr header{};
        while (readStruct(datagram, at, header) && header.nlmsg_len >= sizeof(nlmsghdr)) {
            // Change messages are not taken for the end of our dump, as both the number and the
            // type must match. Once the next dump is requested the number moves on, so the rest of
            // this datagram cannot match by mistake.
            if (header.nlmsg_seq == m_sequence && m_reading != Reading::Nothing &&
                (header.nlmsg_type == NLMSG_DONE || header.nlmsg_type == NLMSG_ERROR)) {
                nlmsgerr error{};
                if (header.nlmsg_type == NLMSG_ERROR && readStruct(datagram, at + qsizetype(NLMSG_HDRLEN), error) &&
                    error.error != 0) {
                    if (error.error == -EBUSY) {
                        // An earlier dump (before an overrun) is still being sent: ask again shortly.
                        const Reading again = m_reading;
                        // m_reading stays set during the wait, so nothing is announced from a
                        // half-read table. The descriptor is checked again because the monitor may
                        // have failed in the meantime.
                        QTimer::singleShot(50, this, [this, again] {
                            if (m_fd >= 0)
                                requestDump(again);
                        });
                        // The continue skips the step at the end of the loop, so it is taken here.
                        at += qsizetype(NLMSG_ALIGN(header.nlmsg_len));
                        continue;
                    }
                    fail(QStringLiteral("the kernel refused to list the table"), -error.error);
                    return;
                }
                if (m_reading == Reading::Links) {
                    // Changes noted while the links were listed are dropped: the routes are read
                    // next anyway.
                    m_table.takeLinkChange();
                    requestDump(Reading::Routes);
                } else {
                    m_reading = Reading::Nothing;
                }
                // requestDump() may have failed and closed the socket.
                if (m_fd < 0)
                    return;
            }
            at += qsizetype(NLMSG_ALIGN(header.nlmsg_len));
        }
        // The kernel drops some routes of a link that goes down without a message (and keeps none
        // for it to bring back): the routes are read again when a link changes.
        if (m_table.takeLinkChange())
            m_rereadRoutes = true;
        // Waits until no dump is running, since one socket serves one dump at a time. Several link
        // changes in between lead to a single reread.
        if (m_rereadRoutes && m_reading == Reading::Nothing) {
            m_rereadRoutes = false;
            requestDump(Reading::Routes);
        }
    }
    // Reached once the socket is drained, so a burst of messages gives at most one signal from
    // here.
    settle();
}

void RoutingTableMonitor::settle()
{
    if (m_reading != Reading::Nothing || m_failed)
        return;
    const bool first = !std::exchange(m_ready, true);
    const bool online = m_table.online();
    const std::optional<QString> device = m_table.defaultDevice();
    // The first answer is emitted whatever it is. A move from eth0 to wlan0 is emitted too, though
    // online stays true.
    if (first || m_lastOnline != online || m_lastDevice != device) {
        m_lastOnline = online;
        m_lastDevice = device;
        Q_EMIT changed();
    }
}

std::optional<bool> RoutingTableMonitor::online() const
{
    if (!m_ready || m_failed)
        return std::nullopt;
    return m_lastOnline;
}

std::optional<bool> RoutingTableMonitor::wifi() const
{
    // An empty name would make the paths below point at the directory of all interfaces, not at
    // one device.
    if (!m_ready || m_failed || !m_lastDevice || m_lastDevice->isEmpty())
        return std::nullopt;
    // cfg80211 links carry their radio's link (and, with the older interface built in, a
    // "wireless" folder).
    const QString base = QStringLiteral("/sys/class/net/") + *m_lastDevice;
    return QFileInfo::exists(base + QStringLiteral("/phy80211")) || QFileInfo::exists(base + QStringLiteral("/wireless"));
}

} // namespace tarvo
