#include "startup/due_work_tick.h"

#include "core/logging/app_logger.h"
#include "core/services/process_work_admission_gate.h"
#include "core/utils/clock.h"
#include "features/downloads/presentation/providers/downloads_notifier.h"

#include <QCoroFuture>
#include <QPromise>

namespace tarvo {

DueWorkTick::DueWorkTick(Dependencies dependencies) : m_deps(std::move(dependencies))
{
    // Without a start-up recovery there is nothing for a run to wait for.
    QPromise<SourceExecutionRecoveryResult> done;
    done.start();
    done.addResult(SourceExecutionRecoveryResult{});
    done.finish();
    m_recovery = done.future();
}

void DueWorkTick::recoverOnStartup()
{
    if (m_recoveryStarted)
        return;
    m_recoveryStarted = true;
    auto promise = std::make_shared<QPromise<SourceExecutionRecoveryResult>>();
    promise->start();
    m_recovery = promise->future();
    QCoro::Task<> recovering = recover(shared_from_this(), promise);
    Q_UNUSED(recovering);
}

QCoro::Task<> DueWorkTick::recover(std::shared_ptr<DueWorkTick> self,
                                   std::shared_ptr<QPromise<SourceExecutionRecoveryResult>> promise)
{
    SourceExecutionRecoveryResult result;
    try {
        SourceExecutionDueWork& executions = *self->m_deps.executions;
        QCoro::Task<SourceExecutionRecoveryResult> recovering = executions.recoverAbandonedPreparation();
        result = co_await recovering;
        QCoro::Task<int> publishing = executions.publishPendingNotifications();
        co_await publishing;
        QCoro::Task<> resuming = executions.resumeRecoveredExecutions();
        co_await std::move(resuming);
    } catch (const std::exception& e) {
        appLogger().error(QStringLiteral("Durable source startup recovery failed; due work remains enabled"),
                          QString::fromUtf8(e.what()));
        result = {};
    }
    promise->addResult(result);
    promise->finish();
}

QCoro::Task<std::optional<QDateTime>> DueWorkTick::run()
{
    QCoro::Task<std::optional<QDateTime>> running = runHeld(shared_from_this());
    co_return co_await running;
}

QCoro::Task<std::optional<QDateTime>> DueWorkTick::runHeld(std::shared_ptr<DueWorkTick> self)
{
    const Dependencies& deps = self->m_deps;
    const std::shared_ptr<DownloadsNotifier> downloads = deps.downloads.lock();
    // Without the shell nothing due runs; its arrival wakes the scheduler again.
    if (!downloads || downloads->isDisposed() || (deps.mayRun && !deps.mayRun()))
        co_return std::nullopt;
    // Released on every way out of this run, a failure included.
    const ProcessWorkAdmissionGate::Lease lease = deps.gate->tryAcquireWork();
    if (!lease)
        co_return deps.clock->now().addSecs(30);

    QFuture<SourceExecutionRecoveryResult> recovery = self->m_recovery;
    co_await recovery;

    QCoro::Task<> starting = downloads->schedules().checkAndStartScheduledDownloads();
    co_await starting;

    SourceExecutionDueWork& executions = *deps.executions;
    QCoro::Task<SourceLiveWatchProcessOutcome> probing = executions.processOneDueLiveProbe();
    const SourceLiveWatchProcessOutcome outcome = co_await probing;
    const bool probed = outcome != SourceLiveWatchProcessOutcome::noWork;
    if (probed) {
        QCoro::Task<int> publishing = executions.publishPendingNotifications();
        co_await publishing;
    }
    QCoro::Task<std::optional<QDateTime>> reading = executions.earliestNextLiveProbeAt();
    const std::optional<QDateTime> probeAt = co_await reading;
    // Several probes due at once run back to back, not one per fallback delay.
    if (probed && probeAt && *probeAt <= deps.clock->now() && deps.wake)
        deps.wake();
    co_return earlierDueTime(downloads->schedules().earliestScheduledDownloadAt(), probeAt);
}

std::optional<QDateTime> DueWorkTick::earlierDueTime(const std::optional<QDateTime>& download,
                                                     const std::optional<QDateTime>& probe)
{
    if (!download)
        return probe;
    if (!probe)
        return download;
    return *download < *probe ? download : probe;
}

} // namespace tarvo
