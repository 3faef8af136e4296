#include "features/downloads/data/datasources/native_youtube_data_source.h"

#include "bridge/native_download_operations.h"

namespace tarvo {

QCoro::Task<bool> NativeYouTubeDataSource::pauseByDownloadId(qint64 downloadId)
{
    const bool reached = co_await command(downloadId, QStringLiteral("pause"));
    co_return reached;
}

QCoro::Task<bool> NativeYouTubeDataSource::resumeByDownloadId(qint64 downloadId)
{
    const bool reached = co_await command(downloadId, QStringLiteral("resume"));
    co_return reached;
}

QCoro::Task<bool> NativeYouTubeDataSource::cancelByDownloadId(qint64 downloadId)
{
    const bool reached = co_await command(downloadId, QStringLiteral("cancel"));
    co_return reached;
}

QCoro::Task<bool> NativeYouTubeDataSource::command(qint64 downloadId, QString command)
{
    const auto attempt = m_attempts.constFind(downloadId);
    if (attempt == m_attempts.constEnd())
        co_return false;
    const bool reached = co_await nativeYoutubeCommandAttempt(*attempt, command);
    co_return reached;
}

} // namespace tarvo
