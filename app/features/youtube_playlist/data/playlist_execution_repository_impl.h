/*
 * Declares the repository that keeps playlist executions and their items behind an injected
 * database handle and clock. Apart from the watch methods, the overridden operations hand back a
 * QFuture, so callers must wait for it before relying on a result or an error. Their arguments are
 * taken by value, which lets asynchronous work keep them after the caller's own copies are gone.
 * The watch methods instead return a query object that the caller owns. The two static helpers
 * need no instance: one computes write ranges from a count, the other works directly on a
 * connection it is given.
 */
#pragma once

#include "core/utils/clock.h"
#include "features/youtube_playlist/domain/repositories/playlist_execution_repository.h"

#include <memory>

namespace tarvo {

namespace db {
// Forward declarations are enough here because this header uses both types only through a pointer
// or a reference; code that calls into them needs the full definitions.
class AppDatabase;
class SqliteConnection;
}

class PlaylistExecutionRepositoryImpl : public PlaylistExecutionRepository {
public:
    // The default clock is created at each construction that omits the argument. Passing another
    // TimeSource puts the time under the caller's control.
    explicit PlaylistExecutionRepositoryImpl(std::shared_ptr<db::AppDatabase> database,
                                             TimeSource now = systemTimeSource());

    // The [begin, end) ranges in which seeds are written: 250 at a time, in seed order.
    static QList<std::pair<qsizetype, qsizetype>> materializationChunks(qsizetype seedCount);

    QFuture<void> accept(PlaylistExecutionCommand command) override;
    // The future can finish with an empty optional, so test it before dereferencing.
    QFuture<std::optional<PlaylistExecutionSession>> getSession(QString executionId) override;
    QFuture<QHash<QString, PlaylistExecutionSession>> getSessionsByIds(QSet<QString> ids) override;
    // Offset comes before limit here, while watchItemsPage takes limit first. Both are plain ints,
    // so the compiler accepts swapped arguments.
    QFuture<QList<PlaylistExecutionItem>> getItemsPage(QString executionId, int offset, int limit) override;
    QFuture<int> countItems(QString executionId) override;
    QFuture<std::optional<PlaylistExecutionItem>> getItem(QString executionId, QString videoId) override;
    QFuture<bool> materializeItems(QString executionId, QList<PlaylistExecutionItemSeed> seeds,
                                   int warningCount) override;
    QFuture<bool> failEnumeration(QString executionId, QString error) override;
    QFuture<void> updateSessionState(QString executionId, PlaylistExecutionState state) override;
    std::unique_ptr<db::WatchQuery> watchSessions(QObject* parent = nullptr) override;
    std::unique_ptr<db::WatchQuery> watchPendingItemSessions(QObject* parent = nullptr) override;
    std::unique_ptr<db::WatchQuery> watchItemsPage(QString executionId, int limit, int offset,
                                                   QObject* parent = nullptr) override;

    // The attempt id precedes the owner id here, but updatePreview, updateItemState and
    // linkDownloads take the owner first. All are strings, so a mix-up compiles.
    QFuture<std::optional<PlaylistExecutionItem>> claimNextForPreparation(QString executionId,
                                                                          QString runtimeAttemptId,
                                                                          QString runtimeOwnerId) override;
    QFuture<int> countMaterializedInFlight(QString executionId) override;
    QFuture<bool> updatePreview(QString executionId, QString videoId, std::optional<QString> runtimeOwnerId,
                                std::optional<QString> runtimeAttemptId, std::optional<QString> title,
                                std::optional<QString> author, std::optional<QString> thumbnail) override;
    QFuture<bool> updateItemState(QString executionId, QString videoId, std::optional<QString> runtimeOwnerId,
                                  std::optional<QString> runtimeAttemptId, PlaylistExecutionItemState state,
                                  std::optional<QString> errorMessage = std::nullopt) override;
    // Default arguments are chosen by the static type of the call, so a call through the base
    // interface uses the default declared there, not this one. Keep the two in step.
    QFuture<bool> linkDownloads(QList<qint64> downloadIds, QString executionId, QString videoId,
                                std::optional<QString> runtimeOwnerId, std::optional<QString> runtimeAttemptId,
                                bool releaseRuntimeOwnership = true) override;
    QFuture<bool> deferPausedPreparation(PlaylistExecutionItem item) override;
    QFuture<void> finalizePreparation(QString executionId) override;
    QFuture<bool> resumeAwaitingChoice(QString executionId) override;
    QFuture<QList<PlaylistExecutionSession>> getRecoverableSessions() override;
    QFuture<void> recoverInterruptedPreparation() override;

    QFuture<bool> pauseExecution(QString executionId) override;
    QFuture<bool> resumeExecution(QString executionId) override;
    QFuture<void> cancelExecution(QString executionId) override;
    QFuture<PlaylistExecutionCancellationSummary> getCancellationSummary(QString executionId) override;
    QFuture<QList<qint64>> getLinkedDownloadIds(QString executionId) override;
    QFuture<void> retryExecution(QString executionId) override;
    QFuture<PlaylistExecutionRetryBatch> retryFailedItems(QString executionId) override;
    QFuture<PlaylistExecutionRetryBatch> retryCancelledItems(QString executionId) override;
    QFuture<PlaylistExecutionRetryBatch> retryItem(QString executionId, QString videoId) override;
    QFuture<void> deleteExecution(QString executionId) override;

    QFuture<void> reconcileDownloadStates(QHash<qint64, PlaylistExecutionItemState> states) override;
    std::unique_ptr<db::WatchQuery> watchHistorySummaries(QObject* parent = nullptr) override;
    // One run of the history projection's query.
    static QHash<QString, PlaylistExecutionHistorySummary> historySummaries(db::SqliteConnection& connection);
    QFuture<QList<DownloadEntity>> getItemDeletionDownloads(QString executionId, QSet<QString> videoIds,
                                                            QSet<qint64> candidateDownloadIds) override;
    // Takes the ids of the deleted downloads as input, so the deletion outcome must be known
    // before this call.
    QFuture<PlaylistExecutionItemRemovalResult>
    removeItemsAfterDownloadDeletion(QString executionId, QStringList videoIds,
                                     QSet<qint64> deletedDownloadIds) override;

private:
    QFuture<PlaylistExecutionRetryBatch> prepareItemsForRetry(QString executionId, QStringList states,
                                                              bool resetAbnormalDeathCount,
                                                              std::optional<QString> videoId);

    // Shared ownership keeps the database object alive for at least as long as this repository.
    std::shared_ptr<db::AppDatabase> m_database;
    TimeSource m_now;
};

} // namespace tarvo
