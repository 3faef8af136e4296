#pragma once

#include "features/downloads/domain/engines/download_starter.h"
#include "features/downloads/domain/repositories/download_repository.h"

#include <memory>

namespace tarvo {

// The engine start of a record that waited in the queue, over the repository: a yt-dlp record
// runs as its first retry (no retry counted, no back-off) with its saved plan, every other one
// through startDownload. The repository's failure is thrown.
class RepositoryDownloadStarter : public DownloadStarter {
public:
    explicit RepositoryDownloadStarter(std::shared_ptr<DownloadRepository> repository)
        : m_repository(std::move(repository))
    {
    }

    QCoro::Task<void> startDownload(qint64 downloadId) override;

private:
    std::shared_ptr<DownloadRepository> m_repository;
};

} // namespace tarvo
