#pragma once
// The built native library, bound once per test process through the real bridge, and helpers that
// wait on the native side with generous deadlines.

#include "core/errors/general_errors.h"
#include "support/await.h"
#include "bridge/native_download_operations.h"
#include "bridge/native_operations.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>

#include <gtest/gtest.h>

namespace tarvo::test {

// Binds the native library and initialises the download manager (10 at a time) once.
void ensureNativeLibrary();

// Runs a task to its end; the failure's text form when it throws, else an empty text. (QCoro's
// waitFor never returns when the awaited task throws, so the failure is caught inside a task.)
template <class T>
QString failureOf(QCoro::Task<T> task)
{
    auto caught = [](QCoro::Task<T> inner) -> QCoro::Task<QString> {
        try {
            co_await std::move(inner);
        } catch (const Exception& e) {
            co_return e.toString();
        }
        co_return QString();
    };
    return tarvo::test::awaitTask(caught(std::move(task)));
}

// Runs a task to its end and answers its result; a failure is recorded as a test failure (and a
// default value answered) instead of leaving waitFor waiting for ever.
template <class T>
T await(QCoro::Task<T> task)
{
    auto caught = [](QCoro::Task<T> inner) -> QCoro::Task<std::pair<T, QString>> {
        try {
            co_return std::make_pair(co_await std::move(inner), QString());
        } catch (const Exception& e) {
            co_return std::make_pair(T{}, e.toString());
        }
    };
    auto [value, failure] = tarvo::test::awaitTask(caught(std::move(task)));
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    return std::move(value);
}
inline void await(QCoro::Task<> task)
{
    EXPECT_EQ(failureOf(std::move(task)), QString());
}

// Polls until the condition holds (running the event loop between polls); false after the deadline.
bool pollUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline = std::chrono::seconds(60));

// Polls the job's progress until it is completed, cancelled or failed; answers the last progress.
DownloadProgressDto waitForDirectEnd(const QString& id);

QByteArray randomBytes(qsizetype size, quint32 seed);
QByteArray readFile(const QString& path);

} // namespace tarvo::test
