#pragma once

#include "features/source_execution/domain/source_preparation_permit_pool.h"
#include "features/youtube_playlist/domain/entities/source_preparation_step_outcome.h"

#include <QCoroTask>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QSet>
#include <QString>
#include <QStringList>

#include <deque>
#include <exception>
#include <functional>
#include <memory>

namespace tarvo {

class ProcessWorkAdmissionGate;

// Decides which execution takes the next preparation step: ids wait first in, first out, two
// steps run at once under the shared permit pool, an execution that has more work (or was notified
// while it ran) goes to the back of the queue, and the recoverable executions are notified again
// whenever process work is admitted once more after an update.
class SourcePreparationCoordinator : public QObject,
                                     public std::enable_shared_from_this<SourcePreparationCoordinator> {
    Q_OBJECT
public:
    using PrepareStep = std::function<QCoro::Task<SourcePreparationStepOutcome>(QString executionId)>;
    using RecoverableIds = std::function<QCoro::Task<QStringList>()>;
    // (execution id or a label such as "admission-recovery", the failure)
    using StepErrorHandler = std::function<void(const QString&, std::exception_ptr)>;

    static constexpr int kMaximumRunning = 2;

    SourcePreparationCoordinator(StepErrorHandler onStepError, std::shared_ptr<SourcePreparationPermitPool> permits,
                                 PrepareStep prepare, RecoverableIds recoverable,
                                 std::shared_ptr<ProcessWorkAdmissionGate> gate);
    ~SourcePreparationCoordinator() override;

    void notify(const QString& executionId);
    // Completes when nothing is queued or running; at once (from the event loop) when idle now.
    QFuture<void> whenIdle();
    bool isIdle() const { return m_running == 0 && m_queue.empty(); }
    QCoro::Task<> recover();
    void dispose();
    bool disposed() const { return m_disposed; }

    // The application's handler: "[Source preparation] <id> failed" at error level.
    static void logStepError(const QString& idOrLabel, std::exception_ptr error);

private:
    void pump();
    QCoro::Task<> runOne(QString executionId);
    void finish(const QString& executionId, SourcePreparationStepOutcome outcome);
    void reportStepError(const QString& idOrLabel, std::exception_ptr error);
    void onWorkAdmissionChanged();
    bool gateClosed() const;
    void completeIdleWaiters();

    StepErrorHandler m_onStepError;
    std::shared_ptr<SourcePreparationPermitPool> m_permits;
    PrepareStep m_prepare;
    RecoverableIds m_recoverable;
    std::shared_ptr<ProcessWorkAdmissionGate> m_gate;
    QMetaObject::Connection m_gateConnection;
    bool m_admissionClosed = false;
    std::deque<QString> m_queue;
    QSet<QString> m_queued;
    QSet<QString> m_runningIds;
    int m_running = 0;
    QSet<QString> m_rerun;
    QList<std::shared_ptr<QPromise<void>>> m_idleWaiters;
    bool m_disposed = false;
};

} // namespace tarvo
