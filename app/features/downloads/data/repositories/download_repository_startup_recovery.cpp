// The recovery of the records a previous run of the program left behind: each is put back where
// it can go on, or ends as failed, and what that run left running in its workspaces is settled.

#include "features/downloads/data/repositories/download_repository_impl.h"
#include "features/downloads/data/repositories/download_retry_rules.h"

#include "core/logging/app_logger.h"
#include "core/logging/redacted_log.h"
#include "core/utils/file_utils.h"
#include "core/utils/platform_detector.h"
#include "features/downloads/data/datasources/youtube_promotion_receipt.h"
#include "features/downloads/data/repositories/interrupted_output_check.h"
#include "features/downloads/domain/entities/download_mapper.h"
#include "features/downloads/data/datasources/youtube_recovery_checkpoint.h"
#include "features/downloads/data/datasources/youtube_recovery_receipt.h"
#include "features/downloads/domain/recovery/youtube_follow_up.h"
#include "features/downloads/domain/recovery/youtube_url.h"
#include "features/downloads/data/datasources/yt_dlp_workspace.h"
#include "features/downloads/domain/rules/yt_dlp_policies.h"
#include "features/downloads/domain/entities/gallery_download_plan.h"
#include "features/downloads/domain/services/download_control_rules.h"
#include "features/downloads/domain/rules/download_error_classifier.h"
#include "features/downloads/domain/services/download_referer_holder.h"
#include "features/downloads/domain/usecases/start_download_use_case.h"
#include "features/downloads/domain/usecases/yt_dlp_run_follower.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>
#include <QUrl>
#include <QUuid>

#include <climits>
#include <csignal>
#include <unistd.h>

namespace tarvo {

namespace {

// What the start-up recovery finds of a YouTube recovery checkpoint in a workspace.
struct CheckpointReconcile {
    // True once the workspace holds a checkpoint, whether or not it could be restored.
    bool applicable = false;
    // Size of the restored partial media, which becomes the record's progress when it is queued
    // again.
    qint64 checkpointBytes = 0;
    // Starts as true so that a record without a checkpoint passes the caller's test; it carries
    // meaning only together with `applicable`.
    bool valid = true;
};

// Puts the checkpointed files back into the workspace and reports how much media they hold. It
// changes files on disk, so it has to run before the caller looks for working partials there.
CheckpointReconcile reconcileYouTubeCheckpointOnStartup(qint64 downloadId, const std::optional<QString>& workspace)
{
    // Without a workspace or a checkpoint there is nothing to reconcile, and the default result
    // lets the record go on to the normal queueing steps.
    if (!workspace || !YouTubeRecoveryCheckpoint::hasCheckpoint(*workspace))
        return {};
    const std::optional<YouTubeRecoveryReceipt> receipt = YouTubeRecoveryReceipt::read(*workspace);
    // The receipt must name this very download and its last attempt must list checkpoint files; a
    // receipt with another id is treated like a missing one.
    if (receipt && receipt->operationId == downloadId && receipt->lastAttempt()
        && !receipt->lastAttempt()->checkpoints.isEmpty()) {
        const QList<YouTubeRecoveryCheckpointEntry>& entries = receipt->lastAttempt()->checkpoints;
        if (YouTubeRecoveryCheckpoint::restore(entries, *workspace)) {
            // Only partial media counts as progress. With entries `a.mp4.part` of 4000 bytes,
            // `a.mp4.part-Frag3` of 500 and `a.mp4.ytdl` of 30, the sum is 4500.
            qint64 bytes = 0;
            for (const YouTubeRecoveryCheckpointEntry& e : entries)
                if (e.workingRelativePath.endsWith(QLatin1String(".part"))
                    || e.workingRelativePath.contains(QLatin1String(".part-Frag")))
                    bytes += e.checkpointBytes;
            // A restore that brought back no media bytes is still invalid, because there would be
            // nothing to resume from.
            return {true, bytes, bytes > 0};
        }
    }
    // A checkpoint exists but has no matching receipt or could not be restored. The caller then
    // fails the record instead of queueing it over data it cannot account for.
    return {true, 0, false};
}

// Decides whether the sweep must spare the workspace of a failed record. It only reads: the
// receipt has to belong to the record and every checkpoint copy has to be intact.
bool hasRecoverableYouTubeTempDirectory(const DownloadEntity& d)
{
    if (d.downloadMethod != download_method::ytdlp || d.status != DownloadStatus::failed || !d.tempDirPath)
        return false;
    const std::optional<YouTubeRecoveryReceipt> receipt = YouTubeRecoveryReceipt::read(*d.tempDirPath);
    // A receipt that reports a failed HLS fallback, or has no attempt at all, gives no reason to
    // keep the folder.
    if (!receipt || receipt->operationId != d.id || receipt->hasFailedHlsFallback() || !receipt->lastAttempt())
        return false;
    const QList<YouTubeRecoveryCheckpointEntry>& entries = receipt->lastAttempt()->checkpoints;
    if (entries.isEmpty())
        return false;
    // One bad copy is enough to refuse. The link test is needed besides `isFile()`, which follows
    // links and would accept one that points to a regular file.
    for (const YouTubeRecoveryCheckpointEntry& e : entries) {
        const QFileInfo copy(QDir(*d.tempDirPath).filePath(e.checkpointRelativePath));
        if (!copy.isFile() || copy.isSymLink() || copy.size() != e.checkpointBytes)
            return false;
    }
    return true;
}

// Processes of this user that hold a file or their working folder inside `folder`: what is left
// of a run the previous program start could not stop (yt-dlp's own children outlive it).
QList<qint64> processesUsingFolder(const QString& folder)
{
    QList<qint64> pids;
    const QString root = QFileInfo(folder).canonicalFilePath();
    // The canonical path is empty when the folder does not exist, so a missing workspace counts as
    // used by nobody.
    if (root.isEmpty())
        return pids;
    // The slash keeps siblings apart: for the root `/tmp/w1`, the path `/tmp/w1/a.part` matches
    // but `/tmp/w12/a.part` does not.
    const QString inside = root + QLatin1Char('/');
    // The program leaves itself out, since the caller kills every process listed here.
    const QString self = QString::number(::getpid());
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        // `/proc` also holds folders such as `sys` and `net`; only the numeric names are
        // processes.
        if (!numeric || entry == self)
            continue;
        const QString base = QStringLiteral("/proc/") + entry;
        // The kernel's own text of the link: a file opened before its folder was renamed or
        // deleted must not be resolved anew.
        auto within = [&](const QString& link) {
            char buffer[PATH_MAX];
            const ssize_t n = ::readlink(QFile::encodeName(link).constData(), buffer, sizeof buffer);
            // `readlink` adds no terminator and cuts a long target without an error, so a
            // completely filled buffer may hold half a path and is rejected. A process that has
            // just exited, or whose links may not be read, fails here too and counts as not using
            // the folder.
            if (n <= 0 || n == ssize_t(sizeof buffer))
                return false;
            const QString target = QFile::decodeName(QByteArray(buffer, qsizetype(n)));
            return target == root || target.startsWith(inside);
        };
        // The working folder is a single link, so it is tested before the longer walk over the
        // open descriptors.
        bool uses = within(base + QStringLiteral("/cwd"));
        // The descriptors are links: to a regular file they count as files, to a pipe as system
        // entries; both kinds are looked at.
        if (!uses)
            for (const QString& fd : QDir(base + QStringLiteral("/fd")).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot))
                if (within(base + QStringLiteral("/fd/") + fd)) {
                    uses = true;
                    break;
                }
        if (uses)
            pids.append(pid);
    }
    return pids;
}

} // namespace

// ---- start-up recovery -----------------------------------------------------------------------

QCoro::Task<Result<qint64>> DownloadRepositoryImpl::recoverDownloadsOnStartup()
{
    // The body has no catch around its main loop, so an exception from an unguarded step there
    // ends the whole pass. Records handled before it keep the state already written.
    return runCatching<qint64>([this] { return recoverBody(); });
}

// Settles each interrupted record in turn, then sweeps the workspaces. The order of the tests in
// the loop matters, as the first one that applies decides the outcome. The result counts the
// records completed or queued again; failed and skipped ones are not in it.
QCoro::Task<qint64> DownloadRepositoryImpl::recoverBody()
{
    QFuture<db::Downloads> read = m_local.getDownloadsByStatuses(statusesIn(DownloadStatusSet::interrupted));
    const db::Downloads rows = co_await read;
    // The entities keep the status and path read here, even after the loop has written new ones.
    // Both the tests below and the protection of workspaces after the loop rely on these earlier
    // values.
    QList<DownloadEntity> snapshot;
    for (const db::Download& row : rows)
        snapshot.append(DownloadMapper::toDomain(row));
    qint64 count = 0;
    for (const DownloadEntity& d : snapshot) {
        const qint64 id = d.id;
        if (co_await daemonOwned(id))
            continue;
        const QString& method = d.downloadMethod;
        const bool running = d.status == DownloadStatus::downloading || d.status == DownloadStatus::paused;
        // `ytdlpPostOnce` fails in whatever interrupted status it is found, while `nativePostOnce`
        // fails here only when it was downloading or paused. A native one still waiting goes on to
        // the next test.
        if (method == download_method::ytdlpPostOnce || (method == download_method::nativePostOnce && running)) {
            co_await m_local.updateDownloadStatus(
                id, DownloadStatus::failed,
                QStringLiteral("The app was interrupted after the browser POST request started; replay is disabled."));
            if (method == download_method::nativePostOnce && m_deps.directRequestVault)
                co_await m_deps.directRequestVault->remove(id);
            continue;
        }
        if (method == download_method::nativePostOnce) {
            // A waiting one-shot POST replays once from its stored request; without one it cannot.
            std::optional<BrowserDirectRequestContext> context;
            // Without a vault the context stays empty, and the record fails just as it does when
            // the stored request is gone.
            if (m_deps.directRequestVault)
                context = co_await m_deps.directRequestVault->read(id, d.url);
            if (!context || !context->isOneShotPost()) {
                co_await m_local.updateDownloadStatus(
                    id, DownloadStatus::failed,
                    QStringLiteral("The browser POST request is no longer available; replay is disabled."));
                if (m_deps.directRequestVault)
                    co_await m_deps.directRequestVault->remove(id);
                continue;
            }
        }
        if (d.isGalleryDlDownload() && !retry_rules::isGalleryReplayable(d)) {
            co_await m_local.updateDownloadStatus(id, DownloadStatus::failed, galleryReplayUnavailableMessage(d.errorMessage));
            continue;
        }
        // An empty path is treated as no workspace, so the steps below need to test only the
        // optional.
        const std::optional<QString> workspace = d.tempDirPath && !d.tempDirPath->isEmpty() ? d.tempDirPath : std::nullopt;
        // This comes before the paused and conversion tests: a record with a promotion receipt is
        // settled from that receipt whatever its interrupted status was.
        if (method == download_method::ytdlp && retry_rules::isYouTubeUrl(d.url) && workspace
            && YouTubePromotionReceipt::hasReceipt(*workspace)) {
            const std::optional<YouTubePromotionReceipt::Reconciled> confirmed =
                YouTubePromotionReceipt::reconcile(*workspace, id, d.savePath);
            if (!confirmed) {
                co_await m_local.updateDownloadStatus(
                    id, DownloadStatus::failed,
                    QStringLiteral("The completed YouTube output promotion could not be reconciled. Existing files were "
                                   "preserved."));
                continue;
            }
            // When the commit is refused, the record is skipped with its browser secrets and
            // workspace untouched; both are cleared only after the completion has been stored.
            if (!co_await commitCompletionIfActive(id, confirmed->bytes, confirmed->bytes,
                                                   QFileInfo(confirmed->path).fileName(), d))
                continue;
            if (confirmed->hlsVideoFallback) {
                // Only the label is lost when this fails: the record stays completed and the
                // recovery goes on.
                std::optional<QString> labelFailure;
                try {
                    QFuture<void> label = m_local.updateDownloadMetadata(id, std::nullopt, std::nullopt, std::nullopt,
                                                                         QStringLiteral("HLS fallback"));
                    co_await label;
                } catch (const std::exception& e) {
                    labelFailure = readableMessage(e);
                }
                if (labelFailure)
                    appLogger().debug(
                        QStringLiteral("[YouTube promotion] HLS quality label restore failed for #%1: %2").arg(id).arg(*labelFailure));
            }
            QCoro::Task<void> forgetting = deleteBrowserSecrets(d.browserIntentId, id, d.url);
            co_await forgetting;
            // The path is dropped only after the discard reports success, so a folder that could
            // not be removed stays linked to its record.
            if (co_await m_deps.ytDlp->discardTempDownload(id, *workspace))
                co_await m_local.updateTempDirPath(id, std::nullopt);
            ++count;
            continue;
        }
        // A paused download stays paused and is not counted. Its workspace is protected from the
        // sweep below through the snapshot.
        if (d.status == DownloadStatus::paused)
            continue;
        if (d.status == DownloadStatus::postProcessing || d.status == DownloadStatus::merging
            || d.status == DownloadStatus::remuxing || d.status == DownloadStatus::converting) {
            // The output reaches the save folder before the record says completed: a whole,
            // readable file there means the run had finished, and completing it loses nothing.
            QCoro::Task<std::optional<qint64>> check = InterruptedOutputCheck::finishedSize(d, m_deps.fileIntegrity);
            // The size found on disk serves as both the downloaded and the total bytes, so the
            // completed record shows full progress.
            if (const std::optional<qint64> size = co_await check) {
                QCoro::Task<bool> commit = commitCompletionIfActive(id, *size, *size, std::nullopt, d);
                if (!co_await commit)
                    continue;
                appLogger().info(
                    QStringLiteral("♻️ Download #%1 had finished before the interruption; completed from its output").arg(id));
                // The completion is already stored, so a failure while tidying up must not stop
                // the recovery of the remaining records.
                try {
                    if (workspace) {
                        QCoro::Task<bool> discard = m_deps.ytDlp->discardTempDownload(id, *workspace);
                        if (co_await discard)
                            co_await m_local.updateTempDirPath(id, std::nullopt);
                    }
                } catch (...) {
                    // A workspace left behind goes with the day-old sweep; the record is complete.
                }
                ++count;
                continue;
            }
            // No finished output was found. An interrupted conversion ends as failed here and does
            // not reach the queueing steps.
            co_await m_local.updateDownloadStatus(id, DownloadStatus::failed,
                                                  QStringLiteral("App was interrupted during conversion"));
            continue;
        }
        CheckpointReconcile checkpoint;
        // Other methods keep the default value, which passes the next test and reports no
        // checkpoint.
        if (method == download_method::ytdlp)
            checkpoint = reconcileYouTubeCheckpointOnStartup(id, workspace);
        if (checkpoint.applicable && !checkpoint.valid) {
            co_await m_local.updateDownloadStatus(
                id, DownloadStatus::failed,
                QStringLiteral("The saved YouTube recovery checkpoint could not be reconciled. The partial data was "
                               "preserved."));
            continue;
        }
        // Reaching the limit is enough: a record whose count equals `kRetryLimit` fails, and one
        // below it may be queued again.
        if (d.retryCount >= retry_rules::kRetryLimit) {
            co_await m_local.updateDownloadStatus(id, DownloadStatus::failed, retry_rules::retryBudgetExhaustedMessage(d.errorMessage));
            appLogger().warning(QStringLiteral("♻️ Download #%1 was stale but already exceeded max retries (%2); marking "
                                               "failed instead of re-queueing.")
                                    .arg(id)
                                    .arg(retry_rules::kRetryLimit));
            continue;
        }
        bool settled = true;
        // Leftover writers must be gone before the status becomes queued, because a new run could
        // otherwise write to the same files at the same time. Without a workspace there is nothing
        // to wait for.
        if (workspace)
            settled = co_await settleLeftoverWriters(*workspace);
        if (!settled) {
            co_await m_local.updateDownloadStatus(
                id, DownloadStatus::failed,
                QStringLiteral("A process of the previous run is still writing this download's files."));
            continue;
        }
        // Gallery records take their stored message with them into the queue; for the others none
        // is passed.
        const std::optional<QString> kept = d.isGalleryDlDownload() ? d.errorMessage : std::nullopt;
        co_await m_local.updateDownloadStatus(id, DownloadStatus::queued, kept);
        // The checkpoint has been restored and the old writers stopped by now, so the partial
        // files seen here are the ones a new run will find.
        if (workspace && YouTubeRecoveryCheckpoint::hasWorkingMediaPartial(*workspace)) {
            // A restored checkpoint sets the progress to match the files on disk: with 9000 bytes
            // on record and 4500 restored, the record goes back to 4500. Without a checkpoint the
            // stored number stays.
            co_await m_local.updateDownloadProgress(id, checkpoint.applicable ? checkpoint.checkpointBytes : d.downloadedBytes, 0);
            appLogger().info(QStringLiteral("♻️ Download #%1 recovered with resume support (temp dir has .part files)").arg(id));
        } else {
            // With no partial media the download starts over, so its workspace path and its
            // progress are both reset.
            co_await m_local.updateTempDirPath(id, std::nullopt);
            co_await m_local.updateDownloadProgress(id, 0, 0);
        }
        ++count;
    }

    // Collects the folders the sweep must leave alone. Records outside the snapshot count too,
    // since a failed download may still own a recoverable workspace.
    QSet<QString> protectedPaths;
    QFuture<db::Downloads> withWorkspace = m_local.getDownloadsWithTempDir();
    QHash<qint64, DownloadEntity> byId;
    const db::Downloads rowsWithWorkspace = co_await withWorkspace;
    for (const db::Download& row : rowsWithWorkspace) {
        const DownloadEntity e = DownloadMapper::toDomain(row);
        byId.insert(e.id, e);
    }
    // The snapshot replaces the fresh rows on purpose of protection: a record failed in the loop
    // still appears with its interrupted status, and a path cleared there still counts. Those
    // folders are therefore kept during this sweep.
    for (const DownloadEntity& d : std::as_const(snapshot))
        byId.insert(d.id, d);
    for (const DownloadEntity& d : std::as_const(byId)) {
        if (!d.tempDirPath || d.tempDirPath->isEmpty())
            continue;
        // A finished record gives up its folder, except a failed one whose checkpoint copies are
        // all intact.
        const bool finished = d.status == DownloadStatus::completed || d.status == DownloadStatus::failed
                              || d.status == DownloadStatus::cancelled;
        if (!finished || hasRecoverableYouTubeTempDirectory(d))
            protectedPaths.insert(*d.tempDirPath);
    }
    try {
        // The protected set has to be complete before this call, which is why the sweep comes
        // last.
        QCoro::Task<void> sweep = m_deps.ytDlp->cleanupTempDownloads(protectedPaths);
        co_await sweep;
    } catch (...) {
        // A failed sweep leaves old workspaces for the next start.
    }
    co_return count;
}

// Kills what still uses the workspace and reports whether it is free. A missing folder is free at
// once. The path is taken by value so that the coroutine owns it across its waits.
QCoro::Task<bool> DownloadRepositoryImpl::settleLeftoverWriters(QString workspace)
{
    // yt-dlp dies with the program, but the programs it started (ffmpeg) may not: they belong to
    // the killed run and must not write into the files a new run resumes.
    for (int round = 0; round < 50; ++round) {
        // The scan is repeated each round because a killed process may take a moment to disappear,
        // and another may have been started meanwhile. Fifty rounds of 100 ms limit the waiting to
        // about five seconds plus the scans.
        const QList<qint64> writers = processesUsingFolder(workspace);
        if (writers.isEmpty())
            co_return true;
        if (round == 0)
            appLogger().warning(QStringLiteral("♻️ Stopping %1 process(es) left over from the previous run").arg(writers.size()));
        // Every process found is killed whatever program it is, so the folder passed in must be
        // one that only downloads work in. The result of `kill` is not needed, as the next scan
        // shows who is left.
        for (const qint64 pid : writers)
            ::kill(pid_t(pid), SIGKILL);
        QCoro::Task<void> wait = m_deps.sleep(std::chrono::milliseconds(100));
        co_await wait;
    }
    // One more look after the last wait, so that a process that ended during it does not make the
    // download fail.
    co_return processesUsingFolder(workspace).isEmpty();
}

} // namespace tarvo
