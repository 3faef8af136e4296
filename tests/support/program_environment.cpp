#include "support/program_environment.h"

#include <QDir>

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
    return e;
}

} // namespace tarvo::test
