#pragma once

#include "features/player/presentation/providers/playback_host.h"
#include "core/theme/color_scheme.h"
#include "core/utils/clock.h"
#include "features/downloads/domain/entities/download_entity.h"

#include <QCoroTask>
#include <QFrame>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QSlider;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

namespace tarvo {

class AdaptiveVideoOutput;
class PlayerScreens;
class RightPanelNotifier;
class RightPanelStatusCard;
class VideoOutputController;

// What the item view passes on each redraw.
struct PlayerEmbedInputs {
    bool panelVisible = true;
    bool autoPlay = false;
    qint64 sequence = 0;
    int viewportHeight = 0;
};

// Light or dark, from the widget's window colour: the controls and the cards take their colours by it.
Brightness playerEmbedBrightness(const QWidget* widget);
// The speed box's text: whole rates without decimals, others with two ("1×", "1.50×").
QString playerEmbedSpeedLabel(double rate);
// The six speed choices in menu order.
QList<double> playerEmbedSpeedChoices();
// A menu item's text ("0.5×").
QString playerEmbedSpeedChoiceLabel(double rate);
// The mute button's icon for a volume.
QString playerEmbedVolumeIcon(double volume);
// The engine options that give the panel's subtitles their look, in the order they are set.
QList<std::pair<QString, QString>> playerEmbedSubtitleLook();
// The seek slider's maximum and value: the duration (1 without one) and the position within it.
std::pair<int, int> playerEmbedSeekRange(qint64 positionMs, qint64 durationMs);

// The control bar under the media: the progress row (position, seek slider, duration) and the
// button row (play or pause, mute, volume, speed and, for audio only, fullscreen).
class PlayerEmbedControls : public QFrame {
    Q_OBJECT
public:
    PlayerEmbedControls(bool expandable, QWidget* parent = nullptr);
    void apply(bool playing, qint64 positionMs, qint64 durationMs, double volume, double speed);

    QToolButton* playButton() const { return m_play; }
    QToolButton* muteButton() const { return m_mute; }
    QToolButton* speedButton() const { return m_speed; }
    QToolButton* fullscreenButton() const { return m_fullscreen; }
    QSlider* seekSlider() const { return m_seek; }
    QSlider* volumeSlider() const { return m_volume; }
    QLabel* positionLabel() const { return m_position; }

Q_SIGNALS:
    void playPauseRequested();
    void seekRequested(qint64 positionMs);
    void volumeRequested(double volume);
    void speedRequested(double rate);
    void muteRequested();
    void expandRequested();

private:
    void setTexts();

    QLabel* m_position = nullptr;
    QLabel* m_duration = nullptr;
    QSlider* m_seek = nullptr;
    QToolButton* m_play = nullptr;
    QToolButton* m_mute = nullptr;
    QSlider* m_volume = nullptr;
    QToolButton* m_speed = nullptr;
    QToolButton* m_fullscreen = nullptr;
    bool m_applying = false;
    double m_speedValue = 1.0;
};

// The right panel's player for a completed download: it plays a video or audio file inside the
// panel while the panel owns the playback surface for it, shows a picture, or says the file cannot
// be shown. It gives its live player to the full player screens and to the video overlay, drops it
// when another surface takes playback, and takes playback back once the surface is free again.
class PlayerEmbedBody : public QWidget {
    Q_OBJECT
public:
    enum class View { image, missingImage, unsupported, error, elsewhere, loading, player };

    PlayerEmbedBody(const DownloadEntity& download, std::shared_ptr<PlaybackCore> core, RightPanelNotifier& panel, PlayerScreens* screens,
                    PlayerEmbedInputs inputs, QWidget* parent = nullptr, std::shared_ptr<Clock> clock = systemClock());
    ~PlayerEmbedBody() override;

    void setInputs(const DownloadEntity& download, PlayerEmbedInputs inputs);

    View view() const { return m_view; }
    QString registryId() const;
    std::shared_ptr<ShellMediaPlayer> player() const { return m_player; }
    std::shared_ptr<VideoOutputController> videoController() const { return m_videoController; }
    qint64 positionMs() const { return m_positionMs; }
    qint64 durationMs() const { return m_durationMs; }
    bool playing() const { return m_playing; }
    double volume() const { return m_volume; }
    double speed() const { return m_speed; }
    bool ready() const { return m_ready; }
    bool initializing() const { return m_initializing; }
    bool suspended() const { return m_suspended; }
    std::optional<QString> initError() const { return m_initError; }
    bool isVideo() const { return m_isVideo; }
    PlayerEmbedControls* controls() const { return m_controls; }
    RightPanelStatusCard* statusCard() const { return m_card; }
    // The panel holds playback for this download with a live player.
    bool holdsPlayback() const;

    // Hand-offs: the full player screen (taken back when it closes) and the video overlay.
    QCoro::Task<> expandFullscreen();
    QCoro::Task<> moveToResponsivePiP();

    void togglePlayPause();
    void seek(qint64 positionMs);
    QCoro::Task<> setVolume(double value);
    QCoro::Task<> setSpeed(double rate);
    QCoro::Task<> toggleMute();
    // True when the key was one of the player's.
    bool handleKey(const QKeyEvent& event);
    void retryPlayerInitialization();

Q_SIGNALS:
    // Whether the panel holds playback changed (the header's expand and minimise follow it).
    void playbackHoldChanged();
    // The observable position moved (by 100 ms at least).
    void positionChanged(qint64 positionMs);
    // The body switched to another of its views (the player, a card, the picture, the placeholder).
    void viewChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleInitialPanelClaim();
    void claimPanelForControlledInitialization();
    QCoro::Task<> initializePlayer(bool autoPlay, std::optional<qint64> resumePositionMs = std::nullopt, int startupAttempt = 0);
    void wirePlayerLifecycle(const std::shared_ptr<ShellMediaPlayer>& player);
    void cancelLifecycle();
    // Drops the video view; handing over leaves its inner view to the surface that takes the player.
    void releaseVideoOutput(bool handOver);
    void scheduleProgressTick();
    std::optional<qint64> savedResumePosition() const;
    QCoro::Task<> applyPanelSubtitleLook(std::shared_ptr<ShellMediaPlayer> player);
    QCoro::Task<> seekToResumePosition(std::shared_ptr<ShellMediaPlayer> player, qint64 targetMs);
    void syncPlayerSnapshot(const ShellMediaPlayer& player, std::optional<bool> playingOverride = std::nullopt);
    qint64 livePosition() const;
    qint64 liveDuration() const;
    bool livePlaying() const;
    void handleSessionChange(const PlaybackSurfaceSession& previous, const PlaybackSurfaceSession& next);
    void suspendPanelPlayer();
    void handlePanelVisibilityChange();
    void requestPanelPlayback();
    QCoro::Task<> handlePlaybackCompleted();
    void handleStreamError(const QString& error);
    void setPosition(qint64 positionMs);
    bool ownsSurface() const;
    QCoro::Task<> savePrefs();
    // Redraws with the new value, applies it to the player and stores the source's preferences.
    QCoro::Task<> applyAndSavePrefs(std::function<QCoro::Task<>(ShellMediaPlayer&)> command);
    void redraw();
    void showFocusRing();
    QWidget* buildPlayerView();
    QWidget* buildImageView();
    QWidget* buildLoadingSkeleton();
    void fitPicture();
    QWidget* buildCard(View view);

    DownloadEntity m_download;
    std::shared_ptr<PlaybackCore> m_coreOwner;
    PlaybackCore& m_core;
    RightPanelNotifier& m_panel;
    PlayerScreens* m_screens;
    PlayerEmbedInputs m_inputs;
    std::shared_ptr<Clock> m_clock;

    std::shared_ptr<ShellMediaPlayer> m_player;
    std::shared_ptr<VideoOutputController> m_videoController;
    QString m_filePath;
    bool m_isVideo = false;
    bool m_isAudio = false;
    bool m_isImage = false;
    qint64 m_positionMs = 0;
    qint64 m_durationMs = 0;
    bool m_playing = false;
    double m_volume = 1.0;
    double m_speed = 1.0;
    double m_volumeBeforeMute = 1.0;
    bool m_hasFocus = false;
    bool m_disposed = false;
    std::optional<QString> m_initError;
    bool m_handlingCompletion = false;
    bool m_completionSeen = false;
    bool m_suspended = false;
    std::optional<qint64> m_lastAppliedPosition;
    std::unique_ptr<ScheduledCall> m_progressTimer;
    QList<QMetaObject::Connection> m_subscriptions;
    bool m_ready = false;
    bool m_initializing = false;
    bool m_pendingAutoPlay = false;
    bool m_reclaimScheduled = false;
    bool m_claimingPanel = false;
    bool m_resumeScheduled = false;

    View m_view = View::loading;
    QVBoxLayout* m_column = nullptr;
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_frame;
    QPointer<QWidget> m_focusRing;
    QPointer<AdaptiveVideoOutput> m_videoOutput;
    QPointer<QLabel> m_audioBadge;
    QPixmap m_picture;
    PlayerEmbedControls* m_controls = nullptr;
    RightPanelStatusCard* m_card = nullptr;
};

} // namespace tarvo
