#include "core/network/routing_table_monitor.h"
#include "support/proc_routes.h"
#include "support/test_paths.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// The kernel's messages for one step, captured in a namespace of their own by
// tests/fixtures/netlink/capture.py (links lo 1, d0 2, d1 3, and e0 on a veth pair).
QByteArray routeMessages(const char* step)
{
    QFile file(fixturesDir() + QStringLiteral("/netlink/") + QLatin1String(step) + QStringLiteral(".bin"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << step;
    return file.readAll();
}

struct RouteCase {
    const char* name;
    std::vector<const char*> steps;
    bool online;
    std::optional<QString> device;
};

TEST(RouteTable, TellsAWayOutFromTheKernelsMessages)
{
    const QString d0 = QStringLiteral("d0"), d1 = QStringLiteral("d1"), e0 = QStringLiteral("e0");
    const RouteCase cases[] = {
        {"nothing read", {}, false, std::nullopt},
        {"a default route over a link not heard of", {"v4-default-d0-new"}, false, std::nullopt},
        {"an IPv4 default route", {"d0-up", "v4-default-d0-new"}, true, d0},
        {"an IPv6 default route", {"d0-up", "v6-default-d0-new"}, true, d0},
        {"a route to one network only", {"d0-up", "v4-host-route-new"}, false, std::nullopt},
        {"a default route of another table", {"d0-up", "v4-default-table100-new"}, false, std::nullopt},
        {"an unreachable default", {"d0-up", "v4-unreachable-default-new"}, false, std::nullopt},
        {"the default route deleted", {"d0-up", "v4-default-d0-new", "v4-default-d0-del"}, false, std::nullopt},
        {"IPv6 left when IPv4's goes",
         {"d0-up", "v4-default-d0-new", "v6-default-d0-new", "v4-default-d0-del"}, true, d0},
        {"both families gone",
         {"d0-up", "v4-default-d0-new", "v6-default-d0-new", "v4-default-d0-del", "v6-default-d0-del"}, false, std::nullopt},
        {"its link set down", {"d0-up", "v4-default-d0-new", "d0-down"}, false, std::nullopt},
        // The kernel drops an IPv4 route with its link without a word: a link of the same number
        // later brings none back.
        {"its link deleted", {"d0-up", "v4-default-d0-new", "d0-deleted", "d0-up"}, false, std::nullopt},
        {"a full read of the table", {"dump-links", "dump-routes"}, true, d0},
        {"the lower metric taken first", {"dump-links", "dump-routes", "v4-default-d1-new"}, true, d0},
        {"the next metric when the first goes",
         {"dump-links", "dump-routes", "v4-default-d1-new", "v4-default-d0-del"}, true, d1},
        {"a link down passed over",
         {"dump-links", "dump-routes", "v4-default-d1-new", "v4-default-d0-del", "d1-down"}, true, d0},
        {"a multipath default route", {"dump-links", "v4-multipath-default-new"}, true, d0},
        {"a multipath route with one link down", {"dump-links", "v4-multipath-default-new", "d0-down"}, true, d1},
        {"a link up without a carrier", {"e0-up-no-carrier", "v4-default-e0-new"}, false, std::nullopt},
        {"its carrier comes", {"e0-up-no-carrier", "v4-default-e0-new", "e0-carrier"}, true, e0},
    };
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(c.name);
        RouteTable table;
        for (const char* step : c.steps)
            EXPECT_TRUE(table.apply(routeMessages(step))) << step;
        EXPECT_EQ(table.online(), c.online);
        EXPECT_EQ(table.defaultDevice(), c.device);
    }
}

TEST(RouteTable, PassesOverAMessageCutShort)
{
    const QByteArray route = routeMessages("v4-default-d0-new");
    // Cut inside the header, inside an attribute, and a length that claims more than was sent.
    QByteArray overlong = route;
    overlong[0] = char(overlong[0] + 8);
    const QByteArray broken[] = {route.left(10), route.left(route.size() - 3), overlong};
    for (const QByteArray& bytes : broken) {
        SCOPED_TRACE(bytes.size());
        RouteTable table;
        table.apply(routeMessages("d0-up"));
        EXPECT_FALSE(table.apply(bytes));
        EXPECT_FALSE(table.online());
        // What came before is kept, and what comes after is read.
        EXPECT_TRUE(table.apply(route));
        EXPECT_TRUE(table.online());
    }
}

TEST(RoutingTableMonitor, AgreesWithTheKernelsRouteFiles)
{
    RoutingTableMonitor monitor;
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitor.ready(); }, 10000));
    ASSERT_TRUE(monitor.online().has_value()) << "the routing socket could not be read";
    EXPECT_EQ(*monitor.online(), procSaysOnline());
    // Wi-Fi is told for a default route's link only.
    EXPECT_EQ(monitor.wifi().has_value(), *monitor.online());
}

// The live socket in a network namespace of its own, while the table changes under it: the kernel's
// messages as they come, and what it drops without one.
TEST(RoutingTableMonitor, FollowsTheTableAsItChanges)
{
    // Links of a kind that needs no peer nor hardware (ifb) stand in for real ones.
    if (QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("-rn"), QStringLiteral("ip"), QStringLiteral("link"),
                                                      QStringLiteral("add"), QStringLiteral("t0"), QStringLiteral("type"),
                                                      QStringLiteral("ifb")}) != 0)
        GTEST_SKIP() << "no network namespace of our own, or no ifb links, here";
    struct Step {
        const char* name;
        bool online;
        const char* device;
        const char* command;
    };
    const Step steps[] = {
        {"only the loopback", false, "-", "ip link set lo up"},
        {"a default route", true, "d0",
         "ip link add d0 type ifb && ip link set d0 up && ip addr add 10.9.0.2/24 dev d0 && ip route add default via 10.9.0.1"},
        {"its link goes down", false, "-", "ip link set d0 down"},
        // The kernel dropped the IPv4 default route with the link, without a message: once the link
        // is up again, a second link's route with a higher metric is the one taken.
        {"a second link's route", true, "d1",
         "ip link set d0 up && ip link add d1 type ifb && ip link set d1 up && ip addr add 10.8.0.2/24 dev d1 && "
         "ip route add default via 10.8.0.1 dev d1 metric 100"},
        {"a lower metric on the first", true, "d0", "ip route add default via 10.9.0.1 dev d0 metric 10"},
        {"the first link deleted", true, "d1", "ip link del d0"},
        {"IPv6 only", true, "d1",
         "ip -6 addr add fd08::2/64 dev d1 nodad && ip -6 route add default via fd08::1 dev d1 && ip route del default"},
        {"no default route left", false, "-", "ip -6 route del default"},
    };
    QProcess follower;
    follower.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    follower.start(QStringLiteral("unshare"), {QStringLiteral("-rn"), programsDir() + QStringLiteral("/routing_table_follower")});
    ASSERT_TRUE(follower.waitForStarted(5000));
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const QString line = QStringLiteral("%1 %2 %3\n").arg(step.online ? 1 : 0).arg(QLatin1String(step.device),
                                                                                   QLatin1String(step.command));
        follower.write(line.toUtf8());
        ASSERT_TRUE(QTest::qWaitFor([&] { return follower.canReadLine(); }, 30000));
        EXPECT_EQ(QString::fromUtf8(follower.readLine()).trimmed(), QStringLiteral("OK"));
    }
    follower.closeWriteChannel();
    EXPECT_TRUE(follower.waitForFinished(10000));
}

} // namespace
