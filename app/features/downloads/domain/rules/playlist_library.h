#pragma once

#include "features/downloads/domain/entities/download_entity.h"
#include "features/downloads/domain/entities/download_list.h"
#include "features/downloads/domain/entities/playlist_session.h"
#include "features/downloads/domain/repositories/download_repository.h"

#include <QList>

#include <optional>

namespace tarvo {

enum class PlaylistLibraryKind { source, user, batch };

// One group of the playlist view: a source playlist, a batch or a user playlist.
struct PlaylistLibraryItem {
    QString id;
    QString title;
    PlaylistLibraryKind kind = PlaylistLibraryKind::source;
    QList<DownloadEntity> downloads;

    bool operator==(const PlaylistLibraryItem&) const = default;
    // "<kind>:<id>": the item's identity across recomputations.
    QString key() const;
    // The epoch for an empty item, else the latest creation or update of a member.
    QDateTime updatedAt() const;
};

class PlaylistLibrary {
public:
    // User playlists first, then source playlists, then batches; within a kind the most recently
    // changed first.
    static QList<PlaylistLibraryItem> build(const std::optional<PlaylistSession>& session,
                                            const DownloadList& downloads,
                                            const QList<UserPlaylistMembership>& memberships,
                                            const QList<UserPlaylistSummary>& summaries);
    static QString fallbackSourcePlaylistTitle(const QString& groupKey, const DownloadEntity* first);
};

} // namespace tarvo
