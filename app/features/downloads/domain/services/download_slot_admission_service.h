#pragma once

#include "core/errors/result.h"
#include "features/downloads/domain/entities/download_entity.h"
#include "features/downloads/domain/entities/download_list.h"

#include <QCoroTask>
#include <QFuture>
#include <QList>
#include <QPromise>
#include <QSet>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

class DownloadRepository;

// Decides, one caller at a time and in call order, whether a concurrent-download slot is free,
// counting running downloads from a fresh repository read. A start run inside a decision is
// awaited before the next decision, so two starts racing for the last slot admit only one: the
// second sees the first's record as running once the first start has returned. A download whose
// record has stopped while its engine process still lives (a cancel stores its status first)
// keeps its slot until the process is gone: the decision waits for it, within a bound.
class DownloadSlotAdmissionService {
public:
    using MaxConcurrent = std::function<int()>;
    // Returns once the engine runs the download (its record is in a running status).
    using StartAction = std::function<QCoro::Task<Result<void>>()>;

    // How long a decision waits for the process of a download that has already left the running
    // statuses; longer than the engines take to end a process that ignores its stop request.
    static constexpr std::chrono::milliseconds kEndingRunWait{15000};

    explicit DownloadSlotAdmissionService(std::shared_ptr<DownloadRepository> repository,
                                          std::chrono::milliseconds endingRunWait = kEndingRunWait);

    // Success true: a slot was free and start succeeded. Success false: no slot was free, start
    // was not called. Failure: start failed (or threw) with that exception. maxConcurrent is asked
    // inside the decision, so a limit changed while waiting in line applies; fallbackDownloads
    // stand in for an unreadable repository.
    QCoro::Task<Result<bool>> runIfSlotAvailable(DownloadEntity download, MaxConcurrent maxConcurrent,
                                                 std::optional<DownloadList> fallbackDownloads,
                                                 StartAction start);

    // Stores downloading when a slot is free, else queued, and answers the record with that
    // status. An unreadable repository queues the download: it never over-admits.
    QCoro::Task<Result<DownloadEntity>> prepare(DownloadEntity download, int maxConcurrent);

    // Running downloads other than the one with this id: a download being re-admitted never
    // occupies its own slot.
    static int activeCount(const DownloadList& downloads, qint64 id);

private:
    // One caller's place in the chain of decisions. Taken synchronously when the call is made, so
    // the order of calls is the order of execution; it lets the next caller go when it is
    // destroyed, whatever happened in between (a result, a failure or an exception).
    class Turn {
    public:
        explicit Turn(QFuture<void>& tail);
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        ~Turn();
        // Finishes when every earlier caller has let go.
        QFuture<void> predecessor() const { return m_predecessor; }

    private:
        QFuture<void> m_predecessor;
        QPromise<void> m_done;
    };

    QCoro::Task<std::optional<DownloadList>>
    loadCandidates(std::optional<DownloadList> fallbackDownloads);
    struct EndingRuns {
        // Processes still alive after their wait: each keeps its slot.
        int held = 0;
        bool waited = false;
    };
    // Waits for the engine processes of downloads that hold no slot by the list (a cancel is
    // stored before the engine stops) but still live, unless a pause holds them stopped.
    // `ended`: the runs this decision has already seen end.
    QCoro::Task<EndingRuns> endingRuns(const DownloadList& candidates, QSet<qint64>& ended);
    // Slots taken by others than the download: running records and processes still ending; none
    // when nothing could be read.
    using Occupancy = std::optional<int>;
    QCoro::Task<Occupancy> occupancy(std::optional<DownloadList> fallbackDownloads, qint64 id);

    std::shared_ptr<DownloadRepository> m_repository;
    std::chrono::milliseconds m_endingRunWait;
    // Downloads whose process outlived a whole wait: counted, not awaited again, while it lives.
    QSet<qint64> m_overdueRuns;
    QFuture<void> m_tail;
};

} // namespace tarvo
