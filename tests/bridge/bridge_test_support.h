#pragma once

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

// Runs the task to its end on a nested event loop and answers its result or rethrows its failure
// (QCoro::waitFor never returns when the task fails).
template <class T>
T awaitTask(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(60))
{
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    struct Box {
        bool done = false;
        std::optional<Value> value;
        std::exception_ptr error;
    };
    auto box = std::make_shared<Box>();
    auto run = [](QCoro::Task<T> inner, std::shared_ptr<Box> out) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await inner;
                out->value.emplace();
            } else {
                out->value = co_await inner;
            }
        } catch (...) {
            out->error = std::current_exception();
        }
        out->done = true;
    };
    run(std::move(task), box);
    if (!QTest::qWaitFor([&] { return box->done; }, static_cast<int>(limit.count())))
        throw std::runtime_error("the task did not finish in time");
    if (box->error)
        std::rethrow_exception(box->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*box->value);
}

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
