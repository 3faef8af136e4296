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
    // The waiter runs on from the event loop, never inside whatever fired the signal: a waiter
    // that finishes at once may destroy the object whose signal is still being delivered (a
    // process deleted inside its own finished signal).
    if (auto h = std::exchange(handle, {}))
        QMetaObject::invokeMethod(QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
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
    Awaitable awaitable{waiter}; // named: g++ 12 destroys a braced temporary inside co_await twice
    co_return co_await awaitable;
}

QCoro::Task<> OneShotSignal::wait() const
{
    auto state = m_state;
    if (state->complete)
        co_return;
    auto waiter = std::make_shared<Waiter>();
    state->waiters.push_back(waiter);
    Awaitable awaitable{waiter};
    co_await awaitable;
}

} // namespace tarvo
