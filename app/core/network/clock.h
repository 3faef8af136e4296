#pragma once

#include "core/utils/clock.h"

#include <QDateTime>

#include <functional>
#include <memory>

namespace tarvo {

// What services that only read the time (cooldowns, freshness, leases) take: the current
// instant. Production code uses the wall clock; tests hand in a ManualClock and move it.
using TimeSource = std::function<QDateTime()>;

inline TimeSource systemTimeSource()
{
    return [] { return QDateTime::currentDateTime(); };
}

// The time of a full Clock (one that also runs timers), for services that only read it.
inline TimeSource timeSourceOf(std::shared_ptr<Clock> clock)
{
    return [clock = std::move(clock)] { return clock->now(); };
}

// A time source that stands still until it is moved. Copies of timeSource() follow the same instant.
class ManualClock {
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(12, 0)))
        : m_now(std::make_shared<QDateTime>(std::move(start))) {}

    QDateTime now() const { return *m_now; }
    void set(const QDateTime& now) { *m_now = now; }
    void advanceMs(qint64 ms) { *m_now = m_now->addMSecs(ms); }
    void advanceSeconds(qint64 seconds) { *m_now = m_now->addSecs(seconds); }
    TimeSource timeSource() const
    {
        return [now = m_now] { return *now; };
    }

private:
    std::shared_ptr<QDateTime> m_now;
};

} // namespace tarvo
