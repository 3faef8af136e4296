/*
 * Moves a finished audio or video download onto whichever overlay is already showing: the mini
 * player inside the application or the separate desktop picture-in-picture window. A request is
 * checked, the overlay is chosen from the session kind and the video record, and the work then
 * runs through a queue that lets one switch run at a time and drops waiting requests that a newer
 * one has overtaken. The in-app path reuses the overlay's player and puts the old media back on
 * failure; the desktop path prepares a second player here and has the window load the file. Both
 * save the old media's progress before a different download replaces it, and both update the
 * registry, the session, the overlay records and the shared playback state only once the new media
 * is ready.
 */
#include "features/player/presentation/surfaces/playback_surface_coordinator.h"

#include "features/player/presentation/surfaces/desktop_pip_window_service.h"

#include "core/logging/app_logger.h"
#include "core/utils/file_utils.h"
#include "core/widgets/video_output_controller.h"
#include "core/services/player_hardware_decode_service.h"
#include "features/player/data/watch_progress_service.h"
#include "features/player/presentation/providers/player_providers.h"

#include <QCoroSignal>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <stdexcept>

namespace tarvo {

namespace {

QString surfaceFilePath(const DownloadEntity& download) { return QDir(download.savePath).filePath(download.filename); }

// What a player reads as; a disposed one reads as stopped at zero.
struct SurfacePlayerReading {
    qint64 positionMs = 0;
    qint64 durationMs = 0;
    bool playing = false;
};

// Each value has its own fallback. A duration of zero counts as unknown, and replaceInAppMini then
// saves no progress.
SurfacePlayerReading readSurfacePlayer(const ShellMediaPlayer& player)
{
    return {PlayerSafety::readOr(player, [](const ShellMediaPlayer& p) { return p.positionMs(); }, qint64(0)),
            PlayerSafety::readOr(player, [](const ShellMediaPlayer& p) { return p.durationMs(); }, qint64(0)),
            PlayerSafety::readOr(player, [](const ShellMediaPlayer& p) { return p.playing(); }, false)};
}

// The video overlay's record once a route has put the download on the player.
MiniVideoPlayerState routedVideoOverlay(std::shared_ptr<ShellMediaPlayer> player, std::shared_ptr<VideoOutputController> controller,
                                        const DownloadEntity& download, qint64 startPositionMs, std::optional<QString> sessionId)
{
    MiniVideoPlayerState next;
    next.player = std::move(player);
    next.videoController = std::move(controller);
    next.displayName = download.filename;
    next.download = download;
    next.playerId = QString::number(download.id);
    next.startPositionMs = startPositionMs;
    // The session id tells the two kinds of video overlay apart: empty for the in-app mini player,
    // set while the desktop window plays the file. activeOverlay and replaceInAppMini both decide
    // by it.
    next.sessionId = std::move(sessionId);
    return next;
}

} // namespace

// Runs one action at a time, and of the requests that wait only the newest. With request 1 running
// and 2 and 3 waiting, the end of 1 wakes both: 2 finds the counter at 3 and answers superseded,
// while 3 runs. A running action is never interrupted by a later request. An action that answers
// false gives unavailable, one that throws a standard exception gives failed.
QCoro::Task<PlaybackSurfaceRouteOutcome> PlaybackSurfaceSwitchQueue::schedule(std::function<QCoro::Task<bool>()> action,
                                                                            std::function<void(const std::exception&)> onError)
{
    const quint64 ticket = ++m_requests;
    QPointer<PlaybackSurfaceSwitchQueue> self(this);
    while (m_busy) {
        // The queue may be destroyed while this waits, so self is checked before any member is
        // read again. The loop tests m_busy afresh because another request may have taken the turn
        // before this one resumes.
        co_await qCoro(this, &PlaybackSurfaceSwitchQueue::turnFreed);
        if (!self)
            co_return PlaybackSurfaceRouteOutcome::superseded;
    }
    if (ticket != m_requests)
        co_return PlaybackSurfaceRouteOutcome::superseded;
    m_busy = true;
    PlaybackSurfaceRouteOutcome outcome = PlaybackSurfaceRouteOutcome::failed;
    try {
        // The action is a by-value parameter and so lives in this coroutine's frame. That matters
        // because a coroutine lambda reads its captures from the closure object, which must
        // outlast every suspension of the task.
        QCoro::Task<bool> running = action();
        outcome = co_await running ? PlaybackSurfaceRouteOutcome::routed : PlaybackSurfaceRouteOutcome::unavailable;
    } catch (const std::exception& e) {
        if (onError)
            onError(e);
    }
    if (self) {
        m_busy = false;
        // Waiters resume from the event loop, not inside the step that ends here.
        QTimer::singleShot(0, this, [this] { Q_EMIT turnFreed(); });
    }
    co_return outcome;
}

const Provider<PlaybackSurfaceCoordinator> playbackSurfaceCoordinatorProvider{
    [](ProviderRef& ref) {
        auto coordinator = std::make_shared<PlaybackSurfaceCoordinator>(ref.container());
        coordinator->setDesktopPipWindow(ref.readShared(desktopPipWindowServiceProvider));
        return coordinator;
    },
    "playbackSurfaceCoordinatorProvider"};

PlaybackSurfaceCoordinator::PlaybackSurfaceCoordinator(ProviderContainer& container, QObject* parent)
    : QObject(parent), m_container(container)
{
}

// Every phase but idle counts as active, so a window that is still opening or already closing does
// too.
bool PlaybackSurfaceCoordinator::desktopPipActive() const { return m_pipWindow && m_pipWindow->phase() != DesktopPipSessionPhase::idle; }

// The session kind alone does not settle the choice: pictureInPicture without a session id on the
// video record, or with an idle window, still means the overlay inside the application.
PlaybackSurfaceCoordinator::Overlay PlaybackSurfaceCoordinator::activeOverlay() const
{
    const std::optional<MiniVideoPlayerState>& video = m_container.read(miniVideoPlayerStateProvider).value();
    const PlaybackSurfaceKind kind = m_container.read(playbackSurfaceSessionProvider).state().kind;
    if (kind != PlaybackSurfaceKind::miniPlayer && kind != PlaybackSurfaceKind::pictureInPicture)
        return Overlay::none;
    const bool inDesktopPip = video && video->sessionId && desktopPipActive();
    if (kind == PlaybackSurfaceKind::pictureInPicture && inDesktopPip)
        return Overlay::desktopPictureInPicture;
    return Overlay::inAppMini;
}

// The overlay is chosen when the request arrives, not when its turn comes. The situation can
// change while it waits, so the replace methods check the records again and answer false when they
// no longer fit.
QCoro::Task<PlaybackSurfaceRouteOutcome> PlaybackSurfaceCoordinator::routeToActiveOverlay(DownloadEntity download, bool restartIfSame)
{
    const bool media = FileUtils::isAudioFile(download.filename) || FileUtils::isVideoFile(download.filename);
    if (download.status != DownloadStatus::completed || !media || !QFileInfo::exists(surfaceFilePath(download)))
        co_return PlaybackSurfaceRouteOutcome::unavailable;
    const Overlay overlay = activeOverlay();
    if (overlay == Overlay::none)
        co_return PlaybackSurfaceRouteOutcome::unavailable;
    QPointer<PlaybackSurfaceCoordinator> self(this);
    const QString fileName = download.filename;
    auto action = [self, overlay, download, restartIfSame]() -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        if (overlay == Overlay::desktopPictureInPicture) {
            if (FileUtils::isVideoFile(download.filename)) {
                QCoro::Task<bool> replacing = self->replaceDesktopPipVideo(download, restartIfSame);
                co_return co_await replacing;
            }
            // Audio is not sent to the desktop window: its session is ended first and the file
            // then goes to the mini player.
            QCoro::Task<bool> returning = self->restoreDesktopPipThenReplaceMini(download);
            co_return co_await returning;
        }
        QCoro::Task<bool> replacing = self->replaceInAppMini(download, restartIfSame);
        co_return co_await replacing;
    };
    auto onError = [fileName](const std::exception& e) {
        appLogger().error(QStringLiteral("Cannot keep playback on active overlay for ") + fileName + QStringLiteral(": ") +
                          QString::fromUtf8(e.what()));
    };
    QCoro::Task<PlaybackSurfaceRouteOutcome> scheduled = m_queue.schedule(action, onError);
    co_return co_await scheduled;
}

// Puts the download on the player the in-app overlay already has, so no second player is made. It
// works in two stages: a part with awaits that can fail and be rolled back, then a commit without
// awaits. When both records are set, the audio one decides which player and which current download
// are meant.
QCoro::Task<bool> PlaybackSurfaceCoordinator::replaceInAppMini(DownloadEntity download, bool restartIfSame)
{
    auto& videoCell = m_container.read(miniVideoPlayerStateProvider);
    auto& audioCell = m_container.read(miniPlayerStateProvider);
    const std::optional<MiniVideoPlayerState> video = videoCell.value();
    const std::optional<MiniPlayerState> audio = audioCell.value();
    if (video && video->sessionId)
        co_return false;
    const bool fromAudio = audio.has_value();
    std::shared_ptr<ShellMediaPlayer> player = fromAudio ? audio->player : (video ? video->player : nullptr);
    if (!player)
        co_return false;
    const DownloadEntity current = fromAudio ? audio->download : video->download;
    // The same download is not opened again. It plays on from where it is, or from zero when a
    // restart is asked for.
    if (current.id == download.id) {
        if (restartIfSame) {
            QCoro::Task<> rewinding = player->seek(0);
            co_await rewinding;
        }
        QCoro::Task<> playing = player->play();
        co_await playing;
        co_return true;
    }

    // Read before the open, since afterwards the player's position belongs to the new file. The
    // reading serves both the progress record and the rollback.
    const SurfacePlayerReading before = readSurfacePlayer(*player);
    WatchProgressService& progress = m_container.read(watchProgressServiceProvider);
    if (before.durationMs > 0)
        progress.savePosition(current.id, std::chrono::milliseconds(before.positionMs), std::chrono::milliseconds(before.durationMs));

    const bool isVideo = FileUtils::isVideoFile(download.filename);
    const QString path = surfaceFilePath(download);
    const QString mediaId = QString::number(download.id);
    QPointer<PlaybackSurfaceCoordinator> self(this);
    // The overlay still holds this very player (the user may close it while the switch waits).
    auto holdsPlayer = [this, player] {
        if (const auto& a = m_container.read(miniPlayerStateProvider).value())
            return a->player == player;
        const auto& v = m_container.read(miniVideoPlayerStateProvider).value();
        return v && !v->sessionId && v->player == player;
    };
    std::optional<qint64> resumedMs;
    std::shared_ptr<VideoOutputController> controller;
    // A co_await is not allowed inside a catch handler, so the exception is kept here and the
    // rollback runs after the try block.
    std::exception_ptr failure;
    try {
        QCoro::Task<> pausing = player->pause();
        co_await pausing;
        if (isVideo) {
            QCoro::Task<> decoding = PlayerHardwareDecodeService::apply(player, m_container.read(hardwareDecodeEnabledProvider).state());
            co_await decoding;
        }
        QCoro::Task<> opening = player->open(path);
        co_await opening;
        if (!self)
            throw std::runtime_error("In-app overlay released the player during switch");
        // A saved position of 90000 is sought and later stored as the record's start position;
        // without one, or at zero, the media starts at the beginning and the record gets 0.
        if (const std::optional<WatchProgress> saved = progress.getProgress(download.id); saved && saved->positionMs > 0) {
            QCoro::Task<> seeking = player->seek(saved->positionMs);
            co_await seeking;
            resumedMs = saved->positionMs;
        }
        if (isVideo) {
            // From video to video the controller bound to this player is kept. From audio to video
            // there is none yet, so one is built.
            const auto& nowVideo = videoCell.value();
            controller = nowVideo && nowVideo->player == player ? nowVideo->videoController : nullptr;
            if (!controller) {
                const bool enabled = m_container.read(hardwareDecodeEnabledProvider).state();
                controller = std::make_shared<VideoOutputController>(
                    player, PlayerHardwareDecodeService::createVideoControllerConfiguration(enabled, enabled));
            }
        }
        // Checked before play so that a player whose overlay was closed during the awaits above
        // does not start up again.
        if (!holdsPlayer())
            throw std::runtime_error("In-app overlay released the player during switch");
        QCoro::Task<> playing = player->play();
        co_await playing;
        // Play is awaited too, so ownership is checked once more before the commit. The test of
        // self must come first, because holdsPlayer reads members through this.
        if (!self || !holdsPlayer())
            throw std::runtime_error("In-app overlay released the player before commit");
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The switch ends only once the previous media is back: the next request in the queue
        // must not open its file on the player while the rollback still opens the old one.
        if (self) {
            QCoro::Task<> restoring = restorePreviousMedia(player, surfaceFilePath(current), before.positionMs, before.playing);
            co_await restoring;
        }
        // The exception travels on to the queue, which hands it to onError for the log and answers
        // failed.
        std::rethrow_exception(failure);
    }

    // Nothing is awaited from here on, so no other coroutine step can see the registry, session
    // and records half changed. The player is entered under a new key because the key depends on
    // both the media id and on whether it is audio or video.
    PlayerManager& registry = m_container.read(playerManagerProvider);
    const QString oldId = fromAudio ? audioOverlayRegistryId(audio->playerId) : videoOverlayRegistryId(video->playerId);
    // The false goes with a player that stays in use; the calls below that give a player up pass
    // true.
    registry.unregisterPlayer(oldId, false, player);
    registry.registerPlayer(isVideo ? videoOverlayRegistryId(mediaId) : audioOverlayRegistryId(mediaId), player);
    PlaybackSurfaceSessionNotifier& session = m_container.read(playbackSurfaceSessionProvider);
    // The kind the overlay had is kept, only the media id changes.
    session.claim(session.state().kind == PlaybackSurfaceKind::pictureInPicture ? PlaybackSurfaceKind::pictureInPicture
                                                                                : PlaybackSurfaceKind::miniPlayer,
                  mediaId);
    if (isVideo) {
        // The other record is emptied before the new one is set, so the two never name this player
        // at the same time.
        audioCell.set(std::nullopt);
        videoCell.set(routedVideoOverlay(player, controller, download, resumedMs.value_or(0), std::nullopt));
    } else {
        videoCell.set(std::nullopt);
        MiniPlayerState next;
        next.player = player;
        next.download = download;
        next.playerId = mediaId;
        audioCell.set(next);
    }
    syncSharedPlaybackState(*player, path);
    co_return true;
}

// Brings playback back from the desktop window, then switches the mini player to the download.
QCoro::Task<bool> PlaybackSurfaceCoordinator::restoreDesktopPipThenReplaceMini(DownloadEntity download)
{
    QPointer<PlaybackSurfaceCoordinator> self(this);
    // This local copy keeps the window object alive across the awaits, even if m_pipWindow is set
    // to another one meanwhile.
    std::shared_ptr<DesktopPipWindow> window = m_pipWindow;
    if (!window)
        co_return false;
    QCoro::Task<> restoring = window->requestTerminal();
    co_await restoring;
    // The end of the session must be complete first: replaceInAppMini refuses as long as the video
    // record carries a session id.
    QCoro::Task<> idle = window->waitUntilIdle();
    co_await idle;
    if (!self)
        co_return false;
    // Claimed before the replacement because replaceInAppMini keeps a pictureInPicture kind if it
    // finds one, and the overlay is now the mini player.
    if (const std::optional<MiniVideoPlayerState>& video = m_container.read(miniVideoPlayerStateProvider).value())
        m_container.read(playbackSurfaceSessionProvider).claim(PlaybackSurfaceKind::miniPlayer, video->playerId);
    QCoro::Task<bool> replacing = replaceInAppMini(download, false);
    co_return co_await replacing;
}

// Switches the running desktop session to another video without ending it: the session id stays
// the same. Two players are involved, the window's own, which plays, and one kept in this process,
// which is opened, tuned and positioned but not started here.
QCoro::Task<bool> PlaybackSurfaceCoordinator::replaceDesktopPipVideo(DownloadEntity download, bool restartIfSame)
{
    auto& videoCell = m_container.read(miniVideoPlayerStateProvider);
    const std::optional<MiniVideoPlayerState> video = videoCell.value();
    std::shared_ptr<DesktopPipWindow> window = m_pipWindow;
    if (!video || !video->sessionId || !desktopPipActive())
        co_return false;
    // The window's last reported state comes first for volume and rate, because that is the player
    // the user hears. Without a report the retained player is asked if it is still alive, and
    // otherwise 100.0 and 1.0 apply.
    const std::optional<DesktopPipPlaybackState> last = window->lastState();
    WatchProgressService& progress = m_container.read(watchProgressServiceProvider);
    if (last && last->durationMs > 0)
        progress.savePosition(video->download.id, std::chrono::milliseconds(last->positionMs), std::chrono::milliseconds(last->durationMs));
    const std::optional<WatchProgress> saved = progress.getProgress(download.id);
    const qint64 savedMs = saved ? saved->positionMs : 0;
    const bool retainedAlive = video->player && !video->player->isDisposed();
    const double volume = last ? last->volume : (retainedAlive ? video->player->volume() : 100.0);
    const double rate = last ? last->rate : (retainedAlive ? video->player->rate() : 1.0);
    const bool hardware = m_container.read(hardwareDecodeEnabledProvider).state();
    DesktopPipLaunchRequest request;
    request.sessionId = *video->sessionId;
    request.sourcePath = surfaceFilePath(download);
    request.filename = download.filename;
    request.positionMs = savedMs;
    request.playing = true;
    request.volume = volume;
    request.rate = rate;
    request.hardwareDecodeEnabled = hardware;
    // Unlike volume and rate, the track choice is not carried over; each request starts with these
    // two values.
    request.audioTrackId = QStringLiteral("auto");
    request.subtitleTrackId = QStringLiteral("no");
    const QString mediaId = QString::number(download.id);
    PlaybackSurfaceSessionNotifier& session = m_container.read(playbackSurfaceSessionProvider);
    QPointer<PlaybackSurfaceCoordinator> self(this);

    if (video->download.id == download.id) {
        // With a restart the position is 0. Otherwise it is the last one the window reported, or
        // the saved one if there was no report, so a window at 42000 is asked to go on at 42000.
        request.positionMs = restartIfSame ? 0 : (last ? last->positionMs : savedMs);
        QCoro::Task<DesktopPipPlaybackState> replacing = window->replacePlayback(request);
        const DesktopPipPlaybackState state = co_await replacing;
        if (!self)
            co_return false;
        // The record is read again because it may have been emptied during the await, and an ended
        // session must not be brought back.
        if (const std::optional<MiniVideoPlayerState>& now = videoCell.value())
            videoCell.set(now->copyWithPosition(state.positionMs));
        session.claim(PlaybackSurfaceKind::pictureInPicture, mediaId);
        co_return true;
    }

    // The main window keeps a player of its own for the session, ready for the way back.
    std::shared_ptr<ShellMediaPlayer> player = m_container.read(mediaPlayerFactoryProvider)();
    PlayerManager& registry = m_container.read(playerManagerProvider);
    // Tells the catch block who has to let go of the new player: the registry once it is entered
    // there, this method until then.
    bool registered = false;
    try {
        QCoro::Task<> decoding = PlayerHardwareDecodeService::apply(player, hardware);
        co_await decoding;
        QCoro::Task<> opening = player->open(request.sourcePath);
        co_await opening;
        QCoro::Task<> volumeSet = player->setVolume(volume);
        co_await volumeSet;
        QCoro::Task<> rateSet = player->setRate(rate);
        co_await rateSet;
        if (savedMs > 0) {
            QCoro::Task<> seeking = player->seek(savedMs);
            co_await seeking;
        }
        auto controller =
            std::make_shared<VideoOutputController>(player, PlayerHardwareDecodeService::createVideoControllerConfiguration(hardware, hardware));
        // The window is asked only after the retained player has opened the file, so a file that
        // fails to open here leaves the window on its current video.
        QCoro::Task<DesktopPipPlaybackState> replacing = window->replacePlayback(request);
        const DesktopPipPlaybackState state = co_await replacing;
        // Throws instead of answering false so that the catch block disposes the new player.
        if (!self)
            throw std::runtime_error("The playback surfaces went during the switch");
        registry.registerPlayer(videoOverlayRegistryId(mediaId), player);
        registered = true;
        session.claim(PlaybackSurfaceKind::pictureInPicture, mediaId);
        videoCell.set(routedVideoOverlay(player, controller, download, state.positionMs, video->sessionId));
        syncSharedPlaybackState(*player, request.sourcePath);
    } catch (...) {
        if (registered) {
            registry.unregisterPlayer(videoOverlayRegistryId(mediaId), true, player);
        } else {
            // A failure to dispose is caught here so that it does not take the place of the
            // exception that ended the switch, which is thrown on below.
            try {
                player->dispose();
            } catch (const std::exception& e) {
                if (!PlayerSafety::isDisposedPlayerError(e))
                    appLogger().warning(QStringLiteral("Cannot dispose failed retained PiP player: ") + QString::fromUtf8(e.what()));
            }
        }
        throw;
    }
    // The replaced retained player goes after the next frame, unless it is the one kept.
    const QString oldId = videoOverlayRegistryId(video->playerId);
    // A weak pointer, so the pending call does not itself keep the old player alive. The registry
    // is asked as well, since by then the old key may be gone or belong to another player, which
    // must stay.
    std::weak_ptr<ShellMediaPlayer> old = video->player;
    QTimer::singleShot(0, this, [self, oldId, old] {
        if (!self)
            return;
        PlayerManager& players = self->m_container.read(playerManagerProvider);
        const std::shared_ptr<ShellMediaPlayer> still = old.lock();
        if (still && players.player(oldId) == still)
            players.unregisterPlayer(oldId, true, still);
    });
    co_return true;
}

// Puts the old file, its position and its playing state back on the player. Standard exceptions
// are only logged, so the caller can still pass on the one that made the switch fail. If the old
// file no longer exists, the player is left as it is.
QCoro::Task<> PlaybackSurfaceCoordinator::restorePreviousMedia(std::shared_ptr<ShellMediaPlayer> player, QString path, qint64 positionMs,
                                                               bool playing)
{
    if (!QFileInfo::exists(path))
        co_return;
    try {
        QCoro::Task<> opening = player->open(path);
        co_await opening;
        if (positionMs > 0) {
            QCoro::Task<> seeking = player->seek(positionMs);
            co_await seeking;
        }
        if (playing) {
            QCoro::Task<> resuming = player->play();
            co_await resuming;
        }
    } catch (const std::exception& e) {
        appLogger().warning(QStringLiteral("Cannot roll back mini player after failed switch: ") + QString::fromUtf8(e.what()));
    }
}

void PlaybackSurfaceCoordinator::syncSharedPlaybackState(ShellMediaPlayer& player, const QString& path)
{
    // Read once at the start; a player already disposed is not asked for its values, and position
    // and duration are then published as zero.
    const bool gone = player.isDisposed();
    m_container.read(currentMediaProvider).set(path);
    m_container.read(playerPositionProvider).set(std::chrono::milliseconds(gone ? 0 : player.positionMs()));
    m_container.read(playerDurationProvider).set(std::chrono::milliseconds(gone ? 0 : player.durationMs()));
    m_container.read(playerVolumeProvider).set(gone ? 100.0 : player.volume() / 100.0);
    m_container.read(playbackSpeedProvider).set(gone ? 1.0 : player.rate());
}

} // namespace tarvo
