#include "features/source_execution/domain/source_preparation_coordinator.h"

#include "core/errors/caught_error_text.h"
#include "core/logging/app_logger.h"
#include "core/services/process_work_admission_gate.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

namespace tarvo {

SourcePreparationCoordinator::SourcePreparationCoordinator(StepErrorHandler onStepError,
                                                           std::shared_ptr<SourcePreparationPermitPool> permits,
                                                           PrepareStep prepare, RecoverableIds recoverable,
                                                           std::shared_ptr<ProcessWorkAdmissionGate> gate)
    : m_onStepError(std::move(onStepError)),
      m_permits(permits ? std::move(permits)
                        : std::make_shared<SourcePreparationPermitPool>(kMaximumRunning)),
      m_prepare(std::move(prepare)), m_recoverable(std::move(recoverable)), m_gate(std::move(gate))
{
    if (m_gate) {
        m_admissionClosed = gateClosed();
        m_gateConnection = connect(m_gate.get(), &ProcessWorkAdmissionGate::changed, this,
                                   &SourcePreparationCoordinator::onWorkAdmissionChanged);
    }
}

SourcePreparationCoordinator::~SourcePreparationCoordinator()
{
    m_disposed = true;
    for (const auto& waiter : std::as_const(m_idleWaiters))
        waiter->finish();
}

void SourcePreparationCoordinator::notify(const QString& executionId)
{
    const QString id = executionId.trimmed();
    if (m_disposed || id.isEmpty())
        return;
    if (m_runningIds.contains(id)) {
        m_rerun.insert(id);
        return;
    }
    if (!m_queued.contains(id)) {
        m_queued.insert(id);
        m_queue.push_back(id);
    }
    pump();
}

void SourcePreparationCoordinator::pump()
{
    while (!m_disposed && m_running < kMaximumRunning && !m_queue.empty()) {
        const QString id = m_queue.front();
        m_queue.pop_front();
        m_queued.remove(id);
        if (m_runningIds.contains(id))
            continue;
        m_runningIds.insert(id);
        ++m_running;
        // The step's task is kept alive by the connection until it ends; it never throws.
        QCoro::connect(runOne(id), this, [] {});
    }
    if (m_running == 0 && m_queue.empty())
        completeIdleWaiters();
}

QCoro::Task<> SourcePreparationCoordinator::runOne(QString executionId)
{
    const std::shared_ptr<SourcePreparationCoordinator> keep = weak_from_this().lock();
    SourcePreparationStepOutcome outcome = SourcePreparationStepOutcome::blocked;
    std::exception_ptr failure;
    try {
        const PrepareStep prepare = m_prepare;
        std::function<QCoro::Task<SourcePreparationStepOutcome>()> step = [prepare, executionId] {
            return prepare(executionId);
        };
        QCoro::Task<SourcePreparationStepOutcome> run = m_permits->withPermit(std::move(step));
        outcome = co_await run;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        reportStepError(executionId, failure);
    finish(executionId, outcome);
}

void SourcePreparationCoordinator::finish(const QString& executionId, SourcePreparationStepOutcome outcome)
{
    m_runningIds.remove(executionId);
    --m_running;
    const bool rerun = m_rerun.remove(executionId);
    if (!m_disposed && (outcome == SourcePreparationStepOutcome::moreWork || rerun) &&
        !m_queued.contains(executionId)) {
        m_queued.insert(executionId);
        m_queue.push_back(executionId);
    }
    pump();
}

void SourcePreparationCoordinator::reportStepError(const QString& idOrLabel, std::exception_ptr error)
{
    // A throwing handler must not leave the detached step: it would end the process.
    try {
        if (m_onStepError)
            m_onStepError(idOrLabel, error);
    } catch (...) {
        appLogger().error(QStringLiteral("[Source preparation] error handler failed for ") + idOrLabel,
                          caughtErrorText(std::current_exception()));
    }
}

void SourcePreparationCoordinator::logStepError(const QString& idOrLabel, std::exception_ptr error)
{
    appLogger().error(QStringLiteral("[Source preparation] ") + idOrLabel + QStringLiteral(" failed"),
                      caughtErrorText(error));
}

QFuture<void> SourcePreparationCoordinator::whenIdle()
{
    auto waiter = std::make_shared<QPromise<void>>();
    waiter->start();
    QFuture<void> future = waiter->future();
    if (isIdle()) {
        QMetaObject::invokeMethod(this, [waiter] { waiter->finish(); }, Qt::QueuedConnection);
        return future;
    }
    m_idleWaiters.append(waiter);
    return future;
}

void SourcePreparationCoordinator::completeIdleWaiters()
{
    const QList<std::shared_ptr<QPromise<void>>> waiters = std::exchange(m_idleWaiters, {});
    for (const auto& waiter : waiters)
        waiter->finish();
}

QCoro::Task<> SourcePreparationCoordinator::recover()
{
    if (!m_recoverable)
        co_return;
    const std::shared_ptr<SourcePreparationCoordinator> keep = weak_from_this().lock();
    QPointer<SourcePreparationCoordinator> self(this);
    QCoro::Task<QStringList> reading = m_recoverable();
    const QStringList ids = co_await reading;
    if (!self)
        co_return;
    for (const QString& id : ids)
        notify(id);
}

bool SourcePreparationCoordinator::gateClosed() const
{
    return m_gate && (m_gate->installHeld() || m_gate->updateRequired());
}

void SourcePreparationCoordinator::onWorkAdmissionChanged()
{
    const bool closedNow = gateClosed();
    if (m_admissionClosed && !closedNow && !m_disposed) {
        QTimer::singleShot(0, this, [this] {
            if (m_disposed || gateClosed())
                return;
            QCoro::connect(
                [](SourcePreparationCoordinator* self) -> QCoro::Task<> {
                    try {
                        QCoro::Task<> run = self->recover();
                        co_await run;
                    } catch (...) {
                        self->reportStepError(QStringLiteral("admission-recovery"), std::current_exception());
                    }
                }(this),
                this, [] {});
        });
    }
    m_admissionClosed = closedNow;
}

void SourcePreparationCoordinator::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    QObject::disconnect(m_gateConnection);
    m_queue.clear();
    m_queued.clear();
    m_rerun.clear();
    if (m_running == 0)
        completeIdleWaiters();
}

} // namespace tarvo
