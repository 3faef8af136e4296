#pragma once

#include <functional>
#include <memory>

class QWidget;

namespace tarvo {

class DesktopPipHandoff;
class PersistentPlayback;
class PlaybackCore;
class ProviderContainer;

// The audio and video mini players over the main window's content; their close goes through the
// shell's persistent playback (resume point, pause, then the player's release); the video card's
// picture-in-picture goes through the hand-off that pip gives, when there is one then.
void mountMiniPlayers(ProviderContainer& container, QWidget* window, std::shared_ptr<PlaybackCore> core, PersistentPlayback& playback,
                      std::function<DesktopPipHandoff*()> pip = {});

} // namespace tarvo
