#pragma once

#include "features/youtube_playlist/domain/entities/playlist_execution_session.h"
#include "features/youtube_playlist/domain/entities/playlist_execution_values.h"
#include "features/source_analysis/domain/entities/playlist_listing.h"

#include <QCoroTask>

namespace tarvo {

// Turns an accepted execution into the seeds of its items: the explicit selection as it is, or the
// whole playlist as listed (at most 1,000 entries).
class PlaylistExecutionEnumerator {
public:
    explicit PlaylistExecutionEnumerator(FetchPlaylist fetchPlaylist);

    // Throws the listing's failure.
    QCoro::Task<PlaylistEnumerationResult> enumerate(PlaylistExecutionSession session) const;

    // 1 to 128 characters of [A-Za-z0-9_-] after trimming.
    static bool isValidVideoId(const QString& id);
    static PlaylistEnumerationResult enumerateExplicit(const PlaylistExecutionSession& session);
    static PlaylistEnumerationResult enumerateFull(const PlaylistExecutionSession& session,
                                                   const QList<PlaylistVideo>& videos);
    static QString flatMetadataJson(const PlaylistVideo& video);

private:
    FetchPlaylist m_fetchPlaylist;
};

} // namespace tarvo
