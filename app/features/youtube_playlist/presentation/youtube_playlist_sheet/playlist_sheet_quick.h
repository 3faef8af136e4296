#pragma once

#include "features/youtube_playlist/presentation/youtube_playlist_sheet/playlist_sheet_rules.h"

#include <QString>

#include <functional>

class QLabel;
class QPushButton;
class QWidget;

namespace tarvo {

class KeptTexts;
class YpsThumbnailStack;
struct PlaylistSheetState;

// The quick face: the hero video with the playlist's pictures, its preset and folder tiles, its one
// download, and the way on to the whole list.
class PlaylistSheetQuick {
public:
    // What the face's controls ask for.
    struct Acts {
        std::function<void()> close;
        std::function<void()> choosePreset;
        std::function<void()> chooseFolder;
        std::function<void()> showAdvancedOptions;
        std::function<void()> downloadHero;
        std::function<void()> showList;
    };

    // `advancedOffered`: the advanced options can be opened.
    QWidget* build(QWidget* parent, KeptTexts& texts, bool advancedOffered, Acts acts);
    // `downloadFolder`: the settings' folder, shown while the preset names none.
    void refresh(const YouTubePlaylistState& s, const PlaylistSheetState& state, PlaylistSheetMode mode,
                 const QString& downloadFolder);

private:
    YpsThumbnailStack* m_thumbnailStack = nullptr;
    QLabel* m_heroTitle = nullptr;
    QLabel* m_heroChannel = nullptr;
    QLabel* m_heroViews = nullptr;
    QPushButton* m_quickPreset = nullptr;
    QPushButton* m_quickFolder = nullptr;
    QPushButton* m_quickDownload = nullptr;
    QPushButton* m_showList = nullptr;
};

} // namespace tarvo
