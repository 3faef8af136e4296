#pragma once

#include "features/downloads/presentation/providers/extraction_notifier.h"
#include "features/home/presentation/list/download_list_executions.h"
#include "features/home/presentation/list/download_list_grouping.h"
#include "features/home/presentation/list/download_list_item.h"

#include <QList>
#include <QSet>

#include <optional>

namespace tarvo {

// What the list is given to show: a plain list of downloads (live mode) or a history page's ready
// rows, and the work around them that the rows fold in or stand for.
struct DownloadsListContent {
    // Live mode: the downloads in their order.
    DownloadList downloads;
    // History mode: the page's rows; none is live mode.
    std::optional<QList<DownloadListItem>> items;
    // History mode: executions started that the page does not list yet, in front of its rows.
    QList<DownloadListItem> pendingExecutionRows;
    QSet<qint64> pendingDeletions;
    std::optional<PlaylistSession> session;
    std::optional<ExtractionState> extraction;
    std::optional<PlaylistSession> activeSession;
    bool groupSourcePlaylists = false;
    LiveListExecutions executions;
    QList<UserPlaylistMembership> memberships;
    bool includeExecutions = true;
    bool includeProvisionalWork = true;
    LiveExecutionQuery executionQuery;
};

// The rows the content makes, in the order the list shows them: the link being analysed and the
// batch being prepared first, then the downloads, groups and executions.
QList<DownloadListItem> downloadsListRows(const DownloadsListContent& content);

} // namespace tarvo
