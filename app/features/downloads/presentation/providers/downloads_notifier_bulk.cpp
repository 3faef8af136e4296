/*
 * Applies pause, resume, retry and delete to many downloads, mostly by sending each id through the
 * single-download operation and awaiting it before the next. Pause, resume and retry first narrow
 * the given ids to those the current list shows as eligible, then collect the ids whose operation
 * answered true; the counting variants wrap these runs and report accepted against not accepted.
 * Deletes rely on the repository's result instead, and a failed one ends up in the state's error.
 * Since the list can change at every co_await, ids, thumbnail paths or entities needed later are
 * copied out of it beforehand.
 */
#include "features/downloads/presentation/providers/downloads_notifier.h"

#include "core/errors/app_exception.h"
#include "core/logging/app_logger.h"
#include "features/downloads/domain/repositories/download_repository.h"

namespace tarvo {

namespace {

// True for both post-once methods. pausable() excludes them, so a bulk pause leaves such a
// download running and counts it neither as accepted nor as not accepted.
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

// The result follows the order of the list, not of ids, and a repeated id counts once. With 3 and
// 7 listed in that order and both eligible, ids {7, 3, 7, 99} give {3, 7}; 99 is dropped because
// it isn't listed. Returning ids rather than references lets callers await between them while the
// list changes.
QList<qint64> DownloadsNotifier::eligibleIds(const QList<qint64>& ids,
                                             const std::function<bool(const DownloadEntity&)>& eligible) const
{
    const QSet<qint64> asked(ids.begin(), ids.end());
    QList<qint64> out;
    for (const DownloadEntity& d : std::as_const(m_state.downloads))
        if (asked.contains(d.id) && eligible(d))
            out << d.id;
    return out;
}

// ids is taken by value because the coroutine outlives the call and keeps its own copy across
// suspensions. Eligibility is decided once, before the first pause; after that only
// pauseDownload's answer decides whether an id is accepted.
QCoro::Task<QSet<qint64>> DownloadsNotifier::bulkPauseAcceptedIds(QList<qint64> ids)
{
    const Running running(*this);
    QSet<qint64> accepted;
    for (qint64 id : eligibleIds(ids, pausable)) {
        // The try sits inside the loop so that one throwing download is logged and left out of
        // accepted while the rest still get their turn.
        try {
            QCoro::Task<bool> pause = pauseDownload(id);
            if (co_await pause)
                accepted.insert(id);
        } catch (const std::exception& e) {
            appLogger().error(QStringLiteral("Bulk pause failed for %1").arg(id), readableMessage(e));
        }
    }
    co_return accepted;
}

QCoro::Task<QSet<qint64>> DownloadsNotifier::bulkResumeAcceptedIds(QList<qint64> ids)
{
    const Running running(*this);
    QSet<qint64> accepted;
    for (qint64 id : eligibleIds(ids, resumable)) {
        try {
            QCoro::Task<bool> resume = resumeDownload(id);
            if (co_await resume)
                accepted.insert(id);
        } catch (const std::exception& e) {
            appLogger().error(QStringLiteral("Bulk resume failed for %1").arg(id), readableMessage(e));
        }
    }
    co_return accepted;
}

QCoro::Task<DownloadsNotifier::BulkCount> DownloadsNotifier::bulkPause(QList<qint64> ids)
{
    const Running running(*this);
    // Counted before the run, because a download that was paused no longer passes pausable(). Of
    // five ids with three eligible and two accepted, the result is {2, 1}; the two ineligible ones
    // appear in neither number.
    const qsizetype eligible = eligibleIds(ids, pausable).size();
    QCoro::Task<QSet<qint64>> run = bulkPauseAcceptedIds(ids);
    const QSet<qint64> accepted = co_await run;
    co_return BulkCount{int(accepted.size()), int(eligible - accepted.size())};
}

QCoro::Task<DownloadsNotifier::BulkCount> DownloadsNotifier::bulkResume(QList<qint64> ids)
{
    const Running running(*this);
    const qsizetype eligible = eligibleIds(ids, resumable).size();
    QCoro::Task<QSet<qint64>> run = bulkResumeAcceptedIds(ids);
    const QSet<qint64> accepted = co_await run;
    co_return BulkCount{int(accepted.size()), int(eligible - accepted.size())};
}

QCoro::Task<QSet<qint64>> DownloadsNotifier::bulkRetryAcceptedIds(QList<qint64> ids)
{
    const Running running(*this);
    QSet<qint64> accepted;
    // A download whose retry is already under way is left out, so a second bulk retry doesn't
    // start it again.
    const QList<qint64> eligible =
        eligibleIds(ids, [this](const DownloadEntity& d) { return d.canRetry() && !m_retriesInFlight.contains(d.id); });
    for (qint64 id : eligible) {
        try {
            QCoro::Task<bool> retry = retryDownloadAccepted(id);
            if (co_await retry)
                accepted.insert(id);
        } catch (const std::exception& e) {
            appLogger().error(QStringLiteral("Bulk retry failed for %1").arg(id), readableMessage(e));
        }
    }
    co_return accepted;
}

QCoro::Task<DownloadsNotifier::BulkCount> DownloadsNotifier::bulkRetry(QList<qint64> ids)
{
    const Running running(*this);
    // This filter must stay the same as the one in bulkRetryAcceptedIds; if they differed, the
    // subtraction below could count skipped downloads as failed or go negative.
    const qsizetype eligible =
        eligibleIds(ids, [this](const DownloadEntity& d) { return d.canRetry() && !m_retriesInFlight.contains(d.id); })
            .size();
    QCoro::Task<QSet<qint64>> run = bulkRetryAcceptedIds(ids);
    const QSet<qint64> accepted = co_await run;
    const BulkCount count{int(accepted.size()), int(eligible - accepted.size())};
    appLogger().info(QStringLiteral("Bulk retry: %1 ok, %2 failed").arg(count.accepted).arg(count.notAccepted));
    co_return count;
}

QCoro::Task<BatchResult> DownloadsNotifier::bulkDelete(QList<qint64> ids, bool deleteFiles)
{
    const Running running(*this);
    QCoro::Task<std::pair<BatchResult, QSet<qint64>>> run = deleteMany(ids, deleteFiles);
    const auto result = co_await run;
    co_return result.first;
}

QCoro::Task<QSet<qint64>> DownloadsNotifier::bulkDeleteAcceptedIds(QList<qint64> ids, bool deleteFiles)
{
    const Running running(*this);
    QCoro::Task<std::pair<BatchResult, QSet<qint64>>> run = deleteMany(ids, deleteFiles);
    const auto result = co_await run;
    co_return result.second;
}

// Shared by both bulk deletes, which hold the Running guard for it. The ids are not checked
// against the list's statuses: each goes to the repository as given, and a failure result is
// recorded before moving on to the next id.
QCoro::Task<std::pair<BatchResult, QSet<qint64>>> DownloadsNotifier::deleteMany(QList<qint64> ids, bool deleteFiles)
{
    BatchResult result;
    QSet<qint64> accepted;
    QHash<qint64, std::optional<QString>> thumbnails;
    // Paths are read before the first delete, since a deleted download may have left the list by
    // the time its thumbnail is to be removed.
    for (qint64 id : ids)
        thumbnails.insert(id, listedThumbnailPath(id));
    for (qint64 id : ids) {
        // Nothing the queue keeps may bring a deleted download back.
        invalidateRecovery(id);
        m_retainedExplicitStarts.removeAll(id);
        QCoro::Task<Result<void>> remove = m_deps.repository->deleteDownload(id, deleteFiles);
        const Result<void> deleted = co_await remove;
        if (deleted.isFailure()) {
            ++result.failed;
            result.errors << QStringLiteral("Delete #%1: %2").arg(id).arg(readableMessage(*deleted.exceptionOrNull()));
            continue;
        }
        ++result.succeeded;
        accepted.insert(id);
        // Reached only after a successful delete, so a download that stays keeps its thumbnail.
        QCoro::Task<> thumbnail = removeThumbnail(id, thumbnails.value(id));
        co_await thumbnail;
    }
    appLogger().info(QStringLiteral("Bulk delete: %1 ok, %2 failed").arg(result.succeeded).arg(result.failed));
    // Failures are shown as one message, joined by "; ", so a later one doesn't replace an earlier
    // one. Without failures the current error is left alone.
    if (result.failed > 0)
        setError(result.errors.join(QStringLiteral("; ")));
    co_return std::make_pair(result, accepted);
}

QCoro::Task<> DownloadsNotifier::pauseAllDownloads()
{
    const Running running(*this);
    QList<qint64> taken;
    for (const DownloadEntity& d : std::as_const(m_state.downloads))
        if (pausable(d))
            taken << d.id;
    // Works from the collected ids because pausing can replace the list while this coroutine is
    // suspended, which would break a loop running over it.
    for (qint64 id : taken) {
        QCoro::Task<bool> pause = pauseDownload(id);
        co_await pause;
    }
    appLogger().info(QStringLiteral("Paused %1 downloads").arg(taken.size()));
}

QCoro::Task<> DownloadsNotifier::resumeAllDownloads()
{
    const Running running(*this);
    QList<qint64> taken;
    for (const DownloadEntity& d : std::as_const(m_state.downloads))
        if (resumable(d))
            taken << d.id;
    for (qint64 id : taken) {
        QCoro::Task<bool> resume = resumeDownload(id);
        co_await resume;
    }
    appLogger().info(QStringLiteral("Resumed %1 downloads").arg(taken.size()));
}

QCoro::Task<> DownloadsNotifier::deleteFailedDownloads(bool deleteFiles)
{
    const Running running(*this);
    // The repository picks the failed downloads itself and answers how many it deleted, so no ids
    // are gathered here.
    QCoro::Task<Result<qint64>> remove = m_deps.repository->deleteFailedDownloads(deleteFiles);
    const Result<qint64> deleted = co_await remove;
    if (deleted.isFailure()) {
        appLogger().error(QStringLiteral("Failed to delete failed downloads"), deleted.exceptionOrNull()->toString());
        setError(deleted.exceptionOrNull()->toString());
        co_return;
    }
    appLogger().info(QStringLiteral("Deleted %1 failed downloads").arg(*deleted.dataOrNull()));
}

QCoro::Task<> DownloadsNotifier::deleteCompletedDownloads(bool deleteFiles)
{
    const Running running(*this);
    // Whole entities are copied before the delete, because their ids and thumbnail paths are
    // needed once the records are gone.
    QList<DownloadEntity> completed;
    for (const DownloadEntity& d : std::as_const(m_state.downloads))
        if (d.status == DownloadStatus::completed)
            completed << d;
    QCoro::Task<Result<qint64>> remove = m_deps.repository->deleteCompletedDownloads(deleteFiles);
    const Result<qint64> deleted = co_await remove;
    if (deleted.isFailure()) {
        appLogger().error(QStringLiteral("Failed to delete completed downloads"), deleted.exceptionOrNull()->toString());
        setError(deleted.exceptionOrNull()->toString());
        co_return;
    }
    // A failed delete has already returned, so thumbnails go only after success. The removals are
    // started without being awaited and don't hold up the end of this operation.
    for (const DownloadEntity& d : completed)
        removeThumbnailDetached(d.id, d.localThumbnailPath);
    appLogger().info(QStringLiteral("Deleted %1 completed downloads").arg(*deleted.dataOrNull()));
}

} // namespace tarvo
