/*
 * Picks the queued downloads to start, turns a circuit breaker's state into a waiting time and
 * tells final start failures from passing ones. The functions keep no state, so their answers rest
 * on the arguments alone. Selection filters the list into candidates, arranges them as a heap and
 * pops the best one until the limit is met or none are left.
 */
#include "features/downloads/domain/rules/queue_dispatch_rules.h"

#include "core/errors/app_exception.h"
#include "features/downloads/domain/entities/download_priority.h"

#include <algorithm>

namespace tarvo {

QList<DownloadEntity> selectQueuedDownloadsForDispatch(const QSet<qint64>& daemonOwnedIds,
                                                       const DownloadList& downloads,
                                                       const std::function<bool(const DownloadEntity&)>& isBlocked,
                                                       int limit)
{
    if (limit < 1)
        return {};
    struct Candidate {
        const DownloadEntity* download;
        qsizetype position;
    };
    std::vector<Candidate> candidates;
    for (const DownloadEntity& d : downloads) {
        if (d.status != DownloadStatus::queued || daemonOwnedIds.contains(d.id))
            continue;
        // The position counts candidates, not list rows, and serves as the last tie-break, because
        // a heap does not keep equal elements in their original order.
        candidates.push_back({&d, qsizetype(candidates.size())});
    }
    const auto before = [](const Candidate& a, const Candidate& b) {
        // Both priorities go through the enum and back, so the ranking uses the enum's values
        // rather than the raw stored numbers.
        const int ra = toDbValue(downloadPriorityFromDbValue(a.download->priority));
        const int rb = toDbValue(downloadPriorityFromDbValue(b.download->priority));
        if (ra != rb)
            return ra > rb;
        const auto& pa = a.download->queuePosition;
        const auto& pb = b.download->queuePosition;
        if (pa.has_value() != pb.has_value())
            return pa.has_value();
        if (pa && *pa != *pb)
            return *pa < *pb;
        if (a.download->createdAt != b.download->createdAt)
            return a.download->createdAt > b.download->createdAt;
        return a.position < b.position;
    };
    // A heap with the best on top: a full queue costs one linear pass plus the few taken, and the
    // block check, which parses the link, is asked only of the downloads that would be taken.
    const auto worse = [&before](const Candidate& a, const Candidate& b) { return before(b, a); };
    std::make_heap(candidates.begin(), candidates.end(), worse);
    QList<DownloadEntity> selected;
    selected.reserve(std::min<qsizetype>(limit, qsizetype(candidates.size())));
    // A blocked candidate is dropped without using up the limit: with a limit of 2 and the best
    // one blocked, the second and third are taken.
    while (selected.size() < limit && !candidates.empty()) {
        std::pop_heap(candidates.begin(), candidates.end(), worse);
        // The reference is to the list's record, not to the heap entry, so it outlives the
        // pop_back below.
        const DownloadEntity& best = *candidates.back().download;
        candidates.pop_back();
        if (!isBlocked || !isBlocked(best))
            selected << best;
    }
    return selected;
}

std::optional<std::chrono::seconds> breakerDispatchHold(bool probeBusy, int remainingCooldownSeconds,
                                                        CircuitBreakerState state)
{
    switch (state) {
    case CircuitBreakerState::closed:
        return std::nullopt;
    case CircuitBreakerState::open:
        // With 7 seconds left the hold is 8; with 0 left it is 2, so an open circuit never gives a
        // zero wait.
        return remainingCooldownSeconds < 1 ? std::chrono::seconds(2)
                                            : std::chrono::seconds(remainingCooldownSeconds + 1);
    case CircuitBreakerState::halfOpen:
        if (probeBusy)
            return std::chrono::seconds(5);
        return std::nullopt;
    }
    return std::nullopt;
}

bool shouldTerminallyFailQueuedStart(const Exception& failure)
{
    const auto* app = dynamic_cast<const AppException*>(&failure);
    if (!app || app->kind() != AppException::Kind::Download)
        return false;
    // The match is on the exact message text, so a change of wording where these are thrown must
    // be made here too, or the record stays queued.
    return app->message() == QLatin1String("The saved browser download recipe is invalid.")
        || app->message() == QLatin1String("The saved browser download recipe is missing.");
}

} // namespace tarvo
