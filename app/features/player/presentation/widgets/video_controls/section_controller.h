#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace tarvo {

class ProviderContainer;
class ShellMediaPlayer;

// The acts on a section of the video, turned into the player's cells and calls: A-B repeat (set A,
// set B after A and go back to A, clear) and trim mode (enter or leave, mark the in and out at the
// playhead, preview from the in, reset). What A-B repeat says goes to the feedback it is handed.
class VideoSectionController {
public:
    VideoSectionController(ProviderContainer& container, std::shared_ptr<ShellMediaPlayer> player,
                           std::function<void(const QString&)> feedback, std::function<void()> showControls);

    void toggleAbRepeatPoint();
    void clearAbRepeat();
    void toggleTrimMode();
    void markTrimIn();
    void markTrimOut();
    void previewTrim();
    void resetTrim();

private:
    ProviderContainer& m_container;
    std::shared_ptr<ShellMediaPlayer> m_player;
    std::function<void(const QString&)> m_feedback;
    std::function<void()> m_showControls;
};

} // namespace tarvo
