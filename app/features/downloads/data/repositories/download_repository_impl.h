#pragma once

#include "features/downloads/data/datasources/download_local_data_source.h"
#include "features/downloads/domain/engines/daemon_download_ownership_service.h"
#include "features/downloads/domain/engines/download_native_data_source.h"
#include "features/downloads/domain/engines/download_starter.h"
#include "features/downloads/domain/engines/gallery_dl_data_source.h"
#include "features/downloads/domain/engines/file_integrity_service.h"
#include "features/downloads/domain/engines/gallery_download_runner.h"
#include "features/downloads/domain/engines/process_work_admission.h"
#include "features/downloads/domain/engines/yt_dlp_data_source.h"
#include "features/downloads/domain/repositories/download_repository.h"

#include <chrono>
#include <functional>
#include <memory>

namespace tarvo {

// What the repository works with. The engines, the gallery run and the start flow are required;
// the daemon service and the work admission are optional.
struct DownloadRepositoryDependencies {
    std::shared_ptr<DownloadLocalDataSource> localDataSource;
    std::shared_ptr<YtDlpDataSource> ytDlp;
    std::shared_ptr<DownloadNativeDataSource> native;
    std::shared_ptr<GalleryDlDataSource> galleryDl;
    std::shared_ptr<GalleryDownloadRunner> galleryRunner;
    std::shared_ptr<DownloadStarter> starter;
    std::shared_ptr<FileIntegrityService> fileIntegrity;
    std::shared_ptr<DaemonDownloadOwnershipService> daemon;
    std::shared_ptr<ProcessWorkAdmission> workAdmission;
    // Waits between attempts of a record creation that met a busy or unopenable database.
    std::function<QCoro::Task<void>(std::chrono::milliseconds)> sleep;
};

class DownloadRepositoryImpl : public DownloadRepository {
public:
    explicit DownloadRepositoryImpl(DownloadRepositoryDependencies dependencies);

    QCoro::Task<Result<QList<DownloadEntity>>> getAllDownloads() override;
    QCoro::Task<Result<DownloadEntity>> getDownloadById(qint64 id) override;
    QCoro::Task<Result<std::optional<DownloadEntity>>> getDownloadByBrowserIntentId(QString intentId) override;
    QCoro::Task<Result<QSet<qint64>>> getDaemonOwnedDownloadIds() override;
    QCoro::Task<Result<bool>> isDaemonOwned(qint64 id) override;
    std::unique_ptr<DownloadListWatch> watchAllDownloads() override;

    QCoro::Task<Result<DownloadEntity>> createDownload(CreateDownloadRequest request) override;
    QCoro::Task<Result<void>> updateDownloadStatus(qint64 id, DownloadStatus status,
                                                   std::optional<QString> errorMessage = std::nullopt) override;
    QCoro::Task<Result<void>> updateDownloadProgress(qint64 id, qint64 downloadedBytes, qint64 speed,
                                                     qint64 totalBytes) override;
    QCoro::Task<Result<void>> updateUrl(qint64 id, QString url) override;
    QCoro::Task<Result<void>> updateLocation(qint64 id, QString filename, QString savePath) override;
    QCoro::Task<Result<void>> updateTempDirPath(qint64 id, std::optional<QString> path) override;
    QCoro::Task<Result<void>> updateScheduledAt(qint64 id, std::optional<QDateTime> time) override;
    QCoro::Task<Result<void>> updateRecurrenceRuleJson(qint64 id, std::optional<QString> json) override;
    QCoro::Task<Result<void>> updateDownloadMetadata(qint64 id, DownloadMetadataUpdate metadata) override;
    QCoro::Task<Result<void>> updateIsWatched(qint64 id, bool isWatched) override;
    QCoro::Task<Result<void>> saveUserNote(qint64 id, QString note) override;
    QCoro::Task<Result<void>> updatePriority(qint64 id, int priority) override;

    QCoro::Task<Result<QList<UserPlaylistSummary>>> getUserPlaylists() override;
    QCoro::Task<Result<QList<UserPlaylistMembership>>> getUserPlaylistMemberships() override;
    std::unique_ptr<UserPlaylistChangesWatch> watchUserPlaylistChanges() override;
    QCoro::Task<Result<UserPlaylistWriteResult>> createUserPlaylist(QString title) override;
    QCoro::Task<Result<UserPlaylistWriteResult>>
    addToUserPlaylist(QList<qint64> downloadIds, std::optional<QString> playlistId = std::nullopt,
                      std::optional<QString> newPlaylistTitle = std::nullopt) override;
    QCoro::Task<Result<void>> renameUserPlaylist(QString playlistId, QString title) override;
    QCoro::Task<Result<void>> reorderUserPlaylist(QList<qint64> orderedDownloadIds, QString playlistId) override;
    QCoro::Task<Result<void>> removeFromUserPlaylist(qint64 downloadId, QString playlistId) override;
    QCoro::Task<Result<void>> deleteUserPlaylist(QString playlistId) override;

    QCoro::Task<Result<void>> cancelDownload(qint64 id) override;
    QCoro::Task<Result<void>> pauseDownload(qint64 id) override;
    QCoro::Task<Result<void>> resumeDownload(qint64 id) override;
    QCoro::Task<Result<void>> stopAndSaveDownload(qint64 id) override;
    QCoro::Task<Result<void>> completeDownload(qint64 id, qint64 downloadedBytes, qint64 totalBytes,
                                               std::optional<QString> filename = std::nullopt) override;
    QCoro::Task<Result<void>> failDownload(qint64 id, QString errorMessage,
                                           std::optional<QString> classificationMessage = std::nullopt,
                                           std::optional<DownloadErrorCode> errorCode = std::nullopt) override;
    QCoro::Task<Result<void>> deleteDownload(qint64 id, bool deleteFile = false,
                                             bool removeHistoryProjection = false) override;
    QCoro::Task<Result<qint64>> deleteFailedDownloads(bool deleteFiles) override;
    QCoro::Task<Result<qint64>> deleteCompletedDownloads(bool deleteFiles) override;

    // Used by the engine flows and the start-up recovery as well.
    // Completes the record while it is still active; after a cancellation it removes the output
    // the engine produced meanwhile and answers false.
    QCoro::Task<bool> commitCompletionIfActive(qint64 id, qint64 downloadedBytes, qint64 totalBytes,
                                               std::optional<QString> filename = std::nullopt,
                                               std::optional<DownloadEntity> snapshot = std::nullopt);
    // downloading -> paused; false when a completion won the race.
    QCoro::Task<bool> commitPauseUnlessCompleted(qint64 id);
    // The stored failure of a record: the vault's fixed detail for a vault-bound one.
    static QString storedDownloadFailure(bool vaultBound, DownloadErrorCode code, const QString& message);

private:
    QCoro::Task<DownloadEntity> requireDownload(qint64 id);
    QCoro::Task<std::optional<DownloadEntity>> findDownload(qint64 id);
    QCoro::Task<bool> daemonOwned(qint64 id);
    DaemonDownloadOwnershipService& requireDaemon() const;
    template <class T> QCoro::Task<T> withTransientSqliteRetry(QString label, std::function<QFuture<T>()> body);

    QCoro::Task<DownloadEntity> createBody(CreateDownloadRequest request);
    QCoro::Task<UserPlaylistWriteResult> addToUserPlaylistBody(QList<qint64> downloadIds,
                                                               std::optional<QString> playlistId,
                                                               std::optional<QString> newPlaylistTitle);
    QCoro::Task<void> cancelBody(qint64 id);
    QCoro::Task<void> pauseBody(qint64 id);
    QCoro::Task<void> resumeAdmitted(qint64 id);
    QCoro::Task<void> stopAndSaveBody(qint64 id);
    QCoro::Task<void> failBody(qint64 id, QString errorMessage, std::optional<QString> classificationMessage,
                               std::optional<DownloadErrorCode> errorCode);
    QCoro::Task<void> deleteBody(qint64 id, bool deleteFile, bool removeHistoryProjection);
    QCoro::Task<qint64> deleteAllBody(DownloadStatus status, bool deleteFiles);
    QCoro::Task<void> releaseDaemonOwnershipForDelete(const DownloadEntity& download);
    void deleteOwnedDownloadFile(const DownloadEntity& download);
    void deleteCancelledOperationOutput(const DownloadEntity& snapshot, const QString& outputPath);

    DownloadRepositoryDependencies m_deps;
    DownloadLocalDataSource& m_local;
};

} // namespace tarvo
