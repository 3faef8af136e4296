#pragma once

#include "core/services/source_execution_due_work.h"
#include "core/utils/clock.h"
#include "features/source_execution/domain/live_probe_observation.h"
#include "features/source_execution/domain/live_watch_cadence_policy.h"
#include "features/source_execution/domain/source_preparation_permit_pool.h"

#include <QCoroTask>
#include <QFuture>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

class ProcessWorkAdmissionGate;

// The live-watch half of the execution repository, as the processor needs it.
class SourceLiveWatchStore {
public:
    virtual ~SourceLiveWatchStore() = default;
    virtual QFuture<std::optional<SourceLiveProbeClaim>> claimDueLiveProbe(QDateTime now, QString attemptId,
                                                                           QString runtimeOwnerId) = 0;
    virtual QFuture<bool> completeLiveProbe(SourceLiveProbeClaim claim, LiveWatchDecision decision, QDateTime now,
                                            LiveProbeObservation observation) = 0;
};

struct SourceLiveWatchProcessResult {
    SourceLiveWatchProcessOutcome outcome = SourceLiveWatchProcessOutcome::noWork;
    std::optional<QString> executionId;
    bool operator==(const SourceLiveWatchProcessResult&) const = default;
};

// Runs the live watch one probe at a time: lease the most overdue item, probe it, decide, write
// the outcome back and hand an admitted stream to preparation. The schedule itself is the items'
// next probe times; the processor keeps none.
class SourceLiveWatchProcessor {
public:
    struct Dependencies {
        std::shared_ptr<SourceLiveWatchStore> store;
        std::shared_ptr<LiveMetadataProbe> probe;
        QString runtimeOwnerId;
        // Called with the execution id, not awaited.
        std::function<void(QString)> onAdmitted;
        std::shared_ptr<ProcessWorkAdmissionGate> gate;
        // Own pools of 2 and 1 when absent.
        std::shared_ptr<SourcePreparationPermitPool> preparationPermits;
        std::shared_ptr<SourcePreparationPermitPool> liveProbePermits;
        TimeSource now = systemTimeSource();
        // A version-4 UUID when unset.
        std::function<QString()> newAttemptId;
    };

    explicit SourceLiveWatchProcessor(Dependencies dependencies);

    // Failures of the store reach the caller after the permits and the work lease went back.
    QCoro::Task<SourceLiveWatchProcessResult> processOneDue();

    // "app-" followed by a version-4 UUID.
    static QString newRuntimeOwnerId();

private:
    QCoro::Task<SourceLiveWatchProcessResult> processWithPermits();

    Dependencies m_deps;
};

} // namespace tarvo
