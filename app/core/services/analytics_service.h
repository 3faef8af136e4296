#pragma once

#include <QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>

#include <chrono>
#include <memory>
#include <optional>

namespace tarvo {

class BackendService;
class TelemetryPolicy;

// Usage events, queued and uploaded in batches of 50 while optional telemetry is on. The queue keeps
// at most 150 events (its oldest); a failed batch goes back to the front and is tried again with
// the next scheduled flush.
class AnalyticsService : public QObject, public std::enable_shared_from_this<AnalyticsService> {
    Q_OBJECT
public:
    AnalyticsService(std::shared_ptr<BackendService> backend, std::shared_ptr<TelemetryPolicy> policy,
                     std::chrono::milliseconds flushDelay = std::chrono::seconds(60), QObject* parent = nullptr);
    ~AnalyticsService() override;

    void track(const QString& eventType, const QVariantMap& data = {});
    // True when everything queued was delivered (or dropped because telemetry is off).
    QCoro::Task<bool> flush();
    void start();
    QCoro::Task<void> dispose();

    int queueLength() const { return m_queue.size(); }
    const QList<QVariantMap>& queue() const { return m_queue; }
    bool flushScheduled() const { return m_timer && m_timer->isActive(); }

    static constexpr int kBatchSize = 50;
    static constexpr int kMaxQueue = 150;

private:
    void scheduleFlush();
    void cancelTimer();
    QCoro::Task<void> runFlush(std::shared_ptr<QPromise<bool>> promise);

    std::shared_ptr<BackendService> m_backend;
    std::shared_ptr<TelemetryPolicy> m_policy;
    std::chrono::milliseconds m_flushDelay;
    QList<QVariantMap> m_queue;
    QPointer<QTimer> m_timer;
    std::optional<QFuture<bool>> m_inFlight;
    bool m_disposed = false;
    quint64 m_listenerId = 0;
};

} // namespace tarvo
