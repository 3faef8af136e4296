#include "features/downloads/domain/services/starter_queued_download_launcher.h"

namespace tarvo {

namespace {

QCoro::Task<Result<void>> startThrough(std::shared_ptr<DownloadStarter> starter, qint64 id)
{
    std::shared_ptr<const Exception> failure;
    try {
        QCoro::Task<void> start = starter->startDownload(id);
        co_await start;
    } catch (const Exception& e) {
        failure = e.clone();
    } catch (const std::exception& e) {
        failure = std::make_shared<Exception>(QString::fromLocal8Bit(e.what()));
    }
    if (failure)
        co_return Result<void>::failure(failure);
    co_return Result<void>::success();
}

} // namespace

QCoro::Task<QueuedDownloadLaunch> StarterQueuedDownloadLauncher::prepare(DownloadEntity download, QueuedLaunchOptions)
{
    QueuedDownloadLaunch launch;
    const std::shared_ptr<DownloadStarter> starter = m_starter;
    const qint64 id = download.id;
    launch.start = [starter, id] { return startThrough(starter, id); };
    co_return launch;
}

} // namespace tarvo
