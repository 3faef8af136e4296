#pragma once

// Waiting for asynchronous work from a test. QCoro 0.8's waitFor never returns when the awaited
// code throws, so failures are carried out as values and rethrown here.
//
// Wait for a condition with ASSERT_TRUE(QTest::qWaitFor(...)), never with QTRY_COMPARE or
// QTRY_VERIFY: outside QTest's own runner those only return from the test when they time out, and
// the gtest test passes.

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QTest>

#include <chrono>
#include <exception>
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

// Waits for a future (a database job, a worker's result) as a coroutine would, on a nested event
// loop; answers its result or rethrows its failure.
template <class T> T awaitFuture(QFuture<T> future, std::chrono::milliseconds limit = std::chrono::seconds(60))
{
    auto wait = [](QFuture<T> f) -> QCoro::Task<T> { co_return co_await f; };
    return awaitTask(wait(std::move(future)), limit);
}

inline void awaitFuture(QFuture<void> future, std::chrono::milliseconds limit = std::chrono::seconds(60))
{
    auto wait = [](QFuture<void> f) -> QCoro::Task<void> { co_await f; };
    awaitTask(wait(std::move(future)), limit);
}

} // namespace tarvo::test
