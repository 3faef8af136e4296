#pragma once

#include "core/errors/result.h"
#include "features/downloads/domain/repositories/download_repository.h"

#include <QCoroTask>

#include <memory>

namespace tarvo {

// The user's commands on an existing download, each checked against the record's state before
// the repository acts. A refusal is a DownloadException naming the state, with the id and the
// stored status name as data; read and repository failures pass through unchanged.
class PauseDownloadUseCase {
public:
    explicit PauseDownloadUseCase(std::shared_ptr<DownloadRepository> repository) : m_repository(std::move(repository)) {}
    QCoro::Task<Result<void>> call(qint64 downloadId);

private:
    std::shared_ptr<DownloadRepository> m_repository;
};

class ResumeDownloadUseCase {
public:
    explicit ResumeDownloadUseCase(std::shared_ptr<DownloadRepository> repository) : m_repository(std::move(repository)) {}
    QCoro::Task<Result<void>> call(qint64 downloadId);

private:
    std::shared_ptr<DownloadRepository> m_repository;
};

class CancelDownloadUseCase {
public:
    explicit CancelDownloadUseCase(std::shared_ptr<DownloadRepository> repository) : m_repository(std::move(repository)) {}
    QCoro::Task<Result<void>> call(qint64 downloadId);

private:
    std::shared_ptr<DownloadRepository> m_repository;
};

class DeleteDownloadUseCase {
public:
    explicit DeleteDownloadUseCase(std::shared_ptr<DownloadRepository> repository) : m_repository(std::move(repository)) {}
    QCoro::Task<Result<void>> call(qint64 downloadId, bool deleteFile);

private:
    std::shared_ptr<DownloadRepository> m_repository;
};

} // namespace tarvo
