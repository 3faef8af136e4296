#include "core/utils/clock.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

namespace tarvo {

namespace {

class TimerCall final : public ScheduledCall {
public:
    TimerCall(std::chrono::milliseconds delay, QObject* context, std::function<void()> callback)
    {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        QPointer<QObject> guard(context);
        QObject::connect(&m_timer, &QTimer::timeout, context, [guard, callback = std::move(callback)] {
            if (guard)
                callback();
        });
        m_timer.start(delay);
    }
    void cancel() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    std::unique_ptr<ScheduledCall> callAfter(std::chrono::milliseconds delay, QObject* context,
                                             std::function<void()> callback) override
    {
        return std::make_unique<TimerCall>(delay, context, std::move(callback));
    }
};

} // namespace

std::shared_ptr<Clock> systemClock()
{
    static const std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
    return clock;
}

} // namespace tarvo
