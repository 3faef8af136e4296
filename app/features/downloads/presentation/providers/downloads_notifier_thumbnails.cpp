/*
 * Passes thumbnail work to the optional thumbnail service, without which the requests and removals
 * do nothing. Requests and detached removals run on without being awaited.
 */
#include "features/downloads/presentation/providers/downloads_notifier.h"

#include "core/errors/app_exception.h"
#include "core/logging/app_logger.h"
#include "features/downloads/data/services/download_thumbnail_service.h"

namespace tarvo {

void DownloadsNotifier::requestThumbnail(const DownloadEntity& download)
{
    if (!m_deps.thumbnails || m_disposed)
        return;
    // The service drops a request whose job is queued or whose inputs already made nothing.
    QCoro::Task<> job = m_deps.thumbnails->ensureThumbnail(download);
    // Dropping a QCoro task does not cancel it; the job runs on by itself.
    Q_UNUSED(job);
}

void DownloadsNotifier::requestThumbnails(const DownloadList& downloads)
{
    if (!m_deps.thumbnails || m_disposed)
        return;
    QCoro::Task<> sweep = m_deps.thumbnails->ensureThumbnails(downloads);
    Q_UNUSED(sweep);
}

QCoro::Task<> DownloadsNotifier::removeThumbnail(qint64 id, std::optional<QString> localThumbnailPath)
{
    if (!m_deps.thumbnails)
        co_return;
    // Keeps the service alive during the wait. Disposal is not checked, so a cleanup still runs
    // for a disposed holder, and a standard exception from it is only logged.
    const std::shared_ptr<DownloadThumbnailService> thumbnails = m_deps.thumbnails;
    try {
        QCoro::Task<> removing = thumbnails->deleteThumbnail(id, std::move(localThumbnailPath));
        co_await removing;
    } catch (const std::exception& e) {
        appLogger().debug(QStringLiteral("[DownloadThumbnail] cleanup failed for #%1: %2").arg(id).arg(readableMessage(e)));
    }
}

void DownloadsNotifier::removeThumbnailDetached(qint64 id, std::optional<QString> localThumbnailPath)
{
    QCoro::Task<> removing = removeThumbnail(id, std::move(localThumbnailPath));
    Q_UNUSED(removing);
}

// Empty both for an id that is not listed and for a download without a thumbnail path.
std::optional<QString> DownloadsNotifier::listedThumbnailPath(qint64 id) const
{
    for (const DownloadEntity& d : std::as_const(m_state.downloads))
        if (d.id == id)
            return d.localThumbnailPath;
    return std::nullopt;
}

} // namespace tarvo
