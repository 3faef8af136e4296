#pragma once

#include "features/youtube_playlist/presentation/youtube_playlist_sheet/playlist_sheet_rules.h"

#include <QString>

namespace tarvo {

// What the sheet holds besides the listing: the user's choices over it and what is under way.
struct PlaylistSheetState {
    QString initialUrl;
    FormatPresetExtended defaultPreset;
    playlist_sheet_rules::VideoPresets videoPresets;
    bool playlistModeOpened = false;
    bool initialLoadStarted = false;
    bool downloadingAll = false;
    bool downloadingSelected = false;
    bool signingIn = false;
    bool createPlayerPlaylist = true;
    bool createFolder = true;
    int pageIndex = 0;
};

} // namespace tarvo
