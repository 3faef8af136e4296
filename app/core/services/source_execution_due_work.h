#pragma once

#include "core/providers/provider_container.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>

#include <optional>

namespace tarvo {

// Counts of what the start-up recovery of source executions repaired; all 0 when it repaired nothing
// or failed.
struct SourceExecutionRecoveryResult {
    int items = 0;
    int downloads = 0;
    bool operator==(const SourceExecutionRecoveryResult&) const = default;
};

// What one live-watch pass did: nothing (work not admitted, or nothing due); the stream was handed
// to preparation; the next probe time was written; the item's watch stopped; or the outcome could
// not be written (the claim no longer held, or the execution ended meanwhile).
enum class SourceLiveWatchProcessOutcome { noWork, admitted, scheduled, terminal, stale };

// The durable source executions as the due-work scheduler meets them: their start-up recovery, the
// live-watch probes that fall due by time and the notifications those leave behind. The provider
// answers that there is nothing to recover and nothing due until the composition root binds the
// executions' runtime.
class SourceExecutionDueWork : public QObject {
    Q_OBJECT
public:
    // Repairs items and downloads a previous run left half-prepared.
    virtual QCoro::Task<SourceExecutionRecoveryResult> recoverAbandonedPreparation() = 0;
    // Shows the pending execution notifications; how many it showed.
    virtual QCoro::Task<int> publishPendingNotifications() = 0;
    // Claims and runs at most one due live-watch probe.
    virtual QCoro::Task<SourceLiveWatchProcessOutcome> processOneDueLiveProbe() = 0;
    // When the next live-watch probe falls due; none when none waits.
    virtual QCoro::Task<std::optional<QDateTime>> earliestNextLiveProbeAt() = 0;
    // Runs again the executions the recovery left runnable; throws when they cannot be read, which
    // fails the recovery.
    virtual QCoro::Task<> resumeRecoveredExecutions() = 0;

Q_SIGNALS:
    // The live-watch work changed: the next probe time may have moved.
    void liveWorkChanged();
    // The change stream broke; no more liveWorkChanged follow.
    void liveWorkStreamFailed(const QString& error);
};

class NoSourceExecutions final : public SourceExecutionDueWork {
public:
    QCoro::Task<SourceExecutionRecoveryResult> recoverAbandonedPreparation() override { co_return {}; }
    QCoro::Task<int> publishPendingNotifications() override { co_return 0; }
    QCoro::Task<SourceLiveWatchProcessOutcome> processOneDueLiveProbe() override
    {
        co_return SourceLiveWatchProcessOutcome::noWork;
    }
    QCoro::Task<std::optional<QDateTime>> earliestNextLiveProbeAt() override { co_return std::nullopt; }
    QCoro::Task<> resumeRecoveredExecutions() override { co_return; }
};

inline const Provider<SourceExecutionDueWork> sourceExecutionDueWorkProvider{
    [](ProviderRef&) -> std::shared_ptr<SourceExecutionDueWork> { return std::make_shared<NoSourceExecutions>(); },
    "sourceExecutionDueWorkProvider"};

} // namespace tarvo
