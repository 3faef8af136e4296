#pragma once

#include <QCoroTask>

#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace tarvo {

// A counting semaphore whose waiters are served strictly in arrival order. A caller that gets a
// permit at once still resumes from the event loop, never inside the call, and a released permit
// passes straight to the oldest waiter.
class SourcePreparationPermitPool : public std::enable_shared_from_this<SourcePreparationPermitPool> {
public:
    explicit SourcePreparationPermitPool(int capacity);
    SourcePreparationPermitPool(const SourcePreparationPermitPool&) = delete;
    SourcePreparationPermitPool& operator=(const SourcePreparationPermitPool&) = delete;

    // Runs the action under a permit, which goes back whether the action completes or fails.
    template <class T> QCoro::Task<T> withPermit(std::function<QCoro::Task<T>()> action);

    int capacity() const { return m_capacity; }
    int inUse() const { return m_inUse; }
    int waiting() const { return int(m_waiters.size()); }

private:
    struct Acquire {
        SourcePreparationPermitPool* pool;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter) { pool->enqueue(waiter); }
        void await_resume() const noexcept {}
    };

    void enqueue(std::coroutine_handle<> waiter);
    void release();
    static void resumeLater(std::coroutine_handle<> waiter);

    int m_capacity;
    int m_inUse = 0;
    std::deque<std::coroutine_handle<>> m_waiters;
};

template <class T> QCoro::Task<T> SourcePreparationPermitPool::withPermit(std::function<QCoro::Task<T>()> action)
{
    // A shared pool stays alive while one of its permits is out.
    const std::shared_ptr<SourcePreparationPermitPool> keep = weak_from_this().lock();
    Acquire acquire{this};
    co_await acquire;
    std::exception_ptr failure;
    if constexpr (std::is_void_v<T>) {
        try {
            QCoro::Task<T> run = action();
            co_await run;
        } catch (...) {
            failure = std::current_exception();
        }
        release();
        if (failure)
            std::rethrow_exception(failure);
    } else {
        std::optional<T> result;
        try {
            QCoro::Task<T> run = action();
            result.emplace(co_await run);
        } catch (...) {
            failure = std::current_exception();
        }
        release();
        if (failure)
            std::rethrow_exception(failure);
        co_return std::move(*result);
    }
}

} // namespace tarvo
