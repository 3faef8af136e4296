// What the user's acts on the panel's player become: play and pause, seek, volume, speed and mute
// (stored as the source's preferences), the keys, and the hand-overs to the full player and the
// video overlay.
#include "features/home/presentation/right_panel/player_embed_body.h"
#include "features/home/presentation/right_panel/player_embed_support.h"
#include "core/services/player_manager.h"
#include "core/widgets/video_output_controller.h"

#include <QKeyEvent>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace tarvo {

QCoro::Task<> PlayerEmbedBody::expandFullscreen()
{
    // A video needs its output controller as well as the player, while audio goes on without one.
    if (!m_player || (m_isVideo && !m_videoController) || !m_screens)
        co_return;
    // The local pointers keep the player and controller alive for the full screen once the members
    // are reset. Position, duration and play state are read now because the live readers fall back
    // to the stored values without a player.
    std::shared_ptr<ShellMediaPlayer> player = m_player;
    std::shared_ptr<VideoOutputController> controller = m_videoController;
    const qint64 position = livePosition();
    const qint64 duration = liveDuration();
    const bool playing = livePlaying();
    if (duration > 0)
        m_core.saveResumePoint(*player, m_download);
    cancelLifecycle();
    // The panel gives up its registration and its picture before the expanded surface is claimed,
    // so the player isn't held in two places. The same instance plays on in the screen that opens.
    m_core.unregisterPlayerInstance(registryId(), player, false);
    m_player.reset();
    releaseVideoOutput(true);
    m_videoController.reset();
    m_suspended = true;
    m_core.claimSurface(PlaybackSurfaceKind::expanded, QString::number(m_download.id));
    m_ready = false;
    m_playing = false;
    redraw();
    QPointer<PlayerEmbedBody> self(this);
    PlayerScreenLaunch launch{m_download, player, controller, position, playing};
    QCoro::Task<std::optional<PlayerHandoffResult>> opening =
        controller ? m_screens->openVideoPlayerScreen(std::move(launch)) : m_screens->openAudioPlayerScreen(std::move(launch));
    const std::optional<PlayerHandoffResult> result = co_await opening;
    // The full screen can stay open for long, and the body may be destroyed meanwhile, so no
    // member is touched before this check.
    if (!self || m_disposed)
        co_return;
    // Without a result the panel starts again paused, at the position read before the hand-over. A
    // result that asks to resume brings its own position and play state.
    if (!result || result->resume) {
        claimPanelForControlledInitialization();
        QCoro::Task<> starting = initializePlayer(result ? result->playing : false, result ? result->positionMs : position);
        co_await starting;
        co_return;
    }
    // The full screen ended without handing playback back: the body stays suspended and only shows
    // the last position and state.
    m_suspended = true;
    m_ready = true;
    m_playing = result->playing;
    m_positionMs = result->positionMs;
    redraw();
}

QCoro::Task<> PlayerEmbedBody::moveToResponsivePiP()
{
    // Does nothing unless this body owns the playback surface and the video overlay is free, so an
    // overlay already showing isn't replaced.
    if (!m_isVideo || !m_player || !m_videoController || !ownsSurface() || m_core.videoOverlay())
        co_return;
    std::shared_ptr<ShellMediaPlayer> player = m_player;
    std::shared_ptr<VideoOutputController> controller = m_videoController;
    const qint64 position = livePosition();
    const qint64 duration = liveDuration();
    const bool playing = livePlaying();
    if (duration > 0)
        m_core.saveResumePoint(*player, m_download);
    cancelLifecycle();
    const QString mediaId = QString::number(m_download.id);
    m_core.unregisterPlayerInstance(registryId(), player, false);
    // The same player moves from the panel's registry id to the overlay's, before the members that
    // held it are cleared.
    m_core.registerPlayer(videoOverlayRegistryId(mediaId), player);
    m_player.reset();
    releaseVideoOutput(true);
    m_videoController.reset();
    m_suspended = true;
    m_ready = false;
    // The body keeps the last known values for display while suspended, as the live readers have
    // no player to ask from here on.
    m_playing = playing;
    m_positionMs = position;
    m_durationMs = duration;
    m_core.claimSurface(PlaybackSurfaceKind::miniPlayer, mediaId);
    MiniVideoPlayerState state;
    state.player = player;
    state.videoController = controller;
    state.displayName = m_download.filename;
    state.download = m_download;
    state.playerId = mediaId;
    state.startPositionMs = position;
    m_core.setVideoOverlay(state);
    redraw();
    co_return;
}

// ---- control operations

void PlayerEmbedBody::togglePlayPause()
{
    if (!m_player)
        return;
    const bool wasPlaying = livePlaying();
    // The button changes at once, before the player has carried out the command.
    m_playing = !wasPlaying;
    redraw();
    std::shared_ptr<ShellMediaPlayer> player = m_player;
    QPointer<PlayerEmbedBody> self(this);
    // safeEmbedCall swallows standard exceptions, so the follow-up runs after a failed command
    // too. The intended state is passed as an override and wins over the player's own reading. If
    // the body has taken another player by then, syncPlayerSnapshot ignores the call.
    runEmbedCommand(this, safeEmbedCall(player, [wasPlaying](ShellMediaPlayer& p) { return wasPlaying ? p.pause() : p.play(); }),
                    [self, player, wasPlaying] {
                        if (self)
                            self->syncPlayerSnapshot(*player, !wasPlaying);
                    });
}

void PlayerEmbedBody::seek(qint64 positionMs)
{
    // The position moves first, so the controls show the target without waiting for the player.
    // With no player it is still kept, and a retry resumes from it.
    setPosition(positionMs);
    if (m_player)
        runEmbedCommand(this, safeEmbedCall(m_player, [positionMs](ShellMediaPlayer& p) { return p.seek(positionMs); }));
}

QCoro::Task<> PlayerEmbedBody::savePrefs()
{
    PlayerPrefs prefs;
    // Reads the members, so callers set the new speed or volume before coming here. The
    // preferences are stored under the download's address, not its id.
    prefs.speed = m_speed;
    prefs.volume = m_volume;
    QCoro::Task<> saving = m_core.savePlayerPrefs(m_download.url, prefs);
    co_await saving;
}

QCoro::Task<> PlayerEmbedBody::applyAndSavePrefs(std::function<QCoro::Task<>(ShellMediaPlayer&)> command)
{
    // Shows the value the caller has just stored in its member, then applies it, then saves it. A
    // command that fails is logged or ignored by safeEmbedCall, so the preference is saved all the
    // same.
    redraw();
    QPointer<PlayerEmbedBody> self(this);
    QCoro::Task<> applying = safeEmbedCall(m_player, std::move(command));
    co_await applying;
    // Saving reads members of this body, which may have gone while the command ran.
    if (!self)
        co_return;
    QCoro::Task<> saving = savePrefs();
    co_await saving;
}

QCoro::Task<> PlayerEmbedBody::setVolume(double value)
{
    if (!m_player)
        co_return;
    m_volume = value;
    // The body counts volume from 0 to 1 and the player from 0 to 100: 0.35 is sent as 35.
    QCoro::Task<> applying = applyAndSavePrefs([value](ShellMediaPlayer& p) { return p.setVolume(value * 100); });
    co_await applying;
}

QCoro::Task<> PlayerEmbedBody::setSpeed(double rate)
{
    if (!m_player)
        co_return;
    m_speed = rate;
    QCoro::Task<> applying = applyAndSavePrefs([rate](ShellMediaPlayer& p) { return p.setRate(rate); });
    co_await applying;
}

QCoro::Task<> PlayerEmbedBody::toggleMute()
{
    if (!m_player)
        co_return;
    // Muting is a volume of 0 with the old one set aside: 0.6 becomes 0, and the next press brings
    // 0.6 back. If no positive volume was set aside, it goes to full. Both ways pass through
    // setVolume, so the muted 0 is saved as the preference too.
    if (m_volume > 0) {
        m_volumeBeforeMute = m_volume;
        QCoro::Task<> muting = setVolume(0);
        co_await muting;
        co_return;
    }
    QCoro::Task<> restoring = setVolume(m_volumeBeforeMute > 0 ? m_volumeBeforeMute : 1.0);
    co_await restoring;
}

bool PlayerEmbedBody::handleKey(const QKeyEvent& event)
{
    // A held key acts once, since its repeats are refused here.
    if (event.type() != QEvent::KeyPress || event.isAutoRepeat())
        return false;
    switch (event.key()) {
    case Qt::Key_Space:
        togglePlayPause();
        return true;
    case Qt::Key_Left:
        // Steps are ten seconds and stop at the ends: from 4000 ms, Left goes to 0; from 55000 of
        // 60000 ms, Right goes to 60000.
        seek(std::max<qint64>(0, m_positionMs - 10000));
        return true;
    case Qt::Key_Right:
        seek(std::min<qint64>(m_durationMs, m_positionMs + 10000));
        return true;
    case Qt::Key_Up:
        // Steps are a twentieth of the range, clamped so that 0.98 goes to 1.0 and not beyond.
        QCoro::connect(setVolume(std::clamp(m_volume + 0.05, 0.0, 1.0)), this, [] {});
        return true;
    case Qt::Key_Down:
        QCoro::connect(setVolume(std::clamp(m_volume - 0.05, 0.0, 1.0)), this, [] {});
        return true;
    case Qt::Key_M:
        QCoro::connect(toggleMute(), this, [] {});
        return true;
    default:
        return false;
    }
}

void PlayerEmbedBody::retryPlayerInitialization()
{
    // A start already running must not be doubled, and a hidden panel doesn't start a player.
    if (m_initializing || m_disposed || !m_inputs.panelVisible)
        return;
    m_initError.reset();
    m_ready = false;
    redraw();
    // Position 0 is passed as no resume point, leaving the starting position to initializePlayer.
    // A playback wish still pending, or a player last known as playing, makes the retry start
    // playing.
    const std::optional<qint64> resume = m_positionMs > 0 ? std::optional<qint64>(m_positionMs) : std::nullopt;
    QCoro::connect(initializePlayer(m_pendingAutoPlay || m_playing, resume), this, [] {});
}

// ---- events

void PlayerEmbedBody::keyPressEvent(QKeyEvent* event)
{
    // Keys the player doesn't use, and all keys while another view shows, go on to the base class.
    if (m_view == View::player && handleKey(*event))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

void PlayerEmbedBody::mousePressEvent(QMouseEvent* event)
{
    if (m_view == View::player)
        setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

void PlayerEmbedBody::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    m_hasFocus = true;
    showFocusRing();
}

void PlayerEmbedBody::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    m_hasFocus = false;
    showFocusRing();
}

} // namespace tarvo
