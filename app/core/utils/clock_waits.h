#pragma once

#include "core/errors/general_errors.h"
#include "core/utils/clock.h"

#include <QCoroTask>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>

namespace tarvo {

// Awaited by a coroutine whose owner has gone while it waited: nothing ever resumes it, so neither
// it nor the chain awaiting it wakes into objects that no longer exist. The frames stay allocated;
// only work cut off by its owner's end takes this road.
struct SleepForever {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<>) const noexcept {}
    void await_resume() const noexcept {}
};
inline constexpr SleepForever sleepForever;

// A one-shot result that one coroutine awaits and anyone completes or fails, once; later
// completions are ignored. The waiter resumes from the event loop, never inside the completer.
template <class T>
class Completion : public std::enable_shared_from_this<Completion<T>> {
public:
    bool isDone() const { return m_done; }
    void complete(T value)
    {
        if (m_done)
            return;
        m_done = true;
        m_value = std::move(value);
        wake();
    }
    void fail(std::exception_ptr error)
    {
        if (m_done)
            return;
        m_done = true;
        m_error = std::move(error);
        wake();
    }

    struct Awaiter {
        std::shared_ptr<Completion> self;
        bool await_ready() const noexcept { return self->m_done; }
        void await_suspend(std::coroutine_handle<> handle) { self->m_waiter = handle; }
        T await_resume()
        {
            if (self->m_error)
                std::rethrow_exception(self->m_error);
            return *self->m_value;
        }
    };
    Awaiter wait() { return Awaiter{this->shared_from_this()}; }

private:
    void wake()
    {
        const std::coroutine_handle<> waiter = std::exchange(m_waiter, {});
        if (waiter)
            QTimer::singleShot(0, [waiter] { waiter.resume(); });
    }

    bool m_done = false;
    std::optional<T> m_value;
    std::exception_ptr m_error;
    std::coroutine_handle<> m_waiter;
};

// A completion that carries no value (completed with true).
using Signal = Completion<bool>;

namespace clock_waits_detail {
template <class T>
QCoro::Task<> feed(QCoro::Task<T> task, std::shared_ptr<Completion<T>> target)
{
    try {
        T value = co_await task;
        target->complete(std::move(value));
    } catch (...) {
        target->fail(std::current_exception());
    }
}
} // namespace clock_waits_detail

// Awaits the completion, failing with a TimeoutException (message, limit) once the limit has passed
// on the clock.
template <class T>
QCoro::Task<T> awaitWithin(std::shared_ptr<Completion<T>> completion, Clock& clock, QObject* context,
                           std::chrono::milliseconds limit, QString message)
{
    std::weak_ptr<Completion<T>> weak = completion;
    auto timer = clock.callAfter(limit, context, [weak, message, limit] {
        if (auto c = weak.lock())
            c->fail(std::make_exception_ptr(TimeoutException(message, limit)));
    });
    auto waiting = completion->wait();
    T value = co_await waiting;
    co_return value;
}

// Runs the task, failing with a TimeoutException once the limit has passed on the clock first.
template <class T>
QCoro::Task<T> runWithin(QCoro::Task<T> task, Clock& clock, QObject* context, std::chrono::milliseconds limit,
                         QString message)
{
    auto completion = std::make_shared<Completion<T>>();
    clock_waits_detail::feed<T>(std::move(task), completion);
    QCoro::Task<T> waiting = awaitWithin<T>(completion, clock, context, limit, std::move(message));
    T value = co_await waiting;
    co_return value;
}

// Waits on the clock.
inline QCoro::Task<> delayOn(Clock& clock, QObject* context, std::chrono::milliseconds delay)
{
    auto done = std::make_shared<Signal>();
    auto timer = clock.callAfter(delay, context, [done] { done->complete(true); });
    auto waiting = done->wait();
    co_await waiting;
}

} // namespace tarvo
