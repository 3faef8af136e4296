#include "features/home/domain/history/download_history_execution_projection_policy.h"

namespace tarvo {

DownloadHistoryExecutionProjection
DownloadHistoryExecutionProjectionPolicy::project(const QList<DownloadEntity>& downloads,
                                                  const QList<PlaylistExecutionSession>& executions,
                                                  const QSet<QString>& executionOwnedItemRowIds,
                                                  const QSet<qint64>& pendingDeletionIds)
{
    // Two executions with one group id: the later one wins.
    QHash<QString, const PlaylistExecutionSession*> byGroupId;
    for (const PlaylistExecutionSession& execution : executions)
        byGroupId.insert(execution.downloadGroupId(), &execution);

    QSet<QString> withAnyOutput;
    QHash<QString, QList<DownloadEntity>> liveOutputs;
    for (const DownloadEntity& download : downloads) {
        if (!download.playlistId)
            continue;
        const PlaylistExecutionSession* owner = byGroupId.value(*download.playlistId);
        if (!owner)
            continue;
        withAnyOutput.insert(owner->id);
        if (!pendingDeletionIds.contains(download.id))
            liveOutputs[owner->id] << download;
    }

    DownloadHistoryExecutionProjection projection;
    QSet<qint64> hidden;
    for (const PlaylistExecutionSession& execution : executions) {
        if (execution.projectsAsHistoryGroup())
            projection.groupExecutions << execution;
        if (execution.projectsAsHistoryGroup() || executionOwnedItemRowIds.contains(execution.id))
            for (const DownloadEntity& output : liveOutputs.value(execution.id))
                hidden.insert(output.id);
        // One that completed without any output (its one item was skipped, as a link typed again
        // while its download still runs) has nothing to stand for: the history leaves it out as
        // well, and a row of it would read "Completed" over nothing downloaded.
        const bool completedEmpty = !withAnyOutput.contains(execution.id) && execution.state == PlaylistExecutionState::completed;
        if (execution.projectsAsHistoryItem() &&
            ((!withAnyOutput.contains(execution.id) && !completedEmpty) || executionOwnedItemRowIds.contains(execution.id)))
            projection.itemExecutions << execution;
    }
    for (const DownloadEntity& download : downloads)
        if (!pendingDeletionIds.contains(download.id) && !hidden.contains(download.id))
            projection.visibleDownloads << download;
    projection.downloadsByExecutionId = liveOutputs;
    return projection;
}

} // namespace tarvo
