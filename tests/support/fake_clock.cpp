/*
 * Runs scheduled callbacks on a time that moves only when advance is called. Pending calls sit in
 * a map ordered by due time, then by sequence number; advance takes them from the front, and a
 * handle erases its own entry when cancelled or destroyed.
 */
#include "support/fake_clock.h"

#include <QObject>

namespace tarvo::test {

class FakeClock::Call final : public ScheduledCall {
public:
    Call(FakeClock* clock, std::pair<qint64, quint64> key) : m_clock(clock), m_key(key), m_alive(clock->m_alive) {}
    ~Call() override { cancel(); }
    void cancel() override
    {
        // A handle may outlive the clock; the expired weak pointer then keeps m_clock from being
        // followed.
        if (!m_alive.expired())
            m_clock->m_pending.erase(m_key);
    }
    bool isActive() const override { return !m_alive.expired() && m_clock->m_pending.count(m_key) > 0; }

private:
    FakeClock* m_clock;
    std::pair<qint64, quint64> m_key;
    std::weak_ptr<bool> m_alive;
};

FakeClock::FakeClock(QDateTime start) : m_now(std::move(start)) {}

// Reset before the members go, since a pending callback may own a handle whose cancel would
// otherwise touch the map during its destruction.
FakeClock::~FakeClock() { m_alive.reset(); }

std::unique_ptr<ScheduledCall> FakeClock::callAfter(std::chrono::milliseconds delay, QObject* context,
                                                    std::function<void()> callback)
{
    // A negative delay counts as 0, and the sequence number keeps calls due together in scheduling
    // order.
    const auto key = std::make_pair(m_now.toMSecsSinceEpoch() + std::max<qint64>(0, delay.count()), m_sequence++);
    m_pending.emplace(key, Pending{QPointer<QObject>(context), context != nullptr, std::move(callback)});
    return std::make_unique<Call>(this, key);
}

void FakeClock::advance(std::chrono::milliseconds step)
{
    const qint64 target = m_now.toMSecsSinceEpoch() + step.count();
    while (!m_pending.empty() && m_pending.begin()->first.first <= target) {
        // Taken out first, so the callback can schedule or cancel freely. With time set to its due
        // moment, a call repeating every 100 ms fires at 100 and 200 during advance(250).
        auto node = m_pending.extract(m_pending.begin());
        m_now = QDateTime::fromMSecsSinceEpoch(node.key().first, m_now.timeSpec() == Qt::UTC ? Qt::UTC : Qt::LocalTime);
        Pending& call = node.mapped();
        if (call.hadContext && !call.context)
            continue;
        call.callback();
    }
    m_now = QDateTime::fromMSecsSinceEpoch(target, m_now.timeSpec() == Qt::UTC ? Qt::UTC : Qt::LocalTime);
}

std::optional<QDateTime> FakeClock::nextDue() const
{
    if (m_pending.empty())
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(m_pending.begin()->first.first);
}

QList<QDateTime> FakeClock::dueTimes() const
{
    QList<QDateTime> times;
    for (const auto& [key, pending] : m_pending)
        times << QDateTime::fromMSecsSinceEpoch(key.first);
    return times;
}

} // namespace tarvo::test
