#pragma once

#include "core/platform/shell_media_player.h"
#include "features/downloads/domain/entities/download_entity.h"
#include "features/player/domain/entities/player_prefs.h"
#include "features/player/domain/entities/watch_progress.h"

#include <QCoroTask>
#include <QObject>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace tarvo {

// The playback core as the main window's shell meets it: the players that outlive a screen (the
// video overlay and the audio mini player), the surface that owns playback, the playback queue and
// the player registry. The shell only follows and steers them; the player feature implements them,
// which is why they sit below the features.

enum class PlaybackSurfaceKind { none, expanded, miniPlayer, pictureInPicture, rightPanel };

// ownerId is the media id: the download id as decimal text.
struct PlaybackSurfaceSession {
    PlaybackSurfaceKind kind = PlaybackSurfaceKind::none;
    QString ownerId;
    int generation = 0;

    bool operator==(const PlaybackSurfaceSession&) const = default;
    bool owns(PlaybackSurfaceKind surface, const QString& mediaId) const { return kind == surface && ownerId == mediaId; }
};

class VideoOutputController;

// What a full player screen answers its opener when it closes: where it stood, whether it played,
// and whether the opener should resume (false when the screen handed its player to another surface).
struct PlayerHandoffResult {
    qint64 positionMs = 0;
    bool playing = false;
    bool resume = true;
    bool operator==(const PlayerHandoffResult&) const = default;
};

enum class PlaybackSurfaceRouteOutcome { routed, superseded, unavailable, failed };
QString playbackSurfaceRouteOutcomeName(PlaybackSurfaceRouteOutcome outcome);

// The in-app video overlay: registered as "pip_video_" + playerId; sessionId is set while its media
// plays in the desktop picture-in-picture window.
struct MiniVideoPlayerState {
    std::shared_ptr<ShellMediaPlayer> player;
    // The video output bound to the player, shared like the player.
    std::shared_ptr<VideoOutputController> videoController;
    QString displayName;
    DownloadEntity download;
    QString playerId;
    qint64 startPositionMs = 0;
    std::optional<QString> sessionId;

    MiniVideoPlayerState copyWithPosition(qint64 positionMs) const;
    MiniVideoPlayerState copyWithDesktopPipSession(std::optional<QString> session) const;
};

// The audio mini player: registered as "mini_audio_" + playerId.
struct MiniPlayerState {
    std::shared_ptr<ShellMediaPlayer> player;
    DownloadEntity download;
    QString playerId;
};

// The play queue as a page shows it: its items in order, the current place and its modes.
enum class PlaybackQueueRepeat { off, repeatOne, repeatAll };
struct PlaybackQueueSnapshot {
    QList<DownloadEntity> items;
    int currentIndex = -1;
    PlaybackQueueRepeat repeat = PlaybackQueueRepeat::off;
    bool shuffle = false;
};

QString videoOverlayRegistryId(const QString& playerId);
QString audioOverlayRegistryId(const QString& playerId);

class PlaybackCore : public QObject {
    Q_OBJECT
public:
    virtual std::optional<MiniVideoPlayerState> videoOverlay() const = 0;
    virtual void setVideoOverlay(std::optional<MiniVideoPlayerState> state) = 0;
    virtual std::optional<MiniPlayerState> audioOverlay() const = 0;
    virtual void setAudioOverlay(std::optional<MiniPlayerState> state) = 0;

    virtual PlaybackSurfaceSession surfaceSession() const = 0;
    // Makes the surface the owner unless it already is.
    virtual void claimSurface(PlaybackSurfaceKind kind, const QString& ownerId) = 0;
    // Only when that surface owns the session: back to none.
    virtual void releaseSurface(PlaybackSurfaceKind kind, const QString& ownerId) = 0;

    // The queue's current item (none when its index is out of range) and its item ids in order.
    virtual std::optional<DownloadEntity> queueCurrent() const = 0;
    virtual QList<qint64> queueIds() const = 0;
    // Moves to the next item and answers it; none at the end.
    virtual std::optional<DownloadEntity> queueNext() = 0;
    virtual void queueJumpTo(int index) = 0;
    // The whole queue, and its two modes' toggles (shuffle; repeat off, all, one, off).
    virtual PlaybackQueueSnapshot queueSnapshot() const { return {}; }
    virtual void queueToggleShuffle() {}
    virtual void queueCycleRepeatMode() {}
    // Switches the overlay surface that owns playback (mini player or picture-in-picture) to the item.
    virtual QCoro::Task<PlaybackSurfaceRouteOutcome> routeToActiveOverlay(DownloadEntity item, bool restartIfSame) = 0;
    // The item played to its end: its resume point goes and it counts as watched.
    virtual void recordPlaybackEnd(qint64 downloadId) = 0;
    // Keeps the player's position as the download's resume point.
    virtual void saveResumePoint(ShellMediaPlayer& player, const DownloadEntity& download) = 0;
    // Keeps a position reported from outside the player (the picture-in-picture window) as the
    // download's resume point; nothing without a known length.
    virtual void saveResumePointAt(const DownloadEntity& download, qint64 positionMs, qint64 durationMs)
    {
        Q_UNUSED(download);
        Q_UNUSED(positionMs);
        Q_UNUSED(durationMs);
    }

    virtual std::shared_ptr<ShellMediaPlayer> registeredPlayer(const QString& registryId) const = 0;
    virtual void registerPlayer(const QString& registryId, std::shared_ptr<ShellMediaPlayer> player) = 0;
    // Removes the id and, when dispose is set, disposes the player that was under it.
    virtual void unregisterPlayer(const QString& registryId, bool dispose) = 0;
    // The same, only while that very player is the one under the id.
    void unregisterPlayerInstance(const QString& registryId, const std::shared_ptr<ShellMediaPlayer>& expected, bool dispose = true)
    {
        if (registeredPlayer(registryId) == expected)
            unregisterPlayer(registryId, dispose);
    }
    // A new player with the hardware-decode setting applied.
    virtual std::shared_ptr<ShellMediaPlayer> createPlayer() = 0;
    virtual bool hardwareDecodeEnabled() const = 0;

    // Where the download's playback last stopped; none when nothing is saved.
    virtual std::optional<WatchProgress> watchProgress(qint64 downloadId) const
    {
        Q_UNUSED(downloadId);
        return std::nullopt;
    }
    // How the media source was last played; none when nothing is stored. Saving never fails.
    virtual QCoro::Task<std::optional<PlayerPrefs>> playerPrefs(QString url)
    {
        Q_UNUSED(url);
        co_return std::nullopt;
    }
    virtual QCoro::Task<> savePlayerPrefs(QString url, PlayerPrefs prefs)
    {
        Q_UNUSED(url);
        Q_UNUSED(prefs);
        co_return;
    }

Q_SIGNALS:
    void queueChanged();
    void videoOverlayChanged();
    void audioOverlayChanged();
    void surfaceSessionChanged(const tarvo::PlaybackSurfaceSession& previous, const tarvo::PlaybackSurfaceSession& next);
};

// The desktop picture-in-picture window's session, as its service runs it.
enum class DesktopPipSessionPhase { idle, starting, active, finishing };

struct DesktopPipLaunchRequest {
    QString sessionId;
    QString sourcePath;
    QString filename;
    qint64 positionMs = 0;
    bool playing = false;
    double volume = 100;
    double rate = 1;
    bool hardwareDecodeEnabled = true;
    QString audioTrackId;
    bool audioTrackIsUri = false;
    QString subtitleTrackId;
    bool subtitleTrackIsUri = false;
    bool operator==(const DesktopPipLaunchRequest&) const = default;
};

struct DesktopPipPlaybackState {
    QString sessionId;
    qint64 positionMs = 0;
    bool playing = false;
    double volume = 100;
    double rate = 1;
    qint64 durationMs = 0;
    bool completed = false;
    bool operator==(const DesktopPipPlaybackState&) const = default;
};

enum class DesktopPipExitAction { restoreOverlay, openPlayer, close };

struct DesktopPipEvent {
    DesktopPipExitAction action = DesktopPipExitAction::close;
    DesktopPipPlaybackState state;
};

// A start that was cancelled before the window reported ready.
class DesktopPipStartupCancelled : public std::runtime_error {
public:
    DesktopPipStartupCancelled() : std::runtime_error("Desktop PiP startup was cancelled") {}
};

class DesktopPipWindow {
public:
    virtual ~DesktopPipWindow() = default;
    virtual DesktopPipSessionPhase phase() const = 0;
    virtual QString createSessionId() = 0;
    // Begins the session and opens the window; ends once it reported ready. Fails with
    // DesktopPipStartupCancelled when the start was cancelled.
    virtual QCoro::Task<> open(DesktopPipLaunchRequest request) = 0;
    // Cancels a starting session, else asks the window to restore.
    virtual QCoro::Task<> requestTerminal() = 0;
    // Back to idle, when the id is the current session's.
    virtual void completeTerminal(const QString& sessionId) = 0;

    // While a session starts or runs the window stands for the main window's video overlay; while
    // it finishes only when the caller says so.
    virtual bool blocksHostSurface(bool whileFinishing) const
    {
        const DesktopPipSessionPhase p = phase();
        return p == DesktopPipSessionPhase::starting || p == DesktopPipSessionPhase::active ||
               (p == DesktopPipSessionPhase::finishing && whileFinishing);
    }
    // The last state the window reported for the running session.
    virtual std::optional<DesktopPipPlaybackState> lastState() const { return std::nullopt; }
    // Where the window last said it stands on the screen; none before it said so.
    virtual std::optional<QRectF> lastBounds() const { return std::nullopt; }
    // Loads another file into the running window; answers the window's state afterwards.
    virtual QCoro::Task<DesktopPipPlaybackState> replacePlayback(DesktopPipLaunchRequest request)
    {
        Q_UNUSED(request);
        throw std::runtime_error("No matching active desktop PiP session");
        co_return DesktopPipPlaybackState{};
    }
    // Completes once the session is idle; fails after 3 s.
    virtual QCoro::Task<> waitUntilIdle() { co_return; }
    // Ends the session at quit; answers the final state.
    virtual QCoro::Task<std::optional<DesktopPipPlaybackState>> disposeForQuit() { co_return std::nullopt; }

    // The shell's handlers of a session's end and of its playback states (empty: none).
    using TerminalListener = std::function<QCoro::Task<>(DesktopPipEvent)>;
    using StateListener = std::function<void(const DesktopPipPlaybackState&)>;
    virtual void setListeners(TerminalListener onTerminal, StateListener onState)
    {
        Q_UNUSED(onTerminal);
        Q_UNUSED(onState);
    }
};

} // namespace tarvo
