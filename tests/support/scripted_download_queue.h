/*
 * Implements eight download queue interfaces in one object whose behaviour a test sets by filling
 * function slots. A call to an operation with a slot looks at that slot at the time of the call,
 * so a script can be set or changed after the object was handed out. With the slot empty, the call
 * gives a fixed refusal through one of the two small coroutines at the end. Operations without a
 * slot give their fixed answer whatever the script holds. Nothing is recorded here: a test that
 * wants to count calls or see arguments does it inside its own function.
 */
#pragma once

#include "features/downloads/domain/repositories/download_bulk_actions.h"
#include "features/downloads/domain/repositories/download_control.h"
#include "features/downloads/domain/repositories/download_file_revalidation.h"
#include "features/downloads/domain/repositories/download_queue_snapshot.h"
#include "features/downloads/domain/repositories/download_retry_requests.h"
#include "features/downloads/domain/repositories/download_scheduling.h"
#include "features/downloads/domain/repositories/download_start_requests.h"
#include "features/downloads/domain/repositories/playlist_session_control.h"

#include "core/errors/app_exception.h"

#include <QCoroTask>

#include <functional>
#include <optional>

namespace tarvo::test {

// A stand-in for the download queue's parts whose answers a test scripts in `on`; an operation
// left unscripted refuses (false, none, nothing done). A test hands the list only the parts it
// scripts, so the entries of the others stay out as they do without a queue.
class ScriptedDownloadQueue : public DownloadControl,
                              public DownloadStartRequests,
                              public DownloadRetryRequests,
                              public DownloadBulkActions,
                              public DownloadScheduling,
                              public PlaylistSessionControl,
                              public DownloadFileRevalidation,
                              public DownloadQueueSnapshot {
public:
    // An empty std::function throws when called, so each slot is tested before use. A slot added
    // here has no effect until the matching override asks for it.
    struct Script {
        std::function<QCoro::Task<bool>(qint64)> pauseDownload;
        std::function<QCoro::Task<bool>(qint64)> resumeDownload;
        std::function<QCoro::Task<>(qint64)> cancelDownload;
        std::function<QCoro::Task<bool>(qint64)> stopAndSaveDownload;
        std::function<QCoro::Task<bool>(qint64, DownloadPriority)> setPriority;
        std::function<QCoro::Task<Result<void>>(qint64, QString)> saveUserNote;
        // Takes the id alone: the override drops its second argument, so a script cannot see it.
        std::function<QCoro::Task<>(qint64)> startNow;
        std::function<QCoro::Task<>(qint64)> retryDownload;
        std::function<QCoro::Task<bool>(qint64)> retryDownloadAccepted;
        std::function<QCoro::Task<bool>(qint64)> redownloadMissingFileAccepted;
        // Scripting this leaves bulkPause() as it is: the two are separate operations, and only
        // the one that answers with ids has a slot. The same holds for resuming.
        std::function<QCoro::Task<QSet<qint64>>(QList<qint64>)> bulkPauseAcceptedIds;
        std::function<QCoro::Task<QSet<qint64>>(QList<qint64>)> bulkResumeAcceptedIds;
        // For retrying it is the other way round: the counting form has the slot, and
        // bulkRetryAcceptedIds() answers with an empty set.
        std::function<QCoro::Task<BulkCount>(QList<qint64>)> bulkRetry;
        std::function<QCoro::Task<QSet<qint64>>(QList<qint64>, bool)> bulkDeleteAcceptedIds;
        std::function<QCoro::Task<BatchResult>(QList<qint64>, QString)> bulkMove;
        std::function<QCoro::Task<BatchResult>(QList<qint64>, QString)> bulkRename;
        std::function<QCoro::Task<>(bool)> deleteCompletedDownloads;
        std::function<QCoro::Task<>(bool)> deleteFailedDownloads;
        std::function<QCoro::Task<>(qint64, QDateTime, RecurrenceRule)> scheduleFor;
        std::function<void(QString)> endPlaylistSession;
        std::function<void(QString)> cancelPlaylistSession;
        std::function<void(qint64, QString, QString)> revalidateFile;
        // Plain functions, not tasks: the snapshot is read synchronously, so these must have their
        // answer ready.
        std::function<DownloadList()> currentDownloads;
        std::function<QString()> lastError;
    };
    // A coroutine lambda keeps its captures in the std::function stored here, not in its task.
    // Replacing a slot while such a task is suspended would destroy captures it may still use.
    Script on;

    // The slot's task is returned as it is, without being awaited here, so a script that suspends
    // holds its caller for as long as it likes: a test can keep a pause pending and look at the
    // state in between.
    QCoro::Task<bool> pauseDownload(qint64 id) override { return on.pauseDownload ? on.pauseDownload(id) : answer(false); }
    QCoro::Task<bool> resumeDownload(qint64 id) override { return on.resumeDownload ? on.resumeDownload(id) : answer(false); }
    QCoro::Task<> cancelDownload(qint64 id) override { return on.cancelDownload ? on.cancelDownload(id) : nothing(); }
    // Has no slot: the call completes without doing anything. Deletions a test wants to script go
    // through bulkDeleteAcceptedIds() or the two calls that clear completed or failed downloads.
    QCoro::Task<> deleteDownload(qint64, bool) override { return nothing(); }
    QCoro::Task<bool> stopAndSaveDownload(qint64 id) override
    {
        return on.stopAndSaveDownload ? on.stopAndSaveDownload(id) : answer(false);
    }
    QCoro::Task<bool> setPriority(qint64 id, DownloadPriority priority) override
    {
        return on.setPriority ? on.setPriority(id, priority) : answer(false);
    }
    QCoro::Task<Result<void>> saveUserNote(qint64 id, QString note) override
    {
        // Here the refusal is a failed Result carrying a storage error, not an exception, so the
        // caller's own error path runs.
        return on.saveUserNote ? on.saveUserNote(id, note)
                               : answer(Result<void>::failure(AppException::storage(QStringLiteral("not scripted"))));
    }

    QCoro::Task<> processQueue() override { return nothing(); }
    QCoro::Task<> startNow(qint64 id, bool) override { return on.startNow ? on.startNow(id) : nothing(); }

    QCoro::Task<> retryDownload(qint64 id) override { return on.retryDownload ? on.retryDownload(id) : nothing(); }
    QCoro::Task<bool> retryDownloadAccepted(qint64 id) override
    {
        return on.retryDownloadAccepted ? on.retryDownloadAccepted(id) : answer(false);
    }
    QCoro::Task<bool> redownloadMissingFileAccepted(qint64 id) override
    {
        return on.redownloadMissingFileAccepted ? on.redownloadMissingFileAccepted(id) : answer(false);
    }
    QCoro::Task<bool> resumeDeferredLiveDownload(qint64) override { return answer(false); }
    bool hasPendingAutomaticFailureRecovery(qint64) const override { return false; }

    // Counts nothing as done and puts the number of ids in the second place: three ids give {0,
    // 3}, an empty list gives {0, 0}. The unscripted bulkRetry() answers alike.
    QCoro::Task<BulkCount> bulkPause(QList<qint64> ids) override { return answer(BulkCount{0, int(ids.size())}); }
    QCoro::Task<QSet<qint64>> bulkPauseAcceptedIds(QList<qint64> ids) override
    {
        // The empty set is spelled out with its type because answer() deduces T from its argument;
        // bare braces would not compile.
        return on.bulkPauseAcceptedIds ? on.bulkPauseAcceptedIds(ids) : answer(QSet<qint64>{});
    }
    QCoro::Task<BulkCount> bulkResume(QList<qint64> ids) override { return answer(BulkCount{0, int(ids.size())}); }
    QCoro::Task<QSet<qint64>> bulkResumeAcceptedIds(QList<qint64> ids) override
    {
        return on.bulkResumeAcceptedIds ? on.bulkResumeAcceptedIds(ids) : answer(QSet<qint64>{});
    }
    QCoro::Task<BulkCount> bulkRetry(QList<qint64> ids) override
    {
        return on.bulkRetry ? on.bulkRetry(ids) : answer(BulkCount{0, int(ids.size())});
    }
    QCoro::Task<QSet<qint64>> bulkRetryAcceptedIds(QList<qint64>) override { return answer(QSet<qint64>{}); }
    // Ignores the script, even when bulkDeleteAcceptedIds is set. Four ids give {0, 4, {}}, the
    // form the unscripted move and rename use too.
    QCoro::Task<BatchResult> bulkDelete(QList<qint64> ids, bool) override { return answer(BatchResult{0, int(ids.size()), {}}); }
    QCoro::Task<QSet<qint64>> bulkDeleteAcceptedIds(QList<qint64> ids, bool deleteFiles) override
    {
        return on.bulkDeleteAcceptedIds ? on.bulkDeleteAcceptedIds(ids, deleteFiles) : answer(QSet<qint64>{});
    }
    QCoro::Task<BatchResult> bulkMove(QList<qint64> ids, QString folder) override
    {
        return on.bulkMove ? on.bulkMove(ids, folder) : answer(BatchResult{0, int(ids.size()), {}});
    }
    QCoro::Task<BatchResult> bulkRename(QList<qint64> ids, QString pattern) override
    {
        return on.bulkRename ? on.bulkRename(ids, pattern) : answer(BatchResult{0, int(ids.size()), {}});
    }
    QCoro::Task<> pauseAllDownloads() override { return nothing(); }
    QCoro::Task<> resumeAllDownloads() override { return nothing(); }
    // The flag is passed on, so a script can tell whether the files were to go as well.
    QCoro::Task<> deleteFailedDownloads(bool deleteFiles) override
    {
        return on.deleteFailedDownloads ? on.deleteFailedDownloads(deleteFiles) : nothing();
    }
    QCoro::Task<> deleteCompletedDownloads(bool deleteFiles) override
    {
        return on.deleteCompletedDownloads ? on.deleteCompletedDownloads(deleteFiles) : nothing();
    }

    QCoro::Task<> scheduleFor(qint64 id, QDateTime when, RecurrenceRule rule) override
    {
        return on.scheduleFor ? on.scheduleFor(id, when, rule) : nothing();
    }
    QCoro::Task<> cancelSchedule(qint64) override { return nothing(); }
    QCoro::Task<> checkAndStartScheduledDownloads() override { return nothing(); }
    // No time at all, even after a scripted scheduleFor(): the two are not linked, and nothing is
    // remembered between calls.
    std::optional<QDateTime> earliestScheduledDownloadAt() const override { return std::nullopt; }

    // Sessions cannot be started here, and isPlaylistSessionActive() stays false; only ending and
    // cancelling reach a script.
    bool startPlaylistSession(const QString&, int, const QString&, const QString&) override { return false; }
    bool updatePlaylistPhase(const QString&) override { return false; }
    bool incrementPlaylistCompleted(const QString&) override { return false; }
    bool incrementPlaylistSkipped(const QString&) override { return false; }
    bool incrementPlaylistFailed(const QString&, std::optional<qint64>) override { return false; }
    void endPlaylistSession(const QString& id) override
    {
        // A void call has no answer to fall back on, so without a script it simply returns.
        if (on.endPlaylistSession)
            on.endPlaylistSession(id);
    }
    void cancelPlaylistSession(const QString& id) override
    {
        if (on.cancelPlaylistSession)
            on.cancelPlaylistSession(id);
    }
    bool isPlaylistSessionActive(const QString&) const override { return false; }

    void revalidateFile(qint64 id, const QString& savePath, const QString& filename) override
    {
        if (on.revalidateFile)
            on.revalidateFile(id, savePath, filename);
    }
    QCoro::Task<> revalidateCompletedFiles() override { return nothing(); }

    // Asked anew on each call, so a script that returns a captured list by reference can show
    // changes the test makes between two reads.
    DownloadList currentDownloads() const override { return on.currentDownloads ? on.currentDownloads() : DownloadList{}; }
    QString lastError() const override { return on.lastError ? on.lastError() : QString(); }

private:
    // QCoro starts a task at once and nothing here suspends, so the task is already finished when
    // the caller gets it. Unscripted operations therefore need no event loop to complete.
    template <class T> static QCoro::Task<T> answer(T value) { co_return value; }
    // The counterpart for tasks without a value; `co_return` is what makes the function a
    // coroutine.
    static QCoro::Task<> nothing() { co_return; }
};

} // namespace tarvo::test
