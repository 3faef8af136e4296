#pragma once

#include "features/downloads/domain/entities/video_preview.h"
#include "features/youtube_playlist/domain/entities/source_preparation_step_outcome.h"
#include "features/source_execution/domain/playlist_execution_enumerator.h"
#include "features/youtube_playlist/domain/repositories/playlist_execution_repository.h"

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

namespace tarvo {

class ProcessWorkAdmissionGate;

// What the coordinator asks of the home screen and the download queue.
struct PlaylistExecutionCoordinatorCallbacks {
    // May fail: a failure means "no preview".
    std::function<QCoro::Task<VideoPreview>(QString url)> fetchPreview;
    std::function<QCoro::Task<PlaylistMaterializationResult>(PlaylistExecutionSession, PlaylistExecutionItem,
                                                             VideoPreview)>
        materializeItem;
    // Started, not awaited.
    std::function<void(QString executionId)> onAwaitingChoice;
    std::function<QCoro::Task<>(qint64 downloadId)> cancelDownload;
    std::function<QCoro::Task<>(qint64 downloadId)> pauseDownload;
    std::function<QCoro::Task<>(qint64 downloadId)> resumeDownload;
    std::function<int()> maxInFlight;
    std::function<QCoro::Task<bool>(PlaylistExecutionSession)> prepareOrganization;
    // A new attempt id per claim; a version-4 UUID when unset.
    std::function<QString()> newAttemptId;
};

// Advances one execution by one small step: the listing on the first, then at most one item per
// step from its claim to its downloads. It keeps no state beyond its owner id: every decision is
// read from the database at the moment it is taken, since the user may pause, resume or cancel
// between any two waits.
class PlaylistExecutionCoordinator : public std::enable_shared_from_this<PlaylistExecutionCoordinator> {
public:
    PlaylistExecutionCoordinator(std::shared_ptr<PlaylistExecutionRepository> repository,
                                 std::shared_ptr<ProcessWorkAdmissionGate> admissionGate,
                                 PlaylistExecutionEnumerator enumerator, PlaylistExecutionCoordinatorCallbacks callbacks);

    QCoro::Task<SourcePreparationStepOutcome> prepareOne(QString executionId);
    // prepareOne as a function value, for the source preparation coordinator. A step holds the
    // coordinator (which must be owned by a shared_ptr) until it ends, since its owner may go while
    // a step still waits on the database; once the owner is gone a new step does nothing.
    std::function<QCoro::Task<SourcePreparationStepOutcome>(QString)> stepFunction();

    // "playlist-" + a version-4 UUID, fixed for the coordinator's life.
    const QString& runtimeOwnerId() const { return m_runtimeOwnerId; }

    // How long an item's preview lookup may hold back its download.
    static constexpr std::chrono::milliseconds kPreviewWait{2000};

private:
    static QCoro::Task<SourcePreparationStepOutcome> stepWhileAlive(std::weak_ptr<PlaylistExecutionCoordinator> weak,
                                                                    QString executionId);
    bool gateClosed() const;
    QCoro::Task<bool> prepareItem(PlaylistExecutionSession session, PlaylistExecutionItem item);
    QCoro::Task<VideoPreview> fetchPreviewOrFallback(PlaylistExecutionItem item, std::optional<QString> title,
                                                     std::optional<QString> author, std::optional<QString> thumbnail);
    QCoro::Task<> reconcileLinkedControl(QString executionId, QList<qint64> downloadIds);
    QCoro::Task<> cancelDownloads(QList<qint64> downloadIds);

    std::shared_ptr<PlaylistExecutionRepository> m_repository;
    std::shared_ptr<ProcessWorkAdmissionGate> m_gate;
    PlaylistExecutionEnumerator m_enumerator;
    PlaylistExecutionCoordinatorCallbacks m_callbacks;
    QString m_runtimeOwnerId;
};

} // namespace tarvo
