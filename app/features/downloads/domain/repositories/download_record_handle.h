#pragma once

#include "features/downloads/domain/repositories/download_repository.h"

#include <memory>
#include <utility>

namespace tarvo {

// One download's record, for work that follows a single download through many writes (an engine
// run and its monitor): the id is given once instead of to every call. The store's answers are
// passed on unchanged.
class DownloadRecordHandle {
public:
    DownloadRecordHandle(std::shared_ptr<DownloadRecords> records, std::shared_ptr<DownloadRecordUpdates> updates,
                         std::shared_ptr<DownloadEngineControl> control, qint64 id)
        : m_records(std::move(records)), m_updates(std::move(updates)), m_control(std::move(control)), m_id(id)
    {
    }
    // Over a store that provides every part.
    DownloadRecordHandle(const std::shared_ptr<DownloadRepository>& store, qint64 id)
        : DownloadRecordHandle(store, store, store, id)
    {
    }

    qint64 id() const { return m_id; }

    QCoro::Task<Result<DownloadEntity>> read() const { return m_records->getDownloadById(m_id); }
    QCoro::Task<Result<void>> updateStatus(DownloadStatus status,
                                           std::optional<QString> errorMessage = std::nullopt) const
    {
        return m_updates->updateDownloadStatus(m_id, status, std::move(errorMessage));
    }
    QCoro::Task<Result<void>> updateProgress(qint64 downloadedBytes, qint64 speed, qint64 totalBytes) const
    {
        return m_updates->updateDownloadProgress(m_id, downloadedBytes, speed, totalBytes);
    }
    QCoro::Task<Result<void>> updateTempDirPath(std::optional<QString> path) const
    {
        return m_updates->updateTempDirPath(m_id, std::move(path));
    }
    QCoro::Task<Result<void>> updateMetadata(DownloadMetadataUpdate metadata) const
    {
        return m_updates->updateDownloadMetadata(m_id, std::move(metadata));
    }
    QCoro::Task<Result<void>> complete(qint64 downloadedBytes, qint64 totalBytes,
                                       std::optional<QString> filename = std::nullopt) const
    {
        return m_control->completeDownload(m_id, downloadedBytes, totalBytes, std::move(filename));
    }
    QCoro::Task<Result<void>> fail(QString errorMessage, std::optional<QString> classificationMessage = std::nullopt,
                                   std::optional<DownloadErrorCode> errorCode = std::nullopt) const
    {
        return m_control->failDownload(m_id, std::move(errorMessage), std::move(classificationMessage), errorCode);
    }

private:
    std::shared_ptr<DownloadRecords> m_records;
    std::shared_ptr<DownloadRecordUpdates> m_updates;
    std::shared_ptr<DownloadEngineControl> m_control;
    qint64 m_id;
};

} // namespace tarvo
