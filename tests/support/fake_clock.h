#pragma once

#include "core/utils/clock.h"

#include <QDateTime>
#include <QList>
#include <QPointer>

#include <map>
#include <memory>

namespace tarvo::test {

// A Clock whose time moves only when the test says so. Calls scheduled with callAfter run inside
// advance(), in order of their due time (then of scheduling), with now() set to their due time.
// Use from one thread.
class FakeClock : public Clock {
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 1, 15), QTime(12, 0)));
    ~FakeClock() override;

    QDateTime now() const override { return m_now; }
    std::unique_ptr<ScheduledCall> callAfter(std::chrono::milliseconds delay, QObject* context,
                                             std::function<void()> callback) override;

    void setNow(const QDateTime& now) { m_now = now; }
    // The current time for services that only read it; follows this clock while it lives.
    TimeSource timeSource() const
    {
        return [this] { return m_now; };
    }
    // Moves time forward by step, running every call that falls due on the way (also calls
    // scheduled by those calls, when they fall due within the step).
    void advance(std::chrono::milliseconds step);
    // Number of calls scheduled and not yet run or cancelled.
    int pendingCalls() const { return int(m_pending.size()); }
    // Due time of the earliest pending call, if any.
    std::optional<QDateTime> nextDue() const;
    // Due times of every pending call, earliest first.
    QList<QDateTime> dueTimes() const;

private:
    struct Pending {
        QPointer<QObject> context;
        bool hadContext = false;
        std::function<void()> callback;
    };
    class Call;
    friend class Call;

    QDateTime m_now;
    quint64 m_sequence = 0;
    // Key: (due msecs since epoch, sequence).
    std::map<std::pair<qint64, quint64>, Pending> m_pending;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace tarvo::test
