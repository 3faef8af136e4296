#pragma once

#include "features/source_execution/domain/batch_acceptance_planner.h"
#include "features/source_execution/domain/entities/source_execution_acceptance.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

#include <exception>
#include <functional>
#include <memory>

namespace tarvo {

class ProcessWorkAdmissionGate;
class SourceExecutionRepository;

// The one entry through which new source executions are committed: under a work lease of the
// admission gate, the destinations are checked, the executions written in one transaction, and
// only then each committed (or replayed) execution handed to the host to start. A failing hand-over
// is reported and never undoes what was committed.
class SourceExecutionCommandService {
public:
    struct Dependencies {
        std::shared_ptr<SourceExecutionRepository> repository;
        // Starts or wakes the preparation of a committed execution.
        std::function<void(QString executionId)> dispatch;
        // Refuses (throws) before anything is written.
        std::function<QCoro::Task<>(QList<SourceExecutionAcceptance>)> preflight;
        std::function<void(QString executionId, std::exception_ptr error)> dispatchFailed;
        // None: commands run without admission.
        std::shared_ptr<ProcessWorkAdmissionGate> gate;
    };
    explicit SourceExecutionCommandService(Dependencies dependencies);

    QCoro::Task<SourceExecutionAcceptanceResult> accept(SourceExecutionAcceptance acceptance);
    QCoro::Task<QList<SourceExecutionAcceptanceResult>> acceptBatch(BatchAcceptancePlan plan);

private:
    QCoro::Task<SourceExecutionAcceptanceResult> acceptAdmitted(SourceExecutionAcceptance acceptance);
    QCoro::Task<QList<SourceExecutionAcceptanceResult>> acceptBatchAdmitted(BatchAcceptancePlan plan);
    void dispatchCommitted(const QString& executionId) const;

    Dependencies m_deps;
};

} // namespace tarvo
