#pragma once

#include "core/services/source_execution_due_work.h"
#include "features/source_execution/domain/source_live_watch_processor.h"

#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

namespace tarvo {

class SourceExecutionRepository;

namespace db {
class WatchQuery;
}

// The source executions as the due-work scheduler runs them: start-up recovery first, then one due
// live probe per tick, the next probe time and a wake-up whenever live work changes. Executions
// the live watch admits or the recovery left runnable go to the preparation hand-over, which the
// home screen's runtime binds; until it does they wait here, in order.
class SourceExecutionRuntime final : public SourceExecutionDueWork {
    Q_OBJECT
public:
    struct Dependencies {
        std::shared_ptr<SourceExecutionRepository> repository;
        std::shared_ptr<LiveMetadataProbe> probe;
        std::shared_ptr<ProcessWorkAdmissionGate> gate;
        std::shared_ptr<SourcePreparationPermitPool> preparationPermits;
        std::shared_ptr<SourcePreparationPermitPool> liveProbePermits;
        TimeSource now = systemTimeSource();
        // Shows the grouped executions' pending notices; none: nothing is announced.
        std::function<QCoro::Task<int>()> publishNotifications;
    };

    explicit SourceExecutionRuntime(Dependencies dependencies);
    ~SourceExecutionRuntime() override;

    QCoro::Task<SourceExecutionRecoveryResult> recoverAbandonedPreparation() override;
    QCoro::Task<int> publishPendingNotifications() override;
    QCoro::Task<SourceLiveWatchProcessOutcome> processOneDueLiveProbe() override;
    QCoro::Task<std::optional<QDateTime>> earliestNextLiveProbeAt() override;
    QCoro::Task<> resumeRecoveredExecutions() override;

    // Where an execution goes to be prepared; the ids handed over before are passed on at once.
    void setPreparationHandOver(std::function<void(QString executionId)> handOver);
    // Called once start-up recovery has ended (at once when it already has): no preparation step
    // may start before, since recovery treats every claim as stale.
    void setRecoveryFinished(std::function<void()> onFinished);
    bool recoveryFinished() const { return m_recoveryFinished; }
    const QString& runtimeOwnerId() const { return m_ownerId; }
    // Handed over so far and not yet passed on.
    const QStringList& waitingForPreparation() const { return m_waiting; }

private:
    void handOver(const QString& executionId);
    QCoro::Task<> resumeActive();

    Dependencies m_deps;
    QString m_ownerId;
    std::unique_ptr<SourceLiveWatchProcessor> m_processor;
    std::unique_ptr<db::WatchQuery> m_liveWork;
    std::function<void(QString)> m_handOver;
    QStringList m_waiting;
    bool m_recoveryFinished = false;
    std::function<void()> m_onRecoveryFinished;
};

} // namespace tarvo
