#pragma once

#include "features/downloads/domain/entities/download_filter_state.h"
#include "features/downloads/domain/entities/download_list.h"
#include "features/home/presentation/list/download_list_item.h"
#include "features/youtube_playlist/domain/entities/playlist_execution_session.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <optional>

namespace tarvo {

// The executions the live list knows, with their item summaries by execution id.
struct LiveListExecutions {
    QList<PlaylistExecutionSession> sessions;
    QHash<QString, PlaylistExecutionHistorySummary> summaries;
    bool operator==(const LiveListExecutions&) const = default;
};

// Which executions the live list shows, and in which order: the filter's search text and sort.
struct LiveExecutionQuery {
    QString search;
    SortOption sort = SortOption::dateNewest;
    bool operator==(const LiveExecutionQuery&) const = default;
};

struct LiveExecutionRows {
    // The shown downloads that keep rows of their own.
    DownloadList visible;
    // One row per execution that stands for its downloads or still needs a row, newest first.
    QList<DownloadListItem> rows;
};

// The live list's executions, as the history pages them: an execution's row stands for its
// downloads, so they are not also a group of their own (whose counts told of other things than
// the execution's items); an item-projected execution keeps its downloads as rows until a
// recovering or live-checking item makes its row own them. `downloads` are the queue's, pending
// deletions included; `shown` are the rows' downloads, without them.
// An execution with live outputs matches every search; the others match by their title, uploader,
// source address or first item.
LiveExecutionRows buildLiveExecutionRows(const DownloadList& shown, const DownloadList& downloads,
                                         const LiveListExecutions& executions, const QSet<qint64>& pendingDeletions,
                                         const LiveExecutionQuery& query = {});
// Whether the execution matches the trimmed, case-folded search.
bool liveExecutionMatchesSearch(const PlaylistExecutionSession& session,
                                const std::optional<PlaylistExecutionHistorySummary>& summary, bool hasOutputs,
                                const QString& search);

// Orders the rows by the smallest position of their downloads in `visible`: a running execution
// or session without downloads first, a finished execution without downloads after every row with
// visible ones. The single and grouped rows keep the order they were given in.
void orderRowsByVisibleDownloads(QList<DownloadListItem>& rows, const DownloadList& visible);

// The execution a group row of the paged history stands for, as the live list's execution row
// holds it (the group's downloads, the execution's summary): the history lists an item-projected
// execution as its downloads' group, whose own actions would leave the execution's control as it
// was. None when no known execution names the group.
std::optional<PlaylistExecutionListItem> executionOfGroup(const LiveListExecutions& executions, const GroupedItem& group);

} // namespace tarvo
