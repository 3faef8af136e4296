/*
 * Connects the live-watch processor, the repository and the preparation step for a due-work
 * scheduler. Execution ids arrive from two directions, the processor's admissions and the
 * repository's active list after recovery. Both end in handOver, which passes an id on, or queues
 * it in m_waiting until a callback is bound. The recovery flag and its callback may also come in
 * either order: whichever arrives last triggers the call.
 */
#include "features/source_execution/data/source_execution_runtime.h"

#include "core/database/app_database.h"
#include "core/logging/app_logger.h"
#include "features/source_execution/data/source_execution_repository.h"
#include "features/source_execution/domain/source_live_watch_processor.h"

#include <QCoroFuture>

namespace tarvo {

SourceExecutionRuntime::SourceExecutionRuntime(Dependencies dependencies)
    : m_deps(std::move(dependencies)), m_ownerId(SourceLiveWatchProcessor::newRuntimeOwnerId())
{
    SourceLiveWatchProcessor::Dependencies processor;
    processor.store = m_deps.repository;
    processor.probe = m_deps.probe;
    processor.runtimeOwnerId = m_ownerId;
    processor.gate = m_deps.gate;
    processor.preparationPermits = m_deps.preparationPermits;
    processor.liveProbePermits = m_deps.liveProbePermits;
    processor.now = m_deps.now;
    QPointer<SourceExecutionRuntime> self(this);
    // After this tick, never inside the completion that admitted it.
    processor.onAdmitted = [self](QString executionId) {
        QMetaObject::invokeMethod(
            self.data(), [self, executionId] {
                // Tested when the queued call runs, which is later than when it was posted.
                if (self)
                    self->handOver(executionId);
            },
            Qt::QueuedConnection);
    };
    m_processor = std::make_unique<SourceLiveWatchProcessor>(std::move(processor));

    m_liveWork = m_deps.repository->watchLiveWorkRevision(this);
    connect(m_liveWork.get(), &db::WatchQuery::changed, this, [this] { Q_EMIT liveWorkChanged(); });
    connect(m_liveWork.get(), &db::WatchQuery::failed, this,
            [this](const QString& error) { Q_EMIT liveWorkStreamFailed(error); });
    // Started after both signals are connected, so that an early result or failure finds its
    // listener.
    m_liveWork->start();
}

// Defined here because the header only forward-declares db::WatchQuery, and unique_ptr needs the
// complete type to delete it.
SourceExecutionRuntime::~SourceExecutionRuntime() = default;

QCoro::Task<SourceExecutionRecoveryResult> SourceExecutionRuntime::recoverAbandonedPreparation()
{
    QCoro::Task<SourceExecutionRecoveryResult> recovering = m_deps.repository->recoverAbandonedPreparation();
    co_return co_await recovering;
}

QCoro::Task<SourceLiveWatchProcessOutcome> SourceExecutionRuntime::processOneDueLiveProbe()
{
    QCoro::Task<SourceLiveWatchProcessResult> processing = m_processor->processOneDue();
    const SourceLiveWatchProcessResult result = co_await processing;
    co_return result.outcome;
}

QCoro::Task<std::optional<QDateTime>> SourceExecutionRuntime::earliestNextLiveProbeAt()
{
    QFuture<std::optional<QDateTime>> reading = m_deps.repository->earliestNextLiveProbeAt();
    co_return co_await reading;
}

void SourceExecutionRuntime::setRecoveryFinished(std::function<void()> onFinished)
{
    m_onRecoveryFinished = std::move(onFinished);
    if (m_recoveryFinished && m_onRecoveryFinished)
        m_onRecoveryFinished();
}

QCoro::Task<> SourceExecutionRuntime::resumeRecoveredExecutions()
{
    if (!m_recoveryFinished) {
        // Set before the callback runs, so a callback that asks recoveryFinished() reads true. A
        // second call skips this block but still resumes the active executions.
        m_recoveryFinished = true;
        if (m_onRecoveryFinished)
            m_onRecoveryFinished();
    }
    QCoro::Task<> resuming = resumeActive();
    co_await std::move(resuming);
}

QCoro::Task<> SourceExecutionRuntime::resumeActive()
{
    QPointer<SourceExecutionRuntime> self(this);
    // A failed reading goes to the start-up recovery that asked, not to the live-work stream,
    // which goes on undisturbed.
    QFuture<QStringList> reading = m_deps.repository->activeExecutionIds();
    const QStringList ids = co_await reading;
    // The runtime may have been destroyed while the reading was pending; handOver would then touch
    // dead members.
    if (!self)
        co_return;
    for (const QString& id : ids)
        handOver(id);
}

void SourceExecutionRuntime::setPreparationHandOver(std::function<void(QString)> handOver)
{
    m_handOver = std::move(handOver);
    if (!m_handOver)
        return;
    // Emptied before the ids are passed on, so a callback that re-enters this class cannot change
    // the list being walked.
    const QStringList waiting = std::exchange(m_waiting, {});
    for (const QString& id : waiting)
        m_handOver(id);
}

void SourceExecutionRuntime::handOver(const QString& executionId)
{
    if (m_handOver) {
        m_handOver(executionId);
        return;
    }
    // Repeats are dropped only while waiting: an id both admitted and listed by recovery queues
    // once. With a callback bound, a repeat goes straight through.
    if (!m_waiting.contains(executionId))
        m_waiting << executionId;
}

QCoro::Task<int> SourceExecutionRuntime::publishPendingNotifications()
{
    if (!m_deps.publishNotifications)
        co_return 0;
    // The local copy lives in this coroutine's frame, which keeps a coroutine lambda's captures
    // alive while it is suspended.
    const std::function<QCoro::Task<int>()> publish = m_deps.publishNotifications;
    QCoro::Task<int> publishing = publish();
    co_return co_await std::move(publishing);
}

} // namespace tarvo
