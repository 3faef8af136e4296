#pragma once

#include "core/services/source_execution_due_work.h"
#include "core/update/source_execution_activity.h"
#include "core/utils/clock.h"
#include "features/source_execution/domain/live_probe_observation.h"
#include "features/source_execution/domain/live_watch_cadence_policy.h"
#include "features/source_execution/domain/entities/source_execution_acceptance.h"
#include "features/source_execution/domain/repositories/source_organization_retry.h"
#include "features/source_execution/domain/source_execution_notification.h"
#include "features/source_execution/domain/source_live_watch_processor.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>

#include <QFuture>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

namespace db {
class AppDatabase;
class WatchQuery;
} // namespace db

// A download's workspace that a reset left without an owner.
struct SourceDiscardedWorkspace {
    qint64 downloadId = 0;
    QString tempDir;
    bool operator==(const SourceDiscardedWorkspace&) const = default;
};

struct SourceLiveRequeue {
    bool requeued = false;
    QList<SourceDiscardedWorkspace> workspaces;
};

struct SourceExecutionRecoveryReport {
    SourceExecutionRecoveryResult result;
    QList<SourceDiscardedWorkspace> workspaces;
};

// The source executions' own gateway to the execution tables: how much durable work runs, the
// control intent of the updater and the library organisation's claimed steps. The organisation
// steps are compare-and-set updates, so two preparers racing for one execution see one success.
class SourceExecutionRepository : public SourceExecutionActivity, public SourceLiveWatchStore, public SourceOrganizationRetry {
public:
    // Deletes a download's workspace (the engine's discardTempDownload); true when it is gone.
    using DiscardWorkspace = std::function<QCoro::Task<bool>(qint64 downloadId, QString tempDir)>;

    explicit SourceExecutionRepository(std::shared_ptr<db::AppDatabase> database, TimeSource now = systemTimeSource(),
                                       DiscardWorkspace discardWorkspace = {});

    // Validates, then stores the execution in one transaction; a re-submission of the same payload
    // answers the stored execution (replayed). Fails with SourceExecutionAcceptanceConflict.
    QFuture<SourceExecutionAcceptanceResult> acceptExplicit(SourceExecutionAcceptance acceptance);
    // All acceptances of one batch, stored completely or not at all.
    QFuture<QList<SourceExecutionAcceptanceResult>> acceptExplicitBatch(QList<SourceExecutionAcceptance> acceptances);

    QFuture<SourceExecutionActivitySnapshot> getActivitySnapshot(QSet<qint64> activeDownloadIds = {}) override;
    QFuture<QStringList> activeExecutionIds() override;
    // Never overwrites "cancel" and never touches a finished execution.
    QFuture<bool> setControlIntent(QString executionId, QString intent) override;
    // Emits the number of active executions (an int) after each change of sessions, items or
    // downloads that changes it.
    std::unique_ptr<db::WatchQuery> watchActiveExecutionCount(QObject* parent = nullptr) override;

    QFuture<bool> claimOrganizationPreparation(QString executionId);
    QFuture<bool> completeOrganizationPreparation(QString executionId, std::optional<QString> collectionId,
                                                  std::optional<QString> collectionPath,
                                                  std::optional<QString> playerPlaylistId);
    // Throws ArgumentError ("errorCode") for a blank code, before anything is written.
    QFuture<bool> failOrganizationPreparation(QString executionId,
                                              QString errorCode = QStringLiteral("organization_preparation_failed"));
    // destinationPath: absent keeps the stored one; present (also as none) replaces it.
    QFuture<bool> retryOrganizationPreparation(QString executionId,
                                               std::optional<std::optional<QString>> destinationPath = std::nullopt) override;

    // ---- live watch ----
    // Leases the most overdue live-watch item of an execution open for live work for 120 s; none
    // when nothing is due. Fails with SourceExecutionAcceptanceConflict for a blank owner or attempt.
    QFuture<std::optional<SourceLiveProbeClaim>> claimDueLiveProbe(QDateTime now, QString attemptId,
                                                                   QString runtimeOwnerId) override;
    // False, writing nothing, when the claim no longer holds or the session was cancelled or ended.
    QFuture<bool> completeLiveProbe(SourceLiveProbeClaim claim, LiveWatchDecision decision, QDateTime now,
                                    LiveProbeObservation observation) override;
    QFuture<std::optional<QDateTime>> earliestNextLiveProbeAt();
    // Emits a new value whenever live work may have changed.
    std::unique_ptr<db::WatchQuery> watchLiveWorkRevision(QObject* parent = nullptr);
    // Puts a live item whose download started before its stream back into the watch, 30 to 60 s on;
    // its download is paused and loses its workspace.
    QCoro::Task<bool> requeueLiveStartupDeferred(qint64 downloadId, QDateTime now);
    QFuture<SourceLiveRequeue> requeueLiveStartupDeferredRecord(qint64 downloadId, QDateTime now);

    // ---- grouped executions' notices ----
    // Records the real start of a watched live stream's download; true when a notice was recorded.
    QFuture<bool> markLiveDownloadStarted(qint64 downloadId, QDateTime startedAt);
    // The finished grouped executions' notices this owner now holds (an abandoned claim of another
    // owner is taken over). Throws ArgumentError ("deliveryOwnerId") for a blank owner.
    QFuture<QList<SourceExecutionAggregateNotification>> claimPendingAggregateNotifications(QString deliveryOwnerId);
    QFuture<QList<SourceExecutionAggregateNotification>> claimPendingLiveStartedNotifications(QString deliveryOwnerId);
    // False unless the notice is still pending under its owner.
    QFuture<bool> markAggregateNotificationDelivered(SourceExecutionAggregateNotification notification);
    // Whether a download belongs to a grouped execution (which is announced as a whole).
    QFuture<bool> suppressIndividualNotificationForDownload(qint64 downloadId);
    QFuture<bool> isGroupedExecutionDownload(qint64 downloadId) override
    {
        return suppressIndividualNotificationForDownload(downloadId);
    }

    // ---- start-up recovery ----
    // Repairs in one transaction what a killed run left; only sound while this run holds no claim.
    QCoro::Task<SourceExecutionRecoveryResult> recoverAbandonedPreparation();
    QFuture<SourceExecutionRecoveryReport> recoverAbandonedPreparationRecord();

private:
    QCoro::Task<> discardWorkspaces(QList<SourceDiscardedWorkspace> workspaces);

    std::shared_ptr<db::AppDatabase> m_database;
    TimeSource m_now;
    DiscardWorkspace m_discardWorkspace;
};

} // namespace tarvo
