#include "features/downloads/presentation/providers/downloads_notifier.h"

#include "core/errors/app_exception.h"
#include "core/logging/app_logger.h"
#include "features/downloads/data/services/missing_download_files.h"
#include "features/downloads/domain/repositories/download_repository.h"

#include <QCoroFuture>
#include <QTimer>

namespace tarvo {

using namespace std::chrono_literals;

QCoro::Task<> DownloadsNotifier::validateOnStartup()
{
    const Running running(*this);
    if (m_disposed)
        co_return;
    if (!m_deps.toolsReady) {
        m_startupRecoveryDone = true;
        scheduleStartupFileValidation();
        requestThumbnails(m_state.downloads);
        co_return;
    }
    // The recovery restarts downloads on their engines: it waits until the tools were found.
    QFuture<void> tools = *m_deps.toolsReady;
    co_await tools;
    if (m_disposed)
        co_return;
    qint64 recovered = 0;
    try {
        QCoro::Task<Result<qint64>> recovering = m_deps.repository->recoverDownloadsOnStartup();
        const Result<qint64> result = co_await recovering;
        if (const Exception* e = result.exceptionOrNull())
            appLogger().error(QStringLiteral("Failed to recover downloads on startup"), e->toString());
        else
            recovered = *result.dataOrNull();
    } catch (const std::exception& e) {
        appLogger().error(QStringLiteral("Failed to recover downloads on startup"), readableMessage(e));
    }
    m_startupRecoveryDone = true;
    if (m_disposed)
        co_return;
    if (recovered > 0) {
        appLogger().warning(QStringLiteral("♻️ Recovered %1 interrupted downloads on startup").arg(recovered));
        armQueueKick(500ms);
    }
    scheduleStartupFileValidation();
    requestThumbnails(m_state.downloads);
}

void DownloadsNotifier::scheduleStartupFileValidation()
{
    // After the turn of the event loop that shows the first list.
    QTimer::singleShot(0, this, [this] {
        if (!m_disposed)
            validateFilesDetached(m_state.downloads);
    });
}

void DownloadsNotifier::validateFilesDetached(const DownloadList& downloads)
{
    QCoro::Task<> check = [](std::shared_ptr<DownloadsNotifier> self, DownloadList list) -> QCoro::Task<> {
        try {
            QCoro::Task<> run = self->validateFileExistence(std::move(list));
            co_await run;
        } catch (const std::exception& e) {
            appLogger().error(QStringLiteral("File check failed"), readableMessage(e));
        }
    }(shared_from_this(), downloads);
    Q_UNUSED(check);
}

QCoro::Task<> DownloadsNotifier::revalidateCompletedFiles()
{
    const Running running(*this);
    QCoro::Task<> check = validateFileExistence(m_state.downloads);
    co_await check;
}

QCoro::Task<> DownloadsNotifier::validateFileExistence(DownloadList downloads)
{
    const Running running(*this);
    if (m_disposed)
        co_return;
    const int generation = ++m_fileValidationGeneration;
    QSet<qint64> candidates;
    for (const DownloadEntity& d : std::as_const(downloads))
        if (d.status == DownloadStatus::completed)
            candidates.insert(d.id);
    QCoro::Task<QSet<qint64>> scan = findMissingCompletedDownloadFiles(downloads);
    const QSet<qint64> missing = co_await scan;
    if (m_disposed || generation != m_fileValidationGeneration)
        co_return;
    QSet<qint64> next = m_state.fileMissingIds;
    next.subtract(candidates);
    next.unite(missing);
    // Only downloads that are still completed in the list as it is now may stay marked.
    QSet<qint64> completedNow;
    for (const DownloadEntity& d : std::as_const(m_state.downloads))
        if (d.status == DownloadStatus::completed && next.contains(d.id))
            completedNow.insert(d.id);
    if (completedNow == m_state.fileMissingIds)
        co_return;
    if (!missing.isEmpty())
        appLogger().debug(QStringLiteral("Found %1 completed downloads with missing files").arg(missing.size()));
    DownloadsState state = m_state.copyWith();
    state.fileMissingIds = completedNow;
    publish(std::move(state));
}

} // namespace tarvo
