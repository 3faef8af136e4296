#pragma once

#include <QCoroTask>

#include <chrono>
#include <coroutine>
#include <memory>
#include <vector>

namespace tarvo {

// A signal that fires once and stays fired; any number of waiters, each with its own time limit.
// Copies share the same signal. Main event loop only.
class OneShotSignal {
public:
    OneShotSignal();

    void complete();
    bool isComplete() const { return m_state->complete; }
    // True when the signal fired within the limit, false when the time ran out first.
    QCoro::Task<bool> wait(std::chrono::milliseconds timeLimit) const;
    // Waits without a limit.
    QCoro::Task<> wait() const;

private:
    struct Waiter {
        std::coroutine_handle<> handle;
        bool resumed = false;
        bool fired = false;
        void resume(bool byFiring);
    };
    struct Awaitable {
        std::shared_ptr<Waiter> waiter;
        bool await_ready() const noexcept { return waiter->resumed; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { waiter->handle = handle; }
        bool await_resume() const noexcept { return waiter->fired; }
    };
    struct State {
        bool complete = false;
        std::vector<std::shared_ptr<Waiter>> waiters;
    };
    std::shared_ptr<State> m_state;
};

} // namespace tarvo
