/*
 * Keeps the queue's set of downloads whose file is gone in step with the disk, and passes
 * thumbnail work on to its service. A full check takes a copy of the list, awaits a scan of it,
 * and then publishes a new state only if the set of missing ids changed. Nothing is stored here:
 * the marks, the list, the disposed flag and the check generation all live in the queue.
 * Background work is started by creating a QCoro task and dropping it, since such a coroutine runs
 * from the call on and continues without its Task object.
 */
#include "features/downloads/presentation/providers/download_file_checks.h"

#include "core/errors/app_exception.h"
#include "core/logging/app_logger.h"
#include "core/services/process_work_admission_gate.h"
#include "features/downloads/data/services/download_thumbnail_service.h"
#include "features/downloads/data/services/missing_download_files.h"
#include "features/downloads/domain/repositories/download_repository.h"
#include "features/downloads/domain/services/download_control_rules.h"
#include "features/downloads/domain/services/download_slot_admission_service.h"
#include "features/downloads/domain/services/retry_scheduler_service.h"
#include "features/downloads/presentation/providers/download_queue_settings.h"
#include "features/downloads/presentation/providers/downloads_notifier.h"

#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

namespace tarvo {

using namespace std::chrono_literals;

void DownloadFileChecks::revalidateFile(qint64 id, const QString& savePath, const QString& filename)
{
    const bool exists = QFileInfo::exists(QDir(savePath).filePath(filename));
    const bool marked = m_queue.m_state.fileMissingIds.contains(id);
    // Equal means the mark already agrees with the disk, so nothing is published: file there and
    // unmarked gives true == true, file gone and marked gives false == false.
    if (exists == !marked)
        return;
    DownloadsState next = m_queue.m_state.copyWith();
    if (exists)
        next.fileMissingIds.remove(id);
    else
        next.fileMissingIds.insert(id);
    m_queue.publish(std::move(next));
}

void DownloadFileChecks::scheduleStartupFileValidation()
{
    // After the turn of the event loop that shows the first list.
    QTimer::singleShot(0, &m_queue, [this] {
        // The queue is the timer's context object, so Qt drops the call if the queue is destroyed
        // first; the flag covers a queue that is disposed but still alive. The list is read when
        // the timer fires.
        if (!m_queue.m_disposed)
            validateFilesDetached(m_queue.m_state.downloads);
    });
}

void DownloadFileChecks::validateFilesDetached(const DownloadList& downloads)
{
    // The queue and the list are parameters, not captures: a coroutine keeps its parameters in its
    // own frame, while captures would die with the temporary lambda. Errors are caught inside
    // because nobody awaits this task.
    QCoro::Task<> check = [](std::shared_ptr<DownloadsNotifier> self, DownloadList list) -> QCoro::Task<> {
        try {
            QCoro::Task<> run = self->files().validateFileExistence(std::move(list));
            co_await run;
        } catch (const std::exception& e) {
            appLogger().error(QStringLiteral("File check failed"), readableMessage(e));
        }
    }(m_queue.shared_from_this(), downloads);
    Q_UNUSED(check);
}

QCoro::Task<> DownloadFileChecks::revalidateCompletedFiles()
{
    const DownloadsNotifier::Running running(m_queue);
    QCoro::Task<> check = validateFileExistence(m_queue.m_state.downloads);
    co_await check;
}

QCoro::Task<> DownloadFileChecks::validateFileExistence(DownloadList downloads)
{
    const DownloadsNotifier::Running running(m_queue);
    if (m_queue.m_disposed)
        co_return;
    // Each check takes the next number and drops its result if a later one has started: check 4
    // that returns after check 5 began finds 5 and publishes nothing.
    const int generation = ++m_queue.m_fileValidationGeneration;
    QSet<qint64> candidates;
    for (const DownloadEntity& d : std::as_const(downloads))
        if (d.status == DownloadStatus::completed)
            candidates.insert(d.id);
    QCoro::Task<QSet<qint64>> scan = findMissingCompletedDownloadFiles(downloads);
    const QSet<qint64> missing = co_await scan;
    if (m_queue.m_disposed || generation != m_queue.m_fileValidationGeneration)
        co_return;
    // The scan speaks only for its candidates, so their old marks are replaced and the others
    // kept: marks {3, 7}, candidates {3, 5} and missing {5} give {5, 7}.
    QSet<qint64> next = m_queue.m_state.fileMissingIds;
    next.subtract(candidates);
    next.unite(missing);
    // Only downloads that are still completed in the list as it is now may stay marked.
    QSet<qint64> completedNow;
    for (const DownloadEntity& d : std::as_const(m_queue.m_state.downloads))
        if (d.status == DownloadStatus::completed && next.contains(d.id))
            completedNow.insert(d.id);
    if (completedNow == m_queue.m_state.fileMissingIds)
        co_return;
    if (!missing.isEmpty())
        appLogger().debug(QStringLiteral("Found %1 completed downloads with missing files").arg(missing.size()));
    DownloadsState state = m_queue.m_state.copyWith();
    state.fileMissingIds = completedNow;
    m_queue.publish(std::move(state));
}

void DownloadFileChecks::requestThumbnail(const DownloadEntity& download)
{
    if (!m_queue.m_deps.thumbnails || m_queue.m_disposed)
        return;
    // The service drops a request whose job is queued or whose inputs already made nothing.
    QCoro::Task<> job = m_queue.m_deps.thumbnails->ensureThumbnail(download);
    Q_UNUSED(job);
}

void DownloadFileChecks::requestThumbnails(const DownloadList& downloads)
{
    if (!m_queue.m_deps.thumbnails || m_queue.m_disposed)
        return;
    QCoro::Task<> sweep = m_queue.m_deps.thumbnails->ensureThumbnails(downloads);
    Q_UNUSED(sweep);
}

QCoro::Task<> DownloadFileChecks::removeThumbnail(qint64 id, std::optional<QString> localThumbnailPath)
{
    if (!m_queue.m_deps.thumbnails)
        co_return;
    // The local copy keeps the service alive through the await, after which no member is used.
    const std::shared_ptr<DownloadThumbnailService> thumbnails = m_queue.m_deps.thumbnails;
    try {
        QCoro::Task<> removing = thumbnails->deleteThumbnail(id, std::move(localThumbnailPath));
        co_await removing;
    } catch (const std::exception& e) {
        appLogger().debug(QStringLiteral("[DownloadThumbnail] cleanup failed for #%1: %2").arg(id).arg(readableMessage(e)));
    }
}

void DownloadFileChecks::removeThumbnailDetached(qint64 id, std::optional<QString> localThumbnailPath)
{
    QCoro::Task<> removing = removeThumbnail(id, std::move(localThumbnailPath));
    Q_UNUSED(removing);
}

std::optional<QString> DownloadFileChecks::listedThumbnailPath(qint64 id) const
{
    for (const DownloadEntity& d : std::as_const(m_queue.m_state.downloads))
        if (d.id == id)
            return d.localThumbnailPath;
    return std::nullopt;
}

} // namespace tarvo
