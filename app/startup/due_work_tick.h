#pragma once

#include "core/services/source_execution_due_work.h"

#include <QCoroTask>
#include <QDateTime>
#include <QFuture>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

class Clock;
class DownloadsNotifier;
class ProcessWorkAdmissionGate;

// One run of the due-work scheduler: starts the scheduled downloads that are due and at most one
// due live-watch probe, then names the next moment anything falls due. Each run holds a work lease
// for its whole length, so an update install never starts under it; a run that finds the gate
// closed only asks to come back in 30 seconds. No run starts work before the start-up recovery of
// source executions has ended.
class DueWorkTick : public std::enable_shared_from_this<DueWorkTick> {
public:
    struct Dependencies {
        std::shared_ptr<Clock> clock;
        std::shared_ptr<ProcessWorkAdmissionGate> gate;
        std::weak_ptr<DownloadsNotifier> downloads;
        std::shared_ptr<SourceExecutionDueWork> executions;
        // Runs the scheduler again right after the current run.
        std::function<void()> wake;
        // Whether due work may run now (the shell stands); none: always.
        std::function<bool()> mayRun;
    };

    explicit DueWorkTick(Dependencies dependencies);

    // Starts the start-up recovery (once); it always ends with a result, the empty one on failure.
    void recoverOnStartup();
    QFuture<SourceExecutionRecoveryResult> recovery() const { return m_recovery; }

    // The scheduler's callback: the next due time, or none when only a wake should run it again.
    QCoro::Task<std::optional<QDateTime>> run();

    // The earlier of the two; on a tie the probe's.
    static std::optional<QDateTime> earlierDueTime(const std::optional<QDateTime>& download,
                                                   const std::optional<QDateTime>& probe);

private:
    static QCoro::Task<> recover(std::shared_ptr<DueWorkTick> self, std::shared_ptr<QPromise<SourceExecutionRecoveryResult>> promise);
    static QCoro::Task<std::optional<QDateTime>> runHeld(std::shared_ptr<DueWorkTick> self);

    Dependencies m_deps;
    QFuture<SourceExecutionRecoveryResult> m_recovery;
    bool m_recoveryStarted = false;
};

} // namespace tarvo
