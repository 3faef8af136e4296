#include "core/network/network_monitor_service.h"
#include "session_bus_fixture.h"
#include "support/await.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QNetworkInformation>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

const QString kService = QStringLiteral("org.freedesktop.NetworkManager");
const QString kPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kMock = QStringLiteral("org.freedesktop.DBus.Mock");

// NetworkManager's global states.
constexpr uint kDisconnected = 20;
constexpr uint kConnectedLocal = 50;
constexpr uint kConnectedGlobal = 70;

QDBusMessage callMock(QDBusConnection& bus, const QString& method, const QVariantList& args)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kMock, method);
    message.setArguments(args);
    return bus.call(message, QDBus::Block, 5000);
}

// The monitor over Qt's NetworkManager backend, against python3-dbusmock's NetworkManager on a
// private bus that stands in for the system bus.
class NetworkManagerMonitor : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The backend binds to the system bus once per process.
        if (QNetworkInformation::instance())
            GTEST_SKIP() << "the network information backend was loaded earlier in this process";
        if (!bus.isUp() || !bus.startTemplate(QStringLiteral("networkmanager"), kService))
            GTEST_SKIP() << "no private bus or python3-dbusmock";
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().toUtf8());
        if (!QNetworkInformation::loadBackendByName(QStringLiteral("networkmanager")))
            GTEST_SKIP() << "Qt's NetworkManager backend is not installed";
    }
    PrivateSessionBus bus;
};

TEST_F(NetworkManagerMonitor, FollowsTheSystemStateAndTheConnectionKind)
{
    NetworkMonitorService monitor;
    QSignalSpy changes(&monitor, &NetworkMonitorService::onlineChanged);
    EXPECT_TRUE(awaitTask(monitor.isOnline()));
    EXPECT_FALSE(awaitTask(monitor.isWifi()));

    // Only a system with no connection at all is offline; a local one may still reach a server
    // on the network.
    struct Step {
        uint state;
        bool online;
    };
    const Step steps[] = {{kDisconnected, false}, {kConnectedGlobal, true}, {kConnectedLocal, true}, {kDisconnected, false},
                          {kConnectedGlobal, true}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.state);
        changes.clear();
        callMock(bus.bus(), QStringLiteral("SetGlobalConnectionState"), {step.state});
        ASSERT_TRUE(QTest::qWaitFor([&] { return !changes.isEmpty(); }, 5000));
        EXPECT_EQ(changes.last().at(0).toBool(), step.online);
        EXPECT_EQ(awaitTask(monitor.isOnline()), step.online);
    }

    // A Wi-Fi device's connection becomes the primary one.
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
    // The template's manager has no primary connection yet; Qt reads the connection kind from it.
    text(QStringLiteral("AddProperty"), {kService, QStringLiteral("PrimaryConnection"),
                                         QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")))))});
    callMock(bus.bus(), QStringLiteral("SetProperty"),
             {kPath, kService, QStringLiteral("PrimaryConnection"),
              QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusObjectPath(active))))});
    EXPECT_TRUE(QTest::qWaitFor([&] { return awaitTask(monitor.isWifi()); }, 5000));
}

} // namespace
