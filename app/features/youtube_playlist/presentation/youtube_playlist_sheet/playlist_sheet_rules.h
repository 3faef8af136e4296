#pragma once

#include "features/youtube_playlist/domain/entities/playlist_execution_submission.h"
#include "features/youtube_playlist/presentation/youtube_playlist_notifier.h"

#include <QHash>

namespace tarvo {

// The four faces of the playlist sheet.
enum class PlaylistSheetMode { initialLoading, search, playlist, quick };

// What the sheet decides from the listing and its own state; no widgets.
namespace playlist_sheet_rules {

inline constexpr int kPageSize = 20;

bool isVideoSelectable(const PlaylistVideo& video);
bool isGeneratedMix(const YouTubePlaylistState& listing);
PlaylistSheetMode modeFor(const YouTubePlaylistState& listing, const QString& initialUrl, bool initialLoadStarted,
                          bool playlistModeOpened);
// "N videos" when the count is known, else "0 video", "N+ video" or "N video".
QString playlistCountText(const YouTubePlaylistState& listing);
std::optional<PlaylistVideo> heroVideo(const YouTubePlaylistState& listing);
// The selected entries the sheet counts and submits.
QList<PlaylistVideo> selectedSelectableVideos(const YouTubePlaylistState& listing);

// The page on show: its index, its first row number (1-based) and its entries.
struct PlaylistSheetPage {
    int index = 0;
    int offset = 0;
    QList<PlaylistVideo> videos;
};
PlaylistSheetPage pageFor(const YouTubePlaylistState& listing, int pageIndex);
// Qt::Unchecked, Qt::Checked or Qt::PartiallyChecked over the page's selectable entries.
Qt::CheckState pageSelectionState(const YouTubePlaylistState& listing, const QList<PlaylistVideo>& page);

// What the pagination bar enables.
struct PlaylistPagination {
    std::optional<int> pages;
    bool previousEnabled = false;
    bool nextEnabled = false;
    bool showLoadFailed = false;
    bool loadMoreEnabled = false;
};
PlaylistPagination paginationFor(const YouTubePlaylistState& listing, int pageIndex, bool busy);

using VideoPresets = QHash<QString, FormatPresetExtended>; // by PlaylistVideo::url

PlaylistExecutionSubmission downloadAllSubmission(const YouTubePlaylistState& listing,
                                                  const FormatPresetExtended& defaultPreset,
                                                  const VideoPresets& overrides, bool createFolder,
                                                  bool createPlayerPlaylist, const QString& fallbackTitle);
// Loaded entries first, in listing order, then the pinned current video, then the rest as given.
QList<PlaylistVideo> orderForSubmission(const YouTubePlaylistState& listing, const QList<PlaylistVideo>& videos);
PlaylistExecutionSubmission downloadSelectedSubmission(const YouTubePlaylistState& listing,
                                                       const QList<PlaylistVideo>& ordered,
                                                       const FormatPresetExtended& defaultPreset,
                                                       const VideoPresets& overrides, bool createFolder,
                                                       bool createPlayerPlaylist, const QString& fallbackTitle);

} // namespace playlist_sheet_rules

} // namespace tarvo
