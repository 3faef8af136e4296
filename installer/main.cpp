// tarvo-update-installer --package <file> --checksum <sha256> --root <install root>
//                        --version <x.y.z> --pid <pid of tarvo> --log <file>
// Waits for the program to end, installs the verified package and starts the new `tarvo`.

#include "update_installer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QTextStream>

#include <csignal>
#include <unistd.h>

int main(int argc, char** argv)
{
    // Started by the program it replaces, which ends at once: its terminal or output pipe may go
    // away mid-install, and that must not end the install halfway.
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGHUP, SIG_IGN);
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption package(QStringLiteral("package"), QString(), QStringLiteral("file"));
    const QCommandLineOption checksum(QStringLiteral("checksum"), QString(), QStringLiteral("sha256"));
    const QCommandLineOption root(QStringLiteral("root"), QString(), QStringLiteral("folder"));
    const QCommandLineOption version(QStringLiteral("version"), QString(), QStringLiteral("version"));
    const QCommandLineOption pid(QStringLiteral("pid"), QString(), QStringLiteral("pid"));
    const QCommandLineOption logPath(QStringLiteral("log"), QString(), QStringLiteral("file"));
    parser.addOptions({package, checksum, root, version, pid, logPath});
    parser.process(app);

    QFile logFile(parser.value(logPath));
    if (!parser.value(logPath).isEmpty())
        (void)logFile.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
    auto log = [&logFile](const QString& line) {
        const QString stamped = QDateTime::currentDateTime().toString(Qt::ISODate) + QLatin1Char(' ') + line;
        if (logFile.isOpen()) {
            logFile.write(stamped.toUtf8() + '\n');
            logFile.flush();
        }
        QTextStream(stderr) << stamped << '\n';
    };

    tarvo::installer::InstallRequest request;
    request.package = parser.value(package);
    request.checksum = parser.value(checksum);
    request.root = parser.value(root);
    request.version = parser.value(version);
    request.waitForPid = parser.value(pid).toLongLong();
    request.logPath = parser.value(logPath);
    if (request.package.isEmpty() || request.root.isEmpty()) {
        log(QStringLiteral("update_install_failed: missing --package or --root"));
        return 2;
    }
    log(QStringLiteral("Waiting for process %1 to end").arg(request.waitForPid));
    if (!tarvo::installer::waitForProcessExit(request.waitForPid, 60'000)) {
        log(QStringLiteral("update_install_failed: the program did not end"));
        return 3;
    }
    if (auto problem = tarvo::installer::installUpdate(request, tarvo::installer::pinnedUpdateSigningKey(), log)) {
        log(QStringLiteral("update_install_failed: ") + *problem);
        return 1;
    }
    const QString program = request.root + QStringLiteral("/current/bin/tarvo");
    if (!QProcess::startDetached(program, {})) {
        log(QStringLiteral("update_install_failed: cannot start ") + program);
        return 4;
    }
    log(QStringLiteral("update_install_completed: started ") + program);
    return 0;
}
