#pragma once

#include "features/downloads/domain/entities/download_entity.h"
#include "features/downloads/domain/entities/download_list.h"
#include "features/downloads/domain/repositories/download_file_revalidation.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace tarvo {

class DownloadsNotifier;

// The files of downloads on disk: which completed downloads lost theirs (checked in the
// background, the newest check publishes), and the thumbnails made and removed beside them.
// Part of the queue holder (DownloadsNotifier::files()).
class DownloadFileChecks : public DownloadFileRevalidation {
public:
    explicit DownloadFileChecks(DownloadsNotifier& queue) : m_queue(queue) {}

    // Marks or unmarks the download's file as missing, checked on disk now.
    void revalidateFile(qint64 id, const QString& savePath, const QString& filename) override;
    // Checks every completed download's file now; the newest check publishes.
    QCoro::Task<> revalidateCompletedFiles() override;
    // Asks the thumbnail service for the downloads' thumbnails in the background (never awaited);
    // also for the screens that show downloads still without one.
    void requestThumbnails(const DownloadList& downloads);

private:
    friend class DownloadsNotifier;
    friend class DownloadBulkOperations;
    friend class DownloadDispatcher;
    friend class DownloadItemControl;
    friend class DownloadOutcomeFollowUp;
    friend class DownloadRetries;
    friend class DownloadSchedules;
    friend class FailedAnalysisRowKeeper;

    void scheduleStartupFileValidation();
    QCoro::Task<> validateFileExistence(DownloadList downloads);
    void validateFilesDetached(const DownloadList& downloads);
    // Thumbnails are requested and removed in the background, never awaited by the pass.
    void requestThumbnail(const DownloadEntity& download);
    QCoro::Task<> removeThumbnail(qint64 id, std::optional<QString> localThumbnailPath);
    void removeThumbnailDetached(qint64 id, std::optional<QString> localThumbnailPath);
    std::optional<QString> listedThumbnailPath(qint64 id) const;

    DownloadsNotifier& m_queue;
};

} // namespace tarvo
