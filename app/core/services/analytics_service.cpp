/*
 * Queues usage events and uploads them in batches, either when a full batch has gathered or when a
 * single-shot timer fires. Both paths lead to flush, which starts one runFlush at a time and lets
 * later callers wait on the same future. Turning telemetry off empties the queue. Because uploads
 * suspend, the coroutines check a QPointer before touching the service again.
 */
#include "core/services/analytics_service.h"

#include "core/logging/app_logger.h"
#include "core/network/backend_service.h"
#include "core/network/telemetry_policy.h"

#include <QCoroFuture>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>

namespace tarvo {

AnalyticsService::AnalyticsService(std::shared_ptr<BackendService> backend, std::shared_ptr<TelemetryPolicy> policy,
                                   std::chrono::milliseconds flushDelay, QObject* parent)
    : QObject(parent), m_backend(std::move(backend)), m_policy(std::move(policy)), m_flushDelay(flushDelay)
{
    QPointer<AnalyticsService> guard(this);
    m_listenerId = m_policy->addListener([guard](bool enabled) {
        if (!guard || enabled)
            return;
        guard->cancelTimer();
        guard->m_queue.clear();
    });
}

AnalyticsService::~AnalyticsService()
{
    if (m_policy)
        m_policy->removeListener(m_listenerId);
}

void AnalyticsService::cancelTimer()
{
    if (m_timer) {
        m_timer->stop();
        m_timer->deleteLater();
        m_timer = nullptr;
    }
}

void AnalyticsService::scheduleFlush()
{
    if (m_disposed || m_queue.isEmpty()) {
        cancelTimer();
        return;
    }
    // A running timer is left alone, so a steady stream of events cannot keep pushing the flush
    // back.
    if (m_timer && m_timer->isActive())
        return;
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, timer] {
        if (m_timer == timer)
            m_timer = nullptr;
        timer->deleteLater();
        flush();
    });
    m_timer = timer;
    timer->start(m_flushDelay);
}

void AnalyticsService::track(const QString& eventType, const QVariantMap& data)
{
    if (!m_policy->optionalTelemetryEnabled())
        return;
    QVariantMap event{{QStringLiteral("event_type"), eventType}};
    if (!data.isEmpty())
        event.insert(QStringLiteral("event_data"),
                     QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(data)).toJson(QJsonDocument::Compact)));
    // Appended before the cut, so a full queue drops the newcomer: with 150 waiting, the 151st
    // event is the one removed.
    m_queue.append(event);
    if (m_queue.size() > kMaxQueue)
        m_queue = m_queue.mid(0, kMaxQueue);
    if (m_queue.size() >= kBatchSize)
        flush();
    else
        scheduleFlush();
}

QCoro::Task<bool> AnalyticsService::flush()
{
    cancelTimer();
    if (!m_policy->optionalTelemetryEnabled()) {
        m_queue.clear();
        co_return true;
    }
    // The future is taken before the run starts: a run that never waits (nothing queued, or a
    // backend that drops the batch itself) has finished and cleared m_inFlight when runFlush returns.
    QFuture<bool> future;
    if (m_inFlight) {
        future = *m_inFlight;
    } else {
        auto promise = std::make_shared<QPromise<bool>>();
        promise->start();
        future = promise->future();
        m_inFlight = future;
        runFlush(promise);
    }
    // From here on only the local future is used, so the service may be destroyed during the wait.
    if (!future.isFinished())
        co_await future;
    co_return future.resultCount() > 0 && future.result();
}

QCoro::Task<void> AnalyticsService::runFlush(std::shared_ptr<QPromise<bool>> promise)
{
    QPointer<AnalyticsService> self(this);
    bool delivered = true;
    while (self && !m_queue.isEmpty()) {
        const int n = std::min<int>(kBatchSize, m_queue.size());
        const QList<QVariantMap> batch = m_queue.mid(0, n);
        // Removed before the upload, so events tracked meanwhile queue up behind it and the loop
        // picks them up: 120 events go out as 50, 50 and 20.
        m_queue.remove(0, n);
        if (!m_policy->optionalTelemetryEnabled())
            continue; // counts as sent and is dropped
        QString failure;
        try {
            QCoro::Task<Result<void>> upload = m_backend->trackEvents(batch);
            const Result<void> result = co_await upload;
            if (!result.isSuccess())
                failure = result.exceptionOrNull()->toString();
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
        if (!self)
            break;
        if (!failure.isNull()) {
            // Back at the front to keep the order. If 120 events arrived during the upload, 50 +
            // 120 makes 170 and the newest 20 are cut.
            m_queue = batch + m_queue;
            if (m_queue.size() > kMaxQueue)
                m_queue = m_queue.mid(0, kMaxQueue);
            appLogger().debug(QStringLiteral("Analytics flush failed: ") + failure);
            delivered = false;
            break;
        }
        appLogger().debug(QStringLiteral("Analytics: flushed %1 events").arg(n));
    }
    if (self) {
        // Cleared before the promise finishes, so a caller resumed by it can start a new run
        // instead of joining this one. After a failure scheduleFlush sets up the retry.
        m_inFlight.reset();
        scheduleFlush();
    }
    promise->addResult(delivered);
    promise->finish();
}

void AnalyticsService::start()
{
    m_disposed = false;
    cancelTimer();
    track(QStringLiteral("app_open"));
}

// The closing event is tracked before m_disposed is set, and the flag then keeps scheduleFlush
// from arming another timer. If an upload is already running, flush joins it, and its loop also
// takes the closing event unless a batch fails first.
QCoro::Task<void> AnalyticsService::dispose()
{
    QPointer<AnalyticsService> self(this);
    track(QStringLiteral("app_close"));
    m_disposed = true;
    cancelTimer();
    co_await flush();
    if (self && m_policy)
        m_policy->removeListener(m_listenerId);
}

} // namespace tarvo
