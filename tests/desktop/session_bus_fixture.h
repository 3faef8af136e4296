#pragma once

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tarvo::test {

// A private session bus for one test, with python3-dbusmock services on it. Nothing touches the
// desktop's own bus.
class PrivateSessionBus {
public:
    PrivateSessionBus()
    {
        m_daemon.setProgram(QStringLiteral("dbus-daemon"));
        m_daemon.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        m_daemon.start();
        if (!m_daemon.waitForStarted(5000) || !m_daemon.waitForReadyRead(5000))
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
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_address);
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Debian's interpreter: the module is installed for it, not for other pythons on PATH.
        process->setProgram(QStringLiteral("/usr/bin/python3"));
        process->setArguments(QStringList{QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--template"),
                                          templateName} +
                              extra);
        process->start();
        if (!process->waitForStarted(5000))
            return false;
        m_mocks.push_back(std::move(process));
        return QTest::qWaitFor([&] { return m_bus->interface()->isServiceRegistered(busName).value(); }, 10000);
    }

private:
    QProcess m_daemon;
    QString m_address;
    QString m_name;
    std::unique_ptr<QDBusConnection> m_bus;
    std::vector<std::unique_ptr<QProcess>> m_mocks;
};

} // namespace tarvo::test
