// Keeping the display awake, against stand-ins of the desktop's services on a private bus: the
// session's screen saver where there is one, logind's idle lock where there is not.
#include "core/platform/display_sleep_inhibitor.h"
#include "session_bus_fixture.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

const QString kSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kScreenSaverMock = QStringLiteral("org.freedesktop.DBus.Mock");

QDBusMessage callScreenSaverMock(QDBusConnection& bus, const QString& method, const QVariantList& args)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kSaverService, kSaverPath, kScreenSaverMock, method);
    message.setArguments(args);
    return bus.call(message, QDBus::Block, kBusEventGuardMs);
}

// The arguments of every call of a method the screen saver stand-in took, in order.
QList<QVariantList> screenSaverCalls(QDBusConnection& bus, const QString& method)
{
    const QDBusMessage reply = callScreenSaverMock(bus, QStringLiteral("GetMethodCalls"), {method});
    QList<QVariantList> calls;
    // A failed query gives the same empty list as no calls at all, so callers compare with an
    // expected size of one, which a failure cannot meet.
    if (reply.type() != QDBusMessage::ReplyMessage)
        return calls;
    const QDBusArgument list = reply.arguments().first().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        // Each record is a structure of a 64-bit time and an array of variants. The reads must
        // follow that order and these types, or the demarshalling fails; the time is read only to
        // get past it.
        qulonglong time = 0;
        QVariantList args;
        list.beginStructure();
        list >> time >> args;
        list.endStructure();
        // An argument may still be wrapped in a QDBusVariant, from which toString or toUInt would
        // not give the inner value, so the wrapper is taken off here.
        for (QVariant& arg : args)
            if (arg.canConvert<QDBusVariant>())
                arg = arg.value<QDBusVariant>().variant();
        calls << args;
    }
    list.endArray();
    return calls;
}

// Counts the idle locks held in block mode. A failed query gives -1, so that it cannot pass for
// the 0 that means every such lock is gone.
int logindInhibitors(QDBusConnection& bus)
{
    QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                                                          QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("ListInhibitors"));
    const QDBusMessage reply = bus.call(message, QDBus::Block, kBusEventGuardMs);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return -1;
    const QDBusArgument list = reply.arguments().first().value<QDBusArgument>();
    int count = 0;
    list.beginArray();
    while (!list.atEnd()) {
        QString what, who, why, mode;
        uint uid = 0, pid = 0;
        list.beginStructure();
        list >> what >> who >> why >> mode >> uid >> pid;
        list.endStructure();
        // Locks on anything else, or in another mode such as delay, are left out of the count.
        if (what == QStringLiteral("idle") && mode == QStringLiteral("block"))
            ++count;
    }
    list.endArray();
    return count;
}

TEST(DisplaySleepInhibitor, TheScreenSaverHoldsOffWhileHeldAndGetsItsCookieBack)
{
    PrivateSessionBus bus;
    if (!bus.isUp() || !bus.startMock({kSaverService, kSaverPath, kSaverService}, kSaverService))
        GTEST_SKIP() << "no private bus or python3-dbusmock";
    ASSERT_EQ(callScreenSaverMock(bus.bus(), QStringLiteral("AddMethod"),
                                  {QString(), QStringLiteral("Inhibit"), QStringLiteral("ss"), QStringLiteral("u"), QStringLiteral("ret = 41")})
                  .type(),
              QDBusMessage::ReplyMessage);
    callScreenSaverMock(bus.bus(), QStringLiteral("AddMethod"),
                        {QString(), QStringLiteral("UnInhibit"), QStringLiteral("u"), QString(), QString()});

    DisplaySleepInhibitor awake(QStringLiteral("Playing a video"), bus.bus(), bus.bus());
    QSignalSpy changes(&awake, &DisplaySleepInhibitor::inhibitingChanged);
    awake.setHeld(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return awake.inhibiting(); }, kBusEventGuardMs));
    const QList<QVariantList> asked = screenSaverCalls(bus.bus(), QStringLiteral("Inhibit"));
    ASSERT_EQ(asked.size(), 1);
    // Inhibit takes the application's name first and the reason second, so index 1 is the reason
    // given to the constructor.
    EXPECT_EQ(asked.first().value(1).toString(), QStringLiteral("Playing a video"));
    awake.setHeld(true);
    EXPECT_EQ(screenSaverCalls(bus.bus(), QStringLiteral("Inhibit")).size(), 1) << "held again asks nothing";

    awake.setHeld(false);
    EXPECT_FALSE(awake.inhibiting());
    ASSERT_TRUE(QTest::qWaitFor([&] { return screenSaverCalls(bus.bus(), QStringLiteral("UnInhibit")).size() == 1; }, kBusEventGuardMs));
    EXPECT_EQ(screenSaverCalls(bus.bus(), QStringLiteral("UnInhibit")).first().value(0).toUInt(), 41u) << "the cookie it was given";
    // One change when the hold took effect and one when it ended; the repeated setHeld(true) in
    // between must add none.
    EXPECT_EQ(changes.count(), 2);
}

TEST(DisplaySleepInhibitor, WithoutAScreenSaverLogindsIdleLockIsTakenAndLetGo)
{
    PrivateSessionBus bus;
    if (!bus.isUp() || !bus.startTemplate(QStringLiteral("logind"), QStringLiteral("org.freedesktop.login1")))
        GTEST_SKIP() << "no private bus or python3-dbusmock";
    // The private bus stands in for both: it has logind and no screen saver.
    DisplaySleepInhibitor awake(QStringLiteral("Playing a video"), bus.bus(), bus.bus());
    awake.setHeld(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return awake.inhibiting(); }, kBusEventGuardMs));
    EXPECT_EQ(logindInhibitors(bus.bus()), 1);
    awake.setHeld(false);
    // A logind lock lasts as long as its file descriptor is open, and the other side notices the
    // closing in its own time, so the count is polled until it falls from 1 to 0.
    EXPECT_TRUE(QTest::qWaitFor([&] { return logindInhibitors(bus.bus()) == 0; }, kBusEventGuardMs)) << "closing the lock lets go";
}

} // namespace
