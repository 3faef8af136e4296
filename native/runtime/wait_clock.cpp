/*
 * Implements WaitClock on the steady clock, so changes to the system time do not move a deadline.
 */
#include "runtime/wait_clock.h"

namespace tarvo::native {

namespace {

class SteadyWaitClock final : public WaitClock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
    bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& changed, TimePoint deadline,
                   const std::function<bool()>& done) override
    {
        // The lock is released while waiting and held again on return. A deadline already past
        // still tests done() once.
        return changed.wait_until(lock, deadline, done);
    }
};

} // namespace

std::shared_ptr<WaitClock> steadyWaitClock()
{
    static const std::shared_ptr<WaitClock> clock = std::make_shared<SteadyWaitClock>();
    return clock;
}

} // namespace tarvo::native
