#pragma once

#include "core/utils/clock.h"

#include <QCoroTask>
#include <QFuture>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

namespace tarvo {

// Runs the application update check every 900 seconds plus a jitter (0 to 60 seconds) after the
// previous check ended, one check at a time; checkNow joins a check in flight.
class AppUpdateCheckCoordinator : public QObject {
    Q_OBJECT
public:
    using Check = std::function<QCoro::Task<bool>()>;
    static constexpr std::chrono::seconds kInterval{900};

    // ArgumentError "jitter" for a jitter outside 0 to 60 seconds.
    AppUpdateCheckCoordinator(Check check, std::chrono::seconds jitter, std::shared_ptr<Clock> clock = systemClock(),
                              QObject* parent = nullptr);

    // The first call makes the first check due at once; later calls do nothing.
    void start();
    // No check is scheduled any more.
    void stop();
    // Runs a check now (cancelling the pending timer), or joins the one running.
    QFuture<bool> checkNow();
    bool isRunning() const { return m_inFlight.isValid() && !m_inFlight.isFinished(); }
    std::chrono::seconds jitter() const { return m_jitter; }

private:
    void schedule(std::chrono::milliseconds delay);

    Check m_check;
    std::chrono::seconds m_jitter;
    std::shared_ptr<Clock> m_clock;
    std::unique_ptr<ScheduledCall> m_pending;
    QFuture<bool> m_inFlight;
    bool m_started = false;
    bool m_stopped = false;
};

} // namespace tarvo
