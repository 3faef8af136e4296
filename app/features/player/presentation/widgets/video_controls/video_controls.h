#pragma once

#include "features/downloads/domain/entities/download_entity.h"
#include "features/player/domain/entities/external_subtitle.h"
#include "features/player/presentation/widgets/video_controls/section_controller.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QFrame;
class QGraphicsOpacityEffect;
class QHBoxLayout;
class QLabel;
class QVariantAnimation;
class QScrollArea;
class QToolButton;

namespace tarvo {

class ChapterTitleLine;
class MediaInfoDialog;
class PlayerSeekBar;
class ProviderContainer;
class SeekHoverTip;
class SeekPreviewLoader;
class ShellMediaPlayer;
class SubtitleMenuButton;
class TrimExportDialog;
class VideoButtonRow;
class VideoChapterPanel;
class VideoTopBar;
class VideoTrimToolbar;

// The screen's actions the controls hand back; unset ones leave their button out.
struct VideoControlsCallbacks {
    std::function<void()> onClose;
    std::function<void()> onToggleFullscreen;
    std::function<void()> onOpenMiniPlayer;
    std::function<void()> onOpenPiP;
    std::function<void()> onSkipNext;
    std::function<void()> onSkipPrevious;
    std::function<void()> onScreenshot;
    std::function<void()> onToggleCinemaMode;
    std::function<void()> onLoadExternalSubtitle;
    std::function<void()> onSearchSubtitlesOnline;
    std::function<void()> onToggleEdit;
};

// The control layer over the whole video: top bar, centre play button, bottom bar with the seek
// bar and the playback buttons. It mirrors the player's position (every 100 ms of change), duration
// and buffering into the shared cells, repeats between A and B, and hides its bars after 3 s
// without activity (1.5 s in cinema mode, never in trim mode).
class VideoControls : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHideMs = 3000;
    static constexpr int kCinemaHideMs = 1500;
    static constexpr qint64 kPublishStepMs = 100;
    static constexpr int kCursorHideMs = 3000;
    static constexpr int kFadeMs = 300;
    static constexpr double kBoostRate = 2.0;

    VideoControls(ProviderContainer& container, std::shared_ptr<ShellMediaPlayer> player, DownloadEntity download,
                  VideoControlsCallbacks callbacks, QWidget* parent = nullptr);

    PlayerSeekBar* seekBar() const { return m_seekBar; }
    SeekPreviewLoader* seekPreview() const { return m_preview; }
    bool barsShown() const;
    // How far the bars have slid down on their way out (0 while shown).
    int barsOffset() const;
    // Whether the bottom bar is too narrow for its buttons with free space between them.
    bool buttonRowCompact() const;
    void showControls();
    void changeSpeed(double rate);
    // The speed sheet: one chip per speed, the current one chosen; a chip sets its speed and closes it.
    void openSpeedSheet();
    void closeSpeedSheet();
    QWidget* speedSheet() const { return m_speedSheet; }
    void changeVolume(double fraction);
    // The files found beside the video, for the subtitles-and-audio menu.
    void setExternalSubtitles(QList<ExternalSubtitle> files);
    SubtitleMenuButton* subtitleButton() const;
    // Set A, set B (after A only; the player goes back to A), clear: with centred feedback.
    void toggleAbRepeatPoint();
    void clearAbRepeat();
    void toggleTrimMode();
    // The trim toolbar's chips, preview and reset; the export opens the cut's dialog.
    void markTrimIn();
    void markTrimOut();
    void previewTrim();
    void resetTrim();
    TrimExportDialog* openTrimExport();
    void showSubtitleAppearanceDialog();
    void showSubtitleDelayDialog();
    MediaInfoDialog* showMediaInfoDialog();
    QWidget* trimToolbar() const;
    // The picture and time over the seek bar while the pointer rests on it; none when hidden.
    QLabel* hoverPreview() const;
    QString feedbackText() const;
    void setEditMode(bool on);
    // The bars' opacity now (1 shown, 0 hidden); hidden bars stay in place and answer clicks.
    double barsOpacity() const;
    bool cursorVisible() const { return m_cursorVisible; }
    bool speedBoosted() const { return m_speedBoosted; }
    // The chapter panel at the right edge while it is open; none without chapters.
    QFrame* chapterPanel() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The layer's build steps: the top bar, the centre button, the bottom bar (the chapter's title,
    // the time row, the trim toolbar and the button row), the bars' fade and what stands over them.
    void build();
    QWidget* buildTopBar(const QString& bandStyle);
    QHBoxLayout* buildCentre();
    QWidget* buildBottomBar(const QString& bandStyle);
    QHBoxLayout* buildTimeRow();
    void buildSeekPreview();
    QWidget* buildTrimToolbar();
    VideoButtonRow* buildButtonRow();
    void buildBarsFade();
    void buildOverlays();
    void refresh();
    void refreshTrimToolbar();
    void refreshChapterPanel();
    void startHideTimer();
    void onPosition(qint64 positionMs);
    void seek(qint64 positionMs);
    void togglePlayPause();
    void showSettingsMenu();
    void showOverflowMenu();
    void showFeedbackText(const QString& text);
    void handleMouseMove();
    void fadeBars(bool shown);
    void startSpeedBoost();
    void endSpeedBoost();
    void placeOverlays();
    void slideBars(double opacity);

    ProviderContainer& m_container;
    std::shared_ptr<ShellMediaPlayer> m_player;
    DownloadEntity m_download;
    VideoControlsCallbacks m_callbacks;
    VideoSectionController m_sections;
    VideoTopBar* m_top = nullptr;
    QWidget* m_bottom = nullptr;
    QScrollArea* m_buttonScroll = nullptr;
    VideoButtonRow* m_buttonRow = nullptr;
    QToolButton* m_center = nullptr;
    // The sheet of speeds rising over the layer while it is open.
    QPointer<QWidget> m_speedSheet;
    QLabel* m_positionText = nullptr;
    QLabel* m_durationText = nullptr;
    ChapterTitleLine* m_chapterTitle = nullptr;
    QLabel* m_feedback = nullptr;
    PlayerSeekBar* m_seekBar = nullptr;
    SeekPreviewLoader* m_preview = nullptr;
    SeekHoverTip* m_hoverTip = nullptr;
    VideoTrimToolbar* m_trimBar = nullptr;
    bool m_editMode = false;
    QList<QGraphicsOpacityEffect*> m_barEffects;
    QVariantAnimation* m_barsFade = nullptr;
    bool m_barsTarget = true;
    VideoChapterPanel* m_chapterPanel = nullptr;
    QLabel* m_boostBadge = nullptr;
    bool m_cursorVisible = true;
    bool m_speedBoosted = false;
    double m_speedBeforeBoost = 1.0;
    QTimer m_cursorHideTimer;
    QTimer m_longPressTimer;
    QTimer m_hideTimer;
    QTimer m_feedbackTimer;
    QTimer m_clickTimer;
    std::optional<qint64> m_lastPublished;
};

} // namespace tarvo
