#include "core/process/one_shot_signal.h"

#include <QCoreApplication>
#include <QTimer>

namespace tarvo {

OneShotSignal::OneShotSignal() : m_state(std::make_shared<State>()) {}

void OneShotSignal::Waiter::resume(bool byFiring)
{
    if (resumed)
        return;
    resumed = true;
    fired = byFiring;
    if (auto h = std::exchange(handle, {}))
        h.resume();
}

void OneShotSignal::complete()
{
    if (m_state->complete)
        return;
    m_state->complete = true;
    const auto waiters = std::move(m_state->waiters);
    m_state->waiters.clear();
    for (const auto& waiter : waiters)
        waiter->resume(true);
}

QCoro::Task<bool> OneShotSignal::wait(std::chrono::milliseconds timeLimit) const
{
    auto state = m_state;
    if (state->complete)
        co_return true;
    auto waiter = std::make_shared<Waiter>();
    state->waiters.push_back(waiter);
    QTimer::singleShot(timeLimit, QCoreApplication::instance(), [waiter] { waiter->resume(false); });
    co_return co_await Awaitable{waiter};
}

QCoro::Task<> OneShotSignal::wait() const
{
    auto state = m_state;
    if (state->complete)
        co_return;
    auto waiter = std::make_shared<Waiter>();
    state->waiters.push_back(waiter);
    co_await Awaitable{waiter};
}

} // namespace tarvo
