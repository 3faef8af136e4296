#pragma once

#include "features/downloads/domain/entities/download_entity.h"
#include "features/downloads/domain/rules/playlist_library.h"

#include <QList>
#include <QString>

#include <optional>

namespace tarvo {

// With which downloads, from which position, the play queue is filled when one download is
// played. The empty seed has no downloads; any other holds at least two.
struct PlaylistQueueSeed {
    QList<DownloadEntity> downloads;
    int startIndex = 0;
    bool operator==(const PlaylistQueueSeed&) const = default;
};

// The played download's source-execution selection: its siblings in playlist order (a missing
// index last, ties by file name); empty for any other download or a selection of one.
PlaylistQueueSeed selectPlaylistQueueSeed(const QList<DownloadEntity>& downloads, const DownloadEntity& download);

// The playlist-library entry the download is played from: the open entry first, then the others
// in their order; the first that holds the download and more than one member gives the seed.
PlaylistQueueSeed selectPlaylistLibraryQueueSeed(const std::optional<QString>& preferredKey, const DownloadEntity& download,
                                                 const QList<PlaylistLibraryItem>& items);

} // namespace tarvo
