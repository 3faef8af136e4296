#pragma once

#include "features/youtube_playlist/presentation/youtube_playlist_sheet/playlist_sheet_rules.h"

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QWidget;

namespace tarvo {

class KeptTexts;
class YpsThumbnailStack;
struct PlaylistSheetState;

// The playlist face's header: the cover, the playlist's title, uploader and description, and the
// download options (the default preset, the advanced options, the folder and player playlist boxes).
class PlaylistSheetHeader {
public:
    // What the header's controls ask for.
    struct Acts {
        std::function<void()> choosePreset;
        std::function<void()> showAdvancedOptions;
        std::function<void(bool)> setCreateFolder;
        std::function<void(bool)> setCreatePlayerPlaylist;
    };

    // `advancedOffered`: the advanced options can be opened.
    QWidget* build(QWidget* page, KeptTexts& texts, bool advancedOffered, Acts acts);
    void refresh(const YouTubePlaylistState& s, const PlaylistSheetState& state, PlaylistSheetMode mode);
    // Below 820 high the cover shrinks and the header's texts with it.
    void setCompact(bool compact);

private:
    YpsThumbnailStack* m_coverStack = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_uploader = nullptr;
    QLabel* m_description = nullptr;
    QPushButton* m_presetLine = nullptr;
    QCheckBox* m_folderBox = nullptr;
    QCheckBox* m_playlistBox = nullptr;
};

} // namespace tarvo
