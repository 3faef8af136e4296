/*
 * Puts the playback core on top of a provider container and defines the providers that the
 * player's screens and the core read. Nearly all of the core's methods look their provider up in
 * the container on every call, so the queue, overlays, session and progress live there and the
 * core itself stores just the last session it saw. Changes come back the other way: the
 * constructor relays the notifiers' signals as the core's own, and listeners then ask the getters
 * for the new values. New players come from a factory, and their engine settings are started in
 * the background, without the caller waiting for them.
 */
#include "features/player/presentation/playback_core_impl.h"

#include "core/logging/app_logger.h"
#include "core/platform/mpv_player.h"
#include "core/services/player_hardware_decode_service.h"
#include "features/player/data/player_prefs_service.h"
#include "features/player/data/watch_progress_service.h"
#include "features/player/domain/services/playback_queue_service.h"
#include "features/player/presentation/providers/player_providers.h"
#include "features/player/presentation/surfaces/playback_surface_coordinator.h"

#include <QPointer>

namespace tarvo {

namespace {

// The player is taken by value because createPlayer drops the task and returns at once. A
// reference to its local pointer would dangle as soon as this coroutine suspended.
QCoro::Task<> applyHardwareDecodeLater(std::shared_ptr<ShellMediaPlayer> player, bool enabled)
{
    QCoro::Task<> applying = PlayerHardwareDecodeService::apply(std::move(player), enabled);
    co_await applying;
}

// Without a sound device the engine drops the audio track, and a song, left with nothing to play,
// never loads: it plays on silently instead.
QCoro::Task<> playWithoutSoundDevice(std::shared_ptr<ShellMediaPlayer> player)
{
    // The task is dropped by the factory, so an exception leaving here would reach nobody. It
    // becomes a warning instead, and the player stays usable wherever a sound device exists.
    try {
        QCoro::Task<> setting = player->setEngineProperty(QStringLiteral("audio-fallback-to-null"), QStringLiteral("yes"));
        co_await setting;
    } catch (const std::exception& e) {
        appLogger().warning(QStringLiteral("Player: cannot allow silent output: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace

// The returned factory makes a new player on each call. A QCoro task starts running at once and
// goes on after its Task object is gone, so the request for silent output is under way before the
// caller gets the player, though it may not have finished.
MediaPlayerFactory defaultMediaPlayerFactory()
{
    return [] {
        auto player = std::make_shared<MpvPlayer>();
        QCoro::Task<> allowing = playWithoutSoundDevice(player);
        Q_UNUSED(allowing);
        return player;
    };
}

// A placeholder that has to be replaced by a real binding before anything builds it. The watch
// progress service takes it as a dependency, so saving a resume point or recording an end fails
// too while it is unbound.
const Provider<DownloadRecordUpdates> playerDownloadRepositoryProvider{
    [](ProviderRef&) -> std::shared_ptr<DownloadRecordUpdates> {
        throw std::runtime_error("the player's download repository is not bound");
    },
    "playerDownloadRepositoryProvider"};

// Folds five separate settings into one value, built once at the start and again from all five
// cells whenever one of them changes.
const Provider<ValueHolder<SubtitleViewConfiguration>> subtitleViewConfigProvider{
    [](ProviderRef& ref) {
        auto text = ref.readShared(subtitleTextColorProvider);
        auto background = ref.readShared(subtitleBackgroundColorProvider);
        auto enabled = ref.readShared(subtitleBackgroundEnabledProvider);
        auto size = ref.readShared(subtitleFontSizeProvider);
        auto padding = ref.readShared(subtitleBottomPaddingProvider);
        auto build = [text, background, enabled, size, padding] {
            SubtitleViewConfiguration configuration;
            configuration.textColor = text->value();
            // Switching the background off swaps in transparent here and leaves the chosen colour
            // in its own cell, so switching it on again brings that colour back.
            configuration.backgroundColor = enabled->value() ? background->value() : QColor(Qt::transparent);
            configuration.fontSize = size->value();
            configuration.margins[3] = padding->value();
            return configuration;
        };
        auto holder = std::make_shared<ValueHolder<SubtitleViewConfiguration>>(build());
        // The connections capture the raw pointer, since a shared one would keep the holder alive
        // through its own connections. With the holder as their context object, Qt removes them
        // when it is destroyed, so the pointer is not used after that.
        ValueHolder<SubtitleViewConfiguration>* raw = holder.get();
        for (ValueHolderBase* cell : std::initializer_list<ValueHolderBase*>{text.get(), background.get(), enabled.get(), size.get(), padding.get()})
            QObject::connect(cell, &ValueHolderBase::changed, raw, [raw, build] { raw->set(build()); });
        return holder;
    },
    "subtitleViewConfigProvider"};

const Provider<ValueHolder<std::optional<std::chrono::milliseconds>>> trimDurationProvider{
    [](ProviderRef& ref) {
        auto start = ref.readShared(trimStartProvider);
        auto end = ref.readShared(trimEndProvider);
        auto holder = std::make_shared<ValueHolder<std::optional<std::chrono::milliseconds>>>(
            trimSelectionDuration(start->value(), end->value()));
        auto* raw = holder.get();
        // Both cells are read afresh on each signal. When start and end are changed one after the
        // other, the first run therefore pairs the new start with the old end, and the second
        // settles the value.
        auto update = [raw, start, end] { raw->set(trimSelectionDuration(start->value(), end->value())); };
        QObject::connect(start.get(), &ValueHolderBase::changed, raw, update);
        QObject::connect(end.get(), &ValueHolderBase::changed, raw, update);
        return holder;
    },
    "trimDurationProvider"};

// Follows the same two cells as trimDurationProvider but through its own connections. While a
// change is being delivered, one of the two holders may already be updated and the other not yet.
const Provider<ValueHolder<bool>> canExportTrimProvider{
    [](ProviderRef& ref) {
        auto start = ref.readShared(trimStartProvider);
        auto end = ref.readShared(trimEndProvider);
        auto holder = std::make_shared<ValueHolder<bool>>(canExportTrimSelection(start->value(), end->value()));
        auto* raw = holder.get();
        auto update = [raw, start, end] { raw->set(canExportTrimSelection(start->value(), end->value())); };
        QObject::connect(start.get(), &ValueHolderBase::changed, raw, update);
        QObject::connect(end.get(), &ValueHolderBase::changed, raw, update);
        return holder;
    },
    "canExportTrimProvider"};

const Provider<PlaybackCore> playbackCoreProvider{
    [](ProviderRef& ref) -> std::shared_ptr<PlaybackCore> { return std::make_shared<PlaybackCoreImpl>(ref.container()); },
    "playbackCoreProvider"};

// The container is kept by reference and read by almost every method, so it must outlive the core.
PlaybackCoreImpl::PlaybackCoreImpl(ProviderContainer& container) : m_container(container)
{
    connect(&m_container.read(miniVideoPlayerStateProvider), &OptionalCellBase::changed, this, &PlaybackCore::videoOverlayChanged);
    connect(&m_container.read(miniPlayerStateProvider), &OptionalCellBase::changed, this, &PlaybackCore::audioOverlayChanged);
    connect(&m_container.read(playbackQueueProvider), &PlaybackQueueNotifier::stateChanged, this, &PlaybackCore::queueChanged);
    PlaybackSurfaceSessionNotifier& session = m_container.read(playbackSurfaceSessionProvider);
    // Taken before the connection is made, so that the first change already reports the true
    // earlier session.
    m_lastSession = session.state();
    connect(&session, &PlaybackSurfaceSessionNotifier::stateChanged, this, [this](const PlaybackSurfaceSession& next) {
        // The signal brings just the new session, so the old one comes from the member. For a
        // first claim of expanded by "7", listeners get previous none and next expanded with "7".
        // The member is updated before the emit and the old value held in a local, because a
        // listener may claim or release the surface itself, and that nested change must start from
        // the session now in force.
        const PlaybackSurfaceSession previous = m_lastSession;
        m_lastSession = next;
        Q_EMIT surfaceSessionChanged(previous, next);
    });
}

std::optional<MiniVideoPlayerState> PlaybackCoreImpl::videoOverlay() const { return m_container.read(miniVideoPlayerStateProvider).value(); }
// Writes the overlay record and nothing else. Putting its player in the registry is a separate
// registerPlayer call, under the id from videoOverlayRegistryId.
void PlaybackCoreImpl::setVideoOverlay(std::optional<MiniVideoPlayerState> state) { m_container.read(miniVideoPlayerStateProvider).set(std::move(state)); }
std::optional<MiniPlayerState> PlaybackCoreImpl::audioOverlay() const { return m_container.read(miniPlayerStateProvider).value(); }
void PlaybackCoreImpl::setAudioOverlay(std::optional<MiniPlayerState> state) { m_container.read(miniPlayerStateProvider).set(std::move(state)); }

PlaybackSurfaceSession PlaybackCoreImpl::surfaceSession() const { return m_container.read(playbackSurfaceSessionProvider).state(); }
void PlaybackCoreImpl::claimSurface(PlaybackSurfaceKind kind, const QString& ownerId) { m_container.read(playbackSurfaceSessionProvider).claim(kind, ownerId); }
void PlaybackCoreImpl::releaseSurface(PlaybackSurfaceKind kind, const QString& ownerId)
{
    m_container.read(playbackSurfaceSessionProvider).release(kind, ownerId);
}

std::optional<DownloadEntity> PlaybackCoreImpl::queueCurrent() const { return m_container.read(playbackQueueProvider).service().current(); }

// Gives one id per queue entry, repeats included, so place i here matches items[i] in
// queueSnapshot. An empty queue gives an empty list.
QList<qint64> PlaybackCoreImpl::queueIds() const
{
    QList<qint64> ids;
    for (const DownloadEntity& item : m_container.read(playbackQueueProvider).state().items)
        ids << item.id;
    return ids;
}

std::optional<DownloadEntity> PlaybackCoreImpl::queueNext() { return m_container.read(playbackQueueProvider).next(); }
void PlaybackCoreImpl::queueJumpTo(int index) { m_container.read(playbackQueueProvider).jumpTo(index); }

// The result is a copy, so a page can keep it while the queue moves on. The index is passed on
// unchecked and can lie outside the items, as with the -1 of an empty snapshot.
PlaybackQueueSnapshot PlaybackCoreImpl::queueSnapshot() const
{
    const PlaybackQueueState& state = m_container.read(playbackQueueProvider).state();
    PlaybackQueueSnapshot snapshot;
    snapshot.items = state.items;
    snapshot.currentIndex = state.currentIndex;
    snapshot.shuffle = state.shuffle;
    // The modes are matched by name, so the two enums need not share an order or numbers. A mode
    // added to QueueRepeatMode without a case here would show as off.
    switch (state.repeatMode) {
    case QueueRepeatMode::off: snapshot.repeat = PlaybackQueueRepeat::off; break;
    case QueueRepeatMode::repeatOne: snapshot.repeat = PlaybackQueueRepeat::repeatOne; break;
    case QueueRepeatMode::repeatAll: snapshot.repeat = PlaybackQueueRepeat::repeatAll; break;
    }
    return snapshot;
}

void PlaybackCoreImpl::queueToggleShuffle() { m_container.read(playbackQueueProvider).toggleShuffle(); }
void PlaybackCoreImpl::queueCycleRepeatMode() { m_container.read(playbackQueueProvider).cycleRepeatMode(); }

QCoro::Task<PlaybackSurfaceRouteOutcome> PlaybackCoreImpl::routeToActiveOverlay(DownloadEntity item, bool restartIfSame)
{
    // The shared pointer sits in the coroutine's frame and keeps the coordinator alive until the
    // routing ends. The container is read before the first wait, and no member of the core is
    // touched afterwards.
    std::shared_ptr<PlaybackSurfaceCoordinator> coordinator = m_container.readShared(playbackSurfaceCoordinatorProvider);
    QCoro::Task<PlaybackSurfaceRouteOutcome> routing = coordinator->routeToActiveOverlay(std::move(item), restartIfSame);
    co_return co_await routing;
}

void PlaybackCoreImpl::recordPlaybackEnd(qint64 downloadId) { m_container.read(watchProgressServiceProvider).onPlaybackEnd(downloadId); }

void PlaybackCoreImpl::saveResumePoint(ShellMediaPlayer& player, const DownloadEntity& download)
{
    const qint64 duration = player.durationMs();
    // A length below 1 ms means there is no usable duration yet, and returning leaves any earlier
    // resume point as it was. At 30000 ms of 90000 ms both numbers are saved; with a length of 0
    // nothing is.
    if (duration < 1)
        return;
    m_container.read(watchProgressServiceProvider)
        .savePosition(download.id, std::chrono::milliseconds(player.positionMs()), std::chrono::milliseconds(duration));
}

// Serves callers that have numbers but no player at hand. It applies the same length check as
// saveResumePoint and passes the position on as given, without limiting it to the length.
void PlaybackCoreImpl::saveResumePointAt(const DownloadEntity& download, qint64 positionMs, qint64 durationMs)
{
    if (durationMs < 1)
        return;
    m_container.read(watchProgressServiceProvider)
        .savePosition(download.id, std::chrono::milliseconds(positionMs), std::chrono::milliseconds(durationMs));
}

// The base class's unregisterPlayerInstance compares this answer with the player it expects, by
// pointer, so a player registered later under the same id is left in place.
std::shared_ptr<ShellMediaPlayer> PlaybackCoreImpl::registeredPlayer(const QString& registryId) const
{
    return m_container.read(playerManagerProvider).player(registryId);
}

void PlaybackCoreImpl::registerPlayer(const QString& registryId, std::shared_ptr<ShellMediaPlayer> player)
{
    m_container.read(playerManagerProvider).registerPlayer(registryId, std::move(player));
}

void PlaybackCoreImpl::unregisterPlayer(const QString& registryId, bool dispose)
{
    m_container.read(playerManagerProvider).unregisterPlayer(registryId, dispose);
}

// The caller gets the player while the decode setting may still be on its way to the engine. The
// setting is read once, at creation, and the player is not registered here.
std::shared_ptr<ShellMediaPlayer> PlaybackCoreImpl::createPlayer()
{
    std::shared_ptr<ShellMediaPlayer> player = m_container.read(mediaPlayerFactoryProvider)();
    QCoro::Task<> applying = applyHardwareDecodeLater(player, hardwareDecodeEnabled());
    Q_UNUSED(applying);
    return player;
}

bool PlaybackCoreImpl::hardwareDecodeEnabled() const { return m_container.read(hardwareDecodeEnabledProvider).state(); }

std::optional<WatchProgress> PlaybackCoreImpl::watchProgress(qint64 downloadId) const
{
    return m_container.read(watchProgressServiceProvider).getProgress(downloadId);
}

QCoro::Task<std::optional<PlayerPrefs>> PlaybackCoreImpl::playerPrefs(QString url)
{
    // Held as a shared pointer for the length of the wait, as in routeToActiveOverlay. The url is
    // moved in, since this coroutine has no further use for it.
    std::shared_ptr<PlayerPrefsService> prefs = m_container.readShared(playerPrefsServiceProvider);
    QCoro::Task<std::optional<PlayerPrefs>> reading = prefs->getPrefs(std::move(url));
    co_return co_await reading;
}

QCoro::Task<> PlaybackCoreImpl::savePlayerPrefs(QString url, PlayerPrefs prefs)
{
    std::shared_ptr<PlayerPrefsService> service = m_container.readShared(playerPrefsServiceProvider);
    QCoro::Task<> saving = service->savePrefs(std::move(url), std::move(prefs));
    co_await saving;
}

} // namespace tarvo
