/*
 * Builds the list's rows from one content snapshot in one of two ways. Ready rows are taken as
 * they come, less those being deleted; otherwise rows are grouped from the plain downloads and put
 * back into the downloads' order. Both ways also collect the downloads behind the rows, and the
 * last two steps consult these so that a placeholder does not stand beside downloads that already
 * represent the same work.
 */
#include "features/home/presentation/list/downloads_list_rows.h"

#include <algorithm>

namespace tarvo {

QList<DownloadListItem> downloadsListRows(const DownloadsListContent& content)
{
    QList<DownloadListItem> rows;
    // The downloads the rows show: the queue's own shared records in live mode, never copies.
    DownloadList shown;
    if (content.items) {
        rows = content.pendingExecutionRows;
        // A history row that holds a download being deleted disappears until the page reloads.
        for (const DownloadListItem& item : *content.items) {
            const QList<DownloadEntity> downloads = downloadListItemDownloads(item);
            // One pending id hides the whole row, so a group of ten goes if one of its downloads
            // is being deleted. A row without downloads stays, since any_of over nothing is false.
            const bool deleting = std::any_of(downloads.begin(), downloads.end(),
                                              [&content](const DownloadEntity& d) {
                                                  return content.pendingDeletions.contains(d.id);
                                              });
            if (!deleting) {
                rows.append(item);
                for (const DownloadEntity& d : downloads)
                    shown.append(d);
            }
        }
    } else {
        if (content.pendingDeletions.isEmpty()) {
            shown = content.downloads;
        } else {
            shown.reserve(content.downloads.size());
            for (auto at = content.downloads.begin(); at != content.downloads.end(); ++at)
                if (!content.pendingDeletions.contains(at->id))
                    shown.append(at.record());
        }
        if (content.includeExecutions && !content.executions.sessions.isEmpty()) {
            LiveExecutionRows executions = buildLiveExecutionRows(shown, content.downloads, content.executions,
                                                                  content.pendingDeletions, content.executionQuery);
            // Only the downloads the execution step leaves visible are grouped. Its own rows are
            // simply appended, because the ordering below gives them their place.
            rows = buildDownloadListItems(executions.visible, content.session ? content.session : content.activeSession,
                                          content.groupSourcePlaylists, content.memberships);
            rows.append(executions.rows);
        } else {
            rows = buildDownloadListItems(shown, content.session ? content.session : content.activeSession,
                                          content.groupSourcePlaylists, content.memberships);
        }
        // Every row stands where its first download stands in the list's order, a running
        // session's too, whatever order the grouping emitted them in.
        orderRowsByVisibleDownloads(rows, shown);
    }
    // This row has an empty download list and stands for the active session only while no shown
    // download carries the session's group id.
    if (content.includeProvisionalWork && content.activeSession && content.activeSession->isActive &&
        !content.groupSourcePlaylists &&
        std::none_of(shown.begin(), shown.end(),
                     [&content](const DownloadEntity& d) { return d.playlistId == content.activeSession->groupId; })) {
        rows.prepend(PlaylistSessionItem{*content.activeSession, {}});
    }
    if (const std::optional<ExtractionState>& extraction = content.extraction;
        content.includeProvisionalWork && extraction && extraction->isBusy() && extraction->url &&
        !extraction->url->isEmpty() && !extraction->hasMaterializedDownload(shown)) {
        ExtractionProvisionalItem provisional;
        provisional.url = *extraction->url;
        provisional.title = extraction->provisionalTitle;
        provisional.thumbnail = extraction->provisionalThumbnail;
        provisional.uploader = extraction->provisionalUploader;
        // Handoff outranks extracting when both flags are set; with neither set the phase is
        // resolving.
        provisional.phase = extraction->isAwaitingHandoff ? ExtractionProvisionalPhase::handoff
                            : extraction->isExtracting    ? ExtractionProvisionalPhase::extracting
                                                          : ExtractionProvisionalPhase::resolving;
        // Prepended after the session's row, so the link comes out on top when both are present.
        rows.prepend(provisional);
    }
    return rows;
}

} // namespace tarvo
