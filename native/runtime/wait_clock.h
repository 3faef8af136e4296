#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace tarvo::native {

// The time that waits with a deadline (a long poll) are measured in. Whatever waits takes one, so
// that a test can move time itself and see a wait end at its deadline and not a moment before;
// the library runs on the steady clock.
class WaitClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~WaitClock() = default;
    virtual TimePoint now() const = 0;
    // Waits on changed (lock holds its mutex) until done() holds or the clock reaches deadline;
    // answers done(). Whoever makes done() true notifies changed.
    virtual bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& changed, TimePoint deadline,
                           const std::function<bool()>& done) = 0;
};

std::shared_ptr<WaitClock> steadyWaitClock();

} // namespace tarvo::native
