#pragma once

#include <QDateTime>

#include <chrono>
#include <functional>
#include <memory>

class QObject;

namespace tarvo {

// A call scheduled on a Clock; destroying the handle (or cancel()) stops it from running.
class ScheduledCall {
public:
    virtual ~ScheduledCall() = default;
    virtual void cancel() = 0;
    virtual bool isActive() const = 0;
};

// Time and timers as services see them. Services with timers take a Clock so that tests can move
// time with a fake instead of waiting; the default is the system clock.
class Clock {
public:
    virtual ~Clock() = default;

    // The current local date and time.
    virtual QDateTime now() const = 0;
    qint64 currentMSecsSinceEpoch() const { return now().toMSecsSinceEpoch(); }

    // Runs callback once, after delay, on context's thread, unless the returned handle is
    // destroyed or cancelled first, or context is destroyed.
    [[nodiscard]] virtual std::unique_ptr<ScheduledCall> callAfter(std::chrono::milliseconds delay, QObject* context,
                                                                   std::function<void()> callback) = 0;
};

// What code that only reads the time (cooldowns, freshness, leases, log file days) takes: the
// current instant. Tests hand in a fake clock's time source and move it.
using TimeSource = std::function<QDateTime()>;

inline TimeSource systemTimeSource()
{
    return [] { return QDateTime::currentDateTime(); };
}

// The real clock: QDateTime::currentDateTime() and QTimer.
std::shared_ptr<Clock> systemClock();

} // namespace tarvo
