/*
 * Declares the state and services that playback surfaces share, each as a provider read through a
 * container. Simple values such as position, volume and the trim points are separate cells that
 * playerCell fills with a starting value, so a surface that changes one is seen by whatever
 * listens to that cell. The hardware-decoding and queue notifiers are built from other providers,
 * which ProviderRef supplies. An inline provider is complete here and is one program-wide object;
 * an extern one is only declared. The player manager comes with an empty deleter, since the
 * singleton must outlive the shared pointer.
 */
#pragma once

#include "core/binaries/binary_providers.h"
#include "core/platform/shell_media_player.h"
#include "core/providers/provider_container.h"
#include "core/providers/value_holder.h"
#include "core/services/player_manager.h"
#include "core/storage/preferences_providers.h"
#include "features/player/domain/entities/aspect_ratio_mode.h"
#include "features/player/domain/entities/trim_selection.h"
#include "features/player/presentation/providers/player_state_notifiers.h"

#include <QColor>

#include <chrono>
#include <functional>
#include <optional>

namespace tarvo {

// Forward declarations are enough for the extern providers below, which only name these types.
// Code that calls into such a service must include its own header.
class DownloadRecordUpdates;
class FFmpegDatasource;
class PlaybackQueueService;
class PlayerPrefsService;
class TrimVideoUseCase;
class WatchProgressService;

// The registry; the process-wide one unless a test hands in its own.
inline const Provider<PlayerManager> playerManagerProvider{
    [](ProviderRef&) { return std::shared_ptr<PlayerManager>(&PlayerManager::instance(), [](PlayerManager*) {}); },
    "playerManagerProvider"};

// How a surface makes a player: an engine drawing through a video output controller, unless a test
// (or a headless run) asks for another.
using MediaPlayerFactory = std::function<std::shared_ptr<ShellMediaPlayer>()>;
MediaPlayerFactory defaultMediaPlayerFactory();
// Reading this provider yields the factory function, not a player: a player exists only once the
// function is called, and the caller shares its ownership through the returned pointer.
inline const Provider<MediaPlayerFactory> mediaPlayerFactoryProvider{
    [](ProviderRef&) { return std::make_shared<MediaPlayerFactory>(defaultMediaPlayerFactory()); }, "mediaPlayerFactoryProvider"};
MediaPlayerFactory defaultMediaPlayerFactory();

// The download records the player marks watched downloads in; the composition root binds it.
extern const Provider<DownloadRecordUpdates> playerDownloadRepositoryProvider;

inline const Provider<HardwareDecodeNotifier> hardwareDecodeEnabledProvider{
    [](ProviderRef& ref) { return std::make_shared<HardwareDecodeNotifier>(ref.readShared(sharedPreferencesProvider)); },
    "hardwareDecodeEnabledProvider"};
extern const Provider<PlayerPrefsService> playerPrefsServiceProvider;
extern const Provider<WatchProgressService> watchProgressServiceProvider;

extern const Provider<PlaybackQueueService> playbackQueueServiceProvider;
// Queue changes belong on this notifier, not on the service provider above. It copies the
// service's state when built and after its own operations, so a change made straight on the
// service reaches no listener until the next operation here.
inline const Provider<PlaybackQueueNotifier> playbackQueueProvider{
    [](ProviderRef& ref) { return std::make_shared<PlaybackQueueNotifier>(ref.readShared(playbackQueueServiceProvider)); },
    "playbackQueueProvider"};
inline const Provider<PlaybackSurfaceSessionNotifier> playbackSurfaceSessionProvider{
    [](ProviderRef&) { return std::make_shared<PlaybackSurfaceSessionNotifier>(); }, "playbackSurfaceSessionProvider"};

// The shared playback state cells; each keeps its value for the life of the application.
template <class T>
std::shared_ptr<ValueHolder<T>> playerCell(T initial)
{
    // T comes from the argument, so a starting value has to carry the exact cell type:
    // playerCell(24.0) gives a cell of double, while playerCell(24) would give a cell of int that
    // does not fit a provider of double. The empty optionals are spelled out for the same reason.
    return std::make_shared<ValueHolder<T>>(std::move(initial));
}
inline const Provider<ValueHolder<double>> playbackSpeedProvider{[](ProviderRef&) { return playerCell(1.0); }, "playbackSpeedProvider"};
// Volume is a fraction: the audio screen's slider shows 1.0 as 100 and 0.35 as 35.
inline const Provider<ValueHolder<double>> playerVolumeProvider{[](ProviderRef&) { return playerCell(1.0); }, "playerVolumeProvider"};
inline const Provider<ValueHolder<std::chrono::milliseconds>> playerPositionProvider{
    [](ProviderRef&) { return playerCell(std::chrono::milliseconds(0)); }, "playerPositionProvider"};
inline const Provider<ValueHolder<std::chrono::milliseconds>> playerDurationProvider{
    [](ProviderRef&) { return playerCell(std::chrono::milliseconds(0)); }, "playerDurationProvider"};
inline const Provider<ValueHolder<bool>> isBufferingProvider{[](ProviderRef&) { return playerCell(false); }, "isBufferingProvider"};
inline const Provider<ValueHolder<bool>> isFullscreenProvider{[](ProviderRef&) { return playerCell(false); }, "isFullscreenProvider"};
inline const Provider<ValueHolder<bool>> cinemaModeProvider{[](ProviderRef&) { return playerCell(false); }, "cinemaModeProvider"};
inline const Provider<ValueHolder<bool>> showControlsProvider{[](ProviderRef&) { return playerCell(true); }, "showControlsProvider"};
inline const Provider<ValueHolder<bool>> chaptersPanelOpenProvider{[](ProviderRef&) { return playerCell(false); }, "chaptersPanelOpenProvider"};
// An empty optional means the point is not set, which differs from a point at 0 ms, the very start
// of the media.
inline const Provider<ValueHolder<std::optional<std::chrono::milliseconds>>> abRepeatPointAProvider{
    [](ProviderRef&) { return playerCell(std::optional<std::chrono::milliseconds>()); }, "abRepeatPointAProvider"};
inline const Provider<ValueHolder<std::optional<std::chrono::milliseconds>>> abRepeatPointBProvider{
    [](ProviderRef&) { return playerCell(std::optional<std::chrono::milliseconds>()); }, "abRepeatPointBProvider"};
inline const Provider<ValueHolder<std::optional<QString>>> currentMediaProvider{
    [](ProviderRef&) { return playerCell(std::optional<QString>()); }, "currentMediaProvider"};
inline const Provider<ValueHolder<TrackChoice>> currentSubtitleTrackProvider{
    [](ProviderRef&) { return playerCell(TrackChoice{QStringLiteral("no"), false}); }, "currentSubtitleTrackProvider"};
inline const Provider<ValueHolder<TrackChoice>> currentAudioTrackProvider{
    [](ProviderRef&) { return playerCell(TrackChoice{QStringLiteral("no"), false}); }, "currentAudioTrackProvider"};
inline const Provider<ValueHolder<int>> subtitleDelayProvider{[](ProviderRef&) { return playerCell(0); }, "subtitleDelayProvider"};
inline const Provider<ValueHolder<double>> subtitleFontSizeProvider{[](ProviderRef&) { return playerCell(32.0); }, "subtitleFontSizeProvider"};
inline const Provider<ValueHolder<QColor>> subtitleTextColorProvider{
    [](ProviderRef&) { return playerCell(QColor(255, 255, 255, 255)); }, "subtitleTextColorProvider"};
// The alpha 0xAA is 170 of 255, so the black box behind the text is about two thirds opaque.
inline const Provider<ValueHolder<QColor>> subtitleBackgroundColorProvider{
    [](ProviderRef&) { return playerCell(QColor(0, 0, 0, 0xAA)); }, "subtitleBackgroundColorProvider"};
// The switch is apart from the colour, so turning the background off does not lose the chosen
// colour.
inline const Provider<ValueHolder<bool>> subtitleBackgroundEnabledProvider{
    [](ProviderRef&) { return playerCell(true); }, "subtitleBackgroundEnabledProvider"};
inline const Provider<ValueHolder<double>> subtitleBottomPaddingProvider{
    [](ProviderRef&) { return playerCell(24.0); }, "subtitleBottomPaddingProvider"};
inline const Provider<ValueHolder<AspectRatioMode>> aspectRatioModeProvider{
    [](ProviderRef&) { return playerCell(AspectRatioMode::fit); }, "aspectRatioModeProvider"};
// This cell starts empty and announces every set, even one with an equal record, so a listener
// must cope with repeats.
inline const Provider<OptionalCell<MiniPlayerState>> miniPlayerStateProvider{
    [](ProviderRef&) { return std::make_shared<OptionalCell<MiniPlayerState>>(); }, "miniPlayerStateProvider"};
inline const Provider<OptionalCell<MiniVideoPlayerState>> miniVideoPlayerStateProvider{
    [](ProviderRef&) { return std::make_shared<OptionalCell<MiniVideoPlayerState>>(); }, "miniVideoPlayerStateProvider"};

// How the video output draws subtitles, from the five subtitle cells.
struct SubtitleViewConfiguration {
    bool visible = true;
    QColor textColor;
    QColor backgroundColor;
    double fontSize = 32.0;
    int fontWeight = 400;
    double letterSpacing = 0;
    double wordSpacing = 0;
    double lineHeight = 1.4;
    Qt::Alignment alignment = Qt::AlignHCenter;
    // Left, top, right, bottom.
    double margins[4] = {16, 0, 16, 24};
    // Compares every field, the four margins one by one. A field added later joins the comparison
    // by itself, provided its type has an equality operator.
    bool operator==(const SubtitleViewConfiguration&) const = default;
};
extern const Provider<ValueHolder<SubtitleViewConfiguration>> subtitleViewConfigProvider;

// The trim selection: one for the application.
inline const Provider<ValueHolder<bool>> isTrimModeProvider{[](ProviderRef&) { return playerCell(false); }, "isTrimModeProvider"};
// Start and end are two cells, so moving both is two changes: a listener can run with the new
// start while the old end still stands.
inline const Provider<ValueHolder<std::optional<std::chrono::milliseconds>>> trimStartProvider{
    [](ProviderRef&) { return playerCell(std::optional<std::chrono::milliseconds>()); }, "trimStartProvider"};
inline const Provider<ValueHolder<std::optional<std::chrono::milliseconds>>> trimEndProvider{
    [](ProviderRef&) { return playerCell(std::optional<std::chrono::milliseconds>()); }, "trimEndProvider"};
// Derived: they follow the two points at once.
extern const Provider<ValueHolder<std::optional<std::chrono::milliseconds>>> trimDurationProvider;
extern const Provider<ValueHolder<bool>> canExportTrimProvider;

extern const Provider<FFmpegDatasource> ffmpegDatasourceProvider;
extern const Provider<TrimVideoUseCase> trimVideoUseCaseProvider;


// The playback core the shell steers.
extern const Provider<PlaybackCore> playbackCoreProvider;

// The program's one picture-in-picture window; the composition root binds its windows and the
// main window's frame.
extern const Provider<DesktopPipWindow> desktopPipWindowServiceProvider;

} // namespace tarvo
