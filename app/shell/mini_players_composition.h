#pragma once

#include <memory>

class QWidget;

namespace tarvo {

class PersistentPlayback;
class PlaybackCore;
class ProviderContainer;

// The audio and video mini players over the main window's content; their close goes through the
// shell's persistent playback (resume point, pause, then the player's release).
void mountMiniPlayers(ProviderContainer& container, QWidget* window, std::shared_ptr<PlaybackCore> core, PersistentPlayback& playback);

} // namespace tarvo
