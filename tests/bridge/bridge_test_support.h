#pragma once

#include "support/await.h"

#include "bridge/native_lib.h"
#include "core/errors/app_exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <QCoroTask>
#include <QTest>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <variant>
#include "support/test_paths.h"

namespace tarvo::test {

// The text form of the failure of type E that action throws; another failure or none says so.
template <class E, class F>
QString failureText(F action)
{
    try {
        action();
    } catch (const E& e) {
        return e.toString();
    } catch (const Exception& e) {
        return QStringLiteral("wrong exception: ") + e.toString();
    }
    return QStringLiteral("no exception");
}

// The process-wide bridge, bound once to the library this build made.
inline void ensureNativeBridge()
{
    if (!NativeLib::instance().isInitialized())
        awaitTask(NativeLib::instance().init(NativeExternalLibrary::open(tarvo::test::nativeLibraryPath())));
}

inline QString testProgram(const QString& name)
{
    return QDir(tarvo::test::programsDir()).filePath(name);
}

// The state letter of a process from /proc (R, S, T, Z, ...); empty when it does not exist.
inline QString processState(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0 || close + 2 >= line.size())
        return {};
    return QString(QLatin1Char(line[close + 2]));
}

inline bool processGone(qint64 pid)
{
    const QString state = processState(pid);
    return state.isEmpty() || state == QLatin1String("Z") || state == QLatin1String("X");
}

inline std::optional<qint64> readPidFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool ok = false;
    const qint64 pid = file.readAll().trimmed().toLongLong(&ok);
    return ok ? std::optional(pid) : std::nullopt;
}

// Writes, at path, a program to put in yt-dlp's place: it writes its pid into pidFile, prints one
// progress line and runs until it is killed, ignoring SIGTERM. Answers the path.
inline QString writeSigtermIgnoringDownloader(const QString& path, const QString& pidFile)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QStringLiteral("#!/bin/bash\n"
                                  "trap '' TERM\n"
                                  "echo $$ > '%1'\n"
                                  "echo '[download]   1.0% of 10.00MiB at 100.00KiB/s ETA 01:40'\n"
                                  "while true; do sleep 0.1; done\n")
                       .arg(pidFile)
                       .toUtf8());
    file.close();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace tarvo::test
