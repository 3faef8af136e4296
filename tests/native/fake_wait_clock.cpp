/*
 * Lets tests run timed waits against a time they move by hand. Each waitUntil registers a Waiter
 * from its own stack in m_waiters and sleeps on the caller's condition variable; advance() moves
 * m_now, raises m_epoch, wakes the registered waiters and blocks until each has noted the new
 * epoch or left. m_mutex guards the time, the epoch and the list. A waiter takes m_mutex while
 * holding its own mutex, so advance() must release m_mutex before it takes a waiter's.
 */
#include "fake_wait_clock.h"

#include <algorithm>

namespace tarvo::test {

FakeWaitClock::TimePoint FakeWaitClock::now() const
{
    std::lock_guard guard(m_mutex);
    return m_now;
}

bool FakeWaitClock::waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                              TimePoint deadline, const std::function<bool()>& done)
{
    // The waiter's own mutex is held from each look at the time until changed.wait releases it,
    // and advance() takes that mutex before it notifies: a move of time cannot slip in between.
    Waiter self{lock.mutex(), &changed, 0};
    {
        std::lock_guard guard(m_mutex);
        self.seenEpoch = m_epoch;
        m_waiters.push_back(&self);
        m_stateChanged.notify_all();
    }
    bool result = false;
    for (;;) {
        TimePoint time;
        unsigned long long epoch = 0;
        {
            std::lock_guard guard(m_mutex);
            time = m_now;
            epoch = m_epoch;
        }
        // Asked before the deadline, so a wait whose condition came true just as time ran out
        // still returns true.
        if (done()) {
            result = true;
            break;
        }
        if (time >= deadline)
            break;
        {
            std::lock_guard guard(m_mutex);
            // Notes the epoch read together with time, not the current m_epoch: if advance() has
            // moved on in between, this waiter still counts as behind and must look again.
            self.seenEpoch = epoch;
            m_stateChanged.notify_all();
        }
        changed.wait(lock);
    }
    std::lock_guard guard(m_mutex);
    m_waiters.erase(std::find(m_waiters.begin(), m_waiters.end(), &self));
    m_stateChanged.notify_all();
    return result;
}

void FakeWaitClock::advance(std::chrono::milliseconds step)
{
    std::vector<Waiter> toWake;
    unsigned long long epoch = 0;
    {
        std::lock_guard guard(m_mutex);
        m_now += step;
        epoch = ++m_epoch;
        for (const Waiter* waiter : m_waiters)
            toWake.push_back(*waiter);
    }
    for (const Waiter& waiter : toWake) {
        std::lock_guard guard(*waiter.mutex);
        waiter.changed->notify_all();
    }
    std::unique_lock lock(m_mutex);
    m_stateChanged.wait(lock, [&] {
        return std::all_of(m_waiters.begin(), m_waiters.end(), [&](const Waiter* w) { return w->seenEpoch >= epoch; });
    });
}

bool FakeWaitClock::awaitWaiting(size_t count, std::chrono::milliseconds limit) const
{
    std::unique_lock lock(m_mutex);
    return m_stateChanged.wait_for(lock, limit, [&] { return m_waiters.size() >= count; });
}

size_t FakeWaitClock::waiting() const
{
    std::lock_guard guard(m_mutex);
    return m_waiters.size();
}

std::chrono::milliseconds FakeWaitClock::moved() const
{
    std::lock_guard guard(m_mutex);
    return std::chrono::duration_cast<std::chrono::milliseconds>(m_now - m_start);
}

} // namespace tarvo::test
