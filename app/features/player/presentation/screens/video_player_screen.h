#pragma once

#include <QPointer>

#include "features/player/presentation/screens/full_player_screen.h"
#include "features/player/domain/entities/aspect_ratio_mode.h"
#include "features/player/domain/entities/external_subtitle.h"
#include "features/player/presentation/widgets/on_screen_feedback.h"

#include <QElapsedTimer>

#include <atomic>

class QLabel;
class QVariantAnimation;

namespace tarvo {

class AdaptiveVideoOutput;
class PlayerEditOverlay;
class SubtitleSearchSheet;
class VideoControls;
class VideoOutputController;

// Where the picture is drawn on a screen of the given rectangle: fitted, the largest centred box of
// ratio 16:9; in the other modes the whole screen.
QRect videoPictureFrame(AspectRatioMode mode, const QRect& screen);

// The full-window player of one downloaded video: the picture, the video controls over it, the
// on-screen feedback, and the keyboard map. It registers its player as "video_" + the download id.
class VideoPlayerScreen : public FullPlayerScreen {
    Q_OBJECT
public:
    static constexpr int kSubtitleDelayLimitMs = 5000;
    static constexpr qint64 kFrameStepMs = 33;

    VideoPlayerScreen(ProviderContainer& container, PlayerScreenLaunch launch, PlayerScreenHooks hooks, QWidget* parent = nullptr);
    ~VideoPlayerScreen() override;

    // One key press as the keyboard gives it; false when the key does nothing here.
    bool handleKey(int key, Qt::KeyboardModifiers modifiers, const QString& text, bool autoRepeat = false);
    std::shared_ptr<VideoOutputController> videoController() const { return m_videoController; }
    VideoControls* controls() const { return m_controls; }
    OnScreenFeedback* feedback() const { return m_feedback; }
    // How strongly the cinema mode's time is drawn: 0.7 while the bars are hidden, else 0.
    double cinemaTimeOpacity() const { return m_cinemaOpacity; }

    QCoro::Task<> toggleFullscreen();
    // Captures the frame at the position into "<brand> Screenshots" beside the video; answers the
    // file written, none on failure.
    QCoro::Task<std::optional<QString>> captureScreenshot();
    void toggleCinemaMode();
    // Hands the live player to the desktop picture-in-picture window and closes; puts everything
    // back when the window does not start.
    QCoro::Task<> openPiP();
    // Moves playback into the video mini player over the window and closes.
    QCoro::Task<> openMiniPlayer();
    // The quick edit over the video (key E and the controls' entry).
    void toggleEditMode();
    PlayerEditOverlay* editOverlay() const { return m_editOverlay; }
    void toggleTrimMode();
    void toggleAbRepeatPoint();
    void frameStep(bool forward);
    // Rebuilds the subtitle files found beside the video; of overlapping scans only the latest
    // publishes its list.
    QCoro::Task<> scanForSubtitles();
    const QList<ExternalSubtitle>& externalSubtitles() const { return m_externalSubtitles; }
    // The controls' "load a subtitle file": the file chooser, then the file as the subtitle track.
    void loadExternalSubtitleFile();
    void selectSubtitleFile(const QString& path, const QString& title);
    // The online search; a subtitle it saved is scanned for and selected.
    SubtitleSearchSheet* searchSubtitlesOnline();

Q_SIGNALS:
    void screenshotFinished(const QString& path, bool ok);
    void externalSubtitlesChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void beforePlayerCreated(const std::shared_ptr<ShellMediaPlayer>& player) override;
    void onLoaded() override;
    void whenOutputDraws(std::function<void()> proceed) override;
    QCoro::Task<> prepareEngine(std::shared_ptr<ShellMediaPlayer> player) override;

private:
    void buildPicture();
    void applyAspect();
    void placePicture();
    void applySubtitleLook();
    void showFeedback(FeedbackData data);
    void setVolumeByKey(double value);
    void changeSubtitleDelay(int delta, bool reset);
    // Asks the window for fullscreen on or off; answers (and holds) what the window then reports.
    QCoro::Task<bool> setWindowFullscreen(bool on);

    std::shared_ptr<VideoOutputController> m_videoController;
    AdaptiveVideoOutput* m_output = nullptr;
    QWidget* m_spinner = nullptr;
    // From the screen's start to the first drawn frame of its own player.
    QElapsedTimer m_firstFrameClock;
    VideoControls* m_controls = nullptr;
    OnScreenFeedback* m_feedback = nullptr;
    QLabel* m_cinemaTime = nullptr;
    QVariantAnimation* m_cinemaChange = nullptr;
    double m_cinemaOpacity = 0;
    bool m_fullscreenBusy = false;
    // The window whose fullscreen changes, made here or elsewhere, the shared state follows.
    QPointer<QWidget> m_followedWindow;
    bool m_handoffInProgress = false;
    QList<ExternalSubtitle> m_externalSubtitles;
    PlayerEditOverlay* m_editOverlay = nullptr;
    // The subtitle look last handed to the engine, so that an unchanged one is not sent again.
    QList<std::pair<QString, QString>> m_appliedSubtitleLook;
    std::shared_ptr<std::atomic<int>> m_scanGeneration = std::make_shared<std::atomic<int>>(0);
};

} // namespace tarvo
