/*
 * Starts a child program, waits for its first output line and, if that line reports a stop, kills
 * the child at that point.
 */
#include "support/stopping_driver.h"

#include <QProcess>

#include <csignal>

namespace tarvo::test {

QString runUntilStopped(const QString& program, const QStringList& arguments)
{
    QProcess driver;
    driver.start(program, arguments);
    if (!driver.waitForStarted(20000))
        return QStringLiteral("NOT STARTED");
    QString line;
    while (line.isEmpty() && driver.state() != QProcess::NotRunning) {
        driver.waitForReadyRead(1000);
        if (driver.canReadLine())
            line = QString::fromUtf8(driver.readLine()).trimmed();
    }
    // Picks up output of a child that exited before the loop read a line.
    if (line.isEmpty())
        line = QString::fromUtf8(driver.readAllStandardOutput()).trimmed();
    // SIGKILL cannot be caught, so the child runs no cleanup.
    if (line.startsWith(QLatin1String("STOPPED")))
        ::kill(pid_t(driver.processId()), SIGKILL);
    driver.waitForFinished(20000);
    return line;
}

} // namespace tarvo::test
