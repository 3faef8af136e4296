// The panel's player from its start to its end: the claim of the panel's surface, the start with
// its retries and resume, the player's events, the hand-overs to and from other surfaces, and the
// end of a file.
#include "features/home/presentation/right_panel/player_embed_body.h"
#include "features/home/presentation/right_panel/player_embed_support.h"
#include "core/logging/app_logger.h"
#include "core/services/player_hardware_decode_service.h"
#include "core/services/player_manager.h"
#include "core/widgets/adaptive_video_output.h"
#include "core/widgets/video_output_controller.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace tarvo {

namespace {

// The panel's subtitles have one fixed look of their own, whatever the full player was set to.
const QList<std::pair<QString, QString>>& panelSubtitleLook()
{
    // Built on the first call and then shared. The list order is the order in which
    // applyPanelSubtitleLook() sets the options.
    static const QList<std::pair<QString, QString>> look{
        {QStringLiteral("sub-font-size"), QStringLiteral("32")},      {QStringLiteral("sub-bold"), QStringLiteral("no")},
        {QStringLiteral("sub-color"), QStringLiteral("#FFFFFFFF")},   {QStringLiteral("sub-back-color"), QStringLiteral("#AA000000")},
        {QStringLiteral("sub-align-x"), QStringLiteral("center")},    {QStringLiteral("sub-margin-x"), QStringLiteral("16")},
        {QStringLiteral("sub-margin-y"), QStringLiteral("24")}};
    return look;
}

} // namespace

QList<std::pair<QString, QString>> playerEmbedSubtitleLook() { return panelSubtitleLook(); }

// Puts the claim and the start off to the next turn of the event loop. The conditions are tested
// inside the callback, because the panel can be hidden or another surface can take playback before
// it runs.
void PlayerEmbedBody::scheduleInitialPanelClaim()
{
    QPointer<PlayerEmbedBody> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self || self->m_disposed || !self->m_inputs.panelVisible)
            return;
        const PlaybackSurfaceKind kind = self->m_core.surfaceSession().kind;
        // A surface of another kind keeps playback. A panel session is no obstacle, even one for
        // another download, as the claim below names this one.
        if (kind != PlaybackSurfaceKind::none && kind != PlaybackSurfaceKind::rightPanel)
            return;
        // The claim has to come first: initializePlayer() returns at once when the panel does not
        // own the surface.
        self->claimPanelForControlledInitialization();
        QCoro::connect(self->initializePlayer(self->m_inputs.autoPlay), self.data(), [] {});
    });
}

// Marks the claim as this body's own. If handleSessionChange() runs during claimSurface(), the
// flag keeps it from starting the player itself, without autoplay, ahead of the caller's start.
void PlayerEmbedBody::claimPanelForControlledInitialization()
{
    m_claimingPanel = true;
    try {
        m_core.claimSurface(PlaybackSurfaceKind::rightPanel, QString::number(m_download.id));
    } catch (...) {
        // Cleared on failure too; a flag left set would stop later ownership changes from starting
        // the player.
        m_claimingPanel = false;
        throw;
    }
    m_claimingPanel = false;
}

std::optional<qint64> PlayerEmbedBody::savedResumePosition() const
{
    const std::optional<WatchProgress> saved = m_core.watchProgress(m_download.id);
    // Both ends of a file are left out: progress at 400 ms is too small to resume, and a file
    // watched to 95 % starts from the beginning.
    if (saved && saved->positionMs > 500 && saved->fraction() < 0.9)
        return saved->positionMs;
    return std::nullopt;
}

// Creates, registers, configures and opens one player, then resumes and perhaps plays. The body
// can be destroyed during any wait, so self is tested after each co_await before a member is used.
// A given resumePositionMs takes precedence over the saved progress. startupAttempt is 0 for a
// first start and 1 for its single retry.
QCoro::Task<> PlayerEmbedBody::initializePlayer(bool autoPlay, std::optional<qint64> resumePositionMs, int startupAttempt)
{
    // Returns silently, without an error, when a start is running, a player exists, the panel is
    // hidden or the surface is not owned. Callers that replace a player must therefore reset
    // m_player first.
    if (m_initializing || m_player || !m_inputs.panelVisible || !ownsSurface())
        co_return;
    QPointer<PlayerEmbedBody> self(this);
    const qint64 id = m_download.id;
    const QString attempt = QString::number(startupAttempt + 1);
    m_initializing = true;
    m_initError.reset();
    m_suspended = false;
    QElapsedTimer stopwatch;
    // Declared outside the try block so that the failure path can unregister exactly this
    // instance, even if m_player has changed meanwhile.
    std::shared_ptr<ShellMediaPlayer> created;
    bool retry = false;
    bool playedNow = false;
    try {
        created = m_core.createPlayer();
        stopwatch.start();
        appLogger().debug(QStringLiteral("Right-panel player startup began for download %1 (attempt %2)").arg(id).arg(attempt));
        m_player = created;
        m_core.registerPlayer(registryId(), created);
        if (m_isVideo) {
            // The panel draws in software: it must run wherever the window does, offscreen included.
            m_videoController = std::make_shared<VideoOutputController>(
                created, PlayerHardwareDecodeService::createVideoControllerConfiguration(false, false));
            // The engine's output binds to the view's render context, which must exist before the file opens.
            m_videoOutput = new AdaptiveVideoOutput(m_videoController.get(), VideoFit::contain, true, this, m_clock);
            m_videoOutput->setObjectName(QStringLiteral("player_embed_video"));
            m_videoOutput->hide();
            appLogger().info(QStringLiteral("Right-panel software video output enabled for download %1").arg(id));
        }
        // Video always passes false here, to match the software output above; only audio follows
        // the user's decoding setting.
        QCoro::Task<> decoding = PlayerHardwareDecodeService::apply(created, m_isVideo ? false : m_core.hardwareDecodeEnabled());
        co_await decoding;
        if (!self)
            co_return;
        QCoro::Task<std::optional<PlayerPrefs>> reading = m_core.playerPrefs(m_download.url);
        std::optional<PlayerPrefs> prefs;
        {
            // The guard runs a task without a result, so the preferences come back through this
            // shared slot. The reading coroutine holds its own reference, which keeps the slot
            // alive as long as it runs. The task and the slot are passed as parameters, not
            // captured, because parameters are kept in the coroutine's frame.
            auto holder = std::make_shared<std::optional<PlayerPrefs>>();
            auto readInto = [](QCoro::Task<std::optional<PlayerPrefs>> task, std::shared_ptr<std::optional<PlayerPrefs>> out) -> QCoro::Task<> {
                *out = co_await task;
            };
            QCoro::Task<> guarded = guardedEmbedStep(readInto(std::move(reading), holder), "preferences", std::chrono::seconds(3), m_clock);
            co_await guarded;
            prefs = *holder;
        }
        if (!self)
            co_return;
        const PlayerPrefs applied = prefs.value_or(PlayerPrefs{});
        m_volume = applied.volume;
        m_speed = applied.speed;
        // Preferences hold the volume as 0 to 1 while the player takes percent: 0.8 is sent as 80.
        QCoro::Task<> volume = guardedEmbedStep(created->setVolume(applied.volume * 100), "volume", std::chrono::seconds(3), m_clock);
        co_await volume;
        if (!self)
            co_return;
        QCoro::Task<> rate = guardedEmbedStep(created->setRate(applied.speed), "rate", std::chrono::seconds(3), m_clock);
        co_await rate;
        if (!self)
            co_return;
        // By path: a name with "%" or "#" must not be read as an address.
        QCoro::Task<> opening = guardedEmbedStep(created->open(m_filePath), "open", std::chrono::seconds(12), m_clock);
        co_await opening;
        if (!self)
            co_return;
        if (m_isVideo) {
            QCoro::Task<> styling = applyPanelSubtitleLook(created);
            co_await styling;
            if (!self)
                co_return;
        }
        syncPlayerSnapshot(*created);
        // The test is for presence, not value: a given position of 0 still overrides the saved
        // progress, and the seek below then has nothing to do.
        const std::optional<qint64> resume = resumePositionMs ? resumePositionMs : savedResumePosition();
        if (resume) {
            QCoro::Task<> seeking = guardedEmbedStep(seekToResumePosition(created, *resume), "resume_seek", std::chrono::seconds(5), m_clock);
            co_await seeking;
            if (!self)
                co_return;
            syncPlayerSnapshot(*created);
        }
        // Connected only now, so the position and duration changes from opening and resuming do
        // not run through the handlers; the snapshots above have already read them.
        wirePlayerLifecycle(created);
        // A play request that arrived during the start counts as well. If the panel is hidden by
        // now, the wish stays in m_pendingAutoPlay and handlePanelVisibilityChange() carries it
        // out when the panel is shown.
        const bool wish = autoPlay || m_pendingAutoPlay;
        playedNow = wish && m_inputs.panelVisible;
        m_pendingAutoPlay = wish && !m_inputs.panelVisible;
        if (playedNow) {
            m_playing = true;
            redraw();
            QCoro::Task<> playing = guardedEmbedStep(created->play(), "play", std::chrono::seconds(3), m_clock);
            co_await playing;
            if (!self)
                co_return;
            // The panel can be hidden while the play command is under way. Playback is then paused
            // again and the wish kept for the next showing.
            if (!m_inputs.panelVisible) {
                QCoro::Task<> pausing = guardedEmbedStep(created->pause(), "visibility_pause", std::chrono::seconds(3), m_clock);
                co_await pausing;
                if (!self)
                    co_return;
                m_pendingAutoPlay = true;
                playedNow = false;
            }
        }
        // The player may have been dropped or replaced during the waits; its values are then left
        // alone. After a play command m_playing stays true, whatever the player reports at this
        // moment.
        if (m_player == created) {
            m_playing = playedNow ? true : livePlaying();
            m_positionMs = livePosition();
            m_durationMs = liveDuration();
        }
        m_ready = true;
        appLogger().debug(QStringLiteral("Right-panel player ready for download %1 in %2ms (attempt %3)")
                              .arg(id)
                              .arg(stopwatch.elapsed())
                              .arg(attempt));
        m_initializing = false;
        redraw();
        Q_EMIT playbackHoldChanged();
        co_return;
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        cancelLifecycle();
        if (created) {
            m_core.unregisterPlayerInstance(registryId(), created);
            if (m_player == created) {
                m_player.reset();
                // The view goes before the controller, since it was built on a plain pointer to
                // it.
                releaseVideoOutput(false);
                m_videoController.reset();
            }
        }
        // Only a step that ran out of time or a player disposed under way is worth a second try.
        // It is made once, after attempt 0, and only while the panel still owns the surface.
        const bool transient = dynamic_cast<const PlayerStartupTimeout*>(&e) != nullptr || PlayerSafety::isDisposedPlayerError(e);
        retry = transient && startupAttempt == 0 && ownsSurface();
        appLogger().warning(QStringLiteral("Right-panel player startup failed for download %1 (attempt %2): %3").arg(id).arg(attempt, embedErrorText(e)));
        // The error is stored only when no retry follows, so a first failure that will be retried
        // does not set m_initError.
        if (!retry) {
            m_ready = true;
            m_initError = embedErrorText(e);
        }
    }
    // Must be cleared before the retry below, which would otherwise return at its first check.
    m_initializing = false;
    redraw();
    Q_EMIT playbackHoldChanged();
    if (!retry)
        co_return;
    // The wait and the retry stand outside the catch block because C++ does not allow co_await
    // inside a handler.
    QCoro::Task<> waiting = waitOnEmbedClock(m_clock, kEmbedRetryDelay);
    co_await waiting;
    // The panel may have been hidden, or playback taken by another surface, during the delay, so
    // the conditions are tested again.
    if (!self || m_disposed || !m_inputs.panelVisible || !ownsSurface())
        co_return;
    // Includes a play request made during the delay. The original resume position is passed on
    // unchanged.
    QCoro::Task<> again = initializePlayer(autoPlay || m_pendingAutoPlay, resumePositionMs, startupAttempt + 1);
    co_await again;
}

// Sets the options one by one, each in its own try block, so that one refusal does not keep the
// rest from being set. The player is taken by value to stay alive across the waits.
QCoro::Task<> PlayerEmbedBody::applyPanelSubtitleLook(std::shared_ptr<ShellMediaPlayer> player)
{
    for (const auto& [name, value] : panelSubtitleLook()) {
        try {
            QCoro::Task<> setting = player->setEngineProperty(name, value);
            co_await setting;
        } catch (const std::exception& e) {
            // An engine without the option draws its own default; the video still plays.
            appLogger().debug(QStringLiteral("Right-panel subtitle option %1 refused: %2").arg(name, embedErrorText(e)));
        }
    }
}

// Moves to the target, waits for the player to settle and seeks once more if it fell back. Targets
// up to 500 ms are ignored, so playback simply starts where it is.
QCoro::Task<> PlayerEmbedBody::seekToResumePosition(std::shared_ptr<ShellMediaPlayer> player, qint64 targetMs)
{
    if (targetMs <= 500)
        co_return;
    QPointer<PlayerEmbedBody> self(this);
    // Within 800 ms counts as arrived: at 29500 with a target of 30000 no seek is sent, only the
    // shown position is set.
    if (std::llabs(player->positionMs() - targetMs) <= 800) {
        setPosition(targetMs);
        co_return;
    }
    QCoro::Task<> seeking = player->seek(targetMs);
    co_await seeking;
    if (!self)
        co_return;
    setPosition(targetMs);
    QCoro::Task<> settling = waitOnEmbedClock(m_clock, kEmbedResumeSettle);
    co_await settling;
    if (!self || player->isDisposed())
        co_return;
    // One-sided on purpose of the test: only a player still behind the target is moved again. At
    // 2000 with a target of 30000 it lags by 28000 and seeks again, while one that has played past
    // the target is left alone.
    if (targetMs - player->positionMs() > 800) {
        QCoro::Task<> again = player->seek(targetMs);
        co_await again;
        if (self)
            setPosition(targetMs);
    }
}

// Stops the progress tick and cuts the player's connections to this body. A second call finds
// nothing left to do.
void PlayerEmbedBody::cancelLifecycle()
{
    m_progressTimer.reset();
    for (const QMetaObject::Connection& c : std::as_const(m_subscriptions))
        disconnect(c);
    m_subscriptions.clear();
}

void PlayerEmbedBody::releaseVideoOutput(bool handOver)
{
    if (!m_videoOutput)
        return;
    if (handOver && m_videoController) {
        // Qt deletes child widgets with their parent, so the inner view must be detached before
        // the output is deleted, or the surface taking over would lose it.
        if (QWidget* inner = m_videoController->view()) {
            inner->hide();
            inner->setParent(nullptr);
        }
    }
    // The QPointer turns null with the deletion, so a repeated call returns at the first check.
    delete m_videoOutput;
}

// Connects one player's events to this body and starts the progress tick. Earlier connections are
// cut first, so wiring again does not handle each event twice.
void PlayerEmbedBody::wirePlayerLifecycle(const std::shared_ptr<ShellMediaPlayer>& player)
{
    cancelLifecycle();
    m_lastAppliedPosition = m_positionMs;
    ShellMediaPlayer* raw = player.get();
    m_subscriptions << connect(raw, &ShellMediaPlayer::positionChanged, this, [this](qint64 position) {
        // Thins out the redraws: after 1000 was applied, 1050 is dropped and 1100 passes. The
        // distance is absolute, so a jump backwards passes too.
        if (m_lastAppliedPosition && std::llabs(position - *m_lastAppliedPosition) < 100)
            return;
        m_lastAppliedPosition = position;
        setPosition(position);
    });
    m_subscriptions << connect(raw, &ShellMediaPlayer::durationChanged, this, [this](qint64 duration) {
        m_durationMs = duration;
        redraw();
    });
    m_subscriptions << connect(raw, &ShellMediaPlayer::playingChanged, this, [this](bool playing) {
        m_playing = playing;
        redraw();
    });
    m_completionSeen = false;
    m_subscriptions << connect(raw, &ShellMediaPlayer::completedChanged, this, [this, raw](bool completed) {
        if (!completed) {
            m_completionSeen = false;
            return;
        }
        // One end of file is handled once, even if it is reported repeatedly; a report of false
        // arms it again. A late event from a player that is no longer the current one is dropped.
        if (m_completionSeen || m_player.get() != raw)
            return;
        m_completionSeen = true;
        QCoro::connect(handlePlaybackCompleted(), this, [] {});
    });
    m_subscriptions << connect(raw, &ShellMediaPlayer::completedStreamFailed, this, &PlayerEmbedBody::handleStreamError);
    m_subscriptions << connect(raw, &ShellMediaPlayer::playingStreamFailed, this, &PlayerEmbedBody::handleStreamError);
    scheduleProgressTick();
}

// Each tick schedules the next, so the chain runs until cancelLifecycle() drops the timer. It goes
// on while paused but saves only during playback with a known duration.
void PlayerEmbedBody::scheduleProgressTick()
{
    m_progressTimer = m_clock->callAfter(kEmbedProgressEvery, this, [this] {
        if (m_playing && m_durationMs > 0 && m_player)
            m_core.saveResumePoint(*m_player, m_download);
        scheduleProgressTick();
    });
}

void PlayerEmbedBody::handleStreamError(const QString& error)
{
    // Other stream errors are ignored here; only a player that has been disposed needs to be
    // replaced.
    if (m_disposed || !isDisposedPlayerError(error))
        return;
    m_player.reset();
    releaseVideoOutput(false);
    m_videoController.reset();
    cancelLifecycle();
    m_ready = false;
    redraw();
    // Works only because m_player was reset above. Passing m_playing makes the new player go on if
    // the old one was playing, and the saved progress decides where it starts.
    if (m_inputs.panelVisible)
        QCoro::connect(initializePlayer(m_playing), this, [] {});
}

// Follows the surface's ownership: loss suspends the panel's player, regaining starts a new one,
// and a free surface is claimed back. Pictures take no part.
void PlayerEmbedBody::handleSessionChange(const PlaybackSurfaceSession& previous, const PlaybackSurfaceSession& next)
{
    if (m_disposed || !(m_isVideo || m_isAudio))
        return;
    const QString mediaId = QString::number(m_download.id);
    // Ownership needs both the panel kind and this download's id, so a panel session for another
    // download counts as a loss too.
    const bool wasOwner = previous.owns(PlaybackSurfaceKind::rightPanel, mediaId);
    const bool isOwner = next.owns(PlaybackSurfaceKind::rightPanel, mediaId);
    if (wasOwner && !isOwner && m_player)
        suspendPanelPlayer();
    redraw();
    Q_EMIT playbackHoldChanged();
    if (!m_inputs.panelVisible)
        return;
    if (isOwner && !m_player && !m_claimingPanel) {
        m_suspended = false;
        // Comes back without autoplay at the last known position, which suspendPanelPlayer()
        // leaves untouched.
        QCoro::connect(initializePlayer(false, m_positionMs), this, [] {});
    } else if (next.kind == PlaybackSurfaceKind::none && !m_reclaimScheduled) {
        // Several changes within one turn lead to a single claim. It waits a turn and then looks
        // at the session again, so a surface that claims playback in between keeps it.
        m_reclaimScheduled = true;
        QPointer<PlayerEmbedBody> self(this);
        QTimer::singleShot(0, this, [self, mediaId] {
            if (!self)
                return;
            self->m_reclaimScheduled = false;
            if (!self->m_disposed && self->m_inputs.panelVisible && !self->m_player &&
                self->m_core.surfaceSession().kind == PlaybackSurfaceKind::none)
                self->m_core.claimSurface(PlaybackSurfaceKind::rightPanel, mediaId);
        });
    }
}

void PlayerEmbedBody::suspendPanelPlayer()
{
    cancelLifecycle();
    // The member is emptied before the player is unregistered, so anything that runs in response
    // already sees a body without a player. The local pointer keeps the object alive until then.
    std::shared_ptr<ShellMediaPlayer> player = std::exchange(m_player, nullptr);
    releaseVideoOutput(false);
    m_videoController.reset();
    m_suspended = true;
    if (player)
        m_core.unregisterPlayerInstance(registryId(), player);
    if (!m_disposed) {
        m_ready = true;
        m_playing = false;
        redraw();
    }
}

// Hiding pauses the player but keeps it. Showing starts one if there is none, or carries out a
// pending play request.
void PlayerEmbedBody::handlePanelVisibilityChange()
{
    if (!m_inputs.panelVisible) {
        if (m_player && livePlaying()) {
            m_playing = false;
            redraw();
            std::shared_ptr<ShellMediaPlayer> player = m_player;
            QPointer<PlayerEmbedBody> self(this);
            runEmbedCommand(this, safeEmbedCall(player, [](ShellMediaPlayer& p) { return p.pause(); }), [self, player] {
                // The answer can arrive after the player was replaced, and its state must then not
                // overwrite the new one's.
                if (self && self->m_player == player)
                    self->syncPlayerSnapshot(*player, false);
            });
        }
        return;
    }
    if (!m_player) {
        if (m_initializing || !(m_isVideo || m_isAudio))
            return;
        const PlaybackSurfaceKind kind = m_core.surfaceSession().kind;
        if (kind == PlaybackSurfaceKind::none || kind == PlaybackSurfaceKind::rightPanel)
            scheduleInitialPanelClaim();
        return;
    }
    if (m_pendingAutoPlay && m_ready)
        requestPanelPlayback();
}

// Plays now if it can, otherwise leaves the request in m_pendingAutoPlay for the start or the next
// showing to pick up.
void PlayerEmbedBody::requestPanelPlayback()
{
    if (!m_inputs.panelVisible || !m_ready || !m_player) {
        m_pendingAutoPlay = true;
        return;
    }
    m_pendingAutoPlay = false;
    // Set before the command is answered, so the redraw shows the playing state at once; the
    // snapshot afterwards corrects the other values.
    m_playing = true;
    redraw();
    std::shared_ptr<ShellMediaPlayer> player = m_player;
    QPointer<PlayerEmbedBody> self(this);
    runEmbedCommand(this, safeEmbedCall(player, [](ShellMediaPlayer& p) { return p.play(); }), [self, player] {
        if (!self || self->m_player != player)
            return;
        if (self->m_inputs.panelVisible) {
            self->syncPlayerSnapshot(*player, true);
            return;
        }
        // The panel was hidden while the play command ran, so it is undone with a pause.
        runEmbedCommand(self, safeEmbedCall(player, [](ShellMediaPlayer& p) { return p.pause(); }), [self, player] {
            if (self && self->m_player == player)
                self->syncPlayerSnapshot(*player, false);
        });
    });
}

// Records the end, then asks the queue what follows: another download is opened in the panel, the
// same one is played again from 0, and with no successor playback simply ends.
QCoro::Task<> PlayerEmbedBody::handlePlaybackCompleted()
{
    if (m_handlingCompletion)
        co_return;
    m_handlingCompletion = true;
    m_core.recordPlaybackEnd(m_download.id);
    const int index = m_core.queueIds().indexOf(m_download.id);
    if (index < 0) {
        m_handlingCompletion = false;
        co_return;
    }
    const std::optional<DownloadEntity> current = m_core.queueCurrent();
    // The queue has to stand on this download before it is asked for the next, or the answer would
    // follow some other item.
    if (!current || current->id != m_download.id)
        m_core.queueJumpTo(index);
    const std::optional<DownloadEntity> next = m_core.queueNext();
    if (next && !m_disposed && m_player) {
        std::shared_ptr<ShellMediaPlayer> player = m_player;
        if (next->id != m_download.id) {
            QCoro::Task<> stopping = safeEmbedCall(player, [](ShellMediaPlayer& p) { return p.stop(); });
            co_await stopping;
            // This body is about to be replaced; the flag stays set.
            m_panel.showDetail(*next, true);
            co_return;
        }
        QPointer<PlayerEmbedBody> self(this);
        QCoro::Task<> rewinding = safeEmbedCall(player, [](ShellMediaPlayer& p) -> QCoro::Task<> {
            QCoro::Task<> seeking = p.seek(0);
            co_await seeking;
            QCoro::Task<> playing = p.play();
            co_await playing;
        });
        co_await rewinding;
        if (!self)
            co_return;
    }
    // Reached after a replay or when nothing follows, so that the next end of this file is handled
    // again.
    m_handlingCompletion = false;
}

} // namespace tarvo
