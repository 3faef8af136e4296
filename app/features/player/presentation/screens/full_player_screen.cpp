/*
 * Runs the playback of one download on a full-window page, from getting a player to giving it up.
 * start() either makes a player and loads the file into it, or takes over one that is already
 * running. Commands go to the player through safePlayer(), and their values go into shared
 * providers, which savePrefs() and the held values read back. finishClosing() saves, reports the
 * result and closes, while the destructor settles the player's registration. The coroutines can
 * outlast the screen, so they test a QPointer to it, mostly together with m_disposed, after
 * waiting.
 */
#include "features/player/presentation/screens/full_player_screen.h"
#include "core/services/backend_providers.h"

#include "core/errors/app_exception.h"
#include "core/l10n/l10n.h"
#include "core/logging/app_logger.h"
#include "core/platform/shell_media_player.h"
#include "core/providers/provider_container.h"
#include "core/services/player_manager.h"
#include "core/theme/app_typography.h"
#include "core/widgets/app_snack_bar.h"
#include "core/services/player_hardware_decode_service.h"
#include "features/player/data/player_prefs_service.h"
#include "features/player/data/watch_progress_service.h"
#include "features/player/domain/services/player_playback_calculators.h"
#include "features/player/presentation/providers/player_providers.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QFileInfo>

#include <cmath>

namespace tarvo {

using namespace std::chrono_literals;

// Only the timers are set up here, and m_player stays empty until start(). The preferences timer
// is single-shot, so restarting it puts the save off and a run of quick changes ends in one save.
// start() must be called once the derived object is built, because it asks the virtual
// keepsPlayerPrefs().
FullPlayerScreen::FullPlayerScreen(ProviderContainer& container, PlayerScreenLaunch launch, PlayerScreenHooks hooks,
                                   QString prefix, QWidget* parent)
    : QWidget(parent), m_container(container), m_launch(std::move(launch)), m_hooks(std::move(hooks)),
      m_prefix(std::move(prefix))
{
    setFocusPolicy(Qt::StrongFocus);
    m_prefsTimer.setSingleShot(true);
    m_prefsTimer.setInterval(kPrefsSaveDelay);
    connect(&m_prefsTimer, &QTimer::timeout, this, [this] {
        // A QCoro task starts at once and runs on after its Task object is gone, so dropping it
        // means that nobody waits for the save, not that the save is cancelled. The other unused
        // tasks in this class rely on the same thing.
        QCoro::Task<> saving = savePrefs();
        Q_UNUSED(saving);
    });
    m_progressTimer.setInterval(kProgressInterval);
    connect(&m_progressTimer, &QTimer::timeout, this, &FullPlayerScreen::saveWatchProgress);
}

FullPlayerScreen::~FullPlayerScreen()
{
    // QPointers to the screen are cleared only when the base destructor runs, so until then this
    // flag is what turns late callbacks away.
    m_disposed = true;
    m_progressTimer.stop();
    m_prefsTimer.stop();
    QObject::disconnect(m_completion);
    if (!m_player)
        return;
    PlayerManager& manager = m_container.read(playerManagerProvider);
    const QString mediaId = QString::number(m_launch.download.id);
    if (m_handedOff) {
        // The surface that took the player keeps it alive under its own id.
        manager.unregisterPlayer(registryId(), false, m_player);
        if (!m_handoffRegistryId.isEmpty())
            manager.registerPlayer(m_handoffRegistryId, m_player);
        return;
    }
    // A screen that replaced this one for the same download keeps its own player and claim.
    manager.unregisterPlayer(registryId(), true, m_player);
    // The claim is released only when no player is left under this id. One that is still there
    // belongs to the successor, whose claim has the same media id and would be lost.
    PlaybackSurfaceSessionNotifier& session = m_container.read(playbackSurfaceSessionProvider);
    if (!manager.player(registryId()))
        session.release(PlaybackSurfaceKind::expanded, mediaId);
}

// With the prefix "audio_" and download 42 the id is "audio_42". The prefix is more than a key:
// other methods compare it with "audio_" and "video_" to choose messages and log lines.
QString FullPlayerScreen::registryId() const
{
    return m_prefix + QString::number(m_launch.download.id);
}

// Both paths register the player under registryId(), but they become ready at different times. A
// new player is ready at the end of load(), after its file has been opened. An adopted one is
// marked ready at once, and its seek and play state follow on the next turn of the event loop.
void FullPlayerScreen::start()
{
    const QString mediaId = QString::number(m_launch.download.id);
    if (m_hooks.readFullscreen)
        m_container.read(isFullscreenProvider).set(m_hooks.readFullscreen());
    PlayerManager& manager = m_container.read(playerManagerProvider);
    // Kept for loadPrefs(), which applies the saved speed, volume and tracks only to a player made
    // here. An adopted player goes on with the values it is already using.
    m_ownPlayer = !m_launch.player;
    if (m_ownPlayer) {
        m_player = m_container.read(mediaPlayerFactoryProvider)();
        manager.registerPlayer(registryId(), m_player);
        beforePlayerCreated(m_player);
        applyDecodingAndLoad();
    } else {
        m_player = m_launch.player;
        beforePlayerCreated(m_player);
        m_ready = true;
        manager.registerPlayer(registryId(), m_player);
        appLogger().info(m_prefix == QStringLiteral("audio_")
                             ? QStringLiteral("AudioPlayerScreen: Using existing player from mini player")
                             : QStringLiteral("%1: Using existing player from PiP").arg(QString::fromLatin1(metaObject()->className()).section(QStringLiteral("::"), -1)));
        startLifecycleTracking();
        QPointer<FullPlayerScreen> self(this);
        // By the time this runs the screen may have been destroyed or be on its way out, hence
        // both tests before the player is touched.
        QTimer::singleShot(0, this, [self] {
            if (!self || self->m_disposed)
                return;
            self->syncFromPlayer();
            QCoro::Task<> preparing = self->prepareAdoptedPlayer();
            Q_UNUSED(preparing);
        });
    }
    QPointer<FullPlayerScreen> self(this);
    QTimer::singleShot(0, this, [self, mediaId] {
        if (self && !self->m_disposed)
            self->m_container.read(playbackSurfaceSessionProvider).claim(PlaybackSurfaceKind::expanded, mediaId);
    });
    if (keepsPlayerPrefs()) {
        QCoro::Task<> prefs = loadPrefs();
        Q_UNUSED(prefs);
        watchPrefs();
    }
    focusSoon();
}

void FullPlayerScreen::focusSoon()
{
    QPointer<FullPlayerScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->setFocus(Qt::OtherFocusReason);
    });
}

void FullPlayerScreen::applyDecodingAndLoad()
{
    const bool hardware = m_container.read(hardwareDecodeEnabledProvider).state();
    // Not awaited: the engine takes the decoder choice before anything sent after it, the file
    // included, and the open waits for the view's render context instead.
    QCoro::Task<> applying = PlayerHardwareDecodeService::apply(m_player, hardware);
    Q_UNUSED(applying);
    // The engine's output must be drawing before the file opens: a view that is not yet on screen
    // (no render context) leaves the engine waiting for its first frame.
    QPointer<FullPlayerScreen> self(this);
    whenOutputDraws([self] {
        if (!self || self->m_disposed)
            return;
        QCoro::Task<> loading = self->prepareAndLoad();
        Q_UNUSED(loading);
    });
}

// Calls proceed once, as soon as the widget is visible, checking every 20 ms. If it is visible
// already, proceed runs inside this call. If the screen is destroyed or disposed while waiting,
// proceed is never called.
void FullPlayerScreen::whenOutputDraws(std::function<void()> proceed)
{
    // The screen and the callback are parameters, not captures, for a reason. A coroutine's
    // parameters are copied into its frame, but a lambda's captures stay in the lambda object,
    // which is gone when this function returns while the loop may still be waiting.
    auto waiting = [](QPointer<FullPlayerScreen> self, std::function<void()> then) -> QCoro::Task<> {
        while (self && !self->m_disposed && !self->isVisible()) {
            QCoro::Task<> pause = QCoro::sleepFor(20ms);
            co_await pause;
        }
        if (self && !self->m_disposed)
            then();
    };
    QCoro::Task<> watching = waiting(QPointer<FullPlayerScreen>(this), std::move(proceed));
    Q_UNUSED(watching);
}

// prepareEngine() is awaited to its end before load() starts, so whatever a derived screen sets up
// on the player is in place when the file opens.
QCoro::Task<> FullPlayerScreen::prepareAndLoad()
{
    QPointer<FullPlayerScreen> self(this);
    QCoro::Task<> preparing = prepareEngine(m_player);
    co_await preparing;
    if (!self || m_disposed)
        co_return;
    QCoro::Task<> loading = load();
    co_await loading;
}

// The order is open, seek, play, so playback does not start at the beginning and then jump to the
// resume position. m_ready, the lifecycle tracking and loaded() come last and are reached only if
// all of that worked. A missing file ends in loadFailed() before the engine is asked to open
// anything.
QCoro::Task<> FullPlayerScreen::load()
{
    QPointer<FullPlayerScreen> self(this);
    const DownloadEntity download = m_launch.download;
    const QString path = download.savePath + QStringLiteral("/") + download.filename;
    if (!QFileInfo::exists(path)) {
        const QString message = QStringLiteral("File not found: ") + download.filename;
        showError(l10n(m_prefix == QStringLiteral("video_") ? QStringLiteral("player.videoFileMissing") : QStringLiteral("player.audioFileMissing"),
                       {{QStringLiteral("file"), download.filename}}));
        Q_EMIT loadFailed(message);
        co_return;
    }
    // This copy shares ownership, so the player object outlives the awaits below even if the
    // screen is destroyed in the meantime.
    std::shared_ptr<ShellMediaPlayer> player = m_player;
    try {
        QCoro::Task<> opening = player->open(path);
        co_await opening;
        if (!self || m_disposed)
            co_return;
        QCoro::Task<> resuming = applyInitialResume();
        co_await resuming;
        if (!self || m_disposed)
            co_return;
        syncFromPlayer();
        if (m_prefix == QStringLiteral("video_"))
            m_container.read(analyticsServiceProvider)
                .track(QStringLiteral("video_play"), {{QStringLiteral("platform"), download.platform}});
        if (m_launch.autoPlay) {
            QCoro::Task<> playing = player->play();
            co_await playing;
            if (!self || m_disposed)
                co_return;
            syncFromPlayer();
        }
        m_ready = true;
        m_container.read(currentMediaProvider).set(path);
        // The video screen writes its own line once its picture is set up.
        if (m_prefix == QStringLiteral("audio_"))
            appLogger().info(QStringLiteral("Audio loaded successfully: ") + download.filename);
        startLifecycleTracking();
        onLoaded();
        Q_EMIT loaded();
    } catch (const std::exception& e) {
        // A player disposed during a pending call is treated as the screen having been left, not
        // as a bad file, so no error is logged or shown and loadFailed() is not sent.
        if (PlayerSafety::isDisposedPlayerError(e) || !self)
            co_return;
        const bool audio = m_prefix == QStringLiteral("audio_");
        appLogger().error(audio ? QStringLiteral("Failed to load audio") : QStringLiteral("Failed to load video"), readableMessage(e));
        showError((audio ? QStringLiteral("Failed to load audio: ") : QStringLiteral("Failed to load video: ")) + readableMessage(e));
        Q_EMIT loadFailed(readableMessage(e));
    }
}

QCoro::Task<> FullPlayerScreen::applyInitialResume()
{
    if (m_launch.initialPositionMs) {
        QCoro::Task<> seeking = seekToResume(*m_launch.initialPositionMs, QStringLiteral("handoff"));
        co_await seeking;
        co_return;
    }
    try {
        const std::optional<WatchProgress> progress = m_container.read(watchProgressServiceProvider).getProgress(m_launch.download.id);
        // Near the end, or hardly begun: from the start.
        if (!progress || progress->fraction() >= 0.9 || progress->positionMs <= kMinimumResumeMs)
            co_return;
        QCoro::Task<> seeking = seekToResume(progress->positionMs, QStringLiteral("saved progress"));
        co_await seeking;
    } catch (const std::exception& e) {
        appLogger().debug(QStringLiteral("Failed to apply saved watch progress: ") + readableMessage(e));
    }
}

// Moves the player to a resume position and checks once where it landed. Targets up to
// kMinimumResumeMs are ignored, and a player already within kResumeToleranceMs of the target is
// not moved, which spares an adopted player a needless jump. Only a landing short of the target
// leads to a second seek. The result of that one is not checked, so this cannot loop.
QCoro::Task<> FullPlayerScreen::seekToResume(qint64 targetMs, QString source)
{
    if (targetMs <= kMinimumResumeMs)
        co_return;
    QPointer<FullPlayerScreen> self(this);
    std::shared_ptr<ShellMediaPlayer> player = m_player;
    if (std::llabs(player->positionMs() - targetMs) <= kResumeToleranceMs) {
        syncFromPlayer();
        co_return;
    }
    QCoro::Task<> seeking = player->seek(targetMs);
    co_await seeking;
    if (!self || m_disposed)
        co_return;
    syncFromPlayer();
    QTimer wait;
    wait.setSingleShot(true);
    wait.start(90ms);
    co_await qCoro(wait).waitForTimeout();
    if (!self || m_disposed)
        co_return;
    // A seek before the file settled can land short: once more.
    if (player->positionMs() + kResumeToleranceMs < targetMs) {
        QCoro::Task<> again = player->seek(targetMs);
        co_await again;
        if (!self || m_disposed)
            co_return;
        syncFromPlayer();
    }
    appLogger().info(QStringLiteral("%1: auto-resumed %2 at %3s").arg(m_prefix == QStringLiteral("video_") ? QStringLiteral("VideoPlayerScreen") : QStringLiteral("AudioPlayerScreen"), source).arg(targetMs / 1000));
}

// Brings an adopted player to the position and play state the launch asks for. If a step throws,
// the whole sequence is tried once more after 120 ms. A second failure is only logged, and
// loaded() is then not sent. A player that was disposed ends the attempts without a log line.
QCoro::Task<> FullPlayerScreen::prepareAdoptedPlayer()
{
    QPointer<FullPlayerScreen> self(this);
    std::shared_ptr<ShellMediaPlayer> player = m_player;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The message is carried out of the handler because C++ does not allow co_await inside a
        // catch block, and the retry has to wait.
        QString failure;
        try {
            if (m_launch.initialPositionMs) {
                QCoro::Task<> seeking = seekToResume(*m_launch.initialPositionMs, QStringLiteral("handoff"));
                co_await seeking;
            }
            if (!self || m_disposed)
                co_return;
            if (m_launch.autoPlay) {
                QCoro::Task<> playing = player->play();
                // The player may arrive in either state, so a launch without autoPlay pauses one
                // that is still running.
                co_await playing;
            } else if (player->playing()) {
                QCoro::Task<> pausing = player->pause();
                co_await pausing;
            }
            if (!self || m_disposed)
                co_return;
            syncFromPlayer();
            onLoaded();
            Q_EMIT loaded();
            co_return;
        } catch (const std::exception& e) {
            failure = readableMessage(e);
        }
        if (!self || m_disposed || PlayerSafety::isDisposedPlayerError(failure))
            co_return;
        if (attempt == 0) {
            appLogger().warning(handoffLogName() + QStringLiteral(" handoff retry after player error: ") + failure);
            QTimer wait;
            wait.setSingleShot(true);
            wait.start(120ms);
            co_await qCoro(wait).waitForTimeout();
            if (!self || m_disposed)
                co_return;
        } else {
            appLogger().error(handoffLogName() + QStringLiteral(" handoff failed"), failure);
        }
    }
}

QString FullPlayerScreen::handoffLogName() const
{
    return m_prefix == QStringLiteral("audio_") ? QStringLiteral("AudioPlayerScreen: mini player")
                                                 : QStringLiteral("VideoPlayerScreen: PiP");
}

// Copies the player's state into the providers. A duration of 0 is left out, so the last known
// length stays until the engine reports a real one. Volume changes scale on the way: 80 in the
// player becomes 0.8 in the provider.
void FullPlayerScreen::syncFromPlayer()
{
    if (m_disposed || !m_player || m_player->isDisposed())
        return;
    m_container.read(playerPositionProvider).set(std::chrono::milliseconds(m_player->positionMs()));
    if (m_player->durationMs() > 0)
        m_container.read(playerDurationProvider).set(std::chrono::milliseconds(m_player->durationMs()));
    m_container.read(playbackSpeedProvider).set(m_player->rate());
    m_container.read(playerVolumeProvider).set(m_player->volume() / 100.0);
    m_container.read(currentAudioTrackProvider).set(m_player->selectedTrack(TrackKind::audio));
    m_container.read(currentSubtitleTrackProvider).set(m_player->selectedTrack(TrackKind::subtitle));
}

// Preferences are stored by the download's URL, so a download without one neither loads nor saves
// any. Speed and volume of 1.0, a subtitle size of 32.0 and a delay of 0 count as nothing to
// apply. The subtitle size and delay go only into providers here, so they are restored for an
// adopted player too.
QCoro::Task<> FullPlayerScreen::loadPrefs()
{
    const QString url = m_launch.download.url;
    if (url.isEmpty())
        co_return;
    QPointer<FullPlayerScreen> self(this);
    const bool own = m_ownPlayer;
    try {
        QCoro::Task<std::optional<PlayerPrefs>> reading = m_container.read(playerPrefsServiceProvider).getPrefs(url);
        const std::optional<PlayerPrefs> prefs = co_await reading;
        if (!self || m_disposed || !prefs)
            co_return;
        if (own && prefs->speed != 1.0) {
            const double speed = prefs->speed;
            safePlayer([speed](ShellMediaPlayer& p) { return p.setRate(speed); });
            m_container.read(playbackSpeedProvider).set(speed);
        }
        if (own && prefs->volume != 1.0) {
            const double volume = prefs->volume;
            safePlayer([volume](ShellMediaPlayer& p) { return p.setVolume(volume * 100.0); });
            m_container.read(playerVolumeProvider).set(volume);
        }
        if (prefs->subtitleFontSize != 32.0)
            m_container.read(subtitleFontSizeProvider).set(prefs->subtitleFontSize);
        if (prefs->subtitleDelay != 0)
            m_container.read(subtitleDelayProvider).set(prefs->subtitleDelay);
        if (own)
            restoreTracks(*prefs);
        appLogger().debug(QStringLiteral("Player prefs loaded for ") + m_launch.download.filename);
    } catch (const std::exception& e) {
        appLogger().debug(QStringLiteral("Failed to load player prefs: ") + readableMessage(e));
    }
}

// Selects the saved subtitle and audio tracks once the engine has listed the file's tracks: at
// once if it already has, otherwise on the first tracksChanged with a list that is not empty. A
// saved id that is not in the list is skipped without affecting the other one.
void FullPlayerScreen::restoreTracks(const PlayerPrefs& prefs)
{
    // A missing id and the id "no" both come out as no wish, so a saved "no" leaves the selection
    // alone and does not switch the track off.
    const auto wanted = [](const std::optional<QString>& id) { return id && *id != QStringLiteral("no") ? id : std::nullopt; };
    const std::optional<QString> subtitle = wanted(prefs.subtitleTrackId);
    const std::optional<QString> audio = wanted(prefs.audioTrackId);
    if ((!subtitle && !audio) || !m_player)
        return;
    QPointer<FullPlayerScreen> self(this);
    auto apply = [self, subtitle, audio] {
        if (!self || self->m_disposed || !self->m_player || self->m_player->isDisposed())
            return;
        const std::pair<TrackKind, std::optional<QString>> wishes[] = {{TrackKind::subtitle, subtitle}, {TrackKind::audio, audio}};
        for (const auto& [kind, id] : wishes) {
            if (!id)
                continue;
            const QList<MediaTrack> tracks = self->m_player->tracks(kind);
            // A track that is gone leaves the engine's own choice.
            if (std::none_of(tracks.begin(), tracks.end(), [&id = id](const MediaTrack& t) { return t.id == *id; }))
                continue;
            const TrackChoice choice{*id, false};
            const TrackKind k = kind;
            self->safePlayer([k, choice](ShellMediaPlayer& p) { return p.selectTrack(k, choice); });
            (kind == TrackKind::audio ? self->m_container.read(currentAudioTrackProvider) : self->m_container.read(currentSubtitleTrackProvider))
                .set(choice);
        }
    };
    const std::shared_ptr<ShellMediaPlayer> player = m_player;
    // One kind of track is enough to count as listed. A file with nothing but video tracks
    // therefore ends the wait too, and the wishes are then skipped as not found.
    auto listed = [player] {
        return !player->isDisposed() && (!player->tracks(TrackKind::audio).isEmpty() || !player->tracks(TrackKind::subtitle).isEmpty() ||
                                         !player->tracks(TrackKind::video).isEmpty());
    };
    if (listed()) {
        apply();
        return;
    }
    // The first list of the file's tracks (the engine publishes an empty one before the file opens).
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(m_player.get(), &ShellMediaPlayer::tracksChanged, this, [connection, apply, listed] {
        if (!listed())
            return;
        // Disconnected before the tracks are applied, so this runs for one list only. Later list
        // changes would otherwise put the saved tracks back over a choice the user has made since.
        QObject::disconnect(*connection);
        apply();
    });
}

// A change to one of these six values starts the save countdown again, whether it came from the
// user, from syncFromPlayer() or from loadPrefs(). The providers belong to the container and can
// outlive the screen; passing this as the context ends the connections with it.
void FullPlayerScreen::watchPrefs()
{
    auto restart = [this] {
        if (!m_disposed && !m_launch.download.url.isEmpty())
            m_prefsTimer.start();
    };
    connect(&m_container.read(playbackSpeedProvider), &ValueHolderBase::changed, this, restart);
    connect(&m_container.read(playerVolumeProvider), &ValueHolderBase::changed, this, restart);
    connect(&m_container.read(subtitleFontSizeProvider), &ValueHolderBase::changed, this, restart);
    connect(&m_container.read(subtitleDelayProvider), &ValueHolderBase::changed, this, restart);
    connect(&m_container.read(currentAudioTrackProvider), &ValueHolderBase::changed, this, restart);
    connect(&m_container.read(currentSubtitleTrackProvider), &ValueHolderBase::changed, this, restart);
}

// After this the end of the file no longer reaches onCompleted(), so the queue does not move on by
// itself. startLifecycleTracking() would connect it again.
void FullPlayerScreen::stopFollowingCompletion()
{
    QObject::disconnect(m_completion);
}

QCoro::Task<> FullPlayerScreen::savePrefsNow()
{
    // A countdown still running would save the same values a second time.
    m_prefsTimer.stop();
    QCoro::Task<> saving = savePrefs();
    co_await saving;
}

// Takes the values from the providers, not from the player, so a disposed player does not prevent
// the save. They are all read before the wait, and changes made during it belong to the next save.
// An empty track id leaves its preference unset. m_prefsSaves counts the saves that were started,
// whatever their outcome.
QCoro::Task<> FullPlayerScreen::savePrefs()
{
    if (m_disposed || m_launch.download.url.isEmpty() || !keepsPlayerPrefs())
        co_return;
    PlayerPrefs prefs;
    prefs.speed = m_container.read(playbackSpeedProvider).value();
    prefs.volume = m_container.read(playerVolumeProvider).value();
    const TrackChoice subtitle = m_container.read(currentSubtitleTrackProvider).value();
    const TrackChoice audio = m_container.read(currentAudioTrackProvider).value();
    if (!subtitle.id.isEmpty())
        prefs.subtitleTrackId = subtitle.id;
    if (!audio.id.isEmpty())
        prefs.audioTrackId = audio.id;
    prefs.subtitleFontSize = m_container.read(subtitleFontSizeProvider).value();
    prefs.subtitleDelay = m_container.read(subtitleDelayProvider).value();
    ++m_prefsSaves;
    QCoro::Task<> saving = m_container.read(playerPrefsServiceProvider).savePrefs(m_launch.download.url, prefs);
    co_await saving;
}

// Starts the regular progress saves and follows the end of the file. The old connection is dropped
// first, since a second call would otherwise have the end handled twice. m_completionHandled lets
// one end through and opens again when the player reports completed as false, for instance when
// the file is played again.
void FullPlayerScreen::startLifecycleTracking()
{
    m_progressTimer.start();
    QObject::disconnect(m_completion);
    if (!m_player)
        return;
    m_completionHandled = false;
    m_completion = connect(m_player.get(), &ShellMediaPlayer::completedChanged, this, [this](bool completed) {
        if (!completed) {
            m_completionHandled = false;
            return;
        }
        if (m_disposed || m_completionHandled)
            return;
        m_completionHandled = true;
        // Queued: the player's own signal must not see its screen replaced inside it.
        QPointer<FullPlayerScreen> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && !self->m_disposed)
                self->onCompleted();
        });
    });
}

// Used by the timer and also before skipping and closing, so a failure is swallowed and those go
// on. Without a known duration nothing is written, which leaves the stored progress as it was.
void FullPlayerScreen::saveWatchProgress()
{
    if (m_disposed || !m_player || m_player->isDisposed())
        return;
    try {
        const qint64 duration = m_player->durationMs();
        if (duration <= 0)
            return;
        m_container.read(watchProgressServiceProvider)
            .savePosition(m_launch.download.id, std::chrono::milliseconds(m_player->positionMs()), std::chrono::milliseconds(duration));
    } catch (const std::exception&) {
    }
}

// A failure in the progress service must not hold up the queue, so it is dropped here. If the
// queue has no next item, the screen simply stays open on the finished file.
void FullPlayerScreen::onCompleted()
{
    try {
        m_container.read(watchProgressServiceProvider).onPlaybackEnd(m_launch.download.id);
    } catch (const std::exception&) {
    }
    saveWatchProgress();
    const std::optional<DownloadEntity> next = m_container.read(playbackQueueProvider).next();
    if (next && !m_disposed)
        navigateTo(*next);
}

void FullPlayerScreen::skipNext()
{
    if (m_disposed)
        return;
    saveWatchProgress();
    if (const std::optional<DownloadEntity> next = m_container.read(playbackQueueProvider).next())
        navigateTo(*next);
}

void FullPlayerScreen::skipPrevious()
{
    if (m_disposed)
        return;
    saveWatchProgress();
    if (const std::optional<DownloadEntity> previous = m_container.read(playbackQueueProvider).previous())
        navigateTo(*previous);
}

// The stop is sent but not awaited. The hook comes last because it may replace this screen, and
// nothing of the screen is used after it.
void FullPlayerScreen::navigateTo(const DownloadEntity& item)
{
    safePlayer([](ShellMediaPlayer& p) { return p.stop(); });
    if (m_hooks.openQueueItem)
        m_hooks.openQueueItem(item);
}

// If the player is gone or disposed, position and playing keep the defaults of
// PlayerHandoffResult. resume is false after a handoff, because the player then belongs to another
// surface and is not the receiver's to restart.
PlayerHandoffResult FullPlayerScreen::handoffResult() const
{
    PlayerHandoffResult result;
    if (m_player && !m_player->isDisposed()) {
        result.positionMs = m_player->positionMs();
        result.playing = m_player->playing();
    }
    result.resume = !m_handedOff;
    return result;
}

QCoro::Task<> FullPlayerScreen::closeScreen()
{
    QCoro::Task<> closing = finishClosing(true);
    co_await closing;
}

QCoro::Task<> FullPlayerScreen::closeForReplacement()
{
    QCoro::Task<> closing = finishClosing(false);
    co_await closing;
}

// m_closing admits one caller, so a second close request during the waits below does nothing.
// closeForReplacement() passes false to leave the fullscreen state and the controls as they are
// for the screen that follows.
QCoro::Task<> FullPlayerScreen::finishClosing(bool leaveFullscreen)
{
    if (m_disposed || m_closing)
        co_return;
    m_closing = true;
    QPointer<FullPlayerScreen> self(this);
    saveWatchProgress();
    m_prefsTimer.stop();
    QCoro::Task<> saving = savePrefs();
    co_await saving;
    if (!self)
        co_return;
    // Taken before the pause, because afterwards playing would be false and the receiver could not
    // tell that the file had been running.
    const PlayerHandoffResult result = handoffResult();
    safePlayer([](ShellMediaPlayer& p) { return p.pause(); });
    if (leaveFullscreen) {
        if (m_hooks.readFullscreen && m_hooks.readFullscreen() && m_hooks.setFullscreen) {
            QCoro::Task<bool> leaving = m_hooks.setFullscreen(false);
            co_await leaving;
            if (!self)
                co_return;
        }
        m_container.read(showControlsProvider).set(true);
        m_container.read(isFullscreenProvider).set(false);
    }
    if (m_closed)
        co_return;
    m_closed = true;
    // Position and playing come from before the pause, but resume is worked out again, so a
    // handoff made while leaving fullscreen still counts.
    Q_EMIT finished(PlayerHandoffResult{result.positionMs, result.playing, !m_handedOff});
    close();
}

// Sends a command without waiting for it, so on return the player may not have carried it out yet.
// With no player, or a disposed one, the command is dropped silently.
void FullPlayerScreen::safePlayer(std::function<QCoro::Task<>(ShellMediaPlayer&)> action)
{
    if (m_disposed || !m_player || m_player->isDisposed())
        return;
    std::shared_ptr<ShellMediaPlayer> player = m_player;
    try {
        // The call holds its own share of the player and its own copy of the action, so neither
        // depends on the screen or on this function's arguments.
        const std::function<QCoro::Task<>()> call = [player, action] { return action(*player); };
        PlayerSafety::safeCall(call);
    } catch (const std::exception& e) {
        appLogger().warning(QStringLiteral("Player command failed: ") + readableMessage(e));
    }
}

// The held values come from the providers. Right after seekTo() this is already the new target,
// even while the engine is still on its way there.
qint64 FullPlayerScreen::heldPositionMs() const
{
    return m_container.read(playerPositionProvider).value().count();
}

qint64 FullPlayerScreen::heldDurationMs() const
{
    return m_container.read(playerDurationProvider).value().count();
}

double FullPlayerScreen::heldVolume() const
{
    return m_container.read(playerVolumeProvider).value();
}

double FullPlayerScreen::heldSpeed() const
{
    return m_container.read(playbackSpeedProvider).value();
}

bool FullPlayerScreen::playerPlaying() const
{
    return m_player && !m_player->isDisposed() && m_player->playing();
}

void FullPlayerScreen::togglePlayPause()
{
    safePlayer([](ShellMediaPlayer& p) { return p.playOrPause(); });
}

// A target before the start becomes 0, so stepping back 10 s from 4 s lands at the beginning. The
// provider is set without waiting for the player, so a caller that steps from heldPositionMs()
// builds on the new position.
void FullPlayerScreen::seekTo(qint64 positionMs)
{
    const qint64 target = std::max<qint64>(0, positionMs);
    safePlayer([target](ShellMediaPlayer& p) { return p.seek(target); });
    m_container.read(playerPositionProvider).set(std::chrono::milliseconds(target));
}

void FullPlayerScreen::changeVolume(double fraction)
{
    const double value = std::clamp(fraction, 0.0, 1.0);
    safePlayer([value](ShellMediaPlayer& p) { return p.setVolume(value * 100.0); });
    m_container.read(playerVolumeProvider).set(value);
}

void FullPlayerScreen::changeSpeed(double rate)
{
    safePlayer([rate](ShellMediaPlayer& p) { return p.setRate(rate); });
    m_container.read(playbackSpeedProvider).set(rate);
}

// Chapter starts are in seconds and player positions in milliseconds, so a chapter at 12.5 becomes
// a seek to 12500. After the last chapter there is no next start and nothing happens.
void FullPlayerScreen::seekToNextChapter()
{
    const QList<ChapterInfo> chapters = m_launch.download.chapters();
    if (chapters.isEmpty())
        return;
    if (const std::optional<double> start = PlayerChapterService::getNextChapterStart(chapters, heldPositionMs() / 1000.0))
        seekTo(std::llround(*start * 1000.0));
}

// Goes to the latest chapter that began more than 3 seconds ago, so a second press soon after the
// first moves on to the one before. With chapters at 0, 60 and 120, position 125 goes to 120, and
// 122 goes to 60 because 120 is not below 119. The backward walk relies on the chapters being in
// order of start time.
void FullPlayerScreen::seekToPreviousChapter()
{
    const QList<ChapterInfo> chapters = m_launch.download.chapters();
    if (chapters.isEmpty())
        return;
    const double position = heldPositionMs() / 1000.0;
    for (auto it = chapters.crbegin(); it != chapters.crend(); ++it) {
        if (it->startTime < position - 3.0) {
            seekTo(std::llround(it->startTime * 1000.0));
            return;
        }
    }
    seekTo(0);
}

// The digit is the number of tenths: "7" in a file of 200000 ms seeks to 140000. Empty text counts
// as 0 and goes to the start, while text beginning with another character does nothing.
void FullPlayerScreen::seekToTenth(const QString& text)
{
    const int digit = (!text.isEmpty() && text.at(0).isDigit()) ? text.at(0).digitValue() : 0;
    if (!text.isEmpty() && !text.at(0).isDigit())
        return;
    seekTo(std::llround(double(digit) * double(heldDurationMs()) / 10.0));
}

// Without a visible screen the message is dropped. load() sends loadFailed() as well, so its
// listeners still learn of the failure.
void FullPlayerScreen::showError(const QString& text)
{
    if (!m_disposed && isVisible())
        AppSnackBar::error(this, text);
}

// Gives true when the fade has ended with the screen still there, and false when the screen was
// destroyed during it. On true the page stays transparent with its parts hidden until
// undoHandoffFade() is called.
QCoro::Task<bool> FullPlayerScreen::fadeOutForHandoff()
{
    QPointer<FullPlayerScreen> self(this);
    // The page fades as a still of itself: an effect over the live parts would nest the bars' own
    // fades inside it, which the widget painter cannot draw, and the picture stops for the card anyway.
    auto* cover = new QLabel(this);
    cover->setObjectName(QStringLiteral("player_handoff_fade"));
    // Taken before the parts are hidden, or the still would show an empty page. The cover itself
    // is not in it, since a child added to a visible widget stays hidden until it is shown.
    cover->setPixmap(grab());
    cover->setScaledContents(true);
    cover->setGeometry(rect());
    m_fadeCover = cover;
    m_hiddenForFade.clear();
    for (QObject* child : children()) {
        auto* part = qobject_cast<QWidget*>(child);
        // Only parts that are showing are recorded, so undoing the fade does not reveal something
        // that was hidden before. Child windows are left alone because they are not painted inside
        // the page.
        if (part && part != cover && !part->isWindow() && part->isVisible()) {
            m_hiddenForFade << part;
            part->hide();
        }
    }
    cover->show();
    cover->raise();
    auto* effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(1.0);
    setGraphicsEffect(effect);
    const int duration = AppTransitions::durationMs(AppTransitions::standardMs);
    if (duration <= 0) {
        // No animation asked for: a fade of no length ends inside its own start, before anything
        // could wait for its end.
        effect->setOpacity(0.0);
        co_return true;
    }
    auto* fade = new QPropertyAnimation(effect, "opacity", this);
    fade->setDuration(duration);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    // The page's ease-out entrance run backwards: slow to leave full sight, quick at the end.
    QEasingCurve easeOutBackwards(QEasingCurve::BezierSpline);
    easeOutBackwards.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(1.0, 1.0), QPointF(1.0, 1.0));
    fade->setEasingCurve(easeOutBackwards);
    // Kept until it has been awaited: a deleted animation would take the wake-up with it.
    fade->start();
    co_await qCoro(fade, &QAbstractAnimation::finished);
    if (!self)
        co_return false;
    // Deleted later, not at once, because the coroutine can be resumed from inside the animation's
    // own finished signal.
    fade->deleteLater();
    co_return true;
}

// Brings the page back when it is needed after the fade. Removing the effect also deletes it, as
// the widget owns it. The recorded parts are shown again before the cover goes, so no empty page
// appears in between, and parts destroyed in the meantime are skipped through their QPointers.
void FullPlayerScreen::undoHandoffFade()
{
    setGraphicsEffect(nullptr);
    for (const QPointer<QWidget>& part : std::as_const(m_hiddenForFade)) {
        if (part)
            part->show();
    }
    m_hiddenForFade.clear();
    delete m_fadeCover.data();
}

} // namespace tarvo
