#pragma once

#include "core/utils/clock.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

namespace tarvo {

// Keeps a download button from starting the same download twice when it is pressed repeatedly:
// after an action runs, the guard stays busy for its cooldown.
class DownloadActionGuard : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kCooldown{2000};

    explicit DownloadActionGuard(std::shared_ptr<Clock> clock = systemClock(), std::chrono::milliseconds cooldown = kCooldown,
                                 QObject* parent = nullptr);
    ~DownloadActionGuard() override;

    // Runs the action unless busy; whether it ran. The action is not awaited. An action that
    // throws leaves the guard ready again and the error goes on to the caller.
    bool tryRun(const std::function<void()>& action, const std::function<void(bool busy)>& onBusyChanged = {});
    bool isBusy() const { return m_busy; }
    void dispose();

private:
    std::shared_ptr<Clock> m_clock;
    std::chrono::milliseconds m_cooldown;
    bool m_busy = false;
    std::unique_ptr<ScheduledCall> m_cooldownTimer;
};

} // namespace tarvo
