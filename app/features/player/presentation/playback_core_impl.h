/*
 * Declares the container-backed implementation of the playback core. Callers work through the
 * PlaybackCore interface, whose signals this class emits, while the state behind the getters stays
 * in the container's providers. Because of that, two cores on one container would show the same
 * queue, overlays and session.
 */
#pragma once

#include "features/player/presentation/providers/playback_host.h"

namespace tarvo {

// A forward declaration is enough, as the class holds just a reference. The source file needs the
// full type.
class ProviderContainer;

// The player feature's playback core as the shell steers it: the two overlay records, the surface
// session, the play queue, watch progress and the registry, over the feature's providers.
class PlaybackCoreImpl final : public PlaybackCore {
    Q_OBJECT
public:
    explicit PlaybackCoreImpl(ProviderContainer& container);

    std::optional<MiniVideoPlayerState> videoOverlay() const override;
    void setVideoOverlay(std::optional<MiniVideoPlayerState> state) override;
    std::optional<MiniPlayerState> audioOverlay() const override;
    void setAudioOverlay(std::optional<MiniPlayerState> state) override;

    PlaybackSurfaceSession surfaceSession() const override;
    void claimSurface(PlaybackSurfaceKind kind, const QString& ownerId) override;
    void releaseSurface(PlaybackSurfaceKind kind, const QString& ownerId) override;

    std::optional<DownloadEntity> queueCurrent() const override;
    QList<qint64> queueIds() const override;
    std::optional<DownloadEntity> queueNext() override;
    void queueJumpTo(int index) override;
    // The base class has a default for this one that answers an empty queue, as it has do-nothing
    // defaults for the two toggles, saveResumePointAt, watchProgress and the prefs pair. Dropping
    // one of these overrides would still compile and quietly lose the feature.
    PlaybackQueueSnapshot queueSnapshot() const override;
    void queueToggleShuffle() override;
    void queueCycleRepeatMode() override;
    QCoro::Task<PlaybackSurfaceRouteOutcome> routeToActiveOverlay(DownloadEntity item, bool restartIfSame) override;
    void recordPlaybackEnd(qint64 downloadId) override;
    void saveResumePoint(ShellMediaPlayer& player, const DownloadEntity& download) override;
    void saveResumePointAt(const DownloadEntity& download, qint64 positionMs, qint64 durationMs) override;

    std::shared_ptr<ShellMediaPlayer> registeredPlayer(const QString& registryId) const override;
    void registerPlayer(const QString& registryId, std::shared_ptr<ShellMediaPlayer> player) override;
    void unregisterPlayer(const QString& registryId, bool dispose) override;
    std::shared_ptr<ShellMediaPlayer> createPlayer() override;
    bool hardwareDecodeEnabled() const override;
    std::optional<WatchProgress> watchProgress(qint64 downloadId) const override;
    QCoro::Task<std::optional<PlayerPrefs>> playerPrefs(QString url) override;
    QCoro::Task<> savePlayerPrefs(QString url, PlayerPrefs prefs) override;

private:
    // Not owned; it has to live longer than this object.
    ProviderContainer& m_container;
    // The session as of the latest change signal, kept to supply the previous value of
    // surfaceSessionChanged.
    PlaybackSurfaceSession m_lastSession;
};

} // namespace tarvo
