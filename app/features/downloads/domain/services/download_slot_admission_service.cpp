/*
 * Decides, one request at a time, whether a download may take a slot. Both runIfSlotAvailable()
 * and prepare() queue up through a Turn, then ask occupancy() for the number of slots in use and
 * compare it with the limit. That number joins the records that hold a slot with engine processes
 * still running although their record has stopped. m_overdueRuns carries over between decisions
 * and needs no lock of its own, because it is touched only by the holder of the turn.
 */
#include "features/downloads/domain/services/download_slot_admission_service.h"

#include "core/logging/app_logger.h"
#include "features/downloads/domain/repositories/download_repository.h"
#include "features/downloads/domain/entities/download_slot_statuses.h"

#include <QCoroFuture>

#include <algorithm>
#include <exception>

namespace tarvo {

// Keeps the present tail as the future to wait for and puts its own in its place, so the turns
// form a chain in the order they were constructed.
DownloadSlotAdmissionService::Turn::Turn(QFuture<void>& tail) : m_predecessor(tail)
{
    m_done.start();
    tail = m_done.future();
}

// Finishing in the destructor passes the turn on however the coroutine ends, by an early co_return
// or by an exception. Without it every later request would wait forever.
DownloadSlotAdmissionService::Turn::~Turn() { m_done.finish(); }

// The tail starts as a finished future, so the first turn has nothing to wait for.
DownloadSlotAdmissionService::DownloadSlotAdmissionService(std::shared_ptr<DownloadRepository> repository,
                                                           std::chrono::milliseconds endingRunWait)
    : m_repository(std::move(repository)), m_endingRunWait(endingRunWait), m_tail(QtFuture::makeReadyFuture())
{
}

// The download being decided on is left out, so a record of its own that already holds a slot does
// not block it.
int DownloadSlotAdmissionService::activeCount(const DownloadList& downloads, qint64 id)
{
    return int(std::count_if(downloads.begin(), downloads.end(), [id](const DownloadEntity& d) {
        return d.id != id && occupiesDownloadSlot(d.status);
    }));
}

QCoro::Task<std::optional<DownloadList>>
DownloadSlotAdmissionService::loadCandidates(std::optional<DownloadList> fallbackDownloads)
{
    try {
        // Only the downloads that hold a slot are read: they are all the count looks at, and a
        // start among 100,000 records must not read and map every one of them.
        QCoro::Task<Result<QList<DownloadEntity>>> read = m_repository->getSlotHoldingDownloads();
        const Result<QList<DownloadEntity>> all = co_await read;
        if (const auto* list = all.dataOrNull())
            co_return DownloadList(*list);
        // A failed read falls back to the caller's list, as an exception does below. If there is
        // none either, the result is nullopt, which means unknown and not zero.
        co_return fallbackDownloads;
    } catch (...) {
        const auto error = currentExceptionValue();
        appLogger().debug(QStringLiteral("[Queue] Slot inspection threw: ") + error->toString());
        co_return fallbackDownloads;
    }
}

QCoro::Task<DownloadSlotAdmissionService::EndingRuns>
DownloadSlotAdmissionService::endingRuns(const DownloadList& candidates, QSet<qint64>& ended)
{
    const QList<LiveEngineRun> runs = m_repository->liveEngineRuns();
    QSet<qint64> live;
    for (const LiveEngineRun& run : runs)
        live.insert(run.downloadId);
    // Ids whose process has since ended are dropped, so a later run of the same download is
    // awaited afresh and not counted as overdue from the start.
    m_overdueRuns.intersect(live);
    QSet<qint64> holding;
    for (const DownloadEntity& d : candidates)
        if (occupiesDownloadSlot(d.status))
            holding.insert(d.id);
    EndingRuns ending;
    for (const LiveEngineRun& run : runs) {
        // activeCount() deals with these records; adding their runs here would count a slot twice.
        if (holding.contains(run.downloadId))
            continue;
        try {
            QCoro::Task<Result<DownloadEntity>> read = m_repository->getDownloadById(run.downloadId);
            // The record is read by itself because the candidates contain only slot holders and
            // cannot tell why this one is absent. If it cannot be read, the run is treated as
            // still ending.
            const Result<DownloadEntity> record = co_await read;
            if (const DownloadEntity* d = record.dataOrNull()) {
                // Running but hidden from the list: such a download holds no slot.
                if (occupiesDownloadSlot(d->status))
                    continue;
                // A paused download gives its slot up while its process is held stopped.
                if (d->status == DownloadStatus::paused && run.suspended)
                    continue;
            }
            // An earlier wait for this run already timed out. It is counted at once, so that later
            // decisions do not each spend m_endingRunWait on it again.
            if (m_overdueRuns.contains(run.downloadId)) {
                ++ending.held;
                continue;
            }
            // Once seen ended, a run is not awaited again within one decision.
            if (ended.contains(run.downloadId))
                continue;
            ending.waited = true;
            QCoro::Task<bool> wait = m_repository->waitForEngineRunsToEnd(run.downloadId, m_endingRunWait);
            if (co_await wait) {
                ended.insert(run.downloadId);
                continue;
            }
            // Remembered so that the next pass of occupancy() counts this run without waiting.
            m_overdueRuns.insert(run.downloadId);
            appLogger().warning(QStringLiteral("[Queue] The engine process of download %1 is still running %2 ms after "
                                               "its record stopped; it keeps its slot.")
                                    .arg(run.downloadId)
                                    .arg(m_endingRunWait.count()));
            ++ending.held;
        } catch (...) {
            const auto error = currentExceptionValue();
            appLogger().debug(QStringLiteral("[Queue] Engine run inspection threw: ") + error->toString());
            ++ending.held; // never over-admit
        }
    }
    co_return ending;
}

QCoro::Task<DownloadSlotAdmissionService::Occupancy>
DownloadSlotAdmissionService::occupancy(std::optional<DownloadList> fallbackDownloads, qint64 id)
{
    // A record that stops while its process is awaited is missed by the list read before: the
    // list is read again after every wait, until a pass waits for nothing.
    QSet<qint64> ended;
    for (;;) {
        QCoro::Task<std::optional<DownloadList>> load = loadCandidates(fallbackDownloads);
        const std::optional<DownloadList> candidates = co_await load;
        // Without any list the count is unknown. The callers then admit nothing.
        if (!candidates)
            co_return std::nullopt;
        QCoro::Task<EndingRuns> inspect = endingRuns(*candidates, ended);
        const EndingRuns ending = co_await inspect;
        // Two other records holding slots plus one overdue process give 3, so with a limit of 3
        // the download is refused.
        if (!ending.waited)
            co_return activeCount(*candidates, id) + ending.held;
    }
}

QCoro::Task<Result<bool>> DownloadSlotAdmissionService::runIfSlotAvailable(
    DownloadEntity download, MaxConcurrent maxConcurrent, std::optional<DownloadList> fallbackDownloads,
    StartAction start)
{
    // Taken before the first co_await, so that requests are served in the order of the calls. It
    // lives until the coroutine ends, which keeps the next decision waiting while start() is still
    // in progress.
    const Turn turn(m_tail);
    QFuture<void> predecessor = turn.predecessor();
    co_await predecessor;

    QCoro::Task<Occupancy> count = occupancy(std::move(fallbackDownloads), download.id);
    const Occupancy occupied = co_await count;
    // A success holding false means "not started, no slot"; a failure is kept for a start that was
    // tried and went wrong.
    if (!occupied)
        co_return Result<bool>::success(false);
    // The limit is asked for after the waiting, so a setting changed meanwhile counts. Zero or a
    // negative number is raised to 1, otherwise nothing could ever start.
    const int limit = std::max(1, maxConcurrent());
    if (*occupied >= limit)
        co_return Result<bool>::success(false);
    try {
        QCoro::Task<Result<void>> started = start();
        const Result<void> outcome = co_await started;
        if (outcome.isFailure())
            co_return Result<bool>::failure(outcome.exceptionPtr());
        co_return Result<bool>::success(true);
    } catch (...) {
        // An exception from the start action becomes a failure result, so callers handle both
        // kinds of error in one way.
        co_return Result<bool>::failure(currentExceptionValue());
    }
}

QCoro::Task<Result<DownloadEntity>> DownloadSlotAdmissionService::prepare(DownloadEntity download, int maxConcurrent)
{
    const Turn turn(m_tail);
    QFuture<void> predecessor = turn.predecessor();
    co_await predecessor;

    const int limit = std::max(1, maxConcurrent);
    // No fallback list is passed, so a failed read leaves the occupancy unknown and the download
    // queued.
    QCoro::Task<Occupancy> count = occupancy(std::nullopt, download.id);
    const Occupancy occupied = co_await count;
    DownloadStatus chosen = DownloadStatus::queued;
    if (!occupied) {
        appLogger().warning(QStringLiteral("[Queue] Could not inspect occupied slots; keeping download %1 queued.")
                                .arg(download.id));
    } else if (*occupied < limit) {
        chosen = DownloadStatus::downloading;
    }
    // Written while the turn is still held. The next decision reads its list only afterwards and
    // so finds the slot this one has just given away.
    QCoro::Task<Result<void>> store = m_repository->updateDownloadStatus(download.id, chosen);
    const Result<void> stored = co_await store;
    if (stored.isFailure())
        co_return Result<DownloadEntity>::failure(stored.exceptionPtr());
    // The returned copy takes the new status only once the repository has accepted it.
    download.status = chosen;
    co_return Result<DownloadEntity>::success(download);
}

} // namespace tarvo
