/*
 * Merges playlist executions into the list of downloads. buildLiveExecutionRows picks the
 * downloads that belong to an execution, lets the projection policy decide which stay visible on
 * their own, and returns the remaining list together with the sorted execution rows.
 * orderRowsByVisibleDownloads takes a mixed set of rows and such a visible list, and places each
 * row by the download it stands for. executionOfGroup goes the other way, from a grouped row back
 * to its execution. The functions keep no state between calls.
 */
#include "features/home/presentation/list/download_list_executions.h"

#include "features/home/domain/history/download_history_execution_projection_policy.h"
#include "features/home/presentation/list/download_group_card.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace tarvo {

namespace {

// The order of the execution rows among themselves, by the list's sort.
bool dleRowBefore(const PlaylistExecutionSession& a, const PlaylistExecutionSession& b, SortOption sort)
{
    // Each case is a strict comparison, so equal keys count as neither before nor after and the
    // caller's stable sort keeps their order. Sorts without a case here fall to newest first.
    switch (sort) {
    case SortOption::dateOldest: return a.createdAt < b.createdAt;
    case SortOption::nameAZ: return a.title.toLower() < b.title.toLower();
    case SortOption::nameZA: return a.title.toLower() > b.title.toLower();
    case SortOption::status: return playlistExecutionStateName(a.state) < playlistExecutionStateName(b.state);
    case SortOption::uploaderAZ: return a.uploader.value_or(QString()).toLower() < b.uploader.value_or(QString()).toLower();
    default: return a.createdAt > b.createdAt;
    }
}

} // namespace

// A blank query matches everything, and an execution with outputs matches whatever its texts say.
// Only one without outputs is judged by its session's texts and, when there is a summary, by the
// summary's first title, author and URL.
bool liveExecutionMatchesSearch(const PlaylistExecutionSession& session,
                                const std::optional<PlaylistExecutionHistorySummary>& summary, bool hasOutputs,
                                const QString& search)
{
    const QString query = search.trimmed().toLower();
    if (query.isEmpty() || hasOutputs)
        return true;
    QList<std::optional<QString>> texts{session.title, session.uploader, session.sourceUrl, session.canonicalSourceUrl};
    if (summary)
        texts << summary->firstTitle << summary->firstAuthor << summary->firstUrl;
    return std::any_of(texts.cbegin(), texts.cend(),
                       [&](const std::optional<QString>& text) { return text && text->toLower().contains(query); });
}

// `downloads` supplies the members of the execution rows, while `shown` is only thinned out. A row
// can therefore carry a download that `shown` lacks.
LiveExecutionRows buildLiveExecutionRows(const DownloadList& shown, const DownloadList& downloads,
                                         const LiveListExecutions& executions, const QSet<qint64>& pendingDeletions,
                                         const LiveExecutionQuery& query)
{
    LiveExecutionRows out;
    out.visible = shown;
    if (executions.sessions.isEmpty())
        return out;
    QSet<QString> groupIds;
    for (const PlaylistExecutionSession& session : executions.sessions)
        groupIds.insert(session.downloadGroupId());
    // Only the executions' own downloads go through the projection: the queue may hold 100,000.
    QList<DownloadEntity> outputs;
    // Downloads without a playlist id, or with one of no execution here, never reach the
    // projection and so can't be hidden by it.
    for (const DownloadEntity& d : downloads)
        if (d.playlistId && groupIds.contains(*d.playlistId))
            outputs << d;
    // Ids of executions whose summary counts items still recovering or being checked for live; the
    // projection gets them as a set of their own.
    QSet<QString> owned;
    for (auto at = executions.summaries.cbegin(); at != executions.summaries.cend(); ++at)
        if (at->recoveringCount > 0 || at->checkingLiveCount > 0)
            owned.insert(at.key());
    const DownloadHistoryExecutionProjection projection =
        DownloadHistoryExecutionProjectionPolicy::project(outputs, executions.sessions, owned, pendingDeletions);

    QSet<qint64> kept;
    for (const DownloadEntity& d : projection.visibleDownloads)
        kept.insert(d.id);
    // Hidden is what went into the projection and did not come back. With outputs 4, 5, 6 and only
    // 5 kept, 4 and 6 leave the visible list, while an unrelated 9 stays.
    QSet<qint64> hidden;
    for (const DownloadEntity& d : outputs)
        if (!kept.contains(d.id))
            hidden.insert(d.id);
    if (!hidden.isEmpty()) {
        DownloadList visible;
        visible.reserve(shown.size());
        for (auto at = shown.begin(); at != shown.end(); ++at)
            if (!hidden.contains(at->id))
                visible.append(at.record());
        out.visible = visible;
    }

    QSet<QString> rowIds;
    for (const PlaylistExecutionSession& s : projection.groupExecutions)
        rowIds.insert(s.id);
    for (const PlaylistExecutionSession& s : projection.itemExecutions)
        rowIds.insert(s.id);
    // Walking the sessions instead of the two projected lists gives one row to an id found in
    // both, and leaves ties in the sessions' order.
    QList<PlaylistExecutionSession> ordered;
    for (const PlaylistExecutionSession& s : executions.sessions) {
        if (!rowIds.contains(s.id))
            continue;
        const auto summary = executions.summaries.constFind(s.id);
        if (liveExecutionMatchesSearch(s,
                                       summary == executions.summaries.cend()
                                           ? std::optional<PlaylistExecutionHistorySummary>{}
                                           : std::optional<PlaylistExecutionHistorySummary>(*summary),
                                       !projection.downloadsByExecutionId.value(s.id).isEmpty(), query.search))
            ordered << s;
    }
    std::stable_sort(ordered.begin(), ordered.end(), [sort = query.sort](const PlaylistExecutionSession& a, const PlaylistExecutionSession& b) {
        return dleRowBefore(a, b, sort);
    });
    for (const PlaylistExecutionSession& session : ordered) {
        const auto summary = executions.summaries.constFind(session.id);
        out.rows.append(PlaylistExecutionListItem{
            session, projection.downloadsByExecutionId.value(session.id),
            summary == executions.summaries.cend() ? std::optional<PlaylistExecutionHistorySummary>{}
                                                   : std::optional<PlaylistExecutionHistorySummary>(*summary)});
    }
    return out;
}

// Sorts the rows in place by their smallest position in `visible`. Fewer than two rows, or an
// empty `visible`, leave them untouched.
void orderRowsByVisibleDownloads(QList<DownloadListItem>& rows, const DownloadList& visible)
{
    if (rows.size() < 2 || visible.isEmpty())
        return;
    QHash<qint64, qsizetype> position;
    position.reserve(visible.size());
    for (qsizetype i = 0; i < visible.size(); ++i)
        position.insert(visible[i].id, i);
    // Lower goes first: -1 is above every download, and visible.size() is the place after the last
    // one, for rows with no visible download.
    auto orderOf = [&](const DownloadListItem& item) -> qsizetype {
        if (const auto* single = std::get_if<SingleItem>(&item))
            return position.value(single->download().id, visible.size());
        QList<DownloadEntity> members;
        if (const auto* execution = std::get_if<PlaylistExecutionListItem>(&item)) {
            // An execution still under way with no downloads yet goes to the top; a finished one
            // without downloads falls through to the end.
            if (execution->downloads.isEmpty() && !isTerminal(execution->session->state))
                return -1;
            members = execution->downloads;
        } else if (const std::optional<GroupedItem> group = groupOfListItem(item)) {
            members = group->downloads;
        } else if (std::holds_alternative<PlaylistSessionItem>(item)) {
            return -1;
        }
        qsizetype best = visible.size();
        for (const DownloadEntity& d : members)
            best = std::min(best, position.value(d.id, visible.size()));
        return best;
    };
    // The grouping's own rows keep their order among themselves: a user playlist brings its
    // members up to where its first one stood, and sorted by their own places they would part
    // again. The session and execution rows go where their first download stands.
    // Each of them takes the smallest place of itself and the rows after it: the members a
    // playlist brought up stand where the playlist was met.
    QList<qsizetype> order;
    order.reserve(rows.size());
    for (const DownloadListItem& row : std::as_const(rows))
        order.append(orderOf(row));
    // Runs backwards so that each place can take the minimum of those after it. A playlist at 1
    // with members at 1 and 5, followed by a single at 2, reads 1, 1, 5, 2 and becomes 1, 1, 2, 2,
    // so the member at 5 stays with its playlist.
    qsizetype later = std::numeric_limits<qsizetype>::max();
    for (qsizetype i = rows.size() - 1; i >= 0; --i) {
        // Session and execution rows neither take nor pass on the minimum: a -1 among them would
        // pull every grouping row before it to the top.
        if (!std::holds_alternative<SingleItem>(rows[i]) && !std::holds_alternative<GroupedItem>(rows[i]))
            continue;
        order[i] = std::min(order[i], later);
        later = order[i];
    }
    // The grouping mostly emits the rows in order already: then they stay as they are.
    if (std::is_sorted(order.cbegin(), order.cend()))
        return;
    // Indexes are sorted instead of the rows because the comparison looks places up by original
    // index. Each index occurs once, so each row is moved out exactly once.
    QList<qsizetype> index(rows.size());
    std::iota(index.begin(), index.end(), 0);
    std::stable_sort(index.begin(), index.end(), [&order](qsizetype a, qsizetype b) { return order[a] < order[b]; });
    QList<DownloadListItem> sorted;
    sorted.reserve(rows.size());
    for (qsizetype i : std::as_const(index))
        sorted.append(std::move(rows[i]));
    rows = std::move(sorted);
}

// Gives the first session whose download group id equals the group's, or none for other kinds of
// group. The item carries the group's own downloads, not a fresh projection.
std::optional<PlaylistExecutionListItem> executionOfGroup(const LiveListExecutions& executions, const GroupedItem& group)
{
    // Without the empty check, a group lacking an id could match a session whose group id is empty
    // too.
    if (group.groupId.isEmpty() || (group.kind != GroupedItemKind::ytSourcePlaylist && group.kind != GroupedItemKind::batch))
        return std::nullopt;
    for (const PlaylistExecutionSession& session : executions.sessions) {
        if (session.downloadGroupId() != group.groupId)
            continue;
        PlaylistExecutionListItem item{session, group.downloads, std::nullopt};
        if (const auto summary = executions.summaries.constFind(session.id); summary != executions.summaries.cend())
            item.summary = *summary;
        return item;
    }
    return std::nullopt;
}

} // namespace tarvo
