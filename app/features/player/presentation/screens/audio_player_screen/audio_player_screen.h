#pragma once

#include "features/player/presentation/screens/full_player_screen.h"

#include <QPointer>

class QGridLayout;
class QHBoxLayout;
class QScrollArea;
class QSpacerItem;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;
class QToolButton;
class QVBoxLayout;

namespace tarvo {

class ElidedLabel;

// The audio screen's layout values for a body of this height and width (logical pixels): a tall
// body (720 or more) gives more room around the artwork and the controls.
struct AudioPlayerViewportMetrics {
    double artSize = 160;
    double verticalPadding = 8;
    double sectionSpacing = 16;
    double controlsSpacing = 12;
    static AudioPlayerViewportMetrics resolve(double maxHeight, double maxWidth);
};

// The full-window player of one downloaded audio file: artwork, title and details, a timeline,
// transport, speed and volume, and its keys. Its player is registered as "audio_" + the download id.
class AudioPlayerScreen : public FullPlayerScreen {
    Q_OBJECT
public:
    AudioPlayerScreen(ProviderContainer& container, PlayerScreenLaunch launch, PlayerScreenHooks hooks, QWidget* parent = nullptr);

    bool handleKey(int key, Qt::KeyboardModifiers modifiers, const QString& text, bool autoRepeat = false);
    // The next step of 0.5, 0.75, 1, 1.25, 1.5, 2 after the rate (0.5 after 2 and off the list).
    static double nextCycledSpeed(double rate);
    // The track's title line: its title, else the file name without extension.
    static QString trackTitle(const DownloadEntity& download);
    static QString trackDetails(const DownloadEntity& download);
    // The badge's rate: its shortest decimal form with at least one digit after the point, and "x".
    static QString speedBadgeText(double rate);
    // Hands the playing player to the audio mini player and closes; the result does not resume.
    QCoro::Task<> openMiniPlayer();
    // The metrics of the body as it is now.
    AudioPlayerViewportMetrics viewportMetrics() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    QCoro::Task<> prepareEngine(std::shared_ptr<ShellMediaPlayer> player) override;
    // A new player keeps its default volume and rate; only the user changes them.
    bool keepsPlayerPrefs() const override { return false; }

private:
    // The screen's build steps, top to bottom: the bar, then the parts of the scrolling body's column.
    void build();
    QWidget* buildTopBar();
    void buildArtwork(QVBoxLayout* body);
    void buildTrackInfo(QVBoxLayout* body);
    void buildTimeline(QVBoxLayout* body);
    QPushButton* buildChapterButton(QWidget* timesRow);
    void buildTransport(QVBoxLayout* body);
    void buildSecondaryControls(QVBoxLayout* body);
    QScrollArea* buildScrollingBody(QVBoxLayout* body);
    void refresh();
    void refreshQueue();
    void showChapterMenu();
    void placeSecondaryControls();

    void applyViewportMetrics();
    QWidget* m_topBar = nullptr;
    ElidedLabel* m_title = nullptr;
    QScrollArea* m_body = nullptr;
    QHBoxLayout* m_bodyMargins = nullptr;
    QWidget* m_content = nullptr;
    QWidget* m_art = nullptr;
    QPointer<QLabel> m_defaultArt;
    QSpacerItem* m_artGap = nullptr;
    QSpacerItem* m_infoGap = nullptr;
    QSpacerItem* m_timelineGap = nullptr;
    QSpacerItem* m_transportGap = nullptr;
    QLabel* m_position = nullptr;
    QLabel* m_duration = nullptr;
    QSlider* m_timeline = nullptr;
    QSlider* m_volume = nullptr;
    QToolButton* m_playPause = nullptr;
    QToolButton* m_speed = nullptr;
    QToolButton* m_mute = nullptr;
    QToolButton* m_speedBadge = nullptr;
    QToolButton* m_previous = nullptr;
    QToolButton* m_next = nullptr;
    QToolButton* m_shuffle = nullptr;
    QToolButton* m_repeat = nullptr;
    QWidget* m_volumeGroup = nullptr;
    QWidget* m_queueGroup = nullptr;
    QWidget* m_secondary = nullptr;
    QGridLayout* m_secondaryGrid = nullptr;
    std::optional<bool> m_secondaryWide;
    QPushButton* m_chapters = nullptr;
    QLabel* m_chapterTitle = nullptr;
    QProgressBar* m_buffering = nullptr;
    std::optional<qint64> m_lastPublished;
    bool m_openingMiniPlayer = false;
};

} // namespace tarvo
