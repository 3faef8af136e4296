#pragma once

#include "features/player/presentation/widgets/subtitle_menu_button.h"

#include <QWidget>

#include <functional>
#include <memory>

class QSlider;
class QSpacerItem;
class QToolButton;

namespace tarvo {

class ProviderContainer;
class ShellMediaPlayer;

// What the bottom row's buttons do; an unset skip leaves its button out.
struct VideoButtonRowActions {
    std::function<void()> skipPrevious;
    std::function<void()> togglePlayPause;
    std::function<void()> skipNext;
    std::function<void()> rewind;
    std::function<void()> forward;
    std::function<void()> toggleMute;
    // The slider's new value, 0 to 100.
    std::function<void(int)> volumeSlid;
    std::function<void()> openSpeedSheet;
    std::function<void()> toggleFullscreen;
};

// The bottom bar's playback row: skip, play, step, volume, subtitles, speed and full screen. In a
// wide bar a gap takes the free space before the speed; in a compact one the gap is fixed and the
// free space goes after the last button, so the row scrolls sideways instead of squeezing.
class VideoButtonRow : public QWidget {
public:
    VideoButtonRow(ProviderContainer& container, std::shared_ptr<ShellMediaPlayer> player, SubtitleMenuCallbacks subtitleCallbacks,
                   VideoButtonRowActions actions);

    QToolButton* playPauseButton() const { return m_playPause; }
    SubtitleMenuButton* subtitleButton() const { return m_subtitleButton; }
    // The volume's drawing and slider, the speed's label and the full-screen button's look.
    void showState(double volume, const QString& speedLabel, bool fullscreen);
    void setCompact(bool compact);

private:
    VideoButtonRowActions m_actions;
    QToolButton* m_playPause = nullptr;
    QToolButton* m_volumeButton = nullptr;
    QSlider* m_volume = nullptr;
    SubtitleMenuButton* m_subtitleButton = nullptr;
    QSpacerItem* m_buttonGap = nullptr;
    QToolButton* m_speedButton = nullptr;
    QToolButton* m_fullscreenButton = nullptr;
    QSpacerItem* m_buttonTail = nullptr;
};

} // namespace tarvo
