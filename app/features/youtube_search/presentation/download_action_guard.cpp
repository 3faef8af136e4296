/*
 * One busy flag and one scheduled call gate the action: an accepted run raises the flag, schedules
 * its lowering, then calls the action.
 */
#include "features/youtube_search/presentation/download_action_guard.h"

namespace tarvo {

DownloadActionGuard::DownloadActionGuard(std::shared_ptr<Clock> clock, std::chrono::milliseconds cooldown, QObject* parent)
    : QObject(parent), m_clock(std::move(clock)), m_cooldown(cooldown)
{
}

DownloadActionGuard::~DownloadActionGuard() { dispose(); }

bool DownloadActionGuard::tryRun(const std::function<void()>& action, const std::function<void(bool busy)>& onBusyChanged)
{
    if (m_busy)
        return false;
    // Raised before the callback and the action, so a nested tryRun from either is refused.
    m_busy = true;
    if (onBusyChanged)
        onBusyChanged(true);
    // Scheduled before the action runs, so its duration counts towards the cooldown: with 2000 ms,
    // an action that blocks for 500 ms leaves about 1500.
    m_cooldownTimer = m_clock->callAfter(m_cooldown, this, [this, onBusyChanged] {
        m_busy = false;
        if (onBusyChanged)
            onBusyChanged(false);
    });
    try {
        action();
    } catch (...) {
        m_cooldownTimer.reset();
        m_busy = false;
        if (onBusyChanged)
            onBusyChanged(false);
        throw;
    }
    return true;
}

void DownloadActionGuard::dispose()
{
    if (m_cooldownTimer)
        m_cooldownTimer->cancel();
    m_cooldownTimer.reset();
}

} // namespace tarvo
