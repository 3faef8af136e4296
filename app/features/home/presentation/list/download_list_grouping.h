#pragma once

#include "features/downloads/domain/entities/download_list.h"
#include "features/downloads/domain/entities/playlist_group_ids.h"
#include "features/downloads/domain/repositories/download_repository.h"
#include "features/home/presentation/list/download_list_item.h"

#include <QList>

#include <optional>

namespace tarvo {

enum class GroupedPrimaryAction { cancelSession, openCarousel, retry, resume, pause, start, remove, none };

// The rows of a plain list of downloads: source playlists and batches (grouped or pulled together),
// TikTok posts and galleries as groups, and the running session first. A download never gets two
// single rows. A user playlist's members stand together, in the playlist's order, where the
// first of them that nothing else groups stood; memberships come ordered by playlist, then position.
// A single row holds the list's own shared record.
QList<DownloadListItem> buildDownloadListItems(const DownloadList& downloads,
                                               const std::optional<PlaylistSession>& session, bool groupSourcePlaylists,
                                               const QList<UserPlaylistMembership>& memberships = {});
// The queue's current records a group action applies to, in the group's order; the group's own
// when none match.
QList<DownloadEntity> resolveGroupedActionDownloads(const GroupedItem& group, const DownloadList& queue);
GroupedPrimaryAction groupedPrimaryActionFor(const GroupedItem& group, bool anyFileMissing);
// Bytes done over bytes known, over the members whose own progress is known.
std::optional<double> aggregateDeterminateDownloadProgress(const QList<DownloadEntity>& downloads);
// The picture of a playlist: its first member's in playlist order (local first when preferLocal),
// else the fallback, else the first picture of the other members.
std::optional<QString> playlistRepresentativeThumbnail(const QList<DownloadEntity>& downloads, bool preferLocal,
                                                       const std::optional<QString>& fallbackUrl);

} // namespace tarvo
