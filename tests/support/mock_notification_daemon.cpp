/*
 * Runs python3-dbusmock as a child process on the session bus and reads the notices back from the
 * calls it recorded. The constructor blocks until the bus name is taken or a wait runs out, so
 * isUp() is settled once the object exists and should be checked before summaries() is relied on.
 */
#include "support/mock_notification_daemon.h"

#include <QDBusConnectionInterface>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

namespace tarvo::test {

SessionNotificationDaemon::SessionNotificationDaemon() : m_process(std::make_unique<QProcess>())
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    m_process->setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Debian's interpreter: the module is installed for it, not for other pythons on PATH.
    m_process->start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--template"),
                      QStringLiteral("notification_daemon")});
    if (!m_process->waitForStarted(5000))
        return;
    // A started interpreter does not own the name yet, so the bus is polled for up to 10 s. The
    // early returns above leave m_up false.
    m_up = QTest::qWaitFor(
        [&] { return bus.interface()->isServiceRegistered(notification_daemon::kService).value(); }, 10000);
}

SessionNotificationDaemon::~SessionNotificationDaemon()
{
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        // A daemon still running after these 3 s is killed by QProcess's destructor.
        m_process->waitForFinished(3000);
    }
}

QStringList SessionNotificationDaemon::summaries()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    QStringList out;
    // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, timeout)
    for (const notification_daemon::Call& call : notification_daemon::callsNamed(bus, QStringLiteral("Notify")))
        if (call.args.size() > 3)
            out << call.args.at(3).toString();
    return out;
}

} // namespace tarvo::test
