/*
 * Wires the mini players' buttons to the shell: closing goes to PersistentPlayback,
 * picture-in-picture to the hand-off, and the held duration is read from the container. The
 * actions are filled first and then moved into a MiniPlayersHost created on the window.
 */
#include "shell/mini_players_composition.h"

#include "features/player/presentation/providers/player_screens.h"
#include "core/providers/provider_container.h"
#include "features/player/presentation/providers/player_providers.h"
#include "features/player/presentation/surfaces/mini_players.h"
#include "shell/desktop_pip_handoff.h"
#include "shell/persistent_playback.h"

#include <QPointer>

namespace tarvo {

void mountMiniPlayers(ProviderContainer& container, QWidget* window, std::shared_ptr<PlaybackCore> core, PersistentPlayback& playback,
                      std::function<DesktopPipHandoff*()> pip)
{
    // The actions can outlive the playback object; the guard turns null when it is deleted, and a
    // close is then ignored.
    QPointer<PersistentPlayback> guard(&playback);
    MiniPlayersHost::Actions actions;
    actions.closeAudio = [guard](const MiniPlayerState& state) {
        if (guard)
            QCoro::connect(guard->closeMiniAudioPlayer(state), guard.data(), [] {});
    };
    // The task's bool result is dropped; passing the guarded object as context ties the callback
    // to its lifetime.
    actions.closeVideo = [guard](const MiniVideoPlayerState& state) {
        if (guard)
            QCoro::connect(guard->closeMiniVideoPlayer(state), guard.data(), [](bool) {});
    };
    // Without a pip getter the action stays empty, so the host can tell that picture-in-picture is
    // not offered.
    if (pip)
        actions.enterPictureInPicture = [guard, pip](const MiniVideoPlayerState& state) {
            // Asked for at each request, since the hand-off may not exist yet when the players are
            // mounted; a null answer makes the request do nothing.
            DesktopPipHandoff* handoff = guard ? pip() : nullptr;
            if (handoff)
                QCoro::connect(handoff->beginDesktopPipEntry(state), handoff, [] {});
        };
    ProviderContainer* root = &container;
    actions.heldDuration = [root] { return qint64(root->read(playerDurationProvider).value().count()); };
    new MiniPlayersHost(std::move(core), container.readShared(miniPlayerPositionServiceProvider), window, std::move(actions), container.readShared(playerScreensProvider).get());
}

} // namespace tarvo
