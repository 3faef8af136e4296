/*
 * Keeps the table of registered players and reacts to their signals and to window events. Each
 * entry is spread over parallel containers under the same id: player, order, signal connections
 * and an optional timer, and these must be changed together. Start signals move the active player,
 * stop signals in the background start a disposal countdown, and stream errors drop the entry.
 * Pauses are asynchronous, so the code after a wait or in a callback checks again that the
 * registry and the player still exist. The free functions at the end bound a start-up step in time
 * and watch tasks nobody awaits.
 */
#include "core/services/player_manager.h"

#include "core/logging/app_logger.h"
#include "core/process/one_shot_signal.h"

#include <QCoreApplication>

namespace tarvo {

namespace {

QString playerIdQuoted(const QString& id) { return QLatin1Char('"') + id + QLatin1Char('"'); }

// Takes the task and the callback by value so that both live in the coroutine frame after the
// caller has returned. An exception not derived from std::exception is reported as "unknown
// error", and an empty callback drops the error.
QCoro::Task<> observePlayerTask(QCoro::Task<> task, std::function<void(const QString&)> onError)
{
    try {
        co_await task;
    } catch (const std::exception& e) {
        if (onError)
            onError(QString::fromUtf8(e.what()));
    } catch (...) {
        if (onError)
            onError(QStringLiteral("unknown error"));
    }
}

// A pause awaited in a walk: the error text, or none when it went through.
QCoro::Task<std::optional<QString>> awaitPause(std::shared_ptr<ShellMediaPlayer> player)
{
    try {
        QCoro::Task<> pausing = player->pause();
        co_await pausing;
    } catch (const std::exception& e) {
        co_return QString::fromUtf8(e.what());
    }
    co_return std::nullopt;
}

} // namespace

void watchPlayerTask(QCoro::Task<> task, std::function<void(const QString&)> onError)
{
    // QCoro tasks start at once and run on when their Task object is destroyed, so letting this
    // one go out of scope does not cancel the command.
    QCoro::Task<> watching = observePlayerTask(std::move(task), std::move(onError));
    Q_UNUSED(watching);
}

PlayerManager::PlayerManager(std::shared_ptr<Clock> clock, QObject* parent) : QObject(parent), m_clock(std::move(clock)) {}

// Breaks the signal connections but calls dispose() on no player; disposeAll is the call for that.
PlayerManager::~PlayerManager()
{
    for (const QString& id : m_subscriptions.keys())
        cancelSubscription(id);
}

PlayerManager& PlayerManager::instance()
{
    // Held by a plain pointer and never deleted, so its destructor does not run during static
    // destruction at exit.
    static PlayerManager* manager = new PlayerManager();
    return *manager;
}

// Matches from the start of the id, so every surface needs its own prefix: "pip_video_42" does not
// begin with "video_".
bool PlayerManager::isVideoPlayer(const QString& id)
{
    return id.startsWith(QLatin1String("video_")) || id.startsWith(QLatin1String("pip_video_")) ||
           id.startsWith(QLatin1String("mini_video_")) || id.startsWith(QLatin1String("panel_video_"));
}

bool PlayerManager::isAudioPlayer(const QString& id)
{
    return id.startsWith(QLatin1String("audio_")) || id.startsWith(QLatin1String("mini_audio_")) ||
           id.startsWith(QLatin1String("panel_audio_"));
}

// Ids that match are exempt from the auto-dispose timer; "audio_3" stays registered however long
// it is paused in the background.
bool PlayerManager::isSurfaceOwnedPlayer(const QString& id) { return isVideoPlayer(id) || isAudioPlayer(id); }

std::shared_ptr<ShellMediaPlayer> PlayerManager::player(const QString& id) const { return m_players.value(id); }

// Gives an empty string for a player that is no longer registered, and callers treat that as an
// unknown id.
QString PlayerManager::idOf(const ShellMediaPlayer* player) const
{
    for (const QString& id : m_order)
        if (m_players.value(id).get() == player)
            return id;
    return {};
}

// Copies the shared pointers, so a loop over the result keeps its players alive and stays valid
// while the registry changes beneath it.
QList<std::pair<QString, std::shared_ptr<ShellMediaPlayer>>> PlayerManager::snapshot() const
{
    QList<std::pair<QString, std::shared_ptr<ShellMediaPlayer>>> entries;
    for (const QString& id : m_order)
        entries.append({id, m_players.value(id)});
    return entries;
}

void PlayerManager::cancelTimer(const QString& id)
{
    if (auto timer = m_timers.take(id))
        timer->cancel();
}

void PlayerManager::cancelSubscription(const QString& id)
{
    // An unknown id yields an empty Subscription, and disconnecting empty connections does
    // nothing, so callers need not check first.
    const Subscription subscription = m_subscriptions.take(id);
    QObject::disconnect(subscription.playing);
    QObject::disconnect(subscription.failed);
}

// Puts a player under the id and listens to it. Null is ignored, the same instance is left in
// place, and a different instance replaces the old one, which is disposed and loses its place in
// the order.
void PlayerManager::registerPlayer(const QString& id, std::shared_ptr<ShellMediaPlayer> player)
{
    if (!player)
        return;
    // Comes before the same-instance check, so registering a player again also ends a countdown
    // already running for it.
    cancelTimer(id);
    if (const auto existing = m_players.value(id)) {
        if (existing == player) {
            appLogger().debug(QStringLiteral("Player already registered with ID ") + playerIdQuoted(id));
            return;
        }
        appLogger().warning(QStringLiteral("Player with ID ") + playerIdQuoted(id) + QStringLiteral(" already exists, disposing old instance"));
        // The old player is disconnected and taken out of the tables before it is disposed, so
        // signals it sends while closing cannot act on the entry of its successor.
        cancelSubscription(id);
        if (m_active == existing)
            m_active = nullptr;
        m_players.remove(id);
        m_order.removeAll(id);
        disposeSafely(existing, id, QStringLiteral("registerPlayer replacement"));
    }
    m_players.insert(id, player);
    m_order.append(id);
    appLogger().debug(QStringLiteral("Registered player: %1 (total: %2)").arg(id).arg(m_players.size()));

    // The connection holds the lambda as long as the player exists; a shared_ptr captured there
    // would make the player keep itself alive.
    std::weak_ptr<ShellMediaPlayer> weak = player;
    Subscription subscription;
    subscription.playing = connect(player.get(), &ShellMediaPlayer::playingChanged, this, [this, id, weak](bool playing) {
        const auto live = weak.lock();
        // Ignores a signal from an instance that has since been replaced under the same id.
        if (!live || m_players.value(id) != live)
            return;
        if (playing) {
            handlePlayerStarted(id, live);
            cancelTimer(id);
        } else if (m_backgrounded) {
            startAutoDisposeTimer(id);
        }
    });
    subscription.failed = connect(player.get(), &ShellMediaPlayer::playingStreamFailed, this, [this, id, weak](const QString& error) {
        const auto live = weak.lock();
        if (PlayerSafety::isDisposedPlayerError(error))
            appLogger().debug(QStringLiteral("Player %1 stream closed after disposal").arg(id));
        else
            appLogger().warning(QStringLiteral("Player %1 stream error: %2").arg(id, error));
        if (live)
            forgetPlayer(id, live);
    });
    m_subscriptions.insert(id, subscription);
}

// Makes the given player the active one and starts a pause on the previous one without waiting for
// it, so both may play for a moment.
void PlayerManager::handlePlayerStarted(const QString& id, const std::shared_ptr<ShellMediaPlayer>& player)
{
    if (m_active && m_active != player) {
        const auto previous = m_active;
        const QString previousId = idOf(previous.get());
        appLogger().info(QStringLiteral("Auto-pausing previous player (new player: %1)").arg(id));
        // The callback may run long after this call, so it holds the registry and the old player
        // weakly and checks both.
        QPointer<PlayerManager> self(this);
        std::weak_ptr<ShellMediaPlayer> weakPrevious = previous;
        QCoro::Task<> pausing = previous->pause();
        watchPlayerTask(std::move(pausing), [self, previousId, weakPrevious](const QString& error) {
            if (!self)
                return;
            appLogger().warning(QStringLiteral("Cannot auto-pause player %1 (likely disposed): %2")
                                    .arg(previousId.isEmpty() ? QStringLiteral("<unknown>") : previousId, error));
            const auto previousPlayer = weakPrevious.lock();
            // A player that cannot be paused is dropped from the registry. Without an id there is
            // no entry to remove, and only the active pointer can be cleared.
            if (!previousId.isEmpty()) {
                if (previousPlayer)
                    self->forgetPlayer(previousId, previousPlayer);
            } else if (previousPlayer && self->m_active == previousPlayer) {
                self->m_active = nullptr;
            }
        });
    }
    // Stays after the pause: a pause that fails at once runs the callback first, which may clear
    // m_active, and this line then sets the new player.
    m_active = player;
}

// Drops a player that failed, without calling dispose() on it. The table entry goes only if it
// still holds this instance, and m_active is cleared only if it points to it.
void PlayerManager::forgetPlayer(const QString& id, const std::shared_ptr<ShellMediaPlayer>& player)
{
    if (m_players.value(id) == player) {
        m_players.remove(id);
        m_order.removeAll(id);
    }
    cancelSubscription(id);
    cancelTimer(id);
    if (m_active == player)
        m_active = nullptr;
}

// Logs a std::exception instead of passing it on, so one failing player does not stop disposeAll
// from reaching the next.
void PlayerManager::disposeSafely(const std::shared_ptr<ShellMediaPlayer>& player, const QString& id, const QString& context)
{
    try {
        player->dispose();
    } catch (const std::exception& e) {
        const QString error = QString::fromUtf8(e.what());
        if (PlayerSafety::isDisposedPlayerError(error))
            appLogger().debug(QStringLiteral("Player %1 was already disposed during %2").arg(id, context));
        else
            appLogger().warning(QStringLiteral("Cannot dispose player %1 during %2: %3").arg(id, context, error));
    }
}

// Answers true or false, or nothing when the state could not be read. Callers take nothing as
// "leave it alone". A read that fails because the player is disposed also removes it from the
// registry, so m_order can change during this call.
std::optional<bool> PlayerManager::readPlaying(const QString& id, const std::shared_ptr<ShellMediaPlayer>& player)
{
    try {
        // Throwing here sends an already disposed player through the same catch as a playing()
        // call that fails.
        if (player->isDisposed())
            throw std::runtime_error("Player has been disposed");
        return player->playing();
    } catch (const std::exception& e) {
        const QString error = QString::fromUtf8(e.what());
        if (PlayerSafety::isDisposedPlayerError(error)) {
            appLogger().debug(QStringLiteral("Player %1 state read after disposal").arg(id));
            forgetPlayer(id, player);
        } else {
            appLogger().warning(QStringLiteral("Cannot read player %1 playing state: %2").arg(id, error));
        }
        return std::nullopt;
    }
}

void PlayerManager::unregisterPlayer(const QString& id, bool dispose, const std::shared_ptr<ShellMediaPlayer>& expectedPlayer)
{
    if (expectedPlayer && m_players.value(id) != expectedPlayer) {
        appLogger().debug(QStringLiteral("Skipped stale unregister for player %1; registered instance changed").arg(id));
        return;
    }
    cancelTimer(id);
    // Taken out of the tables before dispose(), so code that runs during disposal no longer finds
    // the player here. With dispose=false the registry merely gives up its reference.
    const auto player = m_players.take(id);
    m_order.removeAll(id);
    cancelSubscription(id);
    if (!player)
        return;
    if (m_active == player)
        m_active = nullptr;
    if (dispose) {
        disposeSafely(player, id, QStringLiteral("unregisterPlayer"));
        appLogger().debug(QStringLiteral("Unregistered and disposed player: %1").arg(id));
    } else {
        appLogger().debug(QStringLiteral("Unregistered player: %1 (not disposed)").arg(id));
    }
}

QCoro::Task<> PlayerManager::onWindowBlurred()
{
    // Set before the first pause, because the stop signals that the pauses cause start timers only
    // while this flag is true.
    m_backgrounded = true;
    appLogger().debug(QStringLiteral("Window blurred — applying background audio policy (backgroundAudio=%1)")
                          .arg(m_backgroundAudio ? QStringLiteral("true") : QStringLiteral("false")));
    QPointer<PlayerManager> self(this);
    const auto entries = snapshot();
    for (const auto& [id, player] : entries) {
        const bool panelVideo = id.startsWith(QLatin1String("panel_video_"));
        // With background audio off, "audio_1" is paused and "pip_video_1" plays on; with it on,
        // "audio_1" plays on too. "panel_video_1" is paused in both cases.
        const bool pause = panelVideo || (!m_backgroundAudio && !id.startsWith(QLatin1String("pip_video_")));
        if (!pause)
            continue;
        QCoro::Task<std::optional<QString>> pausing = awaitPause(player);
        const std::optional<QString> failure = co_await pausing;
        // The registry may have been destroyed during the wait, so no member may be touched before
        // this check.
        if (!self)
            co_return;
        if (failure) {
            appLogger().warning(QStringLiteral("Cannot pause player %1: %2").arg(id, *failure));
            forgetPlayer(id, player);
        }
    }
    // Covers players that were paused before the blur and so send no stop signal now. The list is
    // copied because reading a disposed player removes its id from m_order. If focus came back
    // during the pauses, the call returns without starting a timer.
    for (const QString& id : QStringList(m_order))
        startAutoDisposeTimer(id);
}

// Starts the countdown for a paused, unowned player in the background, and otherwise starts none.
// An earlier timer is cancelled first, so calling it again restarts the full delay: 300000 ms, or
// five minutes, by default.
void PlayerManager::startAutoDisposeTimer(const QString& id)
{
    cancelTimer(id);
    if (!m_backgrounded || isSurfaceOwnedPlayer(id))
        return;
    const auto player = m_players.value(id);
    if (!player)
        return;
    const std::optional<bool> playing = readPlaying(id, player);
    if (!playing || *playing)
        return;
    std::weak_ptr<ShellMediaPlayer> weak = player;
    QPointer<PlayerManager> self(this);
    std::shared_ptr<ScheduledCall> call = m_clock->callAfter(autoDisposeDelay, this, [self, id, weak] {
        if (!self)
            return;
        // The timer has fired, so its entry goes first; otherwise hasAutoDisposeTimer would go on
        // reporting it.
        self->m_timers.remove(id);
        const auto live = weak.lock();
        // Conditions are checked again because the window may have been focused, or the id given
        // to another instance, since the timer was set.
        if (!self->m_backgrounded || !live || self->m_players.value(id) != live || isSurfaceOwnedPlayer(id))
            return;
        const std::optional<bool> stillPlaying = self->readPlaying(id, live);
        if (!stillPlaying || *stillPlaying)
            return;
        appLogger().info(QStringLiteral("Auto-disposing player %1 (backgrounded >5min while paused)").arg(id));
        self->unregisterPlayer(id, true);
    });
    m_timers.insert(id, std::move(call));
}

// Ends the countdowns but resumes nothing: players paused by the blur stay paused.
void PlayerManager::onWindowFocused()
{
    m_backgrounded = false;
    appLogger().debug(QStringLiteral("Window focused — cancelling %1 auto-dispose timers").arg(m_timers.size()));
    // Empties the table before cancelling, so the loop walks a private copy that nothing else can
    // change.
    const auto timers = std::exchange(m_timers, {});
    for (const auto& timer : timers)
        timer->cancel();
}

// Pauses the video players one after another, each awaited before the next, and leaves audio
// players alone.
QCoro::Task<> PlayerManager::pauseVideoPlayers()
{
    QList<std::pair<QString, std::shared_ptr<ShellMediaPlayer>>> videos;
    for (const auto& entry : snapshot())
        if (isVideoPlayer(entry.first))
            videos.append(entry);
    if (videos.isEmpty())
        co_return;
    appLogger().info(QStringLiteral("Pausing %1 video player(s) for system suspend").arg(videos.size()));
    QPointer<PlayerManager> self(this);
    for (const auto& [id, player] : videos) {
        QCoro::Task<std::optional<QString>> pausing = awaitPause(player);
        const std::optional<QString> failure = co_await pausing;
        if (!self)
            co_return;
        if (failure) {
            appLogger().warning(QStringLiteral("Cannot pause video player %1: %2").arg(id, *failure));
            forgetPlayer(id, player);
        }
    }
    // Clears the active pointer only if it is one of these videos; an active audio player remains
    // the one to pause when another starts.
    for (const auto& entry : videos)
        if (m_active == entry.second)
            m_active = nullptr;
}

// Works from the outside in: timers and connections go first, then the tables are emptied, and
// only then are the players disposed from the copied list. Signals sent during disposal therefore
// reach no handler here.
void PlayerManager::disposeAll()
{
    appLogger().info(QStringLiteral("Disposing all players (%1)").arg(m_players.size()));
    const auto timers = std::exchange(m_timers, {});
    for (const auto& timer : timers) {
        try {
            timer->cancel();
        } catch (const std::exception& e) {
            appLogger().warning(QStringLiteral("Error canceling auto-dispose timer: ") + QString::fromUtf8(e.what()));
        }
    }
    for (const QString& id : m_subscriptions.keys())
        cancelSubscription(id);
    const auto entries = snapshot();
    m_players.clear();
    m_order.clear();
    m_active = nullptr;
    for (const auto& [id, player] : entries) {
        appLogger().debug(QStringLiteral("Disposing player: ") + id);
        disposeSafely(player, id, QStringLiteral("disposeAll"));
    }
}

// The tarvo:: qualifier is needed: without it the name would resolve to this member and call
// itself.
bool PlayerSafety::isDisposedPlayerError(const QString& error) { return tarvo::isDisposedPlayerError(error); }

bool PlayerSafety::isDisposedPlayerError(const std::exception& error)
{
    return tarvo::isDisposedPlayerError(QString::fromUtf8(error.what()));
}

// Covers two moments of failure: an exception thrown while the command is being created reaches
// the caller, while one from the running task comes after this call may have returned and goes
// through the queued call.
void PlayerSafety::safeCall(const std::function<QCoro::Task<>()>& action)
{
    try {
        QCoro::Task<> task = action();
        watchPlayerTask(std::move(task), [](const QString& error) {
            if (isDisposedPlayerError(error))
                return;
            // Nobody waits for the command: its failure is raised where the event loop reports it.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [error] { throw std::runtime_error(error.toStdString()); }, Qt::QueuedConnection);
        });
    } catch (const std::exception& e) {
        if (!isDisposedPlayerError(e))
            throw;
    }
}

void PlayerSafety::safeCall(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& e) {
        if (!isDisposedPlayerError(e))
            throw;
    }
}

// The base class is initialised before the members, so the message is built from stageName before
// it is moved into stage. Stage "hwdec" with 750 ms reads "PlayerStartupTimeout(stage: hwdec,
// timeout: 750ms)".
PlayerStartupTimeout::PlayerStartupTimeout(QString stageName, std::chrono::milliseconds limit)
    : std::runtime_error(QStringLiteral("PlayerStartupTimeout(stage: %1, timeout: %2ms)").arg(stageName).arg(limit.count()).toStdString()),
      stage(std::move(stageName)), timeout(limit)
{
}

namespace {

// Shared by the step, the timer and the waiter, because the step may finish after the waiter has
// given up and gone.
struct StartupGuardState {
    OneShotSignal done;
    bool finished = false;
    std::exception_ptr error;
};

QCoro::Task<> runGuardedStep(QCoro::Task<> step, std::shared_ptr<StartupGuardState> state)
{
    try {
        co_await step;
    } catch (...) {
        state->error = std::current_exception();
    }
    // Set before the signal, since the woken waiter reads this flag to tell a finished step from
    // an expired limit. A failed step counts as finished too.
    state->finished = true;
    state->done.complete();
}

} // namespace

// Races the step against a timer; both complete the same signal, and the flag decides which came
// first. After a timeout, a later error of the step is stored in the state but reaches nobody.
QCoro::Task<> guardPlayerStartupStep(QCoro::Task<> step, QString stage, std::chrono::milliseconds timeout, std::shared_ptr<Clock> clock)
{
    auto state = std::make_shared<StartupGuardState>();
    QCoro::Task<> running = runGuardedStep(std::move(step), state);
    std::unique_ptr<ScheduledCall> limit;
    // A step that completed without suspending needs no timer.
    if (!state->finished)
        limit = clock->callAfter(timeout, QCoreApplication::instance(), [state] { state->done.complete(); });
    QCoro::Task<> waiting = state->done.wait();
    co_await waiting;
    if (!state->finished)
        throw PlayerStartupTimeout(stage, timeout);
    // Rethrows the step's own exception, so callers can still catch it by its original type.
    if (state->error)
        std::rethrow_exception(state->error);
}

} // namespace tarvo
