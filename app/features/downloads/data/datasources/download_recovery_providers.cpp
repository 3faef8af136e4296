/*
 * Connects the upkeep of download folders, the integrity checks and the YouTube recovery state to
 * the provider container. The retention works through three callbacks over the download store: one
 * lists candidates from the stored rows, one compares a candidate with its current row, and one
 * deletes its folder. The state kept at listing travels inside the job, so a download that changed
 * in the meantime can be told from one that rested. The callbacks share ownership of the store.
 */
#include "features/downloads/data/datasources/download_recovery_providers.h"

#include "core/binaries/binary_providers.h"
#include "core/logging/app_logger.h"
#include "features/downloads/data/datasources/direct_download_workspace.h"
#include "features/downloads/data/datasources/download_local_data_source.h"
#include "features/downloads/data/datasources/file_integrity_service_impl.h"
#include "features/downloads/data/datasources/yt_dlp_workspace.h"
#include "features/downloads/domain/entities/download_status.h"

#include <QDir>
#include <QFileInfo>

namespace tarvo {

namespace {

// The statuses in which no engine works in the folder.
bool isRestingStatus(const QString& status)
{
    // A status missing from this list counts as active, so its folder is protected. A new resting
    // status has to be added here before its folders can be reclaimed.
    static const QStringList resting{QStringLiteral("pending"),  QStringLiteral("queued"),
                                     QStringLiteral("paused"),   QStringLiteral("failed"),
                                     QStringLiteral("cancelled"), QStringLiteral("waitingForNetwork"),
                                     QStringLiteral("completed")};
    return resting.contains(status);
}

} // namespace

QCoro::Task<QList<RetainedWorkspace>> MediaOutputRetentionJobs::list(std::shared_ptr<DownloadLocalDataSource> local)
{
    const db::Downloads rows = co_await local->getDownloadsWithTempDir();
    QList<RetainedWorkspace> jobs;
    for (const db::Download& row : rows) {
        if (row.isVaulted || !row.tempDirPath || row.tempDirPath->isEmpty())
            continue;
        RetainedWorkspace job;
        job.downloadId = row.id;
        job.folder = *row.tempDirPath;
        // Active downloads stay in the list with this flag set, unlike vaulted rows, which are
        // left out altogether.
        job.isProtected = !isRestingStatus(row.status);
        job.recordUpdatedAt = row.updatedAt;
        // A fresh look at the folder replaces the whole job. When it yields nothing, the job is
        // still listed as filled from the row.
        if (const auto now = MediaOutputRetention::restatFolder(job))
            job = *now;
        jobs.append(job);
    }
    co_return jobs;
}

QCoro::Task<bool> MediaOutputRetentionJobs::eligible(std::shared_ptr<DownloadLocalDataSource> local, RetainedWorkspace job)
{
    const std::optional<db::Download> row = co_await local->getDownloadById(job.downloadId);
    // The time of change catches what status and folder can't: a download resumed and paused again
    // since the listing rests in the same folder, but its row is newer.
    co_return row && !row->isVaulted && isRestingStatus(row->status) && row->tempDirPath == job.folder &&
        row->updatedAt == job.recordUpdatedAt;
}

QCoro::Task<bool> MediaOutputRetentionJobs::discard(std::shared_ptr<DownloadLocalDataSource> local, RetainedWorkspace job)
{
    // A yt-dlp workspace is recognised from the id and folder alone. The direct kind needs the
    // save path, so the row is read only from here on.
    if (YtDlpWorkspace::ownedWorkspace(job.downloadId, job.folder))
        co_return co_await YtDlpWorkspace::discard(job.downloadId, job.folder);
    const std::optional<db::Download> row = co_await local->getDownloadById(job.downloadId);
    if (!row)
        co_return false;
    const QFileInfo folder(job.folder);
    // The canonical path is empty when the folder doesn't exist. Without the isEmpty test below, a
    // missing save folder and a missing parent would compare equal.
    const QString saveFolder = QFileInfo(row->savePath).canonicalFilePath();
    if (folder.isSymLink() || !folder.isDir() || saveFolder.isEmpty() ||
        QFileInfo(folder.absolutePath()).canonicalFilePath() != saveFolder ||
        !folder.fileName().startsWith(DirectDownloadWorkspace::folderPrefix(job.downloadId)))
        co_return false;
    co_return YtDlpWorkspace::removeTree(folder.absoluteFilePath());
}

std::optional<QString> MediaOutputRetentionJobs::reportLine(const RetentionReport& report)
{
    // A pass that freed nothing is silent only if it was complete; an incomplete one is logged
    // even at 0 bytes.
    if (report.reclaimedBytes() <= 0 && report.complete)
        return std::nullopt;
    return QStringLiteral("Media temp maintenance: reclaimed %1 bytes; protected/unresolved jobs=%2; complete=%3")
        .arg(report.reclaimedBytes())
        .arg(report.protectedOrUnresolved)
        .arg(report.complete ? QStringLiteral("true") : QStringLiteral("false"));
}

const Provider<FileIntegrityService> fileIntegrityServiceProvider{
    [](ProviderRef& ref) -> std::shared_ptr<FileIntegrityService> {
        const std::shared_ptr<BinaryManager> binaries = ref.readShared(binaryManagerProvider);
        // The path is asked for at each lookup, not once at creation.
        return std::make_shared<FileIntegrityServiceImpl>(
            [binaries](BinaryType type) -> QCoro::Task<std::optional<QString>> {
                co_return co_await binaries->getBinaryPath(type);
            });
    },
    "fileIntegrityServiceProvider"};

const Provider<MediaOutputRetention> mediaOutputRetentionProvider{
    [](ProviderRef& ref) {
        const std::shared_ptr<DownloadLocalDataSource> local = ref.readShared(downloadLocalDataSourceProvider);
        auto retention = std::make_shared<MediaOutputRetention>(
            [local] { return MediaOutputRetentionJobs::list(local); },
            [local](RetainedWorkspace job) { return MediaOutputRetentionJobs::eligible(local, job); },
            [local](RetainedWorkspace job) { return MediaOutputRetentionJobs::discard(local, job); },
            &MediaOutputRetention::restatFolder, systemClock(), MediaOutputRetention::kDefaultBudgetBytes,
            [](const RetentionReport& report) {
                if (const auto line = MediaOutputRetentionJobs::reportLine(report))
                    appLogger().info(*line);
            });
        // The dispose callback holds its own reference, so the object still exists when it is told
        // to stop.
        retention->start();
        ref.onDispose([retention] { retention->dispose(); });
        return retention;
    },
    "mediaOutputRetentionProvider"};

const Provider<YouTubeHttpRecovery> youTubeHttpRecoveryProvider{
    [](ProviderRef&) { return std::make_shared<YouTubeHttpRecovery>(); }, "youTubeHttpRecoveryProvider"};

} // namespace tarvo
