#include "features/downloads/domain/services/retry_scheduler_service.h"

#include "core/logging/app_logger.h"

#include <algorithm>

namespace tarvo {

RetrySchedulerService::RetrySchedulerService(std::shared_ptr<Clock> clock, QObject* parent)
    : QObject(parent), m_clock(std::move(clock))
{
}

std::chrono::milliseconds RetrySchedulerService::getBackoffDuration(int attempt)
{
    // Shifts are bounded: callers pass stored counts, which a damaged row could make huge.
    const int exponent = std::clamp(attempt, 0, 20);
    return std::chrono::duration_cast<std::chrono::milliseconds>(kBaseDelay) * (qint64(1) << exponent);
}

void RetrySchedulerService::scheduleRetry(int attempt, qint64 downloadId,
                                          std::optional<std::chrono::milliseconds> minimumDelay,
                                          std::function<void(qint64)> callback)
{
    if (attempt >= kMaxRetries) {
        appLogger().warning(QStringLiteral("⚠️ [Retry] Download %1 exceeded max retries (%2)").arg(downloadId).arg(kMaxRetries));
        return;
    }
    cancelRetry(downloadId);
    std::chrono::milliseconds delay = getBackoffDuration(attempt);
    if (minimumDelay && delay < *minimumDelay)
        delay = *minimumDelay;
    appLogger().info(QStringLiteral("⏳ [Retry] Scheduling download %1 retry %2/%3 in %4s")
                         .arg(downloadId)
                         .arg(attempt + 1)
                         .arg(kMaxRetries)
                         .arg(std::chrono::duration_cast<std::chrono::seconds>(delay).count()));
    std::unique_ptr<ScheduledCall> call =
        m_clock->callAfter(delay, this, [this, downloadId, callback = std::move(callback)] {
            // The entry goes first: the callback may schedule the download again. The timer that
            // is firing is destroyed on a later turn of the event loop, not inside its own call.
            std::shared_ptr<ScheduledCall> self = m_timers.take(downloadId);
            QMetaObject::invokeMethod(this, [self] {}, Qt::QueuedConnection);
            callback(downloadId);
        });
    m_timers.insert(downloadId, std::shared_ptr<ScheduledCall>(std::move(call)));
}

void RetrySchedulerService::cancelRetry(qint64 downloadId)
{
    if (const std::shared_ptr<ScheduledCall> timer = m_timers.take(downloadId))
        timer->cancel();
}

bool RetrySchedulerService::hasPendingRetry(qint64 downloadId) const
{
    return m_timers.contains(downloadId);
}

void RetrySchedulerService::cancelAll()
{
    for (const std::shared_ptr<ScheduledCall>& timer : std::as_const(m_timers))
        timer->cancel();
    m_timers.clear();
}

} // namespace tarvo
