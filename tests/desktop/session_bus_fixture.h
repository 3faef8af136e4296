#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include "support/mock_notification_daemon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace tarvo::test {

// What the bus tests wait for is an event (a daemon or service up, a reply, a signal); a loaded
// machine can take many seconds to start a python3 service, so this limit only keeps a hang from
// lasting for ever.
inline constexpr int kBusEventGuardMs = 120000;

// A private session bus for one test, with python3-dbusmock services on it. Nothing touches the
// desktop's own bus.
class PrivateSessionBus {
public:
    PrivateSessionBus()
    {
        m_daemon.setProgram(QStringLiteral("dbus-daemon"));
        m_daemon.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        m_daemon.start();
        if (!m_daemon.waitForStarted(kBusEventGuardMs) || !m_daemon.waitForReadyRead(kBusEventGuardMs))
            return;
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        m_name = QStringLiteral("private-bus-%1").arg(reinterpret_cast<quintptr>(this));
        m_bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(m_address, m_name));
    }
    ~PrivateSessionBus()
    {
        for (auto& mock : m_mocks) {
            mock->terminate();
            mock->waitForFinished(3000);
        }
        m_bus.reset();
        QDBusConnection::disconnectFromBus(m_name);
        m_daemon.terminate();
        m_daemon.waitForFinished(3000);
    }

    bool isUp() const { return m_bus && m_bus->isConnected(); }
    QDBusConnection& bus() { return *m_bus; }
    const QString& address() const { return m_address; }

    // Starts "python3 -m dbusmock --template <name>" and waits until its bus name is taken. Templates
    // of system services find this bus too: it stands in for the system bus as well.
    bool startTemplate(const QString& templateName, const QString& busName, const QStringList& extra = {})
    {
        return startMock(QStringList{QStringLiteral("--template"), templateName} + extra, busName);
    }

    // Starts "python3 -m dbusmock <arguments>" (a plain mock: name, object path, interface) and
    // waits until busName is taken.
    bool startMock(const QStringList& arguments, const QString& busName)
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_address);
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Debian's interpreter: the module is installed for it, not for other pythons on PATH.
        process->setProgram(QStringLiteral("/usr/bin/python3"));
        process->setArguments(QStringList{QStringLiteral("-m"), QStringLiteral("dbusmock")} + arguments);
        process->start();
        if (!process->waitForStarted(kBusEventGuardMs))
            return false;
        QProcess* started = process.get();
        m_mocks.push_back(std::move(process));
        // Until the name is taken, or the service gave up (python3-dbusmock missing).
        return QTest::qWaitFor(
                   [&] {
                       return m_bus->interface()->isServiceRegistered(busName).value() ||
                              started->state() == QProcess::NotRunning;
                   },
                   kBusEventGuardMs) &&
               m_bus->interface()->isServiceRegistered(busName).value();
    }

    // Ends the services started so far, as a service that quits would, and waits until their
    // names are free.
    bool stopTemplates(const QStringList& busNames)
    {
        for (auto& mock : m_mocks) {
            mock->terminate();
            mock->waitForFinished(kBusEventGuardMs);
        }
        m_mocks.clear();
        return QTest::qWaitFor(
            [&] {
                return std::none_of(busNames.begin(), busNames.end(), [&](const QString& name) {
                    return m_bus->interface()->isServiceRegistered(name).value();
                });
            },
            kBusEventGuardMs);
    }

private:
    QProcess m_daemon;
    QString m_address;
    QString m_name;
    std::unique_ptr<QDBusConnection> m_bus;
    std::vector<std::unique_ptr<QProcess>> m_mocks;
};

namespace notification_daemon {

inline void emitFromDaemon(QDBusConnection& bus, const QString& name, const QString& signature, const QVariantList& args)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kMock, QStringLiteral("EmitSignal"));
    message << kService << name << signature << QVariant::fromValue(args);
    bus.call(message, QDBus::Block, kBusEventGuardMs);
}

// Starts the daemon on the bus; false when the bus or python3-dbusmock is missing.
inline bool startDaemon(PrivateSessionBus& session)
{
    if (!session.isUp() || !session.startTemplate(QStringLiteral("notification_daemon"), kService))
        return false;
    // Notification servers take the id as an unsigned integer.
    QDBusMessage add = QDBusMessage::createMethodCall(kService, kPath, kMock, QStringLiteral("AddMethod"));
    add << kService << QStringLiteral("CloseNotification") << QStringLiteral("u") << QString()
        << QStringLiteral("self.EmitSignal('', 'NotificationClosed', 'uu', [args[0], 3])");
    session.bus().call(add, QDBus::Block, kBusEventGuardMs);
    return true;
}

} // namespace notification_daemon

namespace logind {

// Has python3-dbusmock's "logind" announce a sleep (true) or a wake (false); the mock's reply, an
// error message when it could not.
inline QDBusMessage emitPrepareForSleep(QDBusConnection& bus, bool sleeping)
{
    QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
                                                          QStringLiteral("/org/freedesktop/login1"),
                                                          QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("EmitSignal"));
    message << QStringLiteral("org.freedesktop.login1.Manager") << QStringLiteral("PrepareForSleep") << QStringLiteral("b")
            << QVariant::fromValue(QVariantList{sleeping});
    return bus.call(message);
}

} // namespace logind

} // namespace tarvo::test
