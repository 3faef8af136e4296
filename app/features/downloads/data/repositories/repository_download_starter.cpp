/*
 * Starts one queued record: reads it first, then lets its download method choose between the
 * repository's retry path and its plain start.
 */
#include "features/downloads/data/repositories/repository_download_starter.h"

#include "features/downloads/domain/services/download_control_rules.h"

namespace tarvo {

QCoro::Task<void> RepositoryDownloadStarter::startDownload(qint64 downloadId)
{
    const Result<DownloadEntity> read = co_await m_repository->getDownloadById(downloadId);
    const DownloadEntity download = read.dataOrThrow();
    Result<void> started;
    if (download_control::isYtDlpMethod(download.downloadMethod))
        started = co_await m_repository->retryDownload(downloadId, false, false,
                                                       RetryDownloadPlan::tryFromJsonString(download.executionPlanJson));
    else
        started = co_await m_repository->startDownload(downloadId);
    // Both branches leave a failure as a value, and this task returns none, so it is raised here.
    if (const Exception* e = started.exceptionOrNull())
        e->raise();
}

} // namespace tarvo
