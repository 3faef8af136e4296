/*
 * Gives list rows their counts, status, identity and keys, and builds rows from pages of the
 * download history. A row is a variant of single, group, session, execution or provisional
 * extraction, and the free functions here branch on which one it holds. Groups read their numbers
 * from the history summary when there is one, and otherwise from their downloads, topped up by the
 * session for failures and skips that left no download. Identities are plain text, while row keys
 * hold a download's id as a number and convert to and from that text.
 */
#include "features/home/presentation/list/download_list_item.h"

#include "features/downloads/domain/entities/playlist_group_ids.h"
#include "features/home/domain/history/download_history_execution_projection_policy.h"

#include <algorithm>

namespace tarvo {

namespace {

// The states that count as processed. A paused download is not among them, since it can still go
// on.
bool isTerminalStatus(DownloadStatus status)
{
    return status == DownloadStatus::completed || status == DownloadStatus::failed ||
           status == DownloadStatus::cancelled;
}

bool isBatchGroupId(const QString& groupId) { return groupId.trimmed().startsWith(QStringLiteral("batch_")); }

// Builds a group from one history entry, whose representative must be set; the callers check that
// first. Only this one download is held, so counts have to come from the summary. The entry is
// copied into a shared constant object, which copies of the row then share.
GroupedItem groupedFromEntry(const DownloadHistoryEntry& entry, GroupedItemKind kind)
{
    GroupedItem group;
    group.downloads = {*entry.representative};
    group.title = entry.title;
    group.groupId = entry.groupId.value_or(QString());
    group.kind = kind;
    group.summary = entry.summary;
    group.entry = std::make_shared<const DownloadHistoryEntry>(entry);
    return group;
}

} // namespace

// The part after the dot goes into row identities, so renaming a value here changes the identity
// of each row of that kind.
QString groupedItemKindName(GroupedItemKind kind)
{
    switch (kind) {
    case GroupedItemKind::batch: return QStringLiteral("GroupedItemKind.batch");
    case GroupedItemKind::ytSourcePlaylist: return QStringLiteral("GroupedItemKind.ytSourcePlaylist");
    case GroupedItemKind::userPlaylist: return QStringLiteral("GroupedItemKind.userPlaylist");
    case GroupedItemKind::imageCarousel: return QStringLiteral("GroupedItemKind.imageCarousel");
    case GroupedItemKind::tiktokPost: return QStringLiteral("GroupedItemKind.tiktokPost");
    }
    return {};
}

QString extractionProvisionalPhaseName(ExtractionProvisionalPhase phase)
{
    switch (phase) {
    case ExtractionProvisionalPhase::resolving: return QStringLiteral("ExtractionProvisionalPhase.resolving");
    case ExtractionProvisionalPhase::extracting: return QStringLiteral("ExtractionProvisionalPhase.extracting");
    case ExtractionProvisionalPhase::handoff: return QStringLiteral("ExtractionProvisionalPhase.handoff");
    }
    return {};
}

QString canonicalSourcePlaylistId(const QString& id)
{
    // Only a YouTube source playlist loses its selection suffix: each selection of another source
    // is an execution of its own, a playlist of its own.
    return canonicalYouTubeSourcePlaylistId(id);
}

// ---- grouped rows

int GroupedItem::count() const { return summary ? summary->outputCount : static_cast<int>(downloads.size()); }

// The larger of what is present and what the session announced: 3 downloads of a session of 10
// give 10, and 12 downloads give 12.
int GroupedItem::expectedCount() const { return std::max(count(), session ? session->total : 0); }

// Items the session is done with, whatever the outcome; 0 without a session.
int GroupedItem::preparationProcessedCount() const
{
    return session ? session->completed + session->failed + session->skipped : 0;
}

// Failures the session counted that no failed download here stands for. With 5 session failures
// and 2 failed members listed among its failure ids, the result is 3. Adding this to the failed
// members therefore counts nothing twice.
int GroupedItem::sessionOnlyFailures() const
{
    if (!session)
        return 0;
    int counted = 0;
    for (const DownloadEntity& d : downloads)
        if (d.status == DownloadStatus::failed && session->failureDownloadIds.contains(d.id))
            ++counted;
    // The upper bound is itself kept at 0 or more, because std::clamp needs its lower bound not to
    // exceed the upper one.
    return std::clamp(session->failed - counted, 0, std::max(session->failed, 0));
}

// The summary's number is taken as it is. Without one, failed members and session-only failures
// add up: 2 and 3 in a session with 5 failures.
int GroupedItem::failedCount() const
{
    if (summary)
        return summary->failedCount;
    const auto failed = std::count_if(downloads.begin(), downloads.end(),
                                      [](const DownloadEntity& d) { return d.status == DownloadStatus::failed; });
    return static_cast<int>(failed) + sessionOnlyFailures();
}

// Without a summary, finished members, session-only failures and skipped items add up: 4, 3 and 1
// give 8.
int GroupedItem::processedCount() const
{
    if (summary)
        return summary->completedCount + summary->failedCount + summary->cancelledCount;
    const auto terminal = std::count_if(downloads.begin(), downloads.end(),
                                        [](const DownloadEntity& d) { return isTerminalStatus(d.status); });
    int processed = static_cast<int>(terminal);
    if (session)
        processed += sessionOnlyFailures() + session->skipped;
    // Bounded by the expected count, so processed of expected never reads as more than the whole.
    return std::clamp(processed, 0, expectedCount());
}

// Asks three sources in turn: an active session, the history summary, then the members. A session
// that is no longer active has no say in the status.
DownloadStatus GroupedItem::aggregateStatus() const
{
    if (session && session->isActive) {
        switch (session->phase) {
        case PlaylistSessionPhase::extracting:
        case PlaylistSessionPhase::selecting: return DownloadStatus::pending;
        case PlaylistSessionPhase::queueing: return DownloadStatus::queued;
        case PlaylistSessionPhase::finished: return DownloadStatus::completed;
        }
    }
    if (summary) {
        // Paused ranks above failed here; among members it is the other way round.
        if (summary->activeCount > 0)
            return DownloadStatus::downloading;
        if (summary->pendingCount > 0)
            return DownloadStatus::queued;
        if (summary->pausedWaitingCount > 0)
            return DownloadStatus::paused;
        if (summary->failedCount > 0)
            return DownloadStatus::failed;
        if (summary->cancelledCount > 0)
            return DownloadStatus::cancelled;
        // Also holds for a summary with no outputs, as 0 equals 0. When the counts do not add up,
        // control falls through to the members.
        if (summary->completedCount == summary->outputCount)
            return DownloadStatus::completed;
    }
    // The first status in this order that any member has wins: completed, failed and queued
    // members together give queued. Work under way comes before problems, so a failure shows once
    // nothing is left running or waiting.
    static constexpr DownloadStatus kRank[] = {
        DownloadStatus::downloading, DownloadStatus::postProcessing, DownloadStatus::merging,
        DownloadStatus::remuxing,    DownloadStatus::converting,     DownloadStatus::pending,
        DownloadStatus::queued,      DownloadStatus::waitingForNetwork, DownloadStatus::failed,
        DownloadStatus::paused,      DownloadStatus::cancelled};
    for (DownloadStatus status : kRank)
        if (std::any_of(downloads.begin(), downloads.end(), [status](const DownloadEntity& d) { return d.status == status; }))
            return status;
    // Also true for an empty list, which therefore reads as completed. This check has to stay
    // ahead of the first() below, which needs at least one member.
    if (std::all_of(downloads.begin(), downloads.end(),
                    [](const DownloadEntity& d) { return d.status == DownloadStatus::completed; }))
        return DownloadStatus::completed;
    // Reached only when some member has a status that is neither ranked above nor completed.
    return downloads.first().status;
}

// Normalizes the session's raw id, so the session row and the group row for the same playlist
// carry the same id.
QString PlaylistSessionItem::groupId() const
{
    const QString source = session.groupId.trimmed();
    return source.startsWith(QStringLiteral("batch_")) ? source : canonicalSourcePlaylistId(source);
}

// A session is either a batch or a source playlist; the prefix of the normalized id decides.
GroupedItemKind PlaylistSessionItem::kind() const
{
    return isBatchGroupId(groupId()) ? GroupedItemKind::batch : GroupedItemKind::ytSourcePlaylist;
}

// ---- identity and reading

QString downloadListItemIdentity(const DownloadListItem& item)
{
    // std::visit needs an overload for each row type, so a type added to the variant without one
    // here fails to compile.
    struct Visitor {
        QString operator()(const SingleItem& row) const
        {
            return QStringLiteral("download_") + QString::number(row.download().id);
        }
        QString operator()(const GroupedItem& row) const
        {
            // section() keeps what follows the dot, so a batch with the group id batch_7 becomes
            // group_batch_batch_7. Having the kind in the text keeps groups of different kinds
            // with the same id apart.
            return QStringLiteral("group_") + groupedItemKindName(row.kind).section(QLatin1Char('.'), 1) +
                   QLatin1Char('_') + row.groupId;
        }
        QString operator()(const PlaylistSessionItem& row) const
        {
            // Built in the same form as a group's identity on purpose to match it: a session and
            // the group that replaces it are the same row to whoever compares identities.
            return QStringLiteral("group_") + groupedItemKindName(row.kind()).section(QLatin1Char('.'), 1) +
                   QLatin1Char('_') + row.groupId();
        }
        QString operator()(const PlaylistExecutionListItem& row) const
        {
            return QStringLiteral("execution_") + row.session->id;
        }
        QString operator()(const ExtractionProvisionalItem& row) const { return QStringLiteral("extraction_") + row.url; }
    };
    return std::visit(Visitor{}, item);
}

// Makes the text of a download row from its number only when asked; other rows already carry
// theirs.
QString DownloadListRowKey::identity() const
{
    return isDownload() ? QStringLiteral("download_") + QString::number(downloadId) : text;
}

// The inverse of identity(): download_42 becomes the id 42 without text, and anything else keeps
// its text with the id -1.
DownloadListRowKey DownloadListRowKey::fromIdentity(const QString& identity)
{
    static const QString prefix = QStringLiteral("download_");
    if (identity.startsWith(prefix)) {
        bool ok = false;
        // The conversion reports failure for text that is no number and for one too large for 64
        // bits. Such an identity is then kept as text.
        const qint64 id = QStringView(identity).mid(prefix.size()).toLongLong(&ok);
        // Only the very text a download row makes maps back to its id ("download_007" does not).
        if (ok && QString::number(id) == QStringView(identity).mid(prefix.size()))
            return {id, QString()};
    }
    // Never null, so that it cannot read as a download row.
    return {-1, identity.isNull() ? QStringLiteral("") : identity};
}

// Takes the id straight from a single row without building its text, and gives the same key as
// fromIdentity() would for the row's identity.
DownloadListRowKey downloadListItemKey(const DownloadListItem& item)
{
    if (const auto* single = std::get_if<SingleItem>(&item))
        return {single->download().id, QString()};
    // Only a download row's identity names a download: the others are their text.
    return {-1, downloadListItemIdentity(item)};
}

// The downloads the row itself holds, which for a paged group or execution is at most the
// representative. A provisional extraction has none.
QList<DownloadEntity> downloadListItemDownloads(const DownloadListItem& item)
{
    if (const auto* single = std::get_if<SingleItem>(&item))
        return {single->download()};
    if (const auto* group = std::get_if<GroupedItem>(&item))
        return group->downloads;
    if (const auto* session = std::get_if<PlaylistSessionItem>(&item))
        return session->downloads;
    if (const auto* execution = std::get_if<PlaylistExecutionListItem>(&item))
        return execution->downloads;
    return {};
}

// Names the playlist a row stands for. The prefix keeps equal ids of different kinds apart, and a
// session gets the same key as the group of its playlist. Posts, galleries, singles, executions
// and extractions have none.
std::optional<QString> downloadListItemPlaylistKey(const DownloadListItem& item)
{
    auto keyOf = [](GroupedItemKind kind, const QString& groupId) -> std::optional<QString> {
        switch (kind) {
        case GroupedItemKind::ytSourcePlaylist: return QStringLiteral("source:") + groupId;
        case GroupedItemKind::userPlaylist: return QStringLiteral("user:") + groupId;
        case GroupedItemKind::batch: return QStringLiteral("batch:") + groupId;
        default: return std::nullopt;
        }
    };
    if (const auto* group = std::get_if<GroupedItem>(&item))
        return keyOf(group->kind, group->groupId);
    if (const auto* session = std::get_if<PlaylistSessionItem>(&item))
        return keyOf(session->kind(), session->groupId());
    return std::nullopt;
}

// ---- builders over history pages

QList<DownloadListItem> buildPagedDownloadListItems(const QList<DownloadHistoryEntry>& entries)
{
    // Each entry gives at most one row and the page's order is kept, so the number of entries is
    // enough room.
    QList<DownloadListItem> rows;
    rows.reserve(entries.size());
    for (const DownloadHistoryEntry& entry : entries) {
        // An entry whose representative vanished between the page's two reads is left out of
        // the page; the next revision brings it back or drops it for good.
        switch (entry.kind) {
        case DownloadHistoryEntryKind::download:
            if (entry.representative)
                rows.append(SingleItem{*entry.representative});
            break;
        case DownloadHistoryEntryKind::sourceGroup:
            if (entry.representative)
                rows.append(groupedFromEntry(entry, isBatchGroupId(entry.groupId.value_or(QString()))
                                                        ? GroupedItemKind::batch
                                                        : GroupedItemKind::ytSourcePlaylist));
            break;
        case DownloadHistoryEntryKind::tiktokPost:
        case DownloadHistoryEntryKind::imageGroup:
            if (!entry.representative)
                break;
            // A post or gallery with a single output is drawn as a plain download.
            // selectableDownloadsFromHistoryEntries() repeats this test and has to change along
            // with it.
            if (entry.summary.outputCount == 1)
                rows.append(SingleItem{*entry.representative});
            else
                rows.append(groupedFromEntry(entry, entry.kind == DownloadHistoryEntryKind::tiktokPost
                                                        ? GroupedItemKind::tiktokPost
                                                        : GroupedItemKind::imageCarousel));
            break;
        case DownloadHistoryEntryKind::execution:
            // An execution needs no representative: its row then simply has no downloads.
            if (!entry.execution)
                break;
            // This variable is declared directly in the last case. A case added below it would
            // jump past its initialization, which does not compile, unless this one gets braces.
            PlaylistExecutionListItem row{*entry.execution, {}, entry.executionSummary};
            if (entry.representative)
                row.downloads = {*entry.representative};
            rows.append(row);
            break;
        }
    }
    return rows;
}

// Takes the representative of any kind of entry, groups and executions included, so the result is
// one download per entry at most and not all members.
QList<DownloadEntity> downloadsFromHistoryEntries(const QList<DownloadHistoryEntry>& entries)
{
    QList<DownloadEntity> downloads;
    for (const DownloadHistoryEntry& entry : entries)
        if (entry.representative)
            downloads.append(*entry.representative);
    return downloads;
}

// Narrower than downloadsFromHistoryEntries(): it returns only downloads whose entry is shown as a
// single row, so a group's representative is not picked in place of the whole group.
QList<DownloadEntity> selectableDownloadsFromHistoryEntries(const QList<DownloadHistoryEntry>& entries)
{
    QList<DownloadEntity> downloads;
    for (const DownloadHistoryEntry& entry : entries) {
        if (!entry.representative)
            continue;
        const bool single = entry.kind == DownloadHistoryEntryKind::download ||
                            ((entry.kind == DownloadHistoryEntryKind::tiktokPost ||
                              entry.kind == DownloadHistoryEntryKind::imageGroup) &&
                             entry.summary.outputCount == 1);
        if (single)
            downloads.append(*entry.representative);
    }
    return downloads;
}

// Narrows the executions in two steps, first by state and age, then by the projection policy,
// which compares them with the given downloads. The time comes from the caller, so the result
// depends on the arguments alone.
QList<DownloadListItem> buildPendingExecutionItems(const QList<PlaylistExecutionSession>& sessions,
                                                   const QList<DownloadEntity>& downloads, const QDateTime& now)
{
    QList<PlaylistExecutionSession> kept;
    for (const PlaylistExecutionSession& session : sessions) {
        // Only executions that are still open and that project as a history item of their own can
        // be pending.
        if (!session.projectsAsHistoryItem() || isTerminal(session.state))
            continue;
        // An active execution older than ten minutes shows in the history itself.
        if (session.state == PlaylistExecutionState::active && session.createdAt.secsTo(now) > 600)
            continue;
        // An active execution of exactly 600 seconds is still kept and one of 601 is not. The age
        // limit does not touch the other open states, and a creation time later than now gives a
        // negative age and stays.
        kept.append(session);
    }
    if (kept.isEmpty())
        return {};
    const DownloadHistoryExecutionProjection projection =
        DownloadHistoryExecutionProjectionPolicy::project(downloads, kept);
    QList<DownloadListItem> rows;
    // Only the projection's item executions become rows. They start without downloads or a
    // summary.
    for (const PlaylistExecutionSession& session : projection.itemExecutions)
        rows.append(PlaylistExecutionListItem{session, {}, std::nullopt});
    return rows;
}

} // namespace tarvo
