#include "core/network/network_manager_client.h"
#include "core/network/network_monitor_service.h"
#include "session_bus_fixture.h"
#include "support/await.h"
#include "support/proc_routes.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

const QString kService = QStringLiteral("org.freedesktop.NetworkManager");
const QString kPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kMock = QStringLiteral("org.freedesktop.DBus.Mock");

// NetworkManager's global states.
constexpr uint kUnknown = 0;
constexpr uint kAsleep = 10;
constexpr uint kDisconnected = 20;
constexpr uint kDisconnecting = 30;
constexpr uint kConnecting = 40;
constexpr uint kConnectedLocal = 50;
constexpr uint kConnectedSite = 60;
constexpr uint kConnectedGlobal = 70;

QDBusMessage callMock(QDBusConnection& bus, const QString& method, const QVariantList& args)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kMock, method);
    message.setArguments(args);
    return bus.call(message, QDBus::Block, kBusEventGuardMs);
}

// Sets the stand-in's state once it serves its mock interface: a stand-in that has just taken its
// name on the bus may not answer it yet, and on a loaded machine that lasts long enough for a
// single call to fail and leave the state as the template began it.
bool setGlobalState(QDBusConnection& bus, uint state)
{
    return QTest::qWaitFor(
        [&] { return callMock(bus, QStringLiteral("SetGlobalConnectionState"), {state}).type() == QDBusMessage::ReplyMessage; },
        kBusEventGuardMs);
}

// Waits until the monitor gives a known answer: asked with the opposite fallback, a state it
// cannot tell would give the fallback instead. The answer comes after the monitor has heard from
// NetworkManager's python3 stand-in, which a loaded machine can keep waiting for many seconds.
bool waitForKnownAnswer(NetworkMonitorService& monitor, bool online)
{
    return QTest::qWaitFor([&] { return awaitTask(monitor.isOnline(!online)) == online; }, kBusEventGuardMs);
}

// The monitor over our NetworkManager client, against python3-dbusmock's NetworkManager on a
// private bus that stands in for the system bus.
class NetworkManagerMonitor : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!bus.isUp() || !bus.startTemplate(QStringLiteral("networkmanager"), kService))
            GTEST_SKIP() << "no private bus or python3-dbusmock";
    }
    PrivateSessionBus bus;
};

TEST_F(NetworkManagerMonitor, AnnouncesEachChangeOfTheGlobalState)
{
    NetworkMonitorService monitor(bus.bus());
    QSignalSpy changes(&monitor, &NetworkMonitorService::onlineChanged);
    // The template starts connected; the first answer is no change.
    EXPECT_TRUE(waitForKnownAnswer(monitor, true));

    // Only a system with no connection at all is offline; a local one may still reach a server on
    // the network. A state that leaves the answer as it was is not announced: a wrong announcement
    // would be counted when the next one comes, which the bus delivers in order.
    struct Step {
        uint state;
        std::optional<bool> online;
        bool announced;
    };
    const Step steps[] = {
        {kDisconnected, false, true},    {kConnectedGlobal, true, true}, {kConnectedLocal, true, false},
        {kConnectedSite, true, false},   {kAsleep, false, true},         {kDisconnecting, false, false},
        {kConnecting, true, true},       {kUnknown, std::nullopt, false},
        // Back from "cannot tell" to the answer last told: nothing changed for a listener.
        {kConnectedGlobal, true, false}, {kDisconnected, false, true},
    };
    qsizetype announced = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.state);
        ASSERT_TRUE(setGlobalState(bus.bus(), step.state));
        if (step.online) {
            ASSERT_TRUE(waitForKnownAnswer(monitor, *step.online));
        } else {
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return !awaitTask(monitor.isOnline(false)) && awaitTask(monitor.isOnline(true)); }, kBusEventGuardMs));
        }
        if (step.announced) {
            ++announced;
            ASSERT_TRUE(QTest::qWaitFor([&] { return changes.size() >= announced; }, kBusEventGuardMs));
            ASSERT_EQ(changes.size(), announced);
            EXPECT_EQ(changes.last().at(0).toBool(), *step.online);
        }
    }
}

TEST_F(NetworkManagerMonitor, FollowsThePrimaryConnectionsKind)
{
    NetworkMonitorService monitor(bus.bus());
    QSignalSpy moves(&monitor, &NetworkMonitorService::connectionChanged);
    // No primary connection yet: not Wi-Fi.
    EXPECT_FALSE(awaitTask(monitor.isWifi()));

    const auto text = [&](const QString& method, const QVariantList& args) {
        const QDBusMessage reply = callMock(bus.bus(), method, args);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << method.toStdString() << ": " << reply.errorMessage().toStdString();
        return reply.arguments().value(0).toString();
    };
    const QString device = text(QStringLiteral("AddWiFiDevice"), {QStringLiteral("wlan0"), QStringLiteral("wlan0"), 100});
    const QString accessPoint = text(QStringLiteral("AddAccessPoint"),
                                     {device, QStringLiteral("ap"), QStringLiteral("home"), QStringLiteral("00:11:22:33:44:55"),
                                      2u, 2437u, 54000u, QVariant::fromValue(uchar(80)), 0u});
    const QString connection = text(QStringLiteral("AddWiFiConnection"),
                                    {device, QStringLiteral("home"), QStringLiteral("home"), QString()});
    const QString active = text(QStringLiteral("AddActiveConnection"),
                                {QStringList{device}, connection, accessPoint, QStringLiteral("home"), 2u});
    ASSERT_FALSE(active.isEmpty());
    // The template's manager has no primary connection property of its own.
    text(QStringLiteral("AddProperty"), {kService, QStringLiteral("PrimaryConnection"),
                                         QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")))))});
    const auto setPrimary = [&](const QString& path) {
        callMock(bus.bus(), QStringLiteral("SetProperty"),
                 {kPath, kService, QStringLiteral("PrimaryConnection"),
                  QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusObjectPath(path))))});
    };
    setPrimary(active);
    EXPECT_TRUE(QTest::qWaitFor([&] { return awaitTask(monitor.isWifi()); }, kBusEventGuardMs));
    // Staying online, the move to Wi-Fi is a change of its own for whoever waits for Wi-Fi.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !moves.isEmpty() && moves.last().at(1).toBool(); }, kBusEventGuardMs));
    EXPECT_TRUE(moves.last().at(0).toBool());
    // The connection goes: nothing is primary any more.
    setPrimary(QStringLiteral("/"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !awaitTask(monitor.isWifi()); }, kBusEventGuardMs));
}

TEST_F(NetworkManagerMonitor, HandsOverToTheRoutingTableWhileItIsGone)
{
    NetworkMonitorService monitor(bus.bus());
    QSignalSpy changes(&monitor, &NetworkMonitorService::onlineChanged);
    const bool machine = procSaysOnline();
    // NetworkManager says the opposite of this machine's routing table, so that each hand-over shows.
    ASSERT_TRUE(setGlobalState(bus.bus(), machine ? kDisconnected : kConnectedGlobal));
    ASSERT_TRUE(waitForKnownAnswer(monitor, !machine));
    changes.clear();

    ASSERT_TRUE(bus.stopTemplates({kService}));
    ASSERT_TRUE(waitForKnownAnswer(monitor, machine));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !changes.isEmpty(); }, kBusEventGuardMs));
    EXPECT_EQ(changes.last().at(0).toBool(), machine);

    // It comes back: its word counts again.
    ASSERT_TRUE(bus.startTemplate(QStringLiteral("networkmanager"), kService));
    ASSERT_TRUE(setGlobalState(bus.bus(), machine ? kDisconnected : kConnectedGlobal));
    ASSERT_TRUE(waitForKnownAnswer(monitor, !machine));
    EXPECT_EQ(changes.last().at(0).toBool(), !machine);
}

// A manager that holds its name before its objects are up fails the question asked when the name
// appears, and its name does not change again: a loaded machine gives the same order when the
// answer comes after the question's time-out. Its first signal is what says it is up.
TEST(NetworkManagerStartingUp, AManagerThatFailedTheFirstQuestionIsHeardOnceItSignals)
{
    PrivateSessionBus bus;
    if (!bus.isUp())
        GTEST_SKIP() << "no private bus";
    // Up on the bus, but without the manager's interface on its object yet.
    if (!bus.startMock({kService, kPath, QStringLiteral("org.freedesktop.NetworkManagerStartingUp")}, kService))
        GTEST_SKIP() << "no python3-dbusmock";

    NetworkManagerClient client(bus.bus());
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.presence() == NetworkManagerClient::Presence::Absent; },
                                kBusEventGuardMs));

    const auto call = [&](const QString& method, const QVariantList& args) {
        QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kMock, method);
        message.setArguments(args);
        const QDBusMessage reply = bus.bus().call(message, QDBus::Block, kBusEventGuardMs);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << method.toStdString() << ": " << reply.errorMessage().toStdString();
    };
    // The interface comes up, disconnected, and says so with its change signal.
    call(QStringLiteral("AddProperties"),
         {kService, QVariantMap{{QStringLiteral("State"), QVariant::fromValue(kDisconnected)}}});
    call(QStringLiteral("EmitSignal"),
         {kService, QStringLiteral("StateChanged"), QStringLiteral("u"), QVariantList{QVariant::fromValue(kDisconnected)}});

    ASSERT_TRUE(QTest::qWaitFor([&] { return client.presence() == NetworkManagerClient::Presence::Present; },
                                kBusEventGuardMs));
    EXPECT_EQ(client.online(), std::optional<bool>(false));
}

TEST(SystemConnectivityWithoutNetworkManager, AnswersFromTheRoutingTable)
{
    PrivateSessionBus empty;
    if (!empty.isUp())
        GTEST_SKIP() << "no private bus";
    const QString nowhereName = QStringLiteral("network-monitor-no-bus");
    QDBusConnection nowhere = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), nowhereName);
    ASSERT_FALSE(nowhere.isConnected());
    const bool machine = procSaysOnline();
    struct Case {
        const char* name;
        QDBusConnection bus;
    };
    const Case cases[] = {{"a bus without NetworkManager", empty.bus()}, {"no bus at all", nowhere}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NetworkMonitorService monitor(c.bus);
        EXPECT_EQ(awaitTask(monitor.isOnline(!machine)), machine);
    }
    QDBusConnection::disconnectFromBus(nowhereName);
}

} // namespace
