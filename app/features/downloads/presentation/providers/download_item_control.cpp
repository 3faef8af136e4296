/*
 * Carries out the user's actions on a single download and reports how they ended. Pause, cancel,
 * delete and stop first invalidate the download's recovery, then await the repository work and log
 * the result; a failure also goes to the queue's error. Resume is the long path: it asks who owns
 * the download, then resumes it in the repository, accepts it as already waiting, or has the
 * dispatcher admit a recovery. A priority change is shown before it is stored and taken back if
 * storing fails. Because the list can change during an await, positions are looked up again
 * afterwards.
 */
#include "features/downloads/presentation/providers/download_item_control.h"

#include "core/errors/app_exception.h"
#include "core/logging/app_logger.h"
#include "core/services/process_work_admission_gate.h"
#include "features/downloads/domain/repositories/download_repository.h"
#include "features/downloads/domain/usecases/download_control_use_cases.h"
#include "features/downloads/domain/services/download_slot_admission_service.h"
#include "features/downloads/domain/services/retry_scheduler_service.h"
#include "features/downloads/presentation/providers/download_queue_settings.h"
#include "features/downloads/presentation/providers/downloads_notifier.h"

#include <QDir>
#include <QFileInfo>

namespace tarvo {

using namespace std::chrono_literals;

namespace {

bool waitsInQueue(DownloadStatus status)
{
    return status == DownloadStatus::queued || status == DownloadStatus::pending;
}

// The first maxUnits UTF-16 units, one fewer when the cut would split a surrogate pair.
QString cutNote(const QString& note, qsizetype maxUnits)
{
    if (note.size() <= maxUnits)
        return note;
    qsizetype end = maxUnits;
    // With maxUnits 200, a high surrogate at index 199 has its other half at index 200, outside
    // the cut, so 199 units are kept. The index end - 1 is read here, so maxUnits must be at least
    // 1.
    if (QChar(note.at(end - 1)).isHighSurrogate())
        --end;
    return note.left(end);
}

// Leading space stays; a text of nothing but space becomes empty.
QString withoutTrailingSpace(QString text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    text.truncate(end);
    return text;
}

} // namespace

// The recovery is invalidated before the first await, so this happens even when the pause itself
// then fails. True means that the repository accepted the pause.
QCoro::Task<bool> DownloadItemControl::pauseDownload(qint64 id)
{
    const DownloadsNotifier::Running running(m_queue);
    m_queue.dispatch().invalidateRecovery(id);
    QCoro::Task<Result<void>> pause = PauseDownloadUseCase(m_queue.m_deps.repository).call(id);
    const Result<void> paused = co_await pause;
    if (paused.isFailure()) {
        appLogger().error(QStringLiteral("Failed to pause download %1").arg(id), paused.exceptionOrNull()->toString());
        m_queue.setError(paused.exceptionOrNull()->toString());
        co_return false;
    }
    appLogger().info(QStringLiteral("Download %1 paused").arg(id));
    if (m_queue.m_deps.track)
        m_queue.m_deps.track(QStringLiteral("download_pause"), {});
    co_return true;
}

QCoro::Task<bool> DownloadItemControl::resumeDownload(qint64 id)
{
    const DownloadsNotifier::Running running(m_queue);
    // A recovery of work a pending update paused takes the download up now, in its scope, rather
    // than leaving the waiting replay to a pass after the scope has closed.
    if (m_queue.m_pendingRecoveryReplays.count(id)) {
        // Three cases. Gate open for all work: true, and the replay is left to the pass that will
        // run it. Gate closed for this download too: false, and the replay stays waiting. Closed
        // in general but open for this id: the replay is erased and the resume goes on here, so
        // that it cannot run a second time.
        if (m_queue.workGateOpen() || !m_queue.workGateOpenFor(id))
            co_return m_queue.workGateOpen();
        m_queue.m_pendingRecoveryReplays.erase(id);
    }
    // The token is fetched, or made on first use, before any await and later handed to
    // admitRecovery, so the recovery carries the token from the moment the resume began.
    std::shared_ptr<int> token = m_queue.m_recoveryTokens.value(id);
    if (!token) {
        token = std::make_shared<int>(0);
        m_queue.m_recoveryTokens.insert(id, token);
    }
    QCoro::Task<Result<bool>> ownership = m_queue.m_deps.repository->isDaemonOwned(id);
    const Result<bool> owned = co_await ownership;
    if (owned.isFailure()) {
        m_queue.setError(readableMessage(*owned.exceptionOrNull()));
        co_return false;
    }
    const bool daemonOwned = *owned.dataOrNull();
    QCoro::Task<Result<DownloadEntity>> read = m_queue.m_deps.repository->getDownloadById(id);
    const Result<DownloadEntity> found = co_await read;
    // Unlike a failed ownership query, a failed read of the download returns false without setting
    // an error on the queue.
    if (found.isFailure())
        co_return false;
    const DownloadEntity download = *found.dataOrNull();
    if (!m_queue.dispatch().vaultAllowsDispatch(download, daemonOwned))
        co_return false;
    // This splits the rest into three ways: a daemon-owned download is resumed through the use
    // case, one already queued or pending keeps the preset success because it only has to wait its
    // turn, and one in another status goes through admitRecovery.
    const bool queuedAlready = !daemonOwned && waitsInQueue(download.status);
    if (queuedAlready && m_queue.m_deps.workGate) {
        // Only a probe of admission: the download starts later, through a pass.
        ProcessWorkAdmissionGate::Lease probe = m_queue.m_deps.workGate->tryAcquireWork(id);
        if (!probe)
            co_return false;
        probe->release();
    }

    Result<bool> outcome = Result<bool>::success(true);
    if (daemonOwned) {
        QCoro::Task<Result<void>> resume = ResumeDownloadUseCase(m_queue.m_deps.repository).call(id);
        const Result<void> resumed = co_await resume;
        outcome = resumed.isFailure() ? Result<bool>::failure(resumed.exceptionPtr()) : Result<bool>::success(true);
    } else if (!queuedAlready) {
        // The replay holds the queue weakly: a strong pointer inside a replay that the queue
        // itself stores would keep the queue alive for as long as the replay waits.
        std::weak_ptr<DownloadsNotifier> weak = m_queue.weak_from_this();
        DownloadsNotifier::RecoveryReplay replay = [weak, id]() -> QCoro::Task<bool> {
            // The locked pointer lives in the coroutine frame and keeps the queue alive during the
            // inner resume. Both captures are read before the first suspension, so the coroutine
            // does not need the lambda afterwards.
            const auto holder = weak.lock();
            if (!holder)
                co_return false;
            QCoro::Task<bool> again = holder->control().resumeDownload(id);
            co_return co_await again;
        };
        const std::shared_ptr<DownloadRepository> repository = m_queue.m_deps.repository;
        std::function<QCoro::Task<Result<void>>()> start = [repository, id] {
            return ResumeDownloadUseCase(repository).call(id);
        };
        QCoro::Task<Result<bool>> admit = m_queue.dispatch().admitRecovery(download, replay, start, token);
        outcome = co_await admit;
    }
    if (outcome.isFailure()) {
        appLogger().error(QStringLiteral("Failed to resume download %1").arg(id), outcome.exceptionOrNull()->toString());
        m_queue.setError(readableMessage(*outcome.exceptionOrNull()));
        co_return false;
    }
    // A successful result that holds false is a refusal, not an error: the caller gets false and
    // no message is set.
    if (!*outcome.dataOrNull())
        co_return false;
    appLogger().info(QStringLiteral("Download %1 resume accepted").arg(id));
    if (m_queue.m_deps.track)
        m_queue.m_deps.track(QStringLiteral("download_resume"), {});
    if (!daemonOwned) {
        // A recovery under a pending update starts the download before its scope closes: the pass
        // that would otherwise take it up comes later and finds the gate closed.
        if (!m_queue.settings().autoStartDownloads || !m_queue.workGateOpen()) {
            QCoro::Task<> now = m_queue.dispatch().startNow(id, true);
            co_await now;
        }
        // With the gate closed in general but open for this id, the download should have left the
        // queue by now. A row that is still queued or pending therefore turns the answer into
        // false; a failed reread leaves it true.
        if (!m_queue.workGateOpenFor(id)) {
            QCoro::Task<Result<DownloadEntity>> reread = m_queue.m_deps.repository->getDownloadById(id);
            const Result<DownloadEntity> after = co_await reread;
            if (after.isSuccess() && waitsInQueue(after.dataOrNull()->status))
                co_return false;
        }
    }
    co_return true;
}

QCoro::Task<> DownloadItemControl::cancelDownload(qint64 id)
{
    const DownloadsNotifier::Running running(m_queue);
    m_queue.dispatch().invalidateRecovery(id);
    // An explicit start kept for later must go as well, or it would still name a download that is
    // being cancelled. This happens before the await, whatever the repository answers.
    m_queue.m_retainedExplicitStarts.removeAll(id);
    QCoro::Task<Result<void>> cancel = CancelDownloadUseCase(m_queue.m_deps.repository).call(id);
    const Result<void> cancelled = co_await cancel;
    if (cancelled.isFailure()) {
        appLogger().error(QStringLiteral("Failed to cancel download %1").arg(id), cancelled.exceptionOrNull()->toString());
        m_queue.setError(cancelled.exceptionOrNull()->toString());
        co_return;
    }
    appLogger().info(QStringLiteral("Download %1 cancelled").arg(id));
}

QCoro::Task<> DownloadItemControl::deleteDownload(qint64 id, bool deleteFile)
{
    const DownloadsNotifier::Running running(m_queue);
    m_queue.dispatch().invalidateRecovery(id);
    m_queue.m_retainedExplicitStarts.removeAll(id);
    // The path is read before the deletion, because the entry can be gone from the list once the
    // repository has finished. The thumbnail is removed only after the deletion succeeded.
    const std::optional<QString> thumbnail = m_queue.files().listedThumbnailPath(id);
    QCoro::Task<Result<void>> remove = DeleteDownloadUseCase(m_queue.m_deps.repository).call(id, deleteFile);
    const Result<void> deleted = co_await remove;
    if (deleted.isFailure()) {
        appLogger().error(QStringLiteral("Failed to delete download %1").arg(id), deleted.exceptionOrNull()->toString());
        m_queue.setError(deleted.exceptionOrNull()->toString());
        co_return;
    }
    m_queue.files().removeThumbnailDetached(id, thumbnail);
    appLogger().info(QStringLiteral("Download %1 deleted").arg(id));
}

QCoro::Task<bool> DownloadItemControl::stopAndSaveDownload(qint64 id)
{
    const DownloadsNotifier::Running running(m_queue);
    m_queue.dispatch().invalidateRecovery(id);
    QCoro::Task<Result<void>> stop = m_queue.m_deps.repository->stopAndSaveDownload(id);
    const Result<void> stopped = co_await stop;
    if (stopped.isFailure()) {
        appLogger().error(QStringLiteral("Failed to stop and save live recording %1").arg(id),
                          stopped.exceptionOrNull()->toString());
        m_queue.setError(stopped.exceptionOrNull()->toString());
        co_return false;
    }
    appLogger().info(QStringLiteral("Live recording %1 stopped and saved").arg(id));
    co_return true;
}

QCoro::Task<bool> DownloadItemControl::setPriority(qint64 id, DownloadPriority priority)
{
    const DownloadsNotifier::Running running(m_queue);
    // Searched by id on each call, since an index taken before the await may point to another
    // download after it. Gives -1 when the id is not listed.
    const auto indexOf = [this, id]() -> qsizetype {
        for (qsizetype i = 0; i < m_queue.m_state.downloads.size(); ++i)
            if (m_queue.m_state.downloads.at(i).id == id)
                return i;
        return -1;
    };
    const qsizetype at = indexOf();
    if (at < 0)
        co_return false;
    const int previous = m_queue.m_state.downloads.at(at).priority;
    const int wanted = toDbValue(priority);
    DownloadsState shown = m_queue.m_state.copyWith();
    DownloadEntity raised = shown.downloads.at(at);
    raised.priority = wanted;
    shown.downloads.replace(at, std::move(raised));
    m_queue.publish(std::move(shown));
    QCoro::Task<Result<void>> store = m_queue.m_deps.repository->updatePriority(id, wanted);
    const Result<void> stored = co_await store;
    const qsizetype now = indexOf();
    // A stored priority still counts as false when the download has left the list in the meantime.
    if (stored.isSuccess())
        co_return now >= 0;
    // Only our own value goes back: a newer choice made meanwhile stays.
    if (now >= 0 && m_queue.m_state.downloads.at(now).priority == wanted) {
        // Say the priority went from 1 to 3 and storing failed: if the list still shows 3, it goes
        // back to 1, but if a second call has set it to 2, the 2 stays. The state is copied afresh
        // so that other changes made during the await are kept.
        DownloadsState restored = m_queue.m_state.copyWith();
        DownloadEntity back = restored.downloads.at(now);
        back.priority = previous;
        restored.downloads.replace(now, std::move(back));
        m_queue.publish(std::move(restored));
    }
    appLogger().error(QStringLiteral("Failed to persist priority update"), stored.exceptionOrNull()->toString());
    co_return false;
}

QCoro::Task<Result<void>> DownloadItemControl::saveUserNote(qint64 id, QString note)
{
    const DownloadsNotifier::Running running(m_queue);
    // Cut first, trim second, so that space exposed by the cut goes too: a note of 250 units with
    // spaces at indexes 198 and 199 is saved with 198. A failure is returned to the caller and not
    // set as the queue's error.
    const QString kept = withoutTrailingSpace(cutNote(note, 200));
    QCoro::Task<Result<void>> save = m_queue.m_deps.repository->saveUserNote(id, kept);
    const Result<void> saved = co_await save;
    if (saved.isFailure())
        appLogger().error(QStringLiteral("Failed to save note for download %1").arg(id),
                          saved.exceptionOrNull()->toString());
    else
        appLogger().info(QStringLiteral("Note saved for download %1").arg(id));
    co_return saved;
}

} // namespace tarvo
