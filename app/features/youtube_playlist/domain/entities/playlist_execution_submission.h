#pragma once

#include "features/settings/domain/entities/format_preset_extended.h"
#include "features/youtube_playlist/domain/entities/playlist_execution_session.h"
#include "features/youtube_playlist/domain/entities/playlist_execution_values.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace tarvo {

// What the playlist sheet hands to the home screen to accept as one execution.
struct PlaylistExecutionSubmission {
    std::optional<QString> sourcePlaylistId;
    QString sourceUrl;
    QString title;
    std::optional<QString> thumbnail;
    std::optional<QString> uploader;
    std::optional<qint64> reportedTotal;
    int loadedVideoCount = 0;
    PlaylistExecutionSelectionMode selectionMode = PlaylistExecutionSelectionMode::explicitIds;
    QStringList selectedVideoIds;
    QStringList excludedVideoIds;
    FormatPresetExtended defaultPreset;
    // In the order the sheet put them (video id, preset).
    QList<std::pair<QString, FormatPresetExtended>> presetByVideoId;
    bool createFolder = true;
    bool createPlayerPlaylist = true;

    bool operator==(const PlaylistExecutionSubmission&) const = default;
};

// The command a submission is stored as. Its exclusions are never taken over; the title also
// names the folder and the player playlist the execution asks for.
PlaylistExecutionCommand playlistExecutionCommandFor(const PlaylistExecutionSubmission& submission, QString id,
                                                     std::optional<QString> destinationPath,
                                                     std::optional<QString> resolvedCollectionId);

// The actions menu's entries in order for a session; none stands for the divider.
QList<std::optional<PlaylistExecutionAction>> playlistExecutionActionEntries(const PlaylistExecutionSession& session,
                                                                             bool canRetry, bool canPlay,
                                                                             bool canOpenFolder);
// The text key of an entry's label.
QString playlistExecutionActionLabelKey(PlaylistExecutionAction action, const PlaylistExecutionSession& session);
// The name of an entry's icon, the same in every menu that offers the entry.
QString playlistExecutionActionIconName(PlaylistExecutionAction action);
// Whether an entry destroys what cannot be had back, and so shows in the theme's error colour.
bool playlistExecutionActionIsDestructive(PlaylistExecutionAction action);

// The counts the cancel confirmation shows, from the execution and its cancellation summary.
struct PlaylistExecutionCancelCounts {
    std::optional<int> totalCount;
    std::optional<int> remainingCount;
    int completedCount = 0;
    bool usePostWording = false;

    bool operator==(const PlaylistExecutionCancelCounts&) const = default;
    // Nothing is left to cancel: no confirmation, no cancel.
    bool nothingToCancel() const { return remainingCount && *remainingCount == 0; }
};
PlaylistExecutionCancelCounts playlistExecutionCancelCounts(const PlaylistExecutionSession& session,
                                                            const PlaylistExecutionCancellationSummary& summary);

} // namespace tarvo
