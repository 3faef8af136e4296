#include "support/program_environment.h"

#include "support/refusing_servers.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

namespace tarvo::test {

QProcessEnvironment programEnvironment(const QString& home)
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    QDir().mkpath(home);
    e.insert(QStringLiteral("HOME"), home);
    e.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    e.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    e.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    e.insert(QStringLiteral("XDG_DATA_DIRS"), home + QStringLiteral("/.local/share"));
    e.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    e.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    e.remove(QStringLiteral("TARVO_SMOKE_QUIT"));
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    e.insert(QStringLiteral("TARVO_TEST"), QStringLiteral("true"));
    // The maker's host cannot be reached from here, and now and then its device registration
    // held the background start for half a minute until it timed out; a port on this machine
    // that refuses at once fails it at once. A backend a test names itself is kept.
    if (!e.contains(QStringLiteral("TARVO_BACKEND_URL")))
        e.insert(QStringLiteral("TARVO_BACKEND_URL"), QStringLiteral("http://127.0.0.1:%1").arg(closedLocalPort()));
    return e;
}

QStringList recordingExitStatus(const QString& statusFile)
{
    // sh's $0 is the file: the program's own arguments pass through untouched.
    return {QStringLiteral("sh"), QStringLiteral("-c"),
            QStringLiteral("\"$@\"; status=$?; echo \"$status\" > \"$0\"; exit \"$status\""), statusFile};
}

QStringList xvfbAnyDisplay()
{
    return {QStringLiteral("-a"), QStringLiteral("-n"), QString::number(100 + ::getpid() % 4000)};
}

int exitStatusFrom(const QString& statusFile, int fallback)
{
    QFile file(statusFile);
    if (!file.open(QIODevice::ReadOnly))
        return fallback;
    bool ok = false;
    const int status = QString::fromLatin1(file.readAll()).trimmed().toInt(&ok);
    return ok ? status : fallback;
}

} // namespace tarvo::test
