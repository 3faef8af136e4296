#pragma once

#include "core/utils/clock.h"

#include <QHash>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

// The back-off timers of automatic retries: at most one pending timer per download, on the
// holder's clock. A download may be retried three times; attempt n waits 30 s * 2^n.
class RetrySchedulerService : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxRetries = 3;
    static constexpr std::chrono::seconds kBaseDelay{30};

    explicit RetrySchedulerService(std::shared_ptr<Clock> clock, QObject* parent = nullptr);

    // attempt is the download's retry count as stored when it failed. The timer waits the
    // back-off of attempt, or minimumDelay when that is longer, and replaces any earlier timer of
    // the download; from attempt kMaxRetries on nothing is scheduled.
    void scheduleRetry(int attempt, qint64 downloadId, std::optional<std::chrono::milliseconds> minimumDelay,
                       std::function<void(qint64)> callback);
    static std::chrono::milliseconds getBackoffDuration(int attempt);
    void cancelRetry(qint64 downloadId);
    bool hasPendingRetry(qint64 downloadId) const;
    void cancelAll();
    QList<qint64> pendingIds() const { return m_timers.keys(); }

private:
    std::shared_ptr<Clock> m_clock;
    QHash<qint64, std::shared_ptr<ScheduledCall>> m_timers;
};

} // namespace tarvo
