/*
 * Moves a video between the overlay in the main window and a separate picture-in-picture window.
 * Entry marks the overlay with a session id, pauses its player and opens the window from a
 * snapshot; a failed entry takes the mark off again. An exit event either closes the media or
 * builds a new player at the window's last position and mounts it in the overlay or the full
 * player. The overlay's session id ties both sides together: exit events and queue advances of
 * another session leave the overlay alone.
 */
#include "shell/desktop_pip_handoff.h"

#include "core/logging/app_logger.h"
#include "core/widgets/video_output_controller.h"
#include "core/services/player_hardware_decode_service.h"
#include "features/player/domain/rules/desktop_pip_seek.h"

#include <QCoroTimer>
#include <QDir>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <cstdlib>

namespace tarvo {

namespace {

// The zero-length timer resumes the caller from the event loop, so widgets can react to its
// changes before the next step.
QCoro::Task<> endOfFrame()
{
    using namespace std::chrono_literals;
    co_await QCoro::sleepFor(0ms);
}

// Integer division drops the rest: 61999 ms reads as 61s.
QString wholeSeconds(qint64 ms) { return QString::number(ms / 1000) + QLatin1Char('s'); }

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

} // namespace

// Each step finishes before the next begins, and a throw skips the remaining steps and reaches the
// caller. The callables are taken by value because a lambda coroutine reads its captures from the
// closure, which has to live until the coroutine ends.
QCoro::Task<> runDesktopPipHandoff(std::function<QCoro::Task<>()> prepareMainWindow, std::function<QCoro::Task<>()> materialize,
                                   std::function<QCoro::Task<>()> mount, std::function<QCoro::Task<>()> resumeAfterMount)
{
    QCoro::Task<> preparing = prepareMainWindow();
    co_await preparing;
    QCoro::Task<> materializing = materialize();
    co_await materializing;
    QCoro::Task<> mounting = mount();
    co_await mounting;
    if (resumeAfterMount) {
        QCoro::Task<> resuming = resumeAfterMount();
        co_await resuming;
    }
}

DesktopPipHandoff::DesktopPipHandoff(PersistentPlayback& playback, std::shared_ptr<DesktopPipWindow> window, Hooks hooks,
                                     QObject* parent)
    : QObject(parent), m_playback(playback), m_window(std::move(window)), m_hooks(std::move(hooks))
{
}

void DesktopPipHandoff::setEntering(bool entering)
{
    m_entering = entering;
    if (m_hooks.rebuild)
        m_hooks.rebuild();
}

// An idle window starts an entry only for an overlay that carries no session yet; in any other
// phase the toggle asks the window to end its session.
QCoro::Task<> DesktopPipHandoff::togglePip()
{
    if (m_window->phase() == DesktopPipSessionPhase::idle) {
        const std::optional<MiniVideoPlayerState> overlay = m_playback.core().videoOverlay();
        if (overlay && !overlay->sessionId) {
            QCoro::Task<> entering = beginDesktopPipEntry(*overlay);
            co_await entering;
        }
        co_return;
    }
    QCoro::Task<> ending = m_window->requestTerminal();
    co_await ending;
}

// Reads the playback values from the live player, which must not be null. beginDesktopPipEntry
// checks that first and calls this before it pauses, so the playing flag still tells what the
// viewer had.
DesktopPipLaunchRequest DesktopPipHandoff::createDesktopPipRequest(const MiniVideoPlayerState& state)
{
    ShellMediaPlayer& player = *state.player;
    DesktopPipLaunchRequest request;
    request.sessionId = m_window->createSessionId();
    request.sourcePath = QDir(state.download.savePath).filePath(state.download.filename);
    request.filename = state.displayName;
    request.positionMs = player.positionMs();
    request.playing = player.playing();
    request.volume = player.volume();
    request.rate = player.rate();
    request.hardwareDecodeEnabled = m_playback.core().hardwareDecodeEnabled();
    const TrackChoice audio = player.selectedTrack(TrackKind::audio);
    const TrackChoice subtitle = player.selectedTrack(TrackKind::subtitle);
    request.audioTrackId = audio.id;
    request.audioTrackIsUri = audio.isUri;
    request.subtitleTrackId = subtitle.id;
    request.subtitleTrackIsUri = subtitle.isUri;
    return request;
}

QCoro::Task<> DesktopPipHandoff::beginDesktopPipEntry(MiniVideoPlayerState state)
{
    // No wait stands between this check and setEntering, so a second toggle cannot slip in and
    // start a second entry.
    if (m_entering || m_window->phase() != DesktopPipSessionPhase::idle || !state.player)
        co_return;
    QPointer<DesktopPipHandoff> self(this);
    const DesktopPipLaunchRequest request = createDesktopPipRequest(state);
    const bool wasPlaying = request.playing;
    setEntering(true);
    PlaybackCore& core = m_playback.core();
    // The overlay gets the session id before the window opens; handleDesktopPipEvent would
    // otherwise treat an early exit of this session as stale.
    core.claimSurface(PlaybackSurfaceKind::pictureInPicture, state.playerId);
    core.setVideoOverlay(state.copyWithDesktopPipSession(request.sessionId));

    // C++ forbids co_await inside a catch handler, so the handlers only note the failure and the
    // undoing, which waits for play, follows after them.
    bool failed = false;
    try {
        QCoro::Task<> pausing = state.player->pause();
        co_await pausing;
        QCoro::Task<> opening = m_window->open(request);
        co_await opening;
    } catch (const DesktopPipStartupCancelled&) {
        // A cancelled start is undone like a failure but leaves no error in the log.
        failed = true;
    } catch (const std::exception& e) {
        failed = true;
        appLogger().error(QStringLiteral("Desktop PiP entry failed"), errorText(e));
    }
    if (!self)
        co_return;
    if (failed) {
        // The media comes back to the overlay, unless another player took its place meanwhile.
        const std::optional<MiniVideoPlayerState> current = core.videoOverlay();
        if (current && current->player == state.player) {
            core.claimSurface(PlaybackSurfaceKind::miniPlayer, state.playerId);
            // Built from the present overlay, not from the state at entry, so changes made during
            // the wait survive.
            core.setVideoOverlay(current->copyWithDesktopPipSession(std::nullopt));
            if (wasPlaying) {
                try {
                    QCoro::Task<> playing = state.player->play();
                    co_await playing;
                } catch (const std::exception& e) {
                    appLogger().warning(QStringLiteral("Cannot resume the video overlay after a failed PiP entry"), errorText(e));
                }
            }
        }
    }
    if (self && m_playback.mounted())
        setEntering(false);
}

void DesktopPipHandoff::handleDesktopPipState(const DesktopPipPlaybackState& state)
{
    // The gate judges completion per session, so a new session id resets it before this state is
    // put to it.
    if (m_lastSessionId != state.sessionId) {
        m_lastSessionId = state.sessionId;
        m_gate.reset();
    }
    if (m_gate.accept(state.completed)) {
        // Nobody waits for the advance: a QCoro task starts at once and runs on after its handle
        // is dropped. It takes the state by value because the reference given here may end with
        // this call.
        QCoro::Task<> advancing = advanceDesktopPipQueue(state);
        Q_UNUSED(advancing);
    }
}

QCoro::Task<> DesktopPipHandoff::advanceDesktopPipQueue(DesktopPipPlaybackState state)
{
    if (m_advancing || !m_playback.mounted())
        co_return;
    const std::optional<MiniVideoPlayerState> current = m_playback.core().videoOverlay();
    if (!current || current->sessionId != state.sessionId)
        co_return;
    PersistentPlayback::AdvanceTexts texts;
    texts.routeFailed = [](const DownloadEntity& next, PlaybackSurfaceRouteOutcome outcome) {
        return QStringLiteral("Cannot advance desktop PiP queue to ") + next.filename + QStringLiteral(": ")
               + playbackSurfaceRouteOutcomeName(outcome);
    };
    texts.failed = QStringLiteral("Cannot advance desktop PiP playback queue");
    texts.rollbackOnThrow = false;
    QCoro::Task<> advancing = m_playback.advanceQueue(&m_advancing, current->download.id, std::move(texts));
    co_await advancing;
}

// Settles one ended window session. Closing carries the window's last state over to the host
// player first; opening the full player and returning to the overlay both go through
// runDesktopPipHandoff with a fresh player. When one of these throws, the media still tied to the
// session is discarded.
QCoro::Task<> DesktopPipHandoff::handleDesktopPipEvent(DesktopPipEvent event)
{
    QPointer<DesktopPipHandoff> self(this);
    const DesktopPipPlaybackState state = event.state;
    const QString session = state.sessionId;
    PlaybackCore& core = m_playback.core();
    const std::optional<MiniVideoPlayerState> atEvent = core.videoOverlay();
    if (!atEvent || atEvent->sessionId != session) {
        appLogger().warning(QStringLiteral("Ignoring stale desktop PiP terminal event: session=") + session);
    } else {
        const MiniVideoPlayerState current = *atEvent;
        bool failed = false;
        QString failure;
        try {
            if (event.action == DesktopPipExitAction::close) {
                QCoro::Task<> applying = applyDesktopPipStatePaused(current.player, state);
                co_await applying;
                QCoro::Task<bool> closing = m_playback.closeMiniVideoPlayer(current);
                co_await closing;
            } else {
                // Filled by materialize and read by mount and resume. The double dereference there
                // holds only because runDesktopPipHandoff finishes materialize first and skips
                // mount when it throws.
                auto restored = std::make_shared<std::optional<MiniVideoPlayerState>>();
                auto prepare = [this]() { return prepareMainWindowForDesktopPipReturn(); };
                auto materialize = [this, current, state, restored]() -> QCoro::Task<> {
                    QCoro::Task<MiniVideoPlayerState> making = materializeDesktopPipHostState(current, state);
                    *restored = co_await making;
                };
                if (event.action == DesktopPipExitAction::openPlayer) {
                    auto mount = [this, state, restored]() -> QCoro::Task<> {
                        QCoro::Task<> opening = openPlayerFromDesktopPip(**restored, state);
                        co_await opening;
                    };
                    // No resume step here: the playing flag goes to the full player in
                    // VideoPlayerLaunch.
                    QCoro::Task<> handing = runDesktopPipHandoff(prepare, materialize, mount);
                    co_await handing;
                } else {
                    auto mount = [this, state, restored]() -> QCoro::Task<> {
                        const MiniVideoPlayerState& t = **restored;
                        m_playback.core().claimSurface(PlaybackSurfaceKind::miniPlayer, t.playerId);
                        m_playback.core().setVideoOverlay(
                            t.copyWithPosition(state.positionMs).copyWithDesktopPipSession(std::nullopt));
                        co_await endOfFrame();
                    };
                    std::function<QCoro::Task<>()> resume;
                    // The fresh player arrives paused, so playback restarts only if the window was
                    // playing, and only once the overlay is mounted.
                    if (state.playing)
                        resume = [restored]() -> QCoro::Task<> {
                            QCoro::Task<> playing = (*restored)->player->play();
                            co_await playing;
                        };
                    QCoro::Task<> handing = runDesktopPipHandoff(prepare, materialize, mount, resume);
                    co_await handing;
                    appLogger().info(QStringLiteral("Desktop PiP restored to overlay: session=") + session
                                     + QStringLiteral(" position=") + wholeSeconds(state.positionMs));
                }
            }
        } catch (const std::exception& e) {
            failed = true;
            failure = errorText(e);
        }
        if (!self)
            co_return;
        if (failed) {
            appLogger().error(QStringLiteral("Desktop PiP terminal handoff failed: session=") + session, failure);
            QCoro::Task<> discarding = discardFailedDesktopPipReturn(current, session);
            co_await discarding;
            if (!self)
                co_return;
        }
    }
    // Stale, failed and successful events all end here as long as the handoff exists, so the
    // window learns that its session is over in each case.
    m_window->completeTerminal(session);
    if (m_playback.mounted() && m_hooks.rebuild)
        m_hooks.rebuild();
}

QCoro::Task<> DesktopPipHandoff::prepareMainWindowForDesktopPipReturn()
{
    if (m_hooks.showMainWindow) {
        QCoro::Task<> showing = m_hooks.showMainWindow();
        co_await showing;
    }
    co_await endOfFrame();
}

// Replaces the host player by a new one opened on the same file and brought, paused, to the
// window's state. The result keeps the session id, and the overlay stays as it is until mount
// runs.
QCoro::Task<MiniVideoPlayerState> DesktopPipHandoff::materializeDesktopPipHostState(MiniVideoPlayerState current,
                                                                                     DesktopPipPlaybackState state)
{
    PlaybackCore& core = m_playback.core();
    const QString path = QDir(current.download.savePath).filePath(current.download.filename);
    // Fallback when the old player cannot be read: automatic audio and no subtitles. Both choices
    // are read before either is stored, so a throw on the second leaves both at the fallback.
    TrackChoice audio{QStringLiteral("auto"), false};
    TrackChoice subtitle{QStringLiteral("no"), false};
    try {
        const TrackChoice a = current.player->selectedTrack(TrackKind::audio);
        const TrackChoice s = current.player->selectedTrack(TrackKind::subtitle);
        audio = a;
        subtitle = s;
    } catch (const std::exception& e) {
        if (!isDisposedPlayerError(errorText(e)))
            appLogger().warning(QStringLiteral("Cannot snapshot retained desktop PiP tracks: ") + errorText(e));
    }
    // The retained host player is not reused: a fresh one takes over.
    const QString registryId = videoOverlayRegistryId(current.playerId);
    // Leaves the registry undisposed, so that disposal happens below, where its errors are caught.
    // The new player later registers under the same id.
    core.unregisterPlayer(registryId, false);
    try {
        current.player->dispose();
    } catch (const std::exception& e) {
        if (!isDisposedPlayerError(errorText(e)))
            appLogger().warning(QStringLiteral("Cannot dispose retained desktop PiP host player: ") + errorText(e));
    }

    const std::shared_ptr<ShellMediaPlayer> player = core.createPlayer();
    // The engine draws only into a render context, which must exist before the file opens: the
    // software output has one as soon as its view does (the card adopts the view when it shows).
    const auto controller = std::make_shared<VideoOutputController>(
        player, PlayerHardwareDecodeService::createVideoControllerConfiguration(core.hardwareDecodeEnabled(), false));
    QWidget* view = controller->createView(nullptr);
    view->hide();
    // A view no card adopted goes with its output.
    QObject::connect(controller.get(), &QObject::destroyed, view, &QObject::deleteLater);
    bool failed = false;
    std::exception_ptr failure;
    try {
        // The file opens first because the wanted tracks are checked against the ids the player
        // then reports. Registration comes last, so a player that failed on the way is not
        // registered.
        QCoro::Task<> opening = player->open(path);
        co_await opening;
        QCoro::Task<> tracks = selectDesktopPipReturnTracks(player, audio, subtitle);
        co_await tracks;
        QCoro::Task<> applying = applyDesktopPipStatePaused(player, state);
        co_await applying;
        core.registerPlayer(registryId, player);
        appLogger().info(QStringLiteral("Desktop PiP host materialized: session=") + state.sessionId + QStringLiteral(" position=")
                         + wholeSeconds(state.positionMs));
    } catch (...) {
        failed = true;
        failure = std::current_exception();
    }
    if (failed) {
        // A throw from dispose is swallowed so that the caller gets the first failure.
        try {
            player->dispose();
        } catch (...) {
        }
        std::rethrow_exception(failure);
    }
    MiniVideoPlayerState restored;
    restored.player = player;
    restored.videoController = controller;
    restored.displayName = current.displayName;
    restored.download = current.download;
    restored.playerId = current.playerId;
    restored.startPositionMs = state.positionMs;
    restored.sessionId = state.sessionId;
    co_return restored;
}

// A track id the reopened file lacks falls back to automatic choice: with audio 3 wanted and only
// 1 and 2 present, auto is selected. URIs, "no" and "auto" are passed on without being looked up
// among the ids.
QCoro::Task<> DesktopPipHandoff::selectDesktopPipReturnTracks(std::shared_ptr<ShellMediaPlayer> player, TrackChoice audio,
                                                              TrackChoice subtitle)
{
    for (const auto& [kind, wanted] : {std::pair{TrackKind::audio, audio}, std::pair{TrackKind::subtitle, subtitle}}) {
        TrackChoice choice = wanted;
        if (!wanted.isUri && wanted.id != QLatin1String("no") && wanted.id != QLatin1String("auto")
            && !player->trackIds(kind).contains(wanted.id))
            choice = TrackChoice{QStringLiteral("auto"), false};
        QCoro::Task<> selecting = player->selectTrack(kind, choice);
        co_await selecting;
    }
}

// Brings the player to the window's volume, rate and position and leaves it paused; starting again
// is up to the caller. Throws when the seek does not settle, which sends handleDesktopPipEvent to
// its failure path.
QCoro::Task<> DesktopPipHandoff::applyDesktopPipStatePaused(std::shared_ptr<ShellMediaPlayer> player, DesktopPipPlaybackState state)
{
    QCoro::Task<> volume = player->setVolume(state.volume);
    co_await volume;
    QCoro::Task<> rate = player->setRate(state.rate);
    co_await rate;
    // Weak, so the two closures do not keep the player alive by themselves; with it gone the
    // position reads -1 and seeking does nothing.
    std::weak_ptr<ShellMediaPlayer> weak = player;
    QCoro::Task<bool> settling = settleDesktopPipSeek(
        [weak] {
            const auto p = weak.lock();
            return p ? p->positionMs() : qint64(-1);
        },
        [weak](qint64 target) -> QCoro::Task<> {
            if (const auto p = weak.lock()) {
                QCoro::Task<> seeking = p->seek(target);
                co_await seeking;
            }
        },
        state.positionMs, m_hooks.seekWait);
    const bool settled = co_await settling;
    if (!settled)
        throw std::runtime_error(QStringLiteral("Desktop PiP host seek did not settle at %1ms").arg(state.positionMs).toStdString());
    QCoro::Task<> pausing = player->pause();
    co_await pausing;
}

QCoro::Task<> DesktopPipHandoff::openPlayerFromDesktopPip(MiniVideoPlayerState restored, DesktopPipPlaybackState state)
{
    if (!m_playback.mounted())
        co_return;
    appLogger().info(QStringLiteral("Desktop PiP to player: position=") + wholeSeconds(state.positionMs) + QStringLiteral(" playing=")
                     + (state.playing ? QStringLiteral("true") : QStringLiteral("false")));
    PlaybackCore& core = m_playback.core();
    // The player passes to the screen: it leaves the registry without being disposed.
    core.unregisterPlayer(videoOverlayRegistryId(restored.playerId), false);
    core.claimSurface(PlaybackSurfaceKind::expanded, restored.playerId);
    core.setVideoOverlay(std::nullopt);
    if (m_hooks.pushVideoPlayer)
        m_hooks.pushVideoPlayer(VideoPlayerLaunch{restored.download, restored.player, restored.videoController, state.positionMs, state.playing});
    co_await endOfFrame();
}

// Drops the media after a failed exit, but only while the overlay still carries the failed
// session; otherwise it would take away a player that has already found its new place.
QCoro::Task<> DesktopPipHandoff::discardFailedDesktopPipReturn(std::optional<MiniVideoPlayerState> atEvent, QString sessionId)
{
    PlaybackCore& core = m_playback.core();
    const std::optional<MiniVideoPlayerState> current = core.videoOverlay();
    // An overlay that already moved on (back in the overlay, or handed to the full player) stays.
    if (!atEvent || !current || current->sessionId != sessionId)
        co_return;
    core.setVideoOverlay(std::nullopt);
    core.releaseSurface(PlaybackSurfaceKind::pictureInPicture, atEvent->playerId);
    // Widgets get a turn of the event loop to let go of the player before the registry does.
    co_await endOfFrame();
    core.unregisterPlayer(videoOverlayRegistryId(atEvent->playerId), true);
}

QCoro::Task<bool> DesktopPipHandoff::prepareMainWindowForShow() { co_return false; }

// The window may outlive the handoff, so the guard turns later events and states into no-ops.
void bindDesktopPipListeners(DesktopPipWindow& window, DesktopPipHandoff& handoff)
{
    QPointer<DesktopPipHandoff> guard(&handoff);
    window.setListeners(
        [guard](DesktopPipEvent event) -> QCoro::Task<> {
            if (!guard)
                co_return;
            QCoro::Task<> handling = guard->handleDesktopPipEvent(event);
            co_await handling;
        },
        [guard](const DesktopPipPlaybackState& state) {
            if (guard)
                guard->handleDesktopPipState(state);
        });
}

void releaseDesktopPipWindow(std::shared_ptr<DesktopPipWindow> window)
{
    if (!window)
        return;
    // Listeners go first, so nothing that happens during the shutdown is passed on to the handoff.
    window->setListeners({}, {});
    // The window is a parameter, not a capture: parameters live in the coroutine's frame, while
    // this closure is gone once the function returns. Errors are logged inside because nobody
    // waits for the task.
    auto ending = [](std::shared_ptr<DesktopPipWindow> w) -> QCoro::Task<> {
        try {
            QCoro::Task<std::optional<DesktopPipPlaybackState>> disposing = w->disposeForQuit();
            co_await disposing;
        } catch (const std::exception& e) {
            appLogger().warning(QStringLiteral("Desktop PiP quit cleanup failed: ") + QString::fromUtf8(e.what()));
        }
    };
    QCoro::Task<> running = ending(std::move(window));
    Q_UNUSED(running);
}

} // namespace tarvo
