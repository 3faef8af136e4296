#pragma once

#include <QDateTime>

#include <functional>
#include <memory>

namespace tarvo {

// The time source of services whose behaviour depends on elapsed time (cooldowns, freshness,
// leases). Production code uses the wall clock; tests hand in a ManualClock and move it.
using Clock = std::function<QDateTime()>;

inline Clock systemClock()
{
    return [] { return QDateTime::currentDateTime(); };
}

// A clock that stands still until it is moved. Copies of clock() follow the same instant.
class ManualClock {
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(12, 0)))
        : m_now(std::make_shared<QDateTime>(std::move(start))) {}

    QDateTime now() const { return *m_now; }
    void set(const QDateTime& now) { *m_now = now; }
    void advanceMs(qint64 ms) { *m_now = m_now->addMSecs(ms); }
    void advanceSeconds(qint64 seconds) { *m_now = m_now->addSecs(seconds); }
    Clock clock() const
    {
        return [now = m_now] { return *now; };
    }

private:
    std::shared_ptr<QDateTime> m_now;
};

} // namespace tarvo
