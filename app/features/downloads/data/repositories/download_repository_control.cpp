// The control operations of the download repository: cancel, pause, resume, complete, fail and
// delete, each sent to the engine that runs the record.

#include "features/downloads/data/repositories/download_repository_impl.h"

#include "core/logging/app_logger.h"
#include "core/utils/file_utils.h"
#include "core/utils/platform_detector.h"
#include "features/downloads/data/datasources/yt_dlp_workspace.h"
#include "features/downloads/domain/entities/download_mapper.h"
#include "features/downloads/domain/entities/gallery_download_plan.h"
#include "features/downloads/domain/services/download_control_rules.h"
#include "features/downloads/domain/rules/download_error_classifier.h"
#include "features/downloads/domain/entities/yt_dlp_exception.h"
#include "features/downloads/domain/services/download_referer_holder.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QDir>
#include <QFileInfo>

#include <filesystem>

namespace tarvo {

namespace dc = download_control;

namespace {

// Ends the body that calls it by throwing; the public operations wrap their bodies in
// runCatching(), which hands the failure to the caller as a Result. [[noreturn]] lets a coroutine
// with a value, such as commitPauseUnlessCompleted(), end on this call without a co_return.
[[noreturn]] void downloadFailure(const QString& message) { AppException::download(message).raise(); }

QString id(qint64 v) { return QString::number(v); }

constexpr int kQueueRetryLimit = 3;

// Removes one file or link, as FileUtils::deleteFile does, and answers why it could not (empty when
// it is gone): a missing file counts as removed.
QString removeCancelledOutputFile(const QString& path)
{
    std::error_code ec;
    // symlink_status() looks at the link itself and not at its target, so a dangling link still
    // counts as something to remove. The not-found test comes before the error test because a
    // missing file may set ec as well, and that case is a success here.
    const auto status = std::filesystem::symlink_status(path.toStdString(), ec);
    if (status.type() == std::filesystem::file_type::not_found)
        return {};
    if (ec)
        return QString::fromStdString(ec.message());
    // A folder has to be refused explicitly: std::filesystem::remove() would delete an empty one.
    // For a link it removes the link and leaves the target.
    if (status.type() != std::filesystem::file_type::regular && status.type() != std::filesystem::file_type::symlink)
        return QStringLiteral("not a regular file");
    std::filesystem::remove(path.toStdString(), ec);
    return ec ? QString::fromStdString(ec.message()) : QString();
}

} // namespace

// ---- cancel --------------------------------------------------------------------------------

QCoro::Task<Result<void>> DownloadRepositoryImpl::cancelDownload(qint64 downloadId)
{
    return runCatching<void>([this, downloadId] { return cancelBody(downloadId); });
}

// Claims the record first, then stops whichever engine runs it, and forgets the browser's data
// last. A record that is already cancelled passes through the same engine steps again, so a cancel
// whose clean-up failed can simply be repeated. The daemon's branch returns early and therefore
// forgets the browser data itself.
QCoro::Task<void> DownloadRepositoryImpl::cancelBody(qint64 downloadId)
{
    const std::optional<DownloadEntity> found = co_await findDownload(downloadId);
    if (!found) {
        appLogger().info(QStringLiteral("Cancel ignored because download %1 no longer exists.").arg(downloadId));
        co_return;
    }
    const DownloadEntity& download = *found;
    // The status moves first, so an engine finishing meanwhile finds the record cancelled.
    const QList<DownloadStatus> cancellable = statusesIn(DownloadStatusSet::cancellable);
    // The change is made only from a cancellable status. When it is refused, the record is read
    // again to tell two cases apart: already cancelled goes on to the clean-up, while any other
    // status, or a record deleted meanwhile, is an error.
    if (!co_await m_local.transitionDownloadStatusIfCurrent(cancellable, downloadId, DownloadStatus::cancelled)) {
        const std::optional<DownloadEntity> now = co_await findDownload(downloadId);
        if (!now || now->status != DownloadStatus::cancelled)
            downloadFailure(QStringLiteral("This download can no longer be cancelled."));
        appLogger().info(
            QStringLiteral("Download %1 was already cancelled; retrying engine cleanup.").arg(downloadId));
    }

    if (co_await daemonOwned(downloadId)) {
        co_await requireDaemon().cancel(downloadId);
        QCoro::Task<void> forgetting = deleteBrowserSecrets(download.browserIntentId, downloadId, download.url);
        co_await forgetting;
        appLogger().info(QStringLiteral("[TDM] Download %1 cancelled by daemon").arg(downloadId));
        co_return;
    }

    // Judged by the status read before the transition; the record itself already says cancelled by
    // now.
    const bool busy = dc::wasBusy(download.status);
    if (dc::isNativeMethod(download.downloadMethod)) {
        // The engine's task is found by an id made from the URL and file name, and pause and
        // resume make it the same way. The record must still hold the values the transfer was
        // started with, or the engine would be asked for a task it does not know.
        const QString nativeId = DownloadNativeDataSource::generateNativeId(download.url, download.filename);
        bool absent = false;
        // A task the engine does not know counts as stopped, and the clean-up below still runs for
        // it. Any other error leaves here, before cleanupDownload(), with the record already
        // cancelled.
        try {
            co_await m_deps.native->cancelDownload(nativeId);
        } catch (const Exception& e) {
            if (!dc::isMissingNativeDownload(e.toString()))
                throw;
            absent = true;
        }
        co_await m_deps.native->cleanupDownload(nativeId);
        if (absent)
            appLogger().info(QStringLiteral("Native task of download %1 was already absent.").arg(downloadId));
        appLogger().info(QStringLiteral("Download %1 cancelled via native engine").arg(downloadId));
    } else if (dc::isYtDlpMethod(download.downloadMethod)) {
        // The process goes before its folder, since a running yt-dlp could write new files into a
        // workspace that is being emptied.
        co_await m_deps.ytDlp->cancelByDownloadId(downloadId);
        if (download.tempDirPath) {
            const QString workspace = *download.tempDirPath;
            if (!co_await m_deps.ytDlp->discardTempDownload(downloadId, workspace)) {
                // The path is stored again so that the record still names the folder left behind.
                // The next cancel finds the record cancelled, passes the status check and tries
                // the same workspace once more.
                co_await m_local.updateTempDirPath(downloadId, workspace);
                downloadFailure(QStringLiteral("The download checkpoint could not be removed."));
            }
            co_await m_local.updateTempDirPath(downloadId, std::nullopt);
        }
        appLogger().info(QStringLiteral("❌ Download %1 cancelled (yt-dlp process killed)").arg(downloadId));
    } else if (download.isGalleryDlDownload()
               && (busy || isGalleryRunning(downloadId))) {
        // Either sign of a live run leads here: the status read at the start or
        // isGalleryRunning(). The run is addressed by the output name, range and URL of the stored
        // plan, so a record whose plan cannot be read gives nothing to address.
        if (const auto plan = GalleryDownloadPlan::tryFromJsonString(download.executionPlanJson))
            co_await m_deps.galleryDl->cancelDownloadForPlan(plan->outputFilenameForDownload(downloadId),
                                                             plan->range, download.url);
        appLogger().info(QStringLiteral("❌ Download %1 cancelled (gallery-dl process killed)").arg(downloadId));
    }
    // A cancelled hand-off never runs again from its browser state, so nothing of it is kept.
    QCoro::Task<void> forgetting = deleteBrowserSecrets(download.browserIntentId, downloadId, download.url);
    co_await forgetting;
    appLogger().info(QStringLiteral("Download %1 cancelled").arg(downloadId));
}

// ---- engine processes ----------------------------------------------------------------------

// The yt-dlp engine's runs and the gallery monitors (each lives as long as its gallery-dl
// process and what follows it); the native engine's transfers live inside this process.
QList<LiveEngineRun> DownloadRepositoryImpl::liveEngineRuns() const
{
    // Without a yt-dlp engine the list starts empty and holds the gallery monitors alone. A
    // monitor is listed for as long as it stays in the map, whether or not its future has
    // finished.
    QList<LiveEngineRun> runs = m_deps.ytDlp ? m_deps.ytDlp->liveRuns() : QList<LiveEngineRun>();
    for (auto it = m_gallery->monitors.cbegin(); it != m_gallery->monitors.cend(); ++it)
        runs.append({it.key(), false});
    return runs;
}

QCoro::Task<bool> DownloadRepositoryImpl::waitForEngineRunsToEnd(qint64 downloadId, std::chrono::milliseconds limit)
{
    // One limit covers both waits. With 5000 ms, a yt-dlp run that takes 4000 ms to end leaves
    // about 1000 ms for the gallery monitor. The loop below looks at the monitor before the clock,
    // so one that has finished gives true even past the deadline.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    if (m_deps.ytDlp) {
        QCoro::Task<bool> ending = m_deps.ytDlp->waitForRunsToEnd(downloadId, limit);
        if (!co_await ending)
            co_return false;
    }
    // This copy keeps the gallery state alive across the sleeps, whatever becomes of the
    // repository meanwhile.
    const std::shared_ptr<GalleryRunState> gallery = m_gallery;
    // A download without a monitor gets a future that is already finished, so the loop is skipped
    // and the answer is true.
    const QFuture<void> monitor = gallery->monitors.value(downloadId, QtFuture::makeReadyFuture());
    while (!monitor.isFinished()) {
        if (std::chrono::steady_clock::now() >= deadline)
            co_return false;
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
    }
    co_return true;
}

// ---- pause ---------------------------------------------------------------------------------

QCoro::Task<Result<void>> DownloadRepositoryImpl::pauseDownload(qint64 downloadId)
{
    return runCatching<void>([this, downloadId] { return pauseBody(downloadId); });
}

// Picks the engine by who owns the record: the daemon first, then gallery-dl, then the native or
// yt-dlp engine. A record that completed before the pause is left alone without an error. A
// one-shot POST is refused before any engine is touched, because stopping it would leave something
// that cannot be continued.
QCoro::Task<void> DownloadRepositoryImpl::pauseBody(qint64 downloadId)
{
    const DownloadEntity download = co_await requireDownload(downloadId);
    if (download.status == DownloadStatus::completed) {
        appLogger().info(QStringLiteral("Download %1 completed before pause started").arg(downloadId));
        co_return;
    }
    if (download.isOneShotBrowserPost())
        downloadFailure(QStringLiteral("A one-shot browser POST cannot be paused or resumed."));
    if (co_await daemonOwned(downloadId)) {
        co_await requireDaemon().pause(downloadId);
        // The daemon has already accepted the pause, so the status is written without the
        // condition that commitPauseUnlessCompleted() applies to the local engines.
        co_await m_local.updateDownloadStatus(downloadId, DownloadStatus::paused);
        appLogger().info(QStringLiteral("[TDM] Download %1 paused by daemon").arg(downloadId));
        co_return;
    }
    if (download.isGalleryDlDownload()) {
        co_await pauseGalleryDownload(download);
        appLogger().info(QStringLiteral("Gallery download %1 pause request settled").arg(downloadId));
        co_return;
    }
    // The engine stops before the status is written, so a completion arriving meanwhile stays.
    if (download.downloadMethod == download_method::native) {
        co_await m_deps.native->pauseDownload(
            DownloadNativeDataSource::generateNativeId(download.url, download.filename));
        appLogger().info(QStringLiteral("Download %1 paused via native engine").arg(downloadId));
    } else if (download.downloadMethod == download_method::ytdlp) {
        // The native YouTube engine is asked first, as a record with the yt-dlp method may be
        // running there. Only when it has no such run is the yt-dlp process tree suspended. If
        // neither is found, the failure leaves the status as it was, so nothing is shown as paused
        // that was not stopped.
        if (co_await m_deps.ytDlp->pauseNativeYouTubeByDownloadId(downloadId)) {
            appLogger().info(QStringLiteral("Download %1 paused via native YouTube engine").arg(downloadId));
        } else {
            if (!co_await m_deps.ytDlp->pauseByDownloadId(downloadId))
                downloadFailure(QStringLiteral("The active yt-dlp process could not be found."));
            appLogger().info(QStringLiteral("Download %1 suspended via yt-dlp process tree").arg(downloadId));
        }
    }
    if (co_await commitPauseUnlessCompleted(downloadId))
        appLogger().info(QStringLiteral("⏸️ Download %1 paused").arg(downloadId));
}

// Writes "paused" only over "downloading", so a completion that arrived while the engine was
// stopping is not overwritten. If the change is refused, a completed record gives false without an
// error and an already paused one gives true. Anything else, a deleted record included, is a
// failure.
QCoro::Task<bool> DownloadRepositoryImpl::commitPauseUnlessCompleted(qint64 downloadId)
{
    const QList<DownloadStatus> fromDownloading{DownloadStatus::downloading};
    if (co_await m_local.transitionDownloadStatusIfCurrent(fromDownloading, downloadId, DownloadStatus::paused))
        co_return true;
    const std::optional<DownloadEntity> now = co_await findDownload(downloadId);
    if (now && now->status == DownloadStatus::completed) {
        appLogger().info(QStringLiteral("Download %1 completed while pause was in flight").arg(downloadId));
        co_return false;
    }
    if (now && now->status == DownloadStatus::paused)
        co_return true;
    downloadFailure(QStringLiteral("This download can no longer be paused."));
}

// ---- resume --------------------------------------------------------------------------------

QCoro::Task<Result<void>> DownloadRepositoryImpl::resumeDownload(qint64 downloadId)
{
    return runCatching<void>([this, downloadId]() -> QCoro::Task<void> {
        // The lease lives in this coroutine's frame and is therefore held until resumeAdmitted()
        // has ended, over all its suspensions. Releasing it earlier would let the work go on
        // without admission. Without an admission service the resume runs unleased; with one, a
        // null lease refuses it.
        std::shared_ptr<void> lease;
        if (m_deps.workAdmission) {
            lease = m_deps.workAdmission->tryAcquireForDownload(downloadId);
            if (!lease)
                downloadFailure(QStringLiteral("process_work_admission_closed_for_update"));
        }
        co_await resumeAdmitted(downloadId);
    });
}

// Tries the cheapest way back first. A daemon record is handed to the daemon. A paused yt-dlp
// record goes on in its native YouTube run or in its suspended process, and otherwise returns to
// the queue, as gallery records do. A native record goes on in its engine or is started again. The
// vault and one-shot checks precede all of this, so a refused record is not changed by the later
// steps.
QCoro::Task<void> DownloadRepositoryImpl::resumeAdmitted(qint64 downloadId)
{
    const DownloadEntity download = co_await requireDownload(downloadId);
    co_await guardVaultDispatch(download);
    const QString& method = download.downloadMethod;
    // ytdlpPostOnce is refused in every status. nativePostOnce may pass while it is pending or
    // queued, because its single request still waits to be run; in a status such as paused or
    // failed it is refused.
    if (method == download_method::ytdlpPostOnce
        || (method == download_method::nativePostOnce && download.status != DownloadStatus::pending
            && download.status != DownloadStatus::queued))
        downloadFailure(QStringLiteral("A one-shot browser POST cannot be paused or resumed."));

    if (co_await daemonOwned(downloadId)) {
        // Checked before the daemon is called, so a vault record is turned away with its transfer
        // and status unchanged.
        if (dc::looksLikeVaultInboxPath(download.savePath))
            downloadFailure(QStringLiteral("Vault downloads cannot be resumed by the daemon."));
        co_await requireDaemon().resume(downloadId);
        co_await m_local.updateDownloadStatus(downloadId, DownloadStatus::queued);
        appLogger().info(QStringLiteral("[TDM] Download %1 resumed by daemon").arg(downloadId));
        co_return;
    }

    if (!dc::isNativeMethod(method)) {
        bool restartFromZero = false;
        if (method == download_method::ytdlp && download.status == DownloadStatus::paused) {
            bool viaNativeYouTube = false;
            // Any error from the native YouTube engine is taken as "not resumable there". It is
            // not passed on, because the suspended process and the queue can still take the
            // download.
            try {
                viaNativeYouTube = co_await m_deps.ytDlp->resumeNativeYouTubeByDownloadId(downloadId);
            } catch (...) {
                viaNativeYouTube = false;
            }
            if (viaNativeYouTube) {
                co_await m_local.updateDownloadStatus(downloadId, DownloadStatus::downloading);
                appLogger().info(QStringLiteral("Download %1 resumed via native YouTube engine").arg(downloadId));
                co_return;
            }
            // Here the suspended process itself goes on, so the record becomes downloading at
            // once. The queue path further down starts a new run and therefore writes queued.
            if (co_await m_deps.ytDlp->resumeByDownloadId(downloadId)) {
                co_await m_local.updateDownloadStatus(downloadId, DownloadStatus::downloading);
                appLogger().info(QStringLiteral("Download %1 resumed in its yt-dlp process tree").arg(downloadId));
                co_return;
            }
            if (PlatformDetector::detectPlatform(download.url) != VideoPlatform::youtube
                && m_deps.ytDlp->hasOrphanedHlsPartial(download.tempDirPath)) {
                appLogger().warning(QStringLiteral("The original HLS process for paused download %1 is no longer "
                                                   "available; restarting the row from the beginning.")
                                        .arg(downloadId));
                // The folder goes first, and the record changes only after that worked: a failure
                // keeps its path for another try. Then the path and the total size are cleared,
                // since both describe the recording that was thrown away, and the byte counts
                // follow once the record is queued.
                if (!co_await m_deps.ytDlp->discardTempDownload(downloadId, *download.tempDirPath))
                    downloadFailure(QStringLiteral("The previous live HLS partial could not be cleared safely. Try "
                                                   "again or remove this download before starting a new one."));
                co_await m_local.updateTempDirPath(downloadId, std::nullopt);
                co_await m_local.updateTotalBytes(downloadId, 0);
                restartFromZero = true;
            }
        }
        // A record with 3 used retries, or more, would come back to the queue with its budget
        // spent, so the count is reset. One with 2 keeps its count.
        if (download.retryCount >= kQueueRetryLimit) {
            co_await m_local.resetRetryCount(downloadId);
            appLogger().info(QStringLiteral("🔄 Resume reset retry budget for download %1 (was %2/%3)")
                                 .arg(downloadId)
                                 .arg(download.retryCount)
                                 .arg(kQueueRetryLimit));
        }
        co_await m_local.updateDownloadStatus(downloadId, DownloadStatus::queued);
        // Progress is stored only while a record is active, so the zeroing follows the queueing.
        if (restartFromZero)
            co_await m_local.updateDownloadProgress(downloadId, 0, 0);
        appLogger().info(
            QStringLiteral("▶️ Download %1 resumed (queued for retry with resume support)").arg(downloadId));
        co_return;
    }

    // Only a paused record can have a task waiting in the engine; any other goes straight to
    // startDownload(). A task the engine no longer knows is not an error either, and the transfer
    // is started again below. Other errors are passed on.
    if (download.status == DownloadStatus::paused) {
        bool missing = false;
        try {
            co_await m_deps.native->resumeDownload(
                DownloadNativeDataSource::generateNativeId(download.url, download.filename));
        } catch (const Exception& e) {
            if (!dc::isMissingNativeDownload(e.toString()))
                throw;
            missing = true;
        }
        if (!missing) {
            co_await m_local.updateDownloadStatus(downloadId, DownloadStatus::downloading);
            appLogger().info(QStringLiteral("Download %1 resumed via native engine").arg(downloadId));
            co_return;
        }
        if (method == download_method::nativePostOnce)
            downloadFailure(QStringLiteral("A one-shot browser POST cannot be replayed after restart."));
        appLogger().info(QStringLiteral("Native task of download %1 was not retained; restarting from the persisted "
                                        "offset.")
                             .arg(downloadId));
    }
    // startDownload() reports failure in its Result and does not throw, so the exception is raised
    // again here; otherwise the resume would look successful.
    const Result<void> started = co_await startDownload(downloadId);
    if (const Exception* e = started.exceptionOrNull())
        e->raise();
}

// ---- stop and save a live recording ------------------------------------------------------

QCoro::Task<Result<void>> DownloadRepositoryImpl::stopAndSaveDownload(qint64 downloadId)
{
    return runCatching<void>([this, downloadId] { return stopAndSaveBody(downloadId); });
}

// Ends a live recording and keeps what was recorded so far. The record moves to post-processing,
// the engine finalises the file, the file is checked and the completion is committed. Every
// failure after the status change meets in the tail, which puts the record to failed and raises
// the same message to the caller.
QCoro::Task<void> DownloadRepositoryImpl::stopAndSaveBody(qint64 downloadId)
{
    const DownloadEntity download = co_await requireDownload(downloadId);
    if (!download.canStopAndSaveLiveRecording())
        downloadFailure(QStringLiteral("This download is not a savable live recording."));
    if (!download.tempDirPath)
        downloadFailure(QStringLiteral("The live recording checkpoint is unavailable."));
    const QString workspace = *download.tempDirPath;
    co_await m_local.updateDownloadStatus(downloadId, DownloadStatus::postProcessing);

    // The failure is collected in these variables because co_await is not allowed inside a catch
    // block, and the database writes that follow need it. A "chosen" value comes from judging the
    // output file, the other code from the engine's exception.
    std::optional<QString> chosenMessage;
    std::optional<DownloadErrorCode> chosenCode;
    std::optional<DownloadErrorCode> engineCode;
    QString errorText;
    bool saved = false;
    try {
        const QString output =
            co_await m_deps.ytDlp->stopAndFinalizeLiveHls(download.filename, downloadId, download.savePath, workspace);
        const QFileInfo info(output);
        if (info.exists() && info.size() > 0) {
            const FileIntegrityResult verdict =
                co_await m_deps.fileIntegrity->verifyFile(output, FileUtils::isVideoFile(output));
            // Only an invalid file with a fatal issue is turned down. A lesser finding still saves
            // the recording.
            if (!verdict.valid && verdict.fatalIssue) {
                chosenMessage = verdict.message.value_or(QStringLiteral("The saved live recording is not playable."));
                chosenCode = verdict.errorCode.value_or(DownloadErrorCode::ffmpegError);
            } else {
                if (co_await commitCompletionIfActive(downloadId, info.size(), info.size(), info.fileName(),
                                                      download)) {
                    co_await m_local.updateTempDirPath(downloadId, std::nullopt);
                    appLogger().info(QStringLiteral("[Live HLS] Download %1 stopped and saved at %2")
                                         .arg(id(downloadId), output));
                }
                // Set even when the commit was refused. The status then belongs to whoever changed
                // it, such as a cancel, and the failure steps below would overwrite it. For a
                // cancel, commitCompletionIfActive() has already dealt with the file.
                saved = true;
            }
        } else {
            chosenMessage = QStringLiteral("The live recording could not be saved.");
            // An output that exists but is empty is blamed on ffmpeg, one that is not there on the
            // path.
            chosenCode = info.exists() ? DownloadErrorCode::ffmpegError : DownloadErrorCode::pathNotFound;
        }
    } catch (const YtDlpException& e) {
        // This handler stands before the general one because YtDlpException carries a code of its
        // own, which would be lost there.
        errorText = e.message();
        engineCode = e.effectiveDownloadErrorCode();
    } catch (const Exception& e) {
        errorText = e.message();
    } catch (const std::exception& e) {
        errorText = QString::fromUtf8(e.what());
    }
    if (saved)
        co_return;

    // The checkpoint stays usable for another attempt while its folder exists.
    if (QFileInfo(workspace).isDir())
        co_await m_local.updateTempDirPath(downloadId, workspace);
    else
        co_await m_local.updateTempDirPath(downloadId, std::nullopt);
    const QString message = chosenMessage.value_or(errorText);
    // The verdict on the file wins, then the engine's code, and only without both is the message
    // text classified. An empty output therefore stays an ffmpeg error whatever its message says.
    const DownloadErrorCode code =
        chosenCode.value_or(engineCode.value_or(DownloadErrorClassifier::classifyMessage(message)));
    co_await m_local.updateDownloadStatus(
        downloadId, DownloadStatus::failed,
        storedDownloadFailure(dc::looksLikeVaultInboxPath(download.savePath), code, message));
    downloadFailure(message);
}

// ---- complete ------------------------------------------------------------------------------

QCoro::Task<Result<void>> DownloadRepositoryImpl::completeDownload(qint64 downloadId, qint64 downloadedBytes,
                                                                   qint64 totalBytes, std::optional<QString> filename)
{
    return runCatching<void>([this, downloadId, downloadedBytes, totalBytes, filename]() -> QCoro::Task<void> {
        // Read before the commit, so the URL and browser intent are still at hand if the record
        // disappears meanwhile. Without a record the clean-up still runs for the download id
        // alone.
        const std::optional<DownloadEntity> snapshot = co_await findDownload(downloadId);
        co_await commitCompletionIfActive(downloadId, downloadedBytes, totalBytes, filename, snapshot);
        // Whatever the commit gave, the run is over: what the browser handed over goes with it.
        // Named first: a conditional's temporary inside a co_await expression is destroyed twice by g++ 12.
        const std::optional<QString> intentId = snapshot ? snapshot->browserIntentId : std::nullopt;
        const std::optional<QString> url = snapshot ? std::optional<QString>(snapshot->url) : std::nullopt;
        QCoro::Task<void> forgetting = deleteBrowserSecrets(intentId, downloadId, url);
        co_await forgetting;
    });
}

QCoro::Task<bool> DownloadRepositoryImpl::commitCompletionIfActive(qint64 downloadId, qint64 downloadedBytes,
                                                                   qint64 totalBytes, std::optional<QString> filename,
                                                                   std::optional<DownloadEntity> snapshot)
{
    // The commit comes first: the record is read again only when it lost to a cancel, and the
    // fields the clean-up needs (folder, name, creation time) are the same before and after it.
    if (co_await m_local.completeDownloadIfActive(downloadId, downloadedBytes, totalBytes, filename))
        co_return true;
    // Answers false for every lost commit, but deletes the output only when the record turns out
    // to be cancelled. For any other status, or with the record gone, the file stays. The snapshot
    // from before the commit is preferred, and a file name given by the caller wins over the
    // stored one.
    const std::optional<DownloadEntity> now = co_await findDownload(downloadId);
    const std::optional<DownloadEntity>& before = snapshot ? snapshot : now;
    if (now && now->status == DownloadStatus::cancelled && before)
        deleteCancelledOperationOutput(*before, QDir(before->savePath).filePath(filename.value_or(before->filename)));
    co_return false;
}

void DownloadRepositoryImpl::deleteCancelledOperationOutput(const DownloadEntity& snapshot, const QString& outputPath)
{
    // The path is made relative so that the ownership check can judge it against the save folder:
    // with "/d" as the folder, "/d/a.mp4" becomes "a.mp4" and "/x/a.mp4" becomes "../x/a.mp4".
    const QString relative = QDir(snapshot.savePath).relativeFilePath(QDir::cleanPath(outputPath));
    const std::optional<QString> resolved = dc::resolveOwnedPathWithinFolder(relative, snapshot.savePath);
    if (!resolved) {
        appLogger().warning(
            QStringLiteral("Refused to remove cancelled output outside its save directory: #%1").arg(snapshot.id));
        return;
    }
    const QFileInfo info(*resolved);
    // A file older than the record cannot be this download's output. With the record created at
    // 12:00:10, a file changed at 12:00:07 is kept and one changed at 12:00:08 is removed; the two
    // seconds leave room for coarse file times.
    if (info.exists() && info.lastModified() < snapshot.createdAt.addSecs(-2)) {
        appLogger().warning(
            QStringLiteral("Preserved pre-existing output while finalizing cancellation for download %1.")
                .arg(snapshot.id));
        return;
    }
    // The warning carries the cause, never the path: a vault download's path names its inbox.
    const QString failure = removeCancelledOutputFile(*resolved);
    if (failure.isEmpty())
        appLogger().info(QStringLiteral("Removed output produced after cancellation for download %1.").arg(snapshot.id));
    else
        appLogger().warning(QStringLiteral("Could not remove output produced after cancellation for download %1: %2")
                                .arg(snapshot.id)
                                .arg(failure));
}

// ---- fail ----------------------------------------------------------------------------------

QCoro::Task<Result<void>> DownloadRepositoryImpl::failDownload(qint64 downloadId, QString errorMessage,
                                                               std::optional<QString> classificationMessage,
                                                               std::optional<DownloadErrorCode> errorCode)
{
    return runCatching<void>([this, downloadId, errorMessage, classificationMessage, errorCode] {
        return failBody(downloadId, errorMessage, classificationMessage, errorCode);
    });
}

// Settles on an error code, then stores the failure. The caller's code comes first, then the
// classification message, then a code carried in the error message itself, and last a guess from
// its text. The classification message is used for this choice alone; what is stored is built from
// errorMessage.
QCoro::Task<void> DownloadRepositoryImpl::failBody(qint64 downloadId, QString errorMessage,
                                                   std::optional<QString> classificationMessage,
                                                   std::optional<DownloadErrorCode> errorCode)
{
    const std::optional<DownloadEntity> download = co_await findDownload(downloadId);
    DownloadErrorCode code = DownloadErrorCode::unknown;
    if (errorCode)
        code = *errorCode;
    else if (classificationMessage)
        code = DownloadErrorClassifier::classifyMessage(*classificationMessage);
    else if (const auto carried = DownloadErrorCodeX::fromStoredMessage(errorMessage))
        code = *carried;
    else
        code = DownloadErrorClassifier::classifyMessage(errorMessage);

    // The record may be gone by now; both flags are then false and the failure is handled as that
    // of an ordinary download.
    const bool vaultBound = download && dc::looksLikeVaultInboxPath(download->savePath);
    const QString stored = storedDownloadFailure(vaultBound, code, errorMessage);
    const bool oneShot = download && download->isOneShotBrowserPost();
    // Being offline is no final failure: the record waits for the network instead. A one-shot POST
    // cannot be repeated once the network is back, so it fails like any other error.
    if (code == DownloadErrorCode::networkOffline && !oneShot) {
        co_await m_local.updateDownloadStatus(downloadId, DownloadStatus::waitingForNetwork, stored);
        appLogger().info(QStringLiteral("📶 Download %1 waiting for network (%2)").arg(id(downloadId), name(code)));
        co_return;
    }
    co_await m_local.failDownload(downloadId, stored);
    appLogger().info(QStringLiteral("❌ Download %1 failed (%2)").arg(id(downloadId), name(code)));
}

// ---- delete --------------------------------------------------------------------------------

QCoro::Task<Result<void>> DownloadRepositoryImpl::deleteDownload(qint64 downloadId, bool deleteFile,
                                                                 bool removeHistoryProjection)
{
    return runCatching<void>([this, downloadId, deleteFile, removeHistoryProjection] {
        return deleteBody(downloadId, deleteFile, removeHistoryProjection);
    });
}

// Stops the download, removes what it left on disk, forgets the browser's data and changes the
// record last, so that a failure on the way leaves the record for another try. A vault-bound
// download has its files handled by prepareVaultBoundDelete(), and the ordinary file steps are
// skipped for it. With the record already missing, the browser data and database steps still run.
QCoro::Task<void> DownloadRepositoryImpl::deleteBody(qint64 downloadId, bool deleteFile, bool removeHistoryProjection)
{
    const std::optional<DownloadEntity> found = co_await findDownload(downloadId);
    if (const std::optional<DownloadEntity>& download = found) {
        QCoro::Task<bool> preparing = prepareVaultBoundDelete(*download);
        const bool vaultBound = co_await preparing;
        co_await releaseDaemonOwnershipForDelete(*download);
        if (!vaultBound) {
            QCoro::Task<void> stopping = stopEngineForDelete(*download);
            co_await stopping;
        }
        if (deleteFile && !vaultBound)
            deleteOwnedDownloadFile(*download);
        if (!vaultBound && download->tempDirPath && QFileInfo(*download->tempDirPath).isDir()) {
            // The path comes from the record: only a workspace of this download is emptied,
            // never a folder of the user's or the place a link points to.
            if (!dc::isOwnedWorkspaceFolder(*download->tempDirPath, downloadId, download->savePath,
                                            YtDlpWorkspace::root()))
                appLogger().warning(QStringLiteral("Left temp dir of #%1 in place: it is no workspace of the "
                                                   "download")
                                        .arg(id(downloadId)));
            else if (QDir(*download->tempDirPath).removeRecursively())
                appLogger().info(QStringLiteral("🧹 Cleaned up temp dir for #%1: %2")
                                     .arg(id(downloadId), *download->tempDirPath));
        }
    }
    // Named first: a conditional's temporary inside a co_await expression is destroyed twice by g++ 12.
    const std::optional<QString> intentId = found ? found->browserIntentId : std::nullopt;
    const std::optional<QString> url = found ? std::optional<QString>(found->url) : std::nullopt;
    QCoro::Task<void> forgetting = deleteBrowserSecrets(intentId, downloadId, url);
    co_await forgetting;
    // deleteFile decides the record's fate as well as the file's: with it the record is deleted,
    // without it the record is hidden from the history. The workspace above is emptied in both
    // cases, since it holds working files and not the user's result.
    if (deleteFile)
        co_await m_local.deleteDurableMediaAndDownload(downloadId, removeHistoryProjection);
    else
        co_await m_local.hideDownloadFromHistory(downloadId, removeHistoryProjection);
    appLogger().info(QStringLiteral("Download %1 deleted").arg(downloadId));
}

QCoro::Task<void> DownloadRepositoryImpl::stopEngineForDelete(const DownloadEntity& download)
{
    // An engine still writing into the workspace would outlive its record and refill the folder
    // the delete empties; it stops first. The queue's own deletes refuse such records anyway.
    if (!dc::wasBusy(download.status))
        co_return;
    // Awaited on its own: g++ 12 destroys the task of a co_await inside "||" once too often.
    const bool daemon = co_await daemonOwned(download.id);
    if (daemon)
        co_return;
    // A cancel that fails is raised again, which ends deleteBody() before it removes files or the
    // record. For yt-dlp the cancel also discards the workspace, so the later folder step often
    // finds nothing left.
    QCoro::Task<Result<void>> cancelling = cancelDownload(download.id);
    const Result<void> cancelled = co_await cancelling;
    if (const Exception* e = cancelled.exceptionOrNull())
        e->raise();
}

// The three stores use different keys: the request vault the download id, the cookie vault the
// browser intent id, and the referer holder the URL. A missing vault or key skips its own step and
// not the others. The arguments are taken by value because they are still needed after the
// coroutine has suspended.
QCoro::Task<void> DownloadRepositoryImpl::deleteBrowserSecrets(std::optional<QString> browserIntentId, qint64 downloadId,
                                                               std::optional<QString> url)
{
    if (m_deps.directRequestVault) {
        QCoro::Task<void> removing = m_deps.directRequestVault->remove(downloadId);
        co_await removing;
    }
    if (m_deps.sessionCookieVault && browserIntentId) {
        QCoro::Task<void> removing = m_deps.sessionCookieVault->remove(*browserIntentId);
        co_await removing;
    }
    if (url)
        DownloadRefererHolder::remove(*url);
}

// True means that the vault's clean-up has dealt with this download, and the caller must leave its
// files alone. False means an ordinary download: there is no vault service, or no binding for this
// id.
QCoro::Task<bool> DownloadRepositoryImpl::prepareVaultBoundDelete(const DownloadEntity& download)
{
    if (!m_deps.vaultAdmission || !m_deps.vaultCleanup)
        co_return false;
    const qint64 downloadId = download.id;
    QCoro::Task<bool> binding = m_deps.vaultAdmission->hasDirectBinding(downloadId);
    if (!co_await binding)
        co_return false;
    // The download stops before its inbox and workspace go; a cancel of one already ended is a no-op.
    QCoro::Task<Result<void>> cancelling = cancelDownload(downloadId);
    // A failed cancel matters only if the download could still be running. For one read as
    // completed or failed there is nothing left to stop, so the release goes on.
    const Result<void> cancelled = co_await cancelling;
    if (const Exception* e = cancelled.exceptionOrNull())
        if (download.status != DownloadStatus::completed && download.status != DownloadStatus::failed)
            e->raise();
    // A refused release raises, and the record stays. Deleting it would take away the entry
    // through which the clean-up can be tried again.
    QCoro::Task<bool> releasing = m_deps.vaultCleanup->releaseAfterFinalStop(downloadId);
    if (!co_await releasing)
        downloadFailure(QStringLiteral("vault_cleanup_required"));
    co_return true;
}

QCoro::Task<Result<qint64>> DownloadRepositoryImpl::deleteFailedDownloads(bool deleteFiles)
{
    return runCatching<qint64>([this, deleteFiles] { return deleteAllBody(DownloadStatus::failed, deleteFiles); });
}

QCoro::Task<Result<qint64>> DownloadRepositoryImpl::deleteCompletedDownloads(bool deleteFiles)
{
    return runCatching<qint64>(
        [this, deleteFiles] { return deleteAllBody(DownloadStatus::completed, deleteFiles); });
}

// Works in passes over one list read at the start. All vault-bound downloads are prepared first,
// so a refusal there ends the call before an ordinary file or any record is deleted. Files, daemon
// ownership and browser data follow, and the records go last, as long as the earlier passes still
// need what they hold.
QCoro::Task<qint64> DownloadRepositoryImpl::deleteAllBody(DownloadStatus status, bool deleteFiles)
{
    QList<DownloadStatus> statuses;
    statuses << status;
    const db::Downloads rows = co_await m_local.getDownloadsByStatuses(statuses);
    const QList<DownloadEntity> downloads = DownloadMapper::toDomainList(rows);
    QSet<qint64> vaultBound;
    for (const DownloadEntity& d : downloads) {
        QCoro::Task<bool> preparing = prepareVaultBoundDelete(d);
        if (co_await preparing)
            vaultBound.insert(d.id);
    }
    if (deleteFiles)
        for (const DownloadEntity& d : downloads)
            if (!vaultBound.contains(d.id))
                deleteOwnedDownloadFile(d);
    for (const DownloadEntity& d : downloads) {
        co_await releaseDaemonOwnershipForDelete(d);
        QCoro::Task<void> forgetting = deleteBrowserSecrets(d.browserIntentId, d.id, d.url);
        co_await forgetting;
    }
    // With files, each record is deleted on its own together with its media entry. Without them,
    // one call clears the whole status; the last branch stands for completed, the only other
    // status passed in here.
    if (deleteFiles) {
        for (const DownloadEntity& d : downloads)
            co_await m_local.deleteDurableMediaAndDownload(d.id, true);
    } else if (status == DownloadStatus::failed) {
        co_await m_local.deleteFailedDownloads();
    } else {
        co_await m_local.deleteCompletedDownloads();
    }
    const qint64 count = downloads.size();
    appLogger().info(QStringLiteral("Deleted %1 %2 downloads").arg(count).arg(toDbString(status)));
    co_return count;
}

QCoro::Task<void> DownloadRepositoryImpl::releaseDaemonOwnershipForDelete(const DownloadEntity& download)
{
    const qint64 downloadId = download.id;
    // requireDaemon() is reached only for a record the daemon owns, so a delete of any other
    // record does not need a daemon.
    if (co_await daemonOwned(downloadId))
        co_await requireDaemon().removeForLibraryDelete(downloadId);
}

void DownloadRepositoryImpl::deleteOwnedDownloadFile(const DownloadEntity& download)
{
    // A native transfer still in its workspace has produced no file in the save folder yet.
    if (dc::isNativeMethod(download.downloadMethod) && download.status != DownloadStatus::completed
        && download.tempDirPath)
        return;
    // The name comes from the record and may hold separators or "..", so it is resolved against
    // the save folder first. A refusal is logged and not raised, and the record is still deleted.
    const std::optional<QString> path = dc::resolveOwnedPathWithinFolder(download.filename, download.savePath);
    if (!path) {
        appLogger().warning(
            QStringLiteral("Refused to delete download file outside its save directory: #%1").arg(download.id));
        return;
    }
    if (FileUtils::deleteFile(*path))
        appLogger().info(QStringLiteral("Deleted file: ") + *path);
    else
        appLogger().warning(QStringLiteral("Could not delete download file: ") + *path);
}

} // namespace tarvo
