#pragma once

#include "support/await.h"

#include "bridge/native_lib.h"
#include "core/errors/app_exception.h"

#include <QDir>
#include <QFile>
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
        awaitTask(NativeLib::instance().init(NativeExternalLibrary::open(QStringLiteral(TARVO_NATIVE_LIBRARY_PATH))));
}

inline QString testProgram(const QString& name)
{
    return QDir(QStringLiteral(TARVO_TEST_PROGRAMS_DIR)).filePath(name);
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

} // namespace tarvo::test
