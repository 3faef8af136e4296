/*
 * Picks the play queue for one played download, either by collecting its group from a flat list or
 * by searching ready-made library entries. Both ways return the empty seed when no group of two or
 * more fits.
 */
#include "features/home/presentation/list/playlist_queue_seed.h"

#include "features/downloads/domain/entities/playlist_group_ids.h"

#include <algorithm>

namespace tarvo {

PlaylistQueueSeed selectPlaylistQueueSeed(const QList<DownloadEntity>& downloads, const DownloadEntity& download)
{
    const QString group = download.playlistId.value_or(QString());
    if (group.isEmpty() || !isSourceExecutionGroupId(group))
        return {};
    QList<DownloadEntity> members;
    for (const DownloadEntity& item : downloads)
        if (item.playlistId == group)
            members << item;
    if (members.size() <= 1)
        return {};
    // With indexes 2, none and 1 the order becomes 1, 2, none; members equal in index and name
    // keep their incoming order.
    std::stable_sort(members.begin(), members.end(), [](const DownloadEntity& a, const DownloadEntity& b) {
        const int left = a.playlistIndex.value_or(999999);
        const int right = b.playlistIndex.value_or(999999);
        if (left != right)
            return left < right;
        return a.filename < b.filename;
    });
    // Searched after the sort, which moves members; stays 0 when none has the id.
    int start = 0;
    for (int i = 0; i < members.size(); ++i)
        if (members[i].id == download.id)
            start = i;
    return {members, start};
}

PlaylistQueueSeed selectPlaylistLibraryQueueSeed(const std::optional<QString>& preferredKey, const DownloadEntity& download,
                                                 const QList<PlaylistLibraryItem>& items)
{
    // These point into items, so they must not outlive the call.
    QList<const PlaylistLibraryItem*> candidates;
    if (preferredKey)
        for (const PlaylistLibraryItem& item : items)
            if (item.key() == *preferredKey)
                candidates << &item;
    for (const PlaylistLibraryItem& item : items)
        if (!preferredKey || item.key() != *preferredKey)
            candidates << &item;
    for (const PlaylistLibraryItem* item : std::as_const(candidates)) {
        // A single-member entry is passed over even when preferred, so a later, larger one can
        // still match.
        if (item->downloads.size() <= 1)
            continue;
        for (int i = 0; i < item->downloads.size(); ++i)
            if (item->downloads[i].id == download.id)
                return {item->downloads, i};
    }
    return {};
}

} // namespace tarvo
