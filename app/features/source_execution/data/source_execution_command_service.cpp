#include "features/source_execution/data/source_execution_command_service.h"

#include "core/services/process_work_admission_gate.h"
#include "features/source_execution/data/source_execution_repository.h"

#include <QCoroFuture>

namespace tarvo {

SourceExecutionCommandService::SourceExecutionCommandService(Dependencies dependencies) : m_deps(std::move(dependencies))
{
}

QCoro::Task<SourceExecutionAcceptanceResult> SourceExecutionCommandService::accept(SourceExecutionAcceptance acceptance)
{
    if (!m_deps.gate) {
        QCoro::Task<SourceExecutionAcceptanceResult> direct = acceptAdmitted(std::move(acceptance));
        co_return co_await std::move(direct);
    }
    std::function<QCoro::Task<SourceExecutionAcceptanceResult>()> body = [this, acceptance] {
        return acceptAdmitted(acceptance);
    };
    QCoro::Task<SourceExecutionAcceptanceResult> admitted = m_deps.gate->runWithWorkAdmission(std::move(body));
    co_return co_await std::move(admitted);
}

QCoro::Task<QList<SourceExecutionAcceptanceResult>> SourceExecutionCommandService::acceptBatch(BatchAcceptancePlan plan)
{
    if (!m_deps.gate) {
        QCoro::Task<QList<SourceExecutionAcceptanceResult>> direct = acceptBatchAdmitted(std::move(plan));
        co_return co_await std::move(direct);
    }
    std::function<QCoro::Task<QList<SourceExecutionAcceptanceResult>>()> body = [this, plan] {
        return acceptBatchAdmitted(plan);
    };
    QCoro::Task<QList<SourceExecutionAcceptanceResult>> admitted = m_deps.gate->runWithWorkAdmission(std::move(body));
    co_return co_await std::move(admitted);
}

QCoro::Task<SourceExecutionAcceptanceResult> SourceExecutionCommandService::acceptAdmitted(SourceExecutionAcceptance acceptance)
{
    if (m_deps.preflight) {
        QCoro::Task<> checking = m_deps.preflight(QList<SourceExecutionAcceptance>{acceptance});
        co_await std::move(checking);
    }
    QFuture<SourceExecutionAcceptanceResult> writing = m_deps.repository->acceptExplicit(std::move(acceptance));
    const SourceExecutionAcceptanceResult result = co_await writing;
    dispatchCommitted(result.executionId);
    co_return result;
}

QCoro::Task<QList<SourceExecutionAcceptanceResult>> SourceExecutionCommandService::acceptBatchAdmitted(BatchAcceptancePlan plan)
{
    if (!plan.canCommit())
        throw SourceExecutionAcceptanceDraftException(QStringLiteral("batch_plan_has_no_accepted_execution"));
    if (m_deps.preflight) {
        QCoro::Task<> checking = m_deps.preflight(plan.executions);
        co_await std::move(checking);
    }
    QFuture<QList<SourceExecutionAcceptanceResult>> writing = m_deps.repository->acceptExplicitBatch(plan.executions);
    const QList<SourceExecutionAcceptanceResult> results = co_await writing;
    for (const SourceExecutionAcceptanceResult& result : results)
        dispatchCommitted(result.executionId);
    co_return results;
}

void SourceExecutionCommandService::dispatchCommitted(const QString& executionId) const
{
    if (!m_deps.dispatch)
        return;
    try {
        m_deps.dispatch(executionId);
    } catch (...) {
        if (m_deps.dispatchFailed)
            m_deps.dispatchFailed(executionId, std::current_exception());
    }
}

} // namespace tarvo
