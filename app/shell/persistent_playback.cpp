/*
 * Reacts to changes of the two overlay states and to the end of the item each one plays. A change
 * handler compares the new state with the last one seen, claims or releases the playback surface,
 * schedules disposal of a replaced player and rebinds the completion signals. A completed edge
 * leads through the overlay's handler into advanceQueue(), which moves the shared queue and rolls
 * it back when routing fails. Closing takes another path: the close methods dispose the player
 * themselves.
 */
#include "shell/persistent_playback.h"

#include "core/logging/app_logger.h"
#include "features/player/presentation/providers/right_panel_notifier.h"

#include <QTimer>
#include <QCoroTimer>

#include <chrono>

namespace tarvo {

// The reports true, true, false, true answer true, false, false, true: the repeat is swallowed and
// the false in between re-arms the gate.
bool PlayerCompletionEdgeGate::accept(bool completed)
{
    if (!completed) {
        m_accepted = false;
        return false;
    }
    if (m_accepted)
        return false;
    m_accepted = true;
    return true;
}

// With ids 4, 7, 9, an advance from 7 to 9 that fails while 9 is still current gives index 1. If
// the user has meanwhile jumped to 4, the answer is none and that choice stands.
std::optional<int> playbackQueueRollbackIndex(qint64 advancedTo, std::optional<qint64> currentId, const QList<qint64>& ids,
                                              std::optional<qint64> beforeAdvance)
{
    // An empty currentId also differs from advancedTo, so a queue without a current item is never
    // rolled back.
    if (!beforeAdvance || currentId != advancedTo)
        return std::nullopt;
    const qsizetype at = ids.indexOf(*beforeAdvance);
    if (at < 0)
        return std::nullopt;
    return int(at);
}

void syncVisibleRightPanelToPersistentPlayback(RightPanelNotifier& panel, const DownloadEntity& download)
{
    const RightPanelState& state = panel.state();
    // An item already shown is not shown again, so overlay updates for the same download leave the
    // panel untouched.
    if (state.mode != RightPanelMode::detail || !state.item || state.item->id == download.id)
        return;
    panel.showDetail(download);
}

PersistentPlayback::PersistentPlayback(std::shared_ptr<PlaybackCore> core, Hooks hooks, QObject* parent)
    : QObject(parent), m_core(std::move(core)), m_hooks(std::move(hooks))
{
}

PersistentPlayback::~PersistentPlayback()
{
    // The completion lambdas hold references to the gates, which are members. QObject's own
    // destructor would disconnect only after those members are gone, so the connections are cut
    // here first.
    for (const QMetaObject::Connection& c : m_videoCompletion)
        disconnect(c);
    for (const QMetaObject::Connection& c : m_audioCompletion)
        disconnect(c);
}

void PersistentPlayback::setupPlayerStateListeners()
{
    // A second setup would connect every signal twice and run each handler twice per change.
    if (m_listening)
        return;
    m_listening = true;
    connect(m_core.get(), &PlaybackCore::audioOverlayChanged, this, &PersistentPlayback::onAudioOverlayChanged);
    connect(m_core.get(), &PlaybackCore::videoOverlayChanged, this, &PersistentPlayback::onVideoOverlayChanged);
    // The direct calls pick up overlays that were open before the connections existed; with no
    // last state recorded yet, such an overlay is handled as newly opened.
    onAudioOverlayChanged();
    onVideoOverlayChanged();
}

void PersistentPlayback::onVideoOverlayChanged()
{
    const std::optional<MiniVideoPlayerState> prev = m_lastVideo;
    const std::optional<MiniVideoPlayerState> next = m_core->videoOverlay();
    // Stored before any call goes out, so a change raised from within those calls is compared with
    // this state and not with the older one.
    m_lastVideo = next;
    if (next) {
        // A state with a session id is claimed as picture-in-picture, one without as the mini
        // player.
        m_core->claimSurface(next->sessionId ? PlaybackSurfaceKind::pictureInPicture : PlaybackSurfaceKind::miniPlayer,
                             next->playerId);
        if (m_hooks.syncRightPanel)
            m_hooks.syncRightPanel(next->download);
    } else if (prev) {
        // The session is released only while the vanished player still owns it as one of the two
        // overlay kinds; a surface claimed by someone else in the meantime keeps its session.
        const PlaybackSurfaceSession session = m_core->surfaceSession();
        if (session.ownerId == prev->playerId
            && (session.kind == PlaybackSurfaceKind::miniPlayer || session.kind == PlaybackSurfaceKind::pictureInPicture))
            m_core->releaseSurface(session.kind, prev->playerId);
    }
    // This needs both states. An overlay that merely closes is not disposed here, as the close
    // method does that after its wait.
    if (prev && next && prev->player != next->player) {
        appLogger().info(QStringLiteral("Disposing previous persistent video player after replacement"));
        disposeReplacedAfterFrame(videoOverlayRegistryId(prev->playerId), prev->player);
    }
    const auto playerOf = [](const std::optional<MiniVideoPlayerState>& s) { return s ? s->player : nullptr; };
    // Updates that keep the same player must not rebind: binding resets the gate, and a repeated
    // completed report would then advance the queue a second time.
    if (playerOf(prev) != playerOf(next))
        bindMiniVideoCompletion(next);
}

void PersistentPlayback::onAudioOverlayChanged()
{
    const std::optional<MiniPlayerState> prev = m_lastAudio;
    const std::optional<MiniPlayerState> next = m_core->audioOverlay();
    m_lastAudio = next;
    if (next) {
        m_core->claimSurface(PlaybackSurfaceKind::miniPlayer, next->playerId);
        if (m_hooks.syncRightPanel)
            m_hooks.syncRightPanel(next->download);
    } else if (prev) {
        // The release itself acts only when the mini player owns the session.
        m_core->releaseSurface(PlaybackSurfaceKind::miniPlayer, prev->playerId);
    }
    if (prev && next && prev->player != next->player) {
        appLogger().info(QStringLiteral("Disposing previous audio mini player after overlay replacement"));
        disposeReplacedAfterFrame(audioOverlayRegistryId(prev->playerId), prev->player);
    }
    const auto playerOf = [](const std::optional<MiniPlayerState>& s) { return s ? s->player : nullptr; };
    if (playerOf(prev) != playerOf(next))
        bindMiniAudioCompletion(next);
}

void PersistentPlayback::disposeReplacedAfterFrame(QString registryId, std::shared_ptr<ShellMediaPlayer> replaced)
{
    // Weak references keep the pending operation from prolonging the life of the core or the
    // player; if either is gone by then, there is nothing left to do.
    std::weak_ptr<PlaybackCore> core = m_core;
    std::weak_ptr<ShellMediaPlayer> player = replaced;
    replaced.reset();
    scheduleAfterFrame([core, player, registryId] {
        const std::shared_ptr<PlaybackCore> c = core.lock();
        const std::shared_ptr<ShellMediaPlayer> p = player.lock();
        // A newer player registered under the same id is left alone.
        if (!c || !p || c->registeredPlayer(registryId) != p)
            return;
        c->unregisterPlayer(registryId, true);
    });
}

template <class State>
void PersistentPlayback::bindCompletion(const std::optional<State>& state, QList<QMetaObject::Connection>& connections,
                                        PlayerCompletionEdgeGate& gate,
                                        QCoro::Task<> (PersistentPlayback::*onCompleted)(State), const QString& overlay)
{
    // The old player's connections go before the gate is reset, so a late report from it cannot
    // use up the new player's first edge.
    for (const QMetaObject::Connection& c : connections)
        disconnect(c);
    connections.clear();
    gate.reset();
    if (!state || !state->player)
        return;
    ShellMediaPlayer* player = state->player.get();
    // A player that is already gone has no stream to follow; that is not worth a line in the log.
    if (player->isDisposed())
        return;
    // The lambda keeps this copy, and with it a shared reference to the player, until the
    // connection is cut. The handler later uses it to tell whether the overlay still shows the
    // same player.
    const State bound = *state;
    connections << connect(player, &ShellMediaPlayer::completedChanged, this, [this, bound, &gate, onCompleted](bool completed) {
        if (gate.accept(completed)) {
            // A QCoro task starts at once and runs on after its handle is dropped, so the slot
            // returns without waiting for the advance. The flag in the handler guards against
            // overlap.
            QCoro::Task<> advancing = (this->*onCompleted)(bound);
            Q_UNUSED(advancing);
        }
    });
    // Errors that only say the player was disposed are expected during teardown and stay out of
    // the log.
    connections << connect(player, &ShellMediaPlayer::completedStreamFailed, this, [overlay](const QString& error) {
        if (!isDisposedPlayerError(error))
            appLogger().warning(overlay + QStringLiteral(" overlay completion stream error: ") + error);
    });
}

void PersistentPlayback::bindMiniVideoCompletion(const std::optional<MiniVideoPlayerState>& state)
{
    bindCompletion(state, m_videoCompletion, m_videoGate, &PersistentPlayback::handleMiniVideoPlaybackCompleted,
                   QStringLiteral("Video"));
}

void PersistentPlayback::bindMiniAudioCompletion(const std::optional<MiniPlayerState>& state)
{
    bindCompletion(state, m_audioCompletion, m_audioGate, &PersistentPlayback::handleMiniAudioPlaybackCompleted,
                   QStringLiteral("Audio"));
}

QCoro::Task<> PersistentPlayback::handleMiniVideoPlaybackCompleted(MiniVideoPlayerState completed)
{
    // The flag stays set across the awaited routing, so a completion arriving during an advance is
    // dropped, not queued.
    if (m_advancingVideo || !mounted())
        co_return;
    const std::optional<MiniVideoPlayerState> current = m_core->videoOverlay();
    // A late completion of a player the overlay no longer shows is ignored.
    if (!current || current->player != completed.player)
        co_return;
    AdvanceTexts texts;
    texts.routeFailed = [](const DownloadEntity& next, PlaybackSurfaceRouteOutcome outcome) {
        return QStringLiteral("Cannot advance video overlay queue on the active surface: ") + next.filename
               + QStringLiteral(" outcome=") + playbackSurfaceRouteOutcomeName(outcome);
    };
    texts.failed = QStringLiteral("Cannot advance video overlay playback queue");
    // The id comes from the current state, not from the bound copy: an overlay can move to another
    // download on the same player without a rebind, which leaves the copy behind.
    QCoro::Task<> advancing = advanceQueue(&m_advancingVideo, current->download.id, std::move(texts));
    co_await advancing;
}

QCoro::Task<> PersistentPlayback::handleMiniAudioPlaybackCompleted(MiniPlayerState completed)
{
    // The audio overlay has its own flag, so an advance of the video overlay does not block it.
    if (m_advancingAudio || !mounted())
        co_return;
    const std::optional<MiniPlayerState> current = m_core->audioOverlay();
    if (!current || current->player != completed.player)
        co_return;
    AdvanceTexts texts;
    texts.routeFailed = [](const DownloadEntity& next, PlaybackSurfaceRouteOutcome outcome) {
        return QStringLiteral("Cannot advance audio overlay queue on the active surface: ") + next.filename
               + QStringLiteral(" outcome=") + playbackSurfaceRouteOutcomeName(outcome);
    };
    texts.failed = QStringLiteral("Cannot advance audio overlay playback queue");
    QCoro::Task<> advancing = advanceQueue(&m_advancingAudio, current->download.id, std::move(texts));
    co_await advancing;
}

QCoro::Task<> PersistentPlayback::advanceQueue(bool* advancing, qint64 finishedDownloadId, AdvanceTexts texts)
{
    // The object can be destroyed while routing is awaited. The core is held by a local copy, and
    // self is checked after the await before any member is touched.
    QPointer<PersistentPlayback> self(this);
    const std::shared_ptr<PlaybackCore> core = m_core;
    *advancing = true;
    // Taken before queueNext() changes the current item; without a current item the id stays empty
    // and a rollback does nothing.
    const std::optional<DownloadEntity> before = core->queueCurrent();
    const std::optional<qint64> beforeId = before ? std::optional<qint64>(before->id) : std::nullopt;
    std::optional<DownloadEntity> next;
    try {
        core->recordPlaybackEnd(finishedDownloadId);
        next = core->queueNext();
        // At the end of the queue there is no next item: the end is recorded, nothing is routed
        // and the flag is cleared.
        if (next) {
            QCoro::Task<PlaybackSurfaceRouteOutcome> routing = core->routeToActiveOverlay(*next, true);
            const PlaybackSurfaceRouteOutcome outcome = co_await routing;
            // Leaves without clearing the flag, because the overlay handlers pass a member of the
            // object that is now gone.
            if (!self)
                co_return;
            // A superseded route keeps the advance; the other outcomes put the queue back and are
            // logged with the item's filename.
            if (outcome != PlaybackSurfaceRouteOutcome::routed && outcome != PlaybackSurfaceRouteOutcome::superseded) {
                rollbackPlaybackQueueAdvance(next->id, beforeId);
                appLogger().warning(texts.routeFailed(*next, outcome));
            }
        }
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        // If recording the end or queueNext() itself threw, next is still empty and no rollback is
        // tried.
        if (next && texts.rollbackOnThrow)
            rollbackPlaybackQueueAdvance(next->id, beforeId);
        appLogger().error(texts.failed, QString::fromUtf8(e.what()));
    }
    *advancing = false;
}

void PersistentPlayback::rollbackPlaybackQueueAdvance(qint64 advancedTo, std::optional<qint64> beforeAdvance)
{
    // The queue is read afresh, since it may have changed while the route was awaited.
    const std::optional<DownloadEntity> current = m_core->queueCurrent();
    const std::optional<int> index = playbackQueueRollbackIndex(
        advancedTo, current ? std::optional<qint64>(current->id) : std::nullopt, m_core->queueIds(), beforeAdvance);
    if (index)
        m_core->queueJumpTo(*index);
}

QCoro::Task<> PersistentPlayback::saveResumePointAndPause(std::shared_ptr<PlaybackCore> core,
                                                         std::shared_ptr<ShellMediaPlayer> player, DownloadEntity download)
{
    // Saving and pausing have separate try blocks, so a failed save still lets the player be
    // paused. The position is saved first, while the player is still as the user left it.
    try {
        core->saveResumePoint(*player, download);
    } catch (const std::exception& e) {
        if (!isDisposedPlayerError(QString::fromUtf8(e.what())))
            appLogger().debug(QStringLiteral("Failed to save overlay resume point: ") + QString::fromUtf8(e.what()));
    }
    try {
        QCoro::Task<> pausing = player->pause();
        co_await pausing;
    } catch (const std::exception&) {
        // A player that cannot pause is closed all the same.
    }
}

QCoro::Task<bool> PersistentPlayback::closeMiniVideoPlayer(MiniVideoPlayerState state)
{
    // Nothing after this line uses the object itself, so a close that has begun can finish even if
    // the shell goes away while it waits.
    const std::shared_ptr<PlaybackCore> core = m_core;
    if (state.player) {
        QCoro::Task<> stopping = saveResumePointAndPause(core, state.player, state.download);
        co_await stopping;
    }
    // For an emptied overlay the change handler releases the surface and drops the completion
    // binding. The player stays registered until the wait is over, so the overlay's widgets do not
    // lose it while still on screen.
    core->setVideoOverlay(std::nullopt);
    QCoro::Task<> unmount = waitForOverlayUnmount();
    co_await unmount;
    core->unregisterPlayer(videoOverlayRegistryId(state.playerId), true);
    co_return true;
}

QCoro::Task<> PersistentPlayback::closeMiniAudioPlayer(MiniPlayerState state)
{
    const std::shared_ptr<PlaybackCore> core = m_core;
    if (state.player) {
        QCoro::Task<> stopping =
            saveResumePointAndPause(core, state.player, state.download);
        co_await stopping;
    }
    core->setAudioOverlay(std::nullopt);
    QCoro::Task<> unmount = waitForOverlayUnmount();
    co_await unmount;
    core->unregisterPlayer(audioOverlayRegistryId(state.playerId), true);
}

QCoro::Task<> PersistentPlayback::waitForOverlayUnmount()
{
    using namespace std::chrono_literals;
    // Each zero-length sleep hands control back to the event loop once, letting work already
    // queued there run before the caller goes on.
    co_await QCoro::sleepFor(0ms);
    co_await QCoro::sleepFor(0ms);
}

void PersistentPlayback::scheduleAfterFrame(std::function<void()> operation)
{
    // With this object as the timer's context, the operation is dropped if the object is destroyed
    // first.
    QTimer::singleShot(0, this, std::move(operation));
}

} // namespace tarvo
