#include "features/downloads/domain/services/download_slot_admission_service.h"

#include "core/logging/app_logger.h"
#include "features/downloads/domain/repositories/download_repository.h"
#include "features/downloads/domain/services/download_slot_statuses.h"

#include <QCoroFuture>

#include <algorithm>
#include <exception>

namespace tarvo {

DownloadSlotAdmissionService::Turn::Turn(QFuture<void>& tail) : m_predecessor(tail)
{
    m_done.start();
    tail = m_done.future();
}

DownloadSlotAdmissionService::Turn::~Turn() { m_done.finish(); }

DownloadSlotAdmissionService::DownloadSlotAdmissionService(std::shared_ptr<DownloadRepository> repository)
    : m_repository(std::move(repository)), m_tail(QtFuture::makeReadyFuture())
{
}

int DownloadSlotAdmissionService::activeCount(const QList<DownloadEntity>& downloads, qint64 id)
{
    return int(std::count_if(downloads.begin(), downloads.end(), [id](const DownloadEntity& d) {
        return d.id != id && occupiesDownloadSlot(d.status);
    }));
}

QCoro::Task<std::optional<QList<DownloadEntity>>>
DownloadSlotAdmissionService::loadCandidates(std::optional<QList<DownloadEntity>> fallbackDownloads)
{
    try {
        // Only the downloads that hold a slot are read: they are all the count looks at, and a
        // start among 100,000 records must not read and map every one of them.
        QCoro::Task<Result<QList<DownloadEntity>>> read = m_repository->getSlotHoldingDownloads();
        const Result<QList<DownloadEntity>> all = co_await read;
        if (const auto* list = all.dataOrNull())
            co_return *list;
        co_return fallbackDownloads;
    } catch (...) {
        const auto error = currentExceptionValue();
        appLogger().debug(QStringLiteral("[Queue] Slot inspection threw: ") + error->toString());
        co_return fallbackDownloads;
    }
}

QCoro::Task<Result<bool>> DownloadSlotAdmissionService::runIfSlotAvailable(
    DownloadEntity download, MaxConcurrent maxConcurrent, std::optional<QList<DownloadEntity>> fallbackDownloads,
    StartAction start)
{
    const Turn turn(m_tail);
    QFuture<void> predecessor = turn.predecessor();
    co_await predecessor;

    QCoro::Task<std::optional<QList<DownloadEntity>>> load = loadCandidates(std::move(fallbackDownloads));
    const std::optional<QList<DownloadEntity>> candidates = co_await load;
    if (!candidates)
        co_return Result<bool>::success(false);
    const int limit = std::max(1, maxConcurrent());
    if (activeCount(*candidates, download.id) >= limit)
        co_return Result<bool>::success(false);
    try {
        QCoro::Task<Result<void>> started = start();
        const Result<void> outcome = co_await started;
        if (outcome.isFailure())
            co_return Result<bool>::failure(outcome.exceptionPtr());
        co_return Result<bool>::success(true);
    } catch (...) {
        co_return Result<bool>::failure(currentExceptionValue());
    }
}

QCoro::Task<Result<DownloadEntity>> DownloadSlotAdmissionService::prepare(DownloadEntity download, int maxConcurrent)
{
    const Turn turn(m_tail);
    QFuture<void> predecessor = turn.predecessor();
    co_await predecessor;

    const int limit = std::max(1, maxConcurrent);
    QCoro::Task<std::optional<QList<DownloadEntity>>> load = loadCandidates(std::nullopt);
    const std::optional<QList<DownloadEntity>> candidates = co_await load;
    DownloadStatus chosen = DownloadStatus::queued;
    if (!candidates) {
        appLogger().warning(QStringLiteral("[Queue] Could not inspect occupied slots; keeping download %1 queued.")
                                .arg(download.id));
    } else if (activeCount(*candidates, download.id) < limit) {
        chosen = DownloadStatus::downloading;
    }
    QCoro::Task<Result<void>> store = m_repository->updateDownloadStatus(download.id, chosen);
    const Result<void> stored = co_await store;
    if (stored.isFailure())
        co_return Result<DownloadEntity>::failure(stored.exceptionPtr());
    download.status = chosen;
    co_return Result<DownloadEntity>::success(download);
}

} // namespace tarvo
