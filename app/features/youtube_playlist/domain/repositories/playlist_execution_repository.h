/*
 * Declares the asynchronous contract by which a playlist execution is stored, advanced and
 * removed. A command is accepted first, enumeration then supplies its items or fails, and
 * preparation claims items one at a time, reports on them under the claim's owner and attempt ids,
 * and links the downloads made for them. Control operations change the stored execution and, where
 * downloads are concerned, answer ids for the caller to act on. Results arrive through futures,
 * while the watch queries keep delivering fresh rows to the views.
 */
#pragma once

#include "features/youtube_playlist/domain/entities/playlist_execution_item.h"
#include "features/youtube_playlist/domain/entities/playlist_execution_session.h"
#include "features/youtube_playlist/domain/entities/playlist_execution_values.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

class QObject;

namespace tarvo {

namespace db {
// Only declared here, so code that destroys a returned query through its unique_ptr needs the full
// definition.
class WatchQuery;
}

// Code that uses the list from getItemDeletionDownloads has to include the full definition.
struct DownloadEntity;

// The one gateway to the execution tables. It writes execution rows only: downloads are started,
// paused and deleted by the caller through the download queue, with the ids answered here. Every
// operation that reads and writes several statements is one unit of work; database errors reach
// the caller.
class PlaylistExecutionRepository {
public:
    // Lets an implementation be destroyed through a pointer to this interface.
    virtual ~PlaylistExecutionRepository() = default;

    // ---- acceptance, enumeration and reading
    virtual QFuture<void> accept(PlaylistExecutionCommand command) = 0;
    virtual QFuture<std::optional<PlaylistExecutionSession>> getSession(QString executionId) = 0;
    // Test whether an id is present before using its entry: QHash::value answers a default-built
    // session for a missing key, which looks like a real one.
    virtual QFuture<QHash<QString, PlaylistExecutionSession>> getSessionsByIds(QSet<QString> ids) = 0;
    // Offset comes before limit here, but after it in watchItemsPage. Both are int, so a swap
    // compiles: the third page of 50 is (id, 100, 50) here and (id, 50, 100) there.
    virtual QFuture<QList<PlaylistExecutionItem>> getItemsPage(QString executionId, int offset, int limit) = 0;
    virtual QFuture<int> countItems(QString executionId) = 0;
    // The item (executionId, videoId), or none.
    virtual QFuture<std::optional<PlaylistExecutionItem>> getItem(QString executionId, QString videoId) = 0;
    // Takes the two fields of a PlaylistEnumerationResult.
    virtual QFuture<bool> materializeItems(QString executionId, QList<PlaylistExecutionItemSeed> seeds,
                                           int warningCount) = 0;
    virtual QFuture<bool> failEnumeration(QString executionId, QString error) = 0;
    virtual QFuture<void> updateSessionState(QString executionId, PlaylistExecutionState state) = 0;
    // Each emits a QList<PlaylistExecutionSession> (items: QList<PlaylistExecutionItem>) once
    // started and again after each change of the tables it reads.
    virtual std::unique_ptr<db::WatchQuery> watchSessions(QObject* parent = nullptr) = 0;
    virtual std::unique_ptr<db::WatchQuery> watchPendingItemSessions(QObject* parent = nullptr) = 0;
    virtual std::unique_ptr<db::WatchQuery> watchItemsPage(QString executionId, int limit, int offset,
                                                           QObject* parent = nullptr) = 0;

    // ---- preparation claims and finalization
    virtual QFuture<std::optional<PlaylistExecutionItem>>
    claimNextForPreparation(QString executionId, QString runtimeAttemptId, QString runtimeOwnerId) = 0;
    virtual QFuture<int> countMaterializedInFlight(QString executionId) = 0;
    // The owner id comes before the attempt id here and in the two operations below, while
    // claimNextForPreparation takes the attempt first. Strings convert to the optionals silently,
    // so a swap is not caught by the compiler.
    virtual QFuture<bool> updatePreview(QString executionId, QString videoId, std::optional<QString> runtimeOwnerId,
                                        std::optional<QString> runtimeAttemptId, std::optional<QString> title,
                                        std::optional<QString> author, std::optional<QString> thumbnail) = 0;
    virtual QFuture<bool> updateItemState(QString executionId, QString videoId, std::optional<QString> runtimeOwnerId,
                                          std::optional<QString> runtimeAttemptId, PlaylistExecutionItemState state,
                                          std::optional<QString> errorMessage = std::nullopt) = 0;
    // The last argument defaults to true, so a caller that is to keep its ownership after linking
    // must pass false. Defaults follow the static type: calls through this interface use the
    // values written here.
    virtual QFuture<bool> linkDownloads(QList<qint64> downloadIds, QString executionId, QString videoId,
                                        std::optional<QString> runtimeOwnerId, std::optional<QString> runtimeAttemptId,
                                        bool releaseRuntimeOwnership = true) = 0;
    virtual QFuture<bool> deferPausedPreparation(PlaylistExecutionItem item) = 0;
    virtual QFuture<void> finalizePreparation(QString executionId) = 0;
    virtual QFuture<bool> resumeAwaitingChoice(QString executionId) = 0;
    virtual QFuture<QList<PlaylistExecutionSession>> getRecoverableSessions() = 0;
    virtual QFuture<void> recoverInterruptedPreparation() = 0;

    // ---- control
    virtual QFuture<bool> pauseExecution(QString executionId) = 0;
    virtual QFuture<bool> resumeExecution(QString executionId) = 0;
    // Answers no ids; the downloads to stop come from getLinkedDownloadIds.
    virtual QFuture<void> cancelExecution(QString executionId) = 0;
    // Feeds playlistExecutionCancelCounts for the confirmation, so it is read before
    // cancelExecution is called.
    virtual QFuture<PlaylistExecutionCancellationSummary> getCancellationSummary(QString executionId) = 0;
    virtual QFuture<QList<qint64>> getLinkedDownloadIds(QString executionId) = 0;
    virtual QFuture<void> retryExecution(QString executionId) = 0;
    // The work is finished only when the caller has put the answered downloadIds through the
    // queue. A batch with 2 ids, preparationCount 3 and liveWatchCount 1 has a total of 6, of
    // which the caller retries just the 2.
    virtual QFuture<PlaylistExecutionRetryBatch> retryFailedItems(QString executionId) = 0;
    virtual QFuture<PlaylistExecutionRetryBatch> retryCancelledItems(QString executionId) = 0;
    virtual QFuture<PlaylistExecutionRetryBatch> retryItem(QString executionId, QString videoId) = 0;
    virtual QFuture<void> deleteExecution(QString executionId) = 0;

    // ---- downloads and history
    virtual QFuture<void> reconcileDownloadStates(QHash<qint64, PlaylistExecutionItemState> states) = 0;
    // Emits a QHash<QString, PlaylistExecutionHistorySummary> by execution id.
    virtual std::unique_ptr<db::WatchQuery> watchHistorySummaries(QObject* parent = nullptr) = 0;
    // First step of removing items: PlaylistRemovalPlan::build sorts the downloads, the caller
    // stops and deletes them through the queue, and removeItemsAfterDownloadDeletion then gets the
    // ids that were really deleted and tells removed items from retained ones.
    virtual QFuture<QList<DownloadEntity>> getItemDeletionDownloads(QString executionId, QSet<QString> videoIds,
                                                                    QSet<qint64> candidateDownloadIds) = 0;
    virtual QFuture<PlaylistExecutionItemRemovalResult>
    removeItemsAfterDownloadDeletion(QString executionId, QStringList videoIds, QSet<qint64> deletedDownloadIds) = 0;
};

} // namespace tarvo
