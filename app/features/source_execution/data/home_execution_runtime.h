#pragma once

#include "features/downloads/domain/entities/download_status.h"
#include "features/downloads/domain/entities/download_list.h"
#include "features/downloads/domain/entities/video_preview.h"
#include "features/youtube_playlist/domain/entities/playlist_execution_item.h"
#include "features/youtube_playlist/domain/repositories/playlist_execution_repository.h"
#include "features/youtube_playlist/domain/entities/playlist_execution_session.h"
#include "features/youtube_playlist/domain/entities/playlist_execution_values.h"
#include "features/source_analysis/domain/entities/playlist_listing.h"
#include "features/source_execution/domain/entities/execution_hero_choices.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

class PlaylistExecutionCoordinator;
class ProcessWorkAdmissionGate;
class SourceExecutionRepository;
class SourcePreparationCoordinator;
class SourcePreparationPermitPool;

// What the runtime does to the downloads of an execution; every member may be left empty (the
// operation is then skipped).
struct ExecutionDownloadQueue {
    std::function<QCoro::Task<>(qint64 id)> pause;
    std::function<QCoro::Task<>(qint64 id)> resume;
    std::function<QCoro::Task<>(qint64 id)> cancel;
    std::function<QCoro::Task<>(QList<qint64> ids)> bulkPause;
    std::function<QCoro::Task<>(QList<qint64> ids)> bulkResume;
    // The error texts of the downloads that could not be deleted.
    std::function<QCoro::Task<QStringList>(QList<qint64> ids, bool deleteFiles)> bulkDelete;
    std::function<QCoro::Task<QSet<qint64>>(QList<qint64> ids)> bulkRetryAcceptedIds;
    std::function<bool(qint64 id)> hasPendingAutomaticFailureRecovery;
    // The queue's downloads now.
    std::function<DownloadList()> downloads;
};

// How an execution's own library folder and player playlist are made before its first item.
struct ExecutionOrganizationPort {
    // True when organised; false after a failure that was recorded on the execution.
    std::function<QCoro::Task<bool>(PlaylistExecutionSession)> prepare;
};

struct HomeExecutionRuntimeDependencies {
    std::shared_ptr<PlaylistExecutionRepository> repository;
    std::shared_ptr<SourceExecutionRepository> sourceRepository;
    std::shared_ptr<ProcessWorkAdmissionGate> gate;
    std::shared_ptr<SourcePreparationPermitPool> preparationPermits;
    // The listing a whole-playlist execution enumerates.
    FetchPlaylist fetchPlaylist;
    // May fail: the coordinator then prepares without a preview.
    std::function<QCoro::Task<VideoPreview>(QString url)> fetchPreview;
    // Turns one claimed item into downloads; none: every item fails "download_preparation_failed".
    std::function<QCoro::Task<PlaylistMaterializationResult>(PlaylistExecutionSession, PlaylistExecutionItem,
                                                             VideoPreview)>
        materializeItem;
    // None: an execution without a folder or player playlist of its own is marked ready, any other
    // one needs attention.
    ExecutionOrganizationPort organization;
    ExecutionDownloadQueue downloads;
    // The settings' number of concurrent downloads.
    std::function<int()> maxConcurrentDownloads;
    // A hero single request waits for the user's format choice; started, not awaited.
    std::function<void(QString executionId)> onAwaitingChoice;
    // The one-click executions waiting for, or holding, the user's choice; dropped with their execution.
    ExecutionHeroChoices heroChoices;
    std::function<QCoro::Task<int>()> publishPendingNotifications;
    // An info or warning line for the user (kind "info" or "warning").
    std::function<void(QString kind, QString text)> notify;
    // The download history's reload after a deletion, while a history is kept; none otherwise.
    // A removal takes it when it begins and runs it once the execution is gone.
    std::function<std::function<QCoro::Task<>()>()> historyRefreshAfterDeletion;
    // A version-4 UUID per attempt when unset.
    std::function<QString()> newAttemptId;
};

// The home screen's execution runtime: it builds the two preparation coordinators once, runs an
// execution under a work lease until preparation is idle, resumes the executions a killed run
// left, carries out the user's commands on executions and carries the downloads' statuses back
// into their items.
class HomeExecutionRuntime : public QObject {
    Q_OBJECT
public:
    explicit HomeExecutionRuntime(HomeExecutionRuntimeDependencies dependencies, QObject* parent = nullptr);
    ~HomeExecutionRuntime() override;

    // The settings' concurrency, capped at 10, plus 2.
    static int inFlightLimitFor(int maxConcurrentDownloads);
    static PlaylistExecutionItemState itemStateForDownloadStatus(DownloadStatus status, bool automaticRecoveryPending);

    // Completes when the preparation it woke is idle; nothing without a work lease or after dispose.
    QCoro::Task<> runExecution(QString executionId);
    // Started, not awaited; a failure is logged.
    void wakeExecution(const QString& executionId);
    // The start-up repair of interrupted preparation, then every recoverable execution.
    QCoro::Task<> resumeExecutions();
    // Start-up recovery has ended: the runs asked for before go now, after resumeExecutions.
    QCoro::Task<> startAfterRecovery();
    bool recovered() const { return m_recovered; }
    void dispose();
    bool disposed() const { return m_disposed; }

    // ---- commands
    QCoro::Task<> pauseExecution(QString executionId);
    QCoro::Task<> resumeExecution(QString executionId);
    QCoro::Task<> cancelExecution(QString executionId);
    QCoro::Task<> removeExecution(QString executionId, bool deleteFiles);
    QCoro::Task<> retryForCurrentState(QString executionId);
    QCoro::Task<> retryExecution(QString executionId);
    QCoro::Task<> retryFailedItems(QString executionId);
    QCoro::Task<> retryCancelledItems(QString executionId);
    QCoro::Task<> retryItem(QString executionId, QString videoId);
    // Carries the queue's statuses into the linked items, then wakes the executions that go on.
    QCoro::Task<> reconcile(DownloadList downloads);


    std::shared_ptr<SourcePreparationCoordinator> preparationCoordinator();

    // Completes a task started without a waiter, logging what it threw under the label.
    static QCoro::Task<> runLogged(QCoro::Task<> task, QString label);

private:
    QCoro::Task<> dispatchRetry(QString executionId, PlaylistExecutionRetryBatch batch);
    QCoro::Task<bool> defaultOrganization(PlaylistExecutionSession session);
    void notify(const QString& kind, const QString& text) const;
    void dropHeroChoice(const QString& executionId) const;

    HomeExecutionRuntimeDependencies m_deps;
    std::shared_ptr<PlaylistExecutionCoordinator> m_playlistCoordinator;
    std::shared_ptr<SourcePreparationCoordinator> m_preparation;
    bool m_disposed = false;
    bool m_recovered = false;
    QStringList m_deferredRuns;
};

} // namespace tarvo
