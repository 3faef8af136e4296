#pragma once

#include "core/utils/clock.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

// One re-arming timer for due work: runs its callback now when woken, then again at the time the
// callback names (or after the fallback delay when that time has passed or the run failed). A run
// never overlaps another; a wake during a run becomes exactly one follow-up run.
class DownloadSchedulerService : public QObject {
    Q_OBJECT
public:
    // Answers when it wants to run next; none: only when woken.
    using Callback = std::function<QCoro::Task<std::optional<QDateTime>>()>;
    using ErrorHandler = std::function<void(const QString& error)>;

    DownloadSchedulerService(std::shared_ptr<Clock> clock, ErrorHandler onError,
                             std::chrono::milliseconds fallbackDelay = std::chrono::seconds(30));
    ~DownloadSchedulerService() override;

    void start(Callback callback);
    void wake();
    void stop();

    bool isRunning() const { return m_running; }
    bool isArmed() const { return m_timer && m_timer->isActive(); }

private:
    QCoro::Task<> runAndRearm(quint64 generation);
    void arm(std::chrono::milliseconds delay, quint64 generation);

    std::shared_ptr<Clock> m_clock;
    ErrorHandler m_onError;
    std::chrono::milliseconds m_fallbackDelay;
    std::unique_ptr<ScheduledCall> m_timer;
    Callback m_callback;
    bool m_running = false;
    bool m_inFlight = false;
    bool m_rerunRequested = false;
    quint64 m_generation = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace tarvo
