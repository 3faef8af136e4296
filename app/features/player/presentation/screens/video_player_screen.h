#pragma once

#include "features/player/presentation/screens/full_player_screen.h"
#include "features/player/presentation/widgets/on_screen_feedback.h"

class QLabel;

namespace tarvo {

class AdaptiveVideoOutput;
class VideoControls;
class VideoOutputController;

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

    QCoro::Task<> toggleFullscreen();
    // Captures the frame at the position into "<brand> Screenshots" beside the video; answers the
    // file written, none on failure.
    QCoro::Task<std::optional<QString>> captureScreenshot();
    void toggleCinemaMode();
    void toggleTrimMode();
    void toggleAbRepeatPoint();
    void frameStep(bool forward);

Q_SIGNALS:
    void screenshotFinished(const QString& path, bool ok);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void beforePlayerCreated(const std::shared_ptr<ShellMediaPlayer>& player) override;
    void onLoaded() override;

private:
    void buildPicture();
    void applyAspect();
    void showFeedback(FeedbackData data);
    void setVolumeByKey(double value);
    void changeSubtitleDelay(int delta, bool reset);

    std::shared_ptr<VideoOutputController> m_videoController;
    AdaptiveVideoOutput* m_output = nullptr;
    QWidget* m_spinner = nullptr;
    VideoControls* m_controls = nullptr;
    OnScreenFeedback* m_feedback = nullptr;
    QLabel* m_cinemaTime = nullptr;
    bool m_fullscreenBusy = false;
};

} // namespace tarvo
