/*
 * Works out, without touching any widget, how an execution's items relate to the queue's downloads
 * and how they are labelled. downloadIdsFor is the base: liveDownloadsOfItems and the dialog's
 * selection code go through it to learn which downloads belong to an item. The functions keep no
 * state and change none of their arguments.
 */
#include "features/youtube_playlist/presentation/playlist_execution_detail_dialog/execution_detail_rules.h"

#include <QDir>

namespace tarvo::execution_detail_rules {

// Keeps the order of first appearance: a list of 5, 7, 5 with the single id 7 gives 5, 7, and with
// the single id 9 gives 5, 7, 9.
QList<qint64> downloadIdsFor(const PlaylistExecutionItem& item)
{
    QList<qint64> ids;
    for (const qint64 id : item.downloadIds)
        if (!ids.contains(id))
            ids << id;
    if (item.downloadId && !ids.contains(*item.downloadId))
        ids << *item.downloadId;
    return ids;
}

// Skipped and completed items are not among these states. The selection code also asks this for
// items whose downloads have all left the queue.
bool isPlaceholderDeletable(const PlaylistExecutionItem& item)
{
    using S = PlaylistExecutionItemState;
    return item.state == S::failed || item.state == S::needsAttention || item.state == S::missed ||
           item.state == S::cancelled;
}

QString itemLabelKey(const PlaylistExecutionItem& item)
{
    using S = PlaylistExecutionItemState;
    switch (item.state) {
    case S::skeleton:
        // The order decides: a startup retry wins over a running check, and a check over plain
        // waiting. A lease owner of only spaces counts as none.
        if (item.isLiveWatch()) {
            if (item.archiveFallbackState == QLatin1String("startup_grace_retry"))
                return QStringLiteral("playlistExecution.recovering");
            if (!item.probeLeaseOwnerId.value_or(QString()).trimmed().isEmpty())
                return QStringLiteral("playlistExecution.checkingLive");
            return QStringLiteral("playlistExecution.waitingForLive");
        }
        return QStringLiteral("playlistExecution.waiting");
    case S::enriching: return QStringLiteral("playlistExecution.loadingDetails");
    case S::extracting: return QStringLiteral("playlistExecution.analyzing");
    case S::queued: return QStringLiteral("downloadStatus.queued");
    case S::downloading: return QStringLiteral("downloadStatus.active");
    case S::postProcessing: return QStringLiteral("downloadStatus.postProcessing");
    case S::completed: return QStringLiteral("downloadStatus.completed");
    case S::failed:
    case S::needsAttention: return QStringLiteral("downloadStatus.failed");
    case S::missed: return QStringLiteral("playlistExecution.missed");
    case S::skipped: return QStringLiteral("playlistExecution.skipped");
    case S::cancelled: return QStringLiteral("downloadStatus.cancelled");
    case S::awaitingChoice: return QStringLiteral("downloadStatus.awaitingChoice");
    }
    // Reached only by a value outside the enumeration. The switch has no default, so compilers can
    // warn when a new state is not handled.
    return QStringLiteral("playlistExecution.waiting");
}

// Destination "/media" and name "Mix" give "/media/Mix". An absolute name is returned as it is by
// QDir::filePath. Nothing is looked up on disk.
QString plannedFolderLabel(const PlaylistExecutionSession& session)
{
    const QString destination = session.destinationPath.value_or(QString()).trimmed();
    const QString name = session.requestedCollectionName.value_or(QString()).trimmed();
    if (!destination.isEmpty() && !name.isEmpty())
        return QDir(destination).filePath(name);
    if (!destination.isEmpty())
        return destination;
    if (!name.isEmpty())
        return name;
    return session.title;
}

QHash<QString, QList<DownloadEntity>> liveDownloadsOfItems(const QList<PlaylistExecutionItem>& items,
                                                           const DownloadList& downloads)
{
    // The pointers lead into `downloads` and are used only during this call; the result holds
    // copies.
    QHash<qint64, const DownloadEntity*> byId;
    byId.reserve(downloads.size());
    for (const DownloadEntity& download : downloads)
        byId.insert(download.id, &download);
    QHash<QString, QList<DownloadEntity>> out;
    for (const PlaylistExecutionItem& item : items) {
        // The subscript creates an entry even for an item without downloads. Ids that are no
        // longer in the queue are passed over below.
        QList<DownloadEntity>& mine = out[item.videoId];
        for (const qint64 id : downloadIdsFor(item))
            if (const DownloadEntity* download = byId.value(id))
                mine << *download;
    }
    return out;
}

std::optional<QString> groupedPostKey(const QList<DownloadEntity>& downloads)
{
    if (downloads.size() < 2)
        return std::nullopt;
    std::optional<QString> key;
    for (const DownloadEntity& download : downloads) {
        // Downloads without a post key do not stand in the way: keys "77", none, "77" give "77",
        // while "77" and "78" give nothing.
        if (download.sourceKind.value_or(QString()) != QLatin1String("tiktok_post") || !download.sourceSelectionId)
            continue;
        if (key && *key != *download.sourceSelectionId)
            return std::nullopt;
        key = *download.sourceSelectionId;
    }
    return key;
}

} // namespace tarvo::execution_detail_rules
