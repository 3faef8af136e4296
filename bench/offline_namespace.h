#pragma once

// Runs a benchmark again inside a network namespace of its own (only loopback up) with a
// temporary HOME, so nothing the program's services send can leave the machine.

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <cstdio>

namespace tarvo::bench {

// The benchmark's own run inside: `insideVariable` is set there. Returns the inner run's status.
inline int runInOfflineNamespace(int argc, char** argv, const char* insideVariable)
{
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/tarvo-bench-home-XXXXXX"));
    QStringList arguments{QStringLiteral("-rn"), QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
                          QStringLiteral("ip link set lo up && exec \"$@\""), QStringLiteral("sh"),
                          QString::fromLocal8Bit(argv[0])};
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(insideVariable), QStringLiteral("1"));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral(".cache")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    QProcess inner;
    inner.setProcessEnvironment(environment);
    inner.setProcessChannelMode(QProcess::ForwardedChannels);
    inner.start(QStringLiteral("unshare"), arguments);
    if (!inner.waitForStarted(10000)) {
        fprintf(stderr, "unshare could not start: the benchmark needs a network namespace of its own\n");
        return 1;
    }
    inner.waitForFinished(-1);
    return inner.exitStatus() == QProcess::NormalExit ? inner.exitCode() : 1;
}

} // namespace tarvo::bench
