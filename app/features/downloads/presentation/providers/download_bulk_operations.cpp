/*
 * Each bulk action works on the queue holder's in-memory download list or on the ids it is given,
 * and awaits the operation for one download before it starts the next. Pause, resume and retry
 * first filter the ids through eligibleIds, and their count variants wrap the variants that return
 * accepted ids. Both delete entry points share deleteMany, which also clears what the queue still
 * remembers about a download. The move and rename actions hand the whole batch to a file service
 * and need a database. Failures of single downloads are logged or gathered into the result, so one
 * bad download does not stop the batch in the calls that take a list of ids.
 */
#include "features/downloads/presentation/providers/download_bulk_operations.h"

#include "core/database/app_database.h"
#include "core/errors/app_exception.h"
#include "core/logging/app_logger.h"
#include "features/downloads/data/services/batch_file_operations_service.h"
#include "features/downloads/domain/repositories/download_repository.h"
#include "features/downloads/domain/usecases/download_control_use_cases.h"
#include "features/downloads/presentation/providers/downloads_notifier.h"

namespace tarvo {


namespace {

// A download sent by either of the two one-shot POST methods. Such a request is meant to go out
// once, so pausable keeps these downloads out of every bulk pause.
bool isOneShotPost(const DownloadEntity& d)
{
    return d.downloadMethod == download_method::ytdlpPostOnce || d.downloadMethod == download_method::nativePostOnce;
}

bool pausable(const DownloadEntity& d)
{
    return d.status == DownloadStatus::downloading && !isOneShotPost(d);
}

bool resumable(const DownloadEntity& d)
{
    return d.status == DownloadStatus::paused;
}

} // namespace

// Walks the queue's list rather than ids, so the result has the list's order, drops ids the list
// does not hold and names a repeated id once. With ids 7, 3, 7, 9 and a list of 3, 5, 7, the
// answer is 3, 7 if both pass the predicate. An empty ids gives an empty answer.
QList<qint64> DownloadBulkOperations::eligibleIds(const QList<qint64>& ids,
                                             const std::function<bool(const DownloadEntity&)>& eligible) const
{
    const QSet<qint64> asked(ids.begin(), ids.end());
    QList<qint64> out;
    for (const DownloadEntity& d : std::as_const(m_queue.m_state.downloads))
        if (asked.contains(d.id) && eligible(d))
            out << d.id;
    return out;
}

// Returns the ids whose pause answered true. An id that was not eligible, was turned down or threw
// is simply absent, so a caller that needs to tell these cases apart has to compare with its own
// list.
QCoro::Task<QSet<qint64>> DownloadBulkOperations::bulkPauseAcceptedIds(QList<qint64> ids)
{
    const DownloadsNotifier::Running running(m_queue);
    QSet<qint64> accepted;
    // The eligible ids are worked out once, before the first await. A download that changes state
    // while earlier ones are being paused is still passed to pauseDownload, whose answer then
    // decides.
    for (qint64 id : eligibleIds(ids, pausable)) {
        // The try block sits inside the loop so that an exception costs only its own id and the
        // remaining downloads are still handled.
        try {
            QCoro::Task<bool> pause = m_queue.control().pauseDownload(id);
            if (co_await pause)
                accepted.insert(id);
        } catch (const std::exception& e) {
            appLogger().error(QStringLiteral("Bulk pause failed for %1").arg(id), readableMessage(e));
        }
    }
    co_return accepted;
}

// Works like bulkPauseAcceptedIds, with paused downloads as the eligible ones and resumeDownload
// deciding which are accepted.
QCoro::Task<QSet<qint64>> DownloadBulkOperations::bulkResumeAcceptedIds(QList<qint64> ids)
{
    const DownloadsNotifier::Running running(m_queue);
    QSet<qint64> accepted;
    for (qint64 id : eligibleIds(ids, resumable)) {
        try {
            QCoro::Task<bool> resume = m_queue.control().resumeDownload(id);
            if (co_await resume)
                accepted.insert(id);
        } catch (const std::exception& e) {
            appLogger().error(QStringLiteral("Bulk resume failed for %1").arg(id), readableMessage(e));
        }
    }
    co_return accepted;
}

// Ineligible downloads appear in neither number. If five ids are given, four are downloading and
// three of those accept the pause, the answer is 3 accepted and 1 not accepted.
QCoro::Task<DownloadBulkOperations::BulkCount> DownloadBulkOperations::bulkPause(QList<qint64> ids)
{
    const DownloadsNotifier::Running running(m_queue);
    // Counted before the run starts, because pausing changes the very status the predicate tests.
    // Counted afterwards, the paused downloads would be missing and the subtraction below could go
    // negative.
    const qsizetype eligible = eligibleIds(ids, pausable).size();
    QCoro::Task<QSet<qint64>> run = bulkPauseAcceptedIds(ids);
    const QSet<qint64> accepted = co_await run;
    co_return BulkCount{int(accepted.size()), int(eligible - accepted.size())};
}

QCoro::Task<DownloadBulkOperations::BulkCount> DownloadBulkOperations::bulkResume(QList<qint64> ids)
{
    const DownloadsNotifier::Running running(m_queue);
    // As in bulkPause, the count has to precede the run, since a resumed download no longer has
    // the paused status.
    const qsizetype eligible = eligibleIds(ids, resumable).size();
    QCoro::Task<QSet<qint64>> run = bulkResumeAcceptedIds(ids);
    const QSet<qint64> accepted = co_await run;
    co_return BulkCount{int(accepted.size()), int(eligible - accepted.size())};
}

QCoro::Task<QSet<qint64>> DownloadBulkOperations::bulkRetryAcceptedIds(QList<qint64> ids)
{
    const DownloadsNotifier::Running running(m_queue);
    QSet<qint64> accepted;
    // A download whose retry is already under way is left out, so a second bulk retry does not
    // start it again. The list is complete before the first await, so retries that begin during
    // the loop do not alter it.
    const QList<qint64> eligible =
        eligibleIds(ids, [this](const DownloadEntity& d) { return d.canRetry() && !m_queue.m_retriesInFlight.contains(d.id); });
    for (qint64 id : eligible) {
        try {
            QCoro::Task<bool> retry = m_queue.retries().retryDownloadAccepted(id);
            if (co_await retry)
                accepted.insert(id);
        } catch (const std::exception& e) {
            appLogger().error(QStringLiteral("Bulk retry failed for %1").arg(id), readableMessage(e));
        }
    }
    co_return accepted;
}

QCoro::Task<DownloadBulkOperations::BulkCount> DownloadBulkOperations::bulkRetry(QList<qint64> ids)
{
    const DownloadsNotifier::Running running(m_queue);
    // This predicate has to match the one in bulkRetryAcceptedIds. If they differ, the
    // not-accepted number counts downloads that were never tried, or falls below zero.
    const qsizetype eligible =
        eligibleIds(ids, [this](const DownloadEntity& d) { return d.canRetry() && !m_queue.m_retriesInFlight.contains(d.id); })
            .size();
    QCoro::Task<QSet<qint64>> run = bulkRetryAcceptedIds(ids);
    const QSet<qint64> accepted = co_await run;
    const BulkCount count{int(accepted.size()), int(eligible - accepted.size())};
    appLogger().info(QStringLiteral("Bulk retry: %1 ok, %2 failed").arg(count.accepted).arg(count.notAccepted));
    co_return count;
}

QCoro::Task<BatchResult> DownloadBulkOperations::bulkDelete(QList<qint64> ids, bool deleteFiles)
{
    const DownloadsNotifier::Running running(m_queue);
    QCoro::Task<std::pair<BatchResult, QSet<qint64>>> run = deleteMany(ids, deleteFiles);
    const auto result = co_await run;
    co_return result.first;
}

QCoro::Task<QSet<qint64>> DownloadBulkOperations::bulkDeleteAcceptedIds(QList<qint64> ids, bool deleteFiles)
{
    const DownloadsNotifier::Running running(m_queue);
    QCoro::Task<std::pair<BatchResult, QSet<qint64>>> run = deleteMany(ids, deleteFiles);
    const auto result = co_await run;
    co_return result.second;
}

// Serves both delete calls, which pick the counts or the ids from the pair. There is no
// eligibility filter here: each id is tried in the order given, and the delete use case decides
// whether it may go.
QCoro::Task<std::pair<BatchResult, QSet<qint64>>> DownloadBulkOperations::deleteMany(QList<qint64> ids, bool deleteFiles)
{
    BatchResult result;
    QSet<qint64> accepted;
    QHash<qint64, std::optional<QString>> thumbnails;
    // The thumbnail paths are gathered before the first record is deleted, while the queue's list
    // can still be asked about all of the downloads.
    for (qint64 id : ids)
        thumbnails.insert(id, m_queue.files().listedThumbnailPath(id));
    for (qint64 id : ids) {
        // Nothing the queue keeps may bring a deleted download back.
        m_queue.dispatch().invalidateRecovery(id);
        // This list holds starts the user asked for that have not happened yet, and queue passes
        // go through it. The id has to leave it before the await below, during which a pass could
        // run.
        m_queue.m_retainedExplicitStarts.removeAll(id);
        // The use case refuses downloads still running, so no engine outlives its record.
        QCoro::Task<Result<void>> remove = DeleteDownloadUseCase(m_queue.m_deps.repository).call(id, deleteFiles);
        const Result<void> deleted = co_await remove;
        // A refused or failed deletion keeps its thumbnail: it is counted, its message is kept for
        // the joined error, and the loop moves to the next id.
        if (deleted.isFailure()) {
            ++result.failed;
            result.errors << QStringLiteral("Delete #%1: %2").arg(id).arg(readableMessage(*deleted.exceptionOrNull()));
            continue;
        }
        ++result.succeeded;
        accepted.insert(id);
        QCoro::Task<> thumbnail = m_queue.files().removeThumbnail(id, thumbnails.value(id));
        co_await thumbnail;
    }
    appLogger().info(QStringLiteral("Bulk delete: %1 ok, %2 failed").arg(result.succeeded).arg(result.failed));
    if (result.failed > 0)
        m_queue.setError(result.errors.join(QStringLiteral("; ")));
    co_return std::make_pair(result, accepted);
}

QCoro::Task<> DownloadBulkOperations::pauseAllDownloads()
{
    const DownloadsNotifier::Running running(m_queue);
    // The ids are copied out first because the awaits below let the list change, which would
    // invalidate an iteration over it. There is no try block here, so an exception from one pause
    // ends the loop and reaches the caller.
    QList<qint64> taken;
    for (const DownloadEntity& d : std::as_const(m_queue.m_state.downloads))
        if (pausable(d))
            taken << d.id;
    for (qint64 id : taken) {
        QCoro::Task<bool> pause = m_queue.control().pauseDownload(id);
        co_await pause;
    }
    appLogger().info(QStringLiteral("Paused %1 downloads").arg(taken.size()));
}

QCoro::Task<> DownloadBulkOperations::resumeAllDownloads()
{
    const DownloadsNotifier::Running running(m_queue);
    // Copied out before the first await for the same reason as in pauseAllDownloads.
    QList<qint64> taken;
    for (const DownloadEntity& d : std::as_const(m_queue.m_state.downloads))
        if (resumable(d))
            taken << d.id;
    for (qint64 id : taken) {
        QCoro::Task<bool> resume = m_queue.control().resumeDownload(id);
        co_await resume;
    }
    appLogger().info(QStringLiteral("Resumed %1 downloads").arg(taken.size()));
}

QCoro::Task<> DownloadBulkOperations::deleteFailedDownloads(bool deleteFiles)
{
    const DownloadsNotifier::Running running(m_queue);
    QCoro::Task<Result<qint64>> remove = m_queue.m_deps.repository->deleteFailedDownloads(deleteFiles);
    const Result<qint64> deleted = co_await remove;
    if (deleted.isFailure()) {
        appLogger().error(QStringLiteral("Failed to delete failed downloads"), deleted.exceptionOrNull()->toString());
        m_queue.setError(deleted.exceptionOrNull()->toString());
        co_return;
    }
    appLogger().info(QStringLiteral("Deleted %1 failed downloads").arg(*deleted.dataOrNull()));
}

QCoro::Task<> DownloadBulkOperations::deleteCompletedDownloads(bool deleteFiles)
{
    const DownloadsNotifier::Running running(m_queue);
    // Whole entities are kept because the thumbnail step needs the id and the path after the
    // records are gone and the list may no longer hold them.
    QList<DownloadEntity> completed;
    for (const DownloadEntity& d : std::as_const(m_queue.m_state.downloads))
        if (d.status == DownloadStatus::completed)
            completed << d;
    QCoro::Task<Result<qint64>> remove = m_queue.m_deps.repository->deleteCompletedDownloads(deleteFiles);
    const Result<qint64> deleted = co_await remove;
    if (deleted.isFailure()) {
        appLogger().error(QStringLiteral("Failed to delete completed downloads"), deleted.exceptionOrNull()->toString());
        m_queue.setError(deleted.exceptionOrNull()->toString());
        co_return;
    }
    // Reached only when the repository reports success, so a failed deletion leaves the thumbnails
    // in place. The removals are not awaited.
    for (const DownloadEntity& d : completed)
        m_queue.files().removeThumbnailDetached(d.id, d.localThumbnailPath);
    appLogger().info(QStringLiteral("Deleted %1 completed downloads").arg(*deleted.dataOrNull()));
}


namespace {

// The result for a batch that cannot run at all: every id counts as failed, under one shared
// message. Three ids give failed = 3 and a single error; no ids give zero failures and no error.
BatchResult refusedWithoutDatabase(const QList<qint64>& ids)
{
    BatchResult result;
    result.failed = int(ids.size());
    if (!ids.isEmpty())
        result.errors << QStringLiteral("The download database is not available");
    return result;
}

} // namespace

QCoro::Task<BatchResult> DownloadBulkOperations::bulkMove(QList<qint64> ids, QString folder)
{
    const DownloadsNotifier::Running running(m_queue);
    // Starts out as the refusal and is replaced as a whole once the service has run, so the log
    // and the error report below serve both cases.
    BatchResult result = refusedWithoutDatabase(ids);
    if (m_queue.m_deps.database) {
        const BatchFileOperationsService files;
        QCoro::Task<BatchResult> moving = files.moveFiles(ids, folder, *m_queue.m_deps.database);
        result = co_await moving;
    }
    appLogger().info(QStringLiteral("Bulk move: %1 ok, %2 failed").arg(result.succeeded).arg(result.failed));
    // The holder may have been disposed while the files were being moved, so the error is
    // published only if it is still in use. The caller gets the result either way.
    if (result.failed > 0 && !m_queue.m_disposed)
        m_queue.setError(result.errors.join(QStringLiteral("; ")));
    co_return result;
}

QCoro::Task<BatchResult> DownloadBulkOperations::bulkRename(QList<qint64> ids, QString pattern)
{
    const DownloadsNotifier::Running running(m_queue);
    // Follows the same course as bulkMove: the refusal stands unless a database is there to rename
    // against.
    BatchResult result = refusedWithoutDatabase(ids);
    if (m_queue.m_deps.database) {
        const BatchFileOperationsService files;
        QCoro::Task<BatchResult> renaming = files.renameFiles(ids, pattern, *m_queue.m_deps.database);
        result = co_await renaming;
    }
    appLogger().info(QStringLiteral("Bulk rename: %1 ok, %2 failed").arg(result.succeeded).arg(result.failed));
    if (result.failed > 0 && !m_queue.m_disposed)
        m_queue.setError(result.errors.join(QStringLiteral("; ")));
    co_return result;
}

} // namespace tarvo
