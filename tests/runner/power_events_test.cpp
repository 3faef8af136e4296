// logind's PrepareForSleep, from python3-dbusmock's logind on a private bus standing in for the
// system bus, reaches the application's power-events channel as "suspend" and "resume".
#include "engine_host.h"
#include "power_event_source.h"

#include "core/platform/platform_channels.h"
#include "desktop/session_bus_fixture.h"

#include <QDBusMessage>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using namespace tarvo;

TEST(PowerEvents, SleepAndWakeFromLogindReachTheApplication)
{
    if (!QFile::exists(QStringLiteral("/usr/bin/dbus-daemon")))
        GTEST_SKIP() << "dbus-daemon is not installed";
    test::PrivateSessionBus bus;
    ASSERT_TRUE(bus.isUp());
    // This process's and the mock's "system bus" is the private one (nothing used the real one yet).
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().toUtf8());
    ASSERT_TRUE(bus.startTemplate(QStringLiteral("logind"), QStringLiteral("org.freedesktop.login1")));

    MethodChannel::resetAll();
    EngineHost host(QStringLiteral("com.tarvo.app"), {});
    PowerEventSource source;
    ASSERT_TRUE(source.connected());
    QObject::connect(&source, &PowerEventSource::powerEvent, &host, [&](const QString& event) { host.sendPowerEvent(event); });
    QStringList events;
    MethodChannel(QStringLiteral("com.tarvo.app/power_events"), ChannelSide::application)
        .setMethodCallHandler([&](const QString& method, const QVariant& argument) -> QCoro::Task<QVariant> {
            if (method == QLatin1String("handlePowerEvent"))
                events << argument.toString();
            co_return QVariant();
        });

    for (bool sleeping : {true, false}) {
        const QDBusMessage reply = test::logind::emitPrepareForSleep(bus.bus(), sleeping);
        ASSERT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return events.size() == 2; }, test::kBusEventGuardMs));
    EXPECT_EQ(events, (QStringList{QStringLiteral("suspend"), QStringLiteral("resume")}));
    MethodChannel::resetAll();
}

} // namespace
