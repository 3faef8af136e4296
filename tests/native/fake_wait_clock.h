#pragma once

#include "runtime/wait_clock.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace tarvo::test {

// A WaitClock whose time moves only in advance(). A wait with a deadline ends when the clock
// reaches it; advance() returns once every wait has looked at the new time, so that after it a
// wait that is still registered is known to go on waiting.
class FakeWaitClock : public native::WaitClock {
public:
    TimePoint now() const override;
    bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& changed, TimePoint deadline,
                   const std::function<bool()>& done) override;

    void advance(std::chrono::milliseconds step);
    // Waits (in real time, at most limit) until count waits are registered.
    bool awaitWaiting(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(60)) const;
    size_t waiting() const;
    // How far the clock has been moved.
    std::chrono::milliseconds moved() const;

private:
    struct Waiter {
        std::mutex* mutex;
        std::condition_variable* changed;
        unsigned long long seenEpoch;
    };

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_stateChanged;
    TimePoint m_start = std::chrono::steady_clock::now();
    TimePoint m_now = m_start;
    unsigned long long m_epoch = 0;
    std::vector<Waiter*> m_waiters;
};

} // namespace tarvo::test
