#pragma once

#include "core/platform/video_output_configuration.h"

#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QSlider;
class QToolButton;
class QVBoxLayout;

namespace tarvo {

class ShellMediaPlayer;
class TurningRing;
class VideoOutputController;

// How the studio's previews get their player and draw its picture.
struct StudioPlayback {
    std::function<std::shared_ptr<ShellMediaPlayer>()> makePlayer;
    VideoOutputConfiguration output;
    // The program's: the media engine with the configured output.
    static StudioPlayback standard();
};

// Where a seek slider's fraction lands on a file: nowhere (-1) while the length is unknown,
// else the fraction (held to 0..1) of the length, to the nearest whole millisecond.
qint64 studioSeekTargetMs(double fraction, qint64 durationMs);
// The height over width of the stage: the file's ratio (16:9 when not positive), inverted for an
// odd number of quarter turns.
double studioStageHeightForWidth(double aspectRatio, int quarterTurns);
// The stage's picture: the whole width at the picture's ratio, unless that is taller than
// `heightLimit`; then that high, narrowed to keep the ratio.
QSize studioStagePictureSize(double aspectRatio, int quarterTurns, int width, int heightLimit);

// One player for one file, with its play button, seek slider and time label. It keeps the
// playback state (position, length, playing, ready) itself; the rest comes from its owner, which
// shows it anew through setSeek. The player is made when the view is first shown, and opens the
// file paused; a file that cannot be opened leaves the view ready at 0:00 / 0:00.
class StudioPlaybackView : public QWidget {
    Q_OBJECT
public:
    ~StudioPlaybackView() override;

    // A changed token jumps to ms; the token the view was made with does not.
    void setSeek(int token, qint64 ms);
    // What the slider does when moved to a fraction.
    void seekFraction(double fraction);
    void togglePlay();

    qint64 positionMs() const { return m_position; }
    qint64 durationMs() const { return m_duration; }
    bool playing() const { return m_playing; }
    bool ready() const { return m_ready; }
    QString timeText() const;
    QSlider* slider() const { return m_slider; }
    QToolButton* playButton() const { return m_play; }
    std::shared_ptr<ShellMediaPlayer> player() const { return m_player; }
    // The last seek asked of the player; -1 before any.
    qint64 lastSeekMs() const { return m_lastSeek; }

Q_SIGNALS:
    void positionReported(qint64 ms);

protected:
    StudioPlaybackView(QString filePath, std::function<void(qint64)> onPosition, int seekToken, qint64 seekMs, StudioPlayback playback,
                       QWidget* parent);
    void showEvent(QShowEvent* event) override;
    // The area the picture goes in, and whether a picture is drawn in it.
    virtual QWidget* pictureArea() const = 0;
    virtual bool drawsPicture() const = 0;
    // After each change of the playback state.
    virtual void refresh();
    // The player is made and the file about to open.
    virtual void started() {}
    QWidget* controlsRow() const { return m_controls; }
    QWidget* pictureView() const { return m_picture; }
    TurningRing* spinner() const { return m_spinner; }

private:
    void start();
    void showState();

    QString m_filePath;
    std::function<void(qint64)> m_onPosition;
    int m_seekToken;
    StudioPlayback m_playback;
    std::shared_ptr<ShellMediaPlayer> m_player;
    std::unique_ptr<VideoOutputController> m_output;
    QPointer<QWidget> m_picture;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    qint64 m_position = 0;
    qint64 m_duration = 0;
    qint64 m_lastSeek = -1;
    bool m_playing = false;
    bool m_ready = false;
    bool m_started = false;
    bool m_sliding = false;
    QWidget* m_controls;
    QToolButton* m_play;
    QSlider* m_slider;
    QLabel* m_time;
    TurningRing* m_spinner = nullptr;
};

// The compact preview: the picture (or a strip for a sound), the controls and, when asked, the
// buttons that take the position as a range's start or end.
class StudioMediaPreview : public StudioPlaybackView {
    Q_OBJECT
public:
    StudioMediaPreview(QString filePath, bool showVideo, std::function<void(qint64)> onSetStart, std::function<void(qint64)> onSetEnd,
                       std::function<void(qint64)> onPosition, int seekToken, qint64 seekMs, StudioPlayback playback = StudioPlayback::standard(),
                       QWidget* parent = nullptr);
    QWidget* area() const { return m_area; }

protected:
    QWidget* pictureArea() const override { return m_area; }
    bool drawsPicture() const override { return m_showVideo; }
    void refresh() override;

private:
    bool m_showVideo;
    QWidget* m_area;
    QWidget* m_audioStrip;
};

// A view laid over the stage's picture at the picture's size. It lives as long as the stage, so a
// drag on it outlasts the position reports: the stage only tells it each position, and it
// repaints itself.
class StudioStageLayer : public QWidget {
    Q_OBJECT
public:
    explicit StudioStageLayer(QWidget* parent = nullptr);
    void setPosition(qint64 ms);
    qint64 positionMs() const { return m_positionMs; }

private:
    qint64 m_positionMs = 0;
};

class StudioStageArea;

// The larger stage at the file's ratio: the picture mirrored, then turned, with the owner's layer
// over it. It is as wide as its panel and as high as the ratio gives, but a picture and its
// controls never outgrow the height the page shows at once: a box on a tall picture is dragged
// with the whole picture in view.
class StudioVideoStage : public StudioPlaybackView {
    Q_OBJECT
public:
    // Room kept above and below the stage inside the shown height (the card's padding), and the
    // least height of a picture in a very low window.
    static constexpr int kShownHeightMargin = 32;
    static constexpr int kMinPictureHeight = 120;

    // The stage takes the layer over; none lays nothing over the picture.
    StudioVideoStage(QString filePath, double aspectRatio, StudioStageLayer* layer, std::function<void(qint64)> onPosition, int quarterTurns,
                     bool flipH, bool flipV, int seekToken, qint64 seekMs, StudioPlayback playback = StudioPlayback::standard(),
                     QWidget* parent = nullptr);
    // Shown anew: the ratio, the turn and the mirrors take effect without touching the file.
    void setLook(double aspectRatio, int quarterTurns, bool flipH, bool flipV);
    QWidget* area() const { return m_area; }
    StudioStageLayer* overlay() const { return m_overlay; }
    // The filters handed to the player: the mirrors, then the clockwise turn.
    QString mirrorFilter() const;
    int rotationDegrees() const;

protected:
    QWidget* pictureArea() const override { return m_area; }
    bool drawsPicture() const override { return true; }
    void refresh() override;
    void started() override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyLook();
    void fitArea();
    // The tallest picture that leaves its controls in the height the scrolling page it stands in
    // shows; none outside such a page.
    int pictureHeightLimit() const;

    double m_aspectRatio;
    int m_quarterTurns;
    bool m_flipH;
    bool m_flipV;
    QWidget* m_area;
    QPointer<QWidget> m_shownArea;
    QPointer<StudioStageLayer> m_overlay;
};

} // namespace tarvo
