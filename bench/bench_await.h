#pragma once

// Runs the event loop until an asynchronous task has its result: how a benchmark waits for one.
#include <QCoroTask>
#include <QEventLoop>

#include <optional>

namespace tarvo::bench {

template <class T> T finishTask(QCoro::Task<T> task)
{
    bool done = false;
    std::optional<T> out;
    QEventLoop loop;
    auto wait = [](QCoro::Task<T> inner, bool* flag, std::optional<T>* value, QEventLoop* l) -> QCoro::Task<> {
        *value = co_await inner;
        *flag = true;
        l->quit();
    };
    wait(std::move(task), &done, &out, &loop);
    if (!done)
        loop.exec();
    return std::move(*out);
}

} // namespace tarvo::bench
