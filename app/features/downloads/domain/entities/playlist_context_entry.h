#pragma once

#include <QString>

#include <optional>

namespace tarvo {

// Which group a new download row belongs to, under which title and at which position: what the
// code starting a batch knows and the repository writing the row does not.
struct PlaylistContextEntry {
    // Written to the download's playlistId.
    QString groupId;
    std::optional<QString> groupTitle;
    // Zero-based position of the URL within its group.
    int groupIndex = 0;

    bool operator==(const PlaylistContextEntry&) const = default;
};

// The entry one call chain (an execution item starting its download) carries for one URL. It
// travels in the chain's call context, so concurrent chains never see each other's entry.
struct ScopedPlaylistContext {
    QString url;
    PlaylistContextEntry entry;

    bool operator==(const ScopedPlaylistContext&) const = default;
};

} // namespace tarvo
