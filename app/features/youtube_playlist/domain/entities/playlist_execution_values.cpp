/*
 * Turns download statuses into playlist item states, folds those states into one, and sorts the
 * downloads of a removal into the ones to stop and the ones to delete. A status is first mapped to
 * an item state, the states of one item's downloads are then aggregated, and the states of ended
 * items give the end state of the execution. Nothing is remembered between calls; the only shared
 * objects are the two constant empty results.
 */
#include "features/youtube_playlist/domain/entities/playlist_execution_values.h"

#include "features/downloads/domain/entities/download_entity.h"

namespace tarvo {

// Built on the first call and kept until the program ends, so callers may hold the reference.
const PlaylistExecutionRetryBatch& PlaylistExecutionRetryBatch::empty()
{
    static const PlaylistExecutionRetryBatch none;
    return none;
}

const PlaylistExecutionItemRemovalResult& PlaylistExecutionItemRemovalResult::empty()
{
    static const PlaylistExecutionItemRemovalResult none;
    return none;
}

// Ids keep the order of their first appearance, and each id to cancel is also one to delete. With
// ids 7, 7, 9, 5, where 7 is downloading, 9 is completed and 5 is not in the hash, the plan
// deletes 7 and 9 and cancels 7.
PlaylistRemovalPlan PlaylistRemovalPlan::build(const QHash<qint64, DownloadEntity>& downloads,
                                               const QList<qint64>& downloadIds)
{
    PlaylistRemovalPlan plan;
    QSet<qint64> seen;
    for (const qint64 id : downloadIds) {
        if (seen.contains(id))
            continue;
        seen.insert(id);
        const auto found = downloads.constFind(id);
        if (found == downloads.constEnd())
            continue;
        plan.downloadIdsToDelete << id;
        switch (found->status) {
        case DownloadStatus::downloading:
        case DownloadStatus::paused:
        case DownloadStatus::postProcessing:
        case DownloadStatus::merging:
        case DownloadStatus::remuxing:
        case DownloadStatus::converting: plan.downloadIdsToCancel << id; break;
        // Ended downloads and those still waiting to begin are deleted without being listed for
        // cancelling.
        default: break;
        }
    }
    return plan;
}

PlaylistExecutionItemState playlistExecutionItemStateForDownloadStatus(DownloadStatus status)
{
    using I = PlaylistExecutionItemState;
    switch (status) {
    case DownloadStatus::completed: return I::completed;
    case DownloadStatus::failed: return I::failed;
    case DownloadStatus::cancelled: return I::cancelled;
    case DownloadStatus::downloading:
    // A paused download counts as downloading, which keeps its item in flight in the aggregate.
    case DownloadStatus::paused: return I::downloading;
    case DownloadStatus::postProcessing:
    case DownloadStatus::merging:
    case DownloadStatus::remuxing:
    case DownloadStatus::converting: return I::postProcessing;
    case DownloadStatus::pending:
    case DownloadStatus::queued:
    case DownloadStatus::waitingForNetwork: return I::queued;
    }
    // A status without a case of its own ends here and counts as queued.
    return I::queued;
}

// The order of the checks is the precedence: work still under way outweighs any ended state, and
// among the ended ones a problem outweighs success. The states completed, failed and downloading
// give downloading; once the last of them completes, the answer becomes failed.
PlaylistExecutionItemState deriveAggregateDownloadState(const QList<PlaylistExecutionItemState>& states)
{
    using I = PlaylistExecutionItemState;
    const auto any = [&](std::initializer_list<I> wanted) {
        for (const I s : states)
            for (const I w : wanted)
                if (s == w)
                    return true;
        return false;
    };
    if (any({I::downloading}))
        return I::downloading;
    if (any({I::postProcessing}))
        return I::postProcessing;
    if (any({I::queued, I::extracting, I::enriching, I::skeleton}))
        return I::queued;
    if (any({I::needsAttention}))
        return I::needsAttention;
    if (any({I::failed}))
        return I::failed;
    if (any({I::cancelled}))
        return I::cancelled;
    if (any({I::missed}))
        return I::missed;
    // Starts false for an empty list, which would otherwise pass as completed; it ends as failed
    // below.
    bool allDone = !states.isEmpty();
    for (const I s : states)
        allDone = allDone && (s == I::completed || s == I::skipped);
    if (allDone)
        return I::completed;
    // Reached with states that no check above names; the order of the list then decides the
    // answer.
    return states.isEmpty() ? I::failed : states.first();
}

// One item needing attention settles the result at once. Otherwise completed with failed gives
// completedWithErrors, failed with cancelled gives failed, and a list without failures, even an
// empty one, gives completed.
PlaylistExecutionState deriveTerminalExecutionState(const QList<PlaylistExecutionItemState>& states)
{
    using I = PlaylistExecutionItemState;
    bool success = false;
    bool failure = false;
    for (const I s : states) {
        if (s == I::needsAttention)
            return PlaylistExecutionState::needsAttention;
        success = success || s == I::completed || s == I::skipped;
        failure = failure || s == I::failed || s == I::missed || s == I::cancelled;
    }
    if (failure && !success)
        return PlaylistExecutionState::failed;
    if (!failure)
        return PlaylistExecutionState::completed;
    return PlaylistExecutionState::completedWithErrors;
}

} // namespace tarvo
