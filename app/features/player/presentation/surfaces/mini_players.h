#pragma once

#include "features/player/presentation/providers/playback_host.h"
#include "core/providers/provider_container.h"
#include "core/storage/preferences_providers.h"
#include "features/player/data/mini_player_position_service.h"

#include <QEasingCurve>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QGraphicsOpacityEffect;
class QLabel;
class QProgressBar;
class QSlider;
class QToolButton;
class QVariantAnimation;

namespace tarvo {

class PlayerScreens;

// The audio card's size in a window of the given width: 280 to 400 wide, 220 high below 360.
QSizeF audioMiniPlayerSize(double windowWidth);
// The video card's displayed size: the chosen width within 240 and the window's allowance (at most
// 640), at 16:9.
QSizeF videoMiniPlayerDisplaySize(double chosenWidth, double windowWidth);
// A chosen width after a resize by dx (240 to 640); the height follows at 16:9.
double videoMiniPlayerResizedWidth(double chosenWidth, double dx);
// Where a skip by stepMs lands: not before zero, not past a known duration.
qint64 miniPlayerSkipTarget(qint64 positionMs, qint64 stepMs, qint64 durationMs);
// The position's share of the duration, 0 without one.
double miniPlayerProgress(qint64 positionMs, qint64 durationMs);

inline const Provider<MiniPlayerPositionService> miniPlayerPositionServiceProvider{
    [](ProviderRef& ref) { return std::make_shared<MiniPlayerPositionService>(ref.readShared(sharedPreferencesProvider)); },
    "miniPlayerPositionServiceProvider"};

// A card floating over the main window's content, placed from the window's bottom-right corner and
// dragged anywhere inside it.
class MiniPlayerCard : public QWidget {
    Q_OBJECT
public:
    MiniPlayerCard(std::shared_ptr<ShellMediaPlayer> player, std::shared_ptr<MiniPlayerPositionService> positions, QWidget* window);

    QPointF position() const { return m_position; }
    virtual QSizeF displaySize() const = 0;
    // Places the card by its position against the window's size now; a new display size (the
    // window's width, a resize, the saved size) is eased to over 200 ms.
    void relayout();
    // Whether the card is still coming in.
    bool entering() const;
    // Moves by a pointer movement, as a drag does.
    void dragBy(QPointF delta);
    void endDrag();
    ShellMediaPlayer& player() const { return *m_player; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // The restore after the first frame: the saved position, then what the kind keeps besides.
    virtual void restoreSaved();
    // Whether a press there drags the card.
    virtual bool dragsFrom(QPoint local) const;
    // How the card comes in when it first shows: grown from a part of its size about its
    // bottom-right corner, risen from a part of its height below its place, and faded in unless
    // what it shows cannot be drawn through an effect.
    struct Entrance {
        int durationMs = 250;
        double fromScale = 0.85;
        QEasingCurve scaleCurve = QEasingCurve::OutCubic;
        double riseFraction = 0;
        bool fade = true;
    };
    void beginEntrance(const Entrance& entrance);
    // The entrance started or ended: a part with an effect of its own lets the card's fade through.
    virtual void entranceRunning(bool running) { Q_UNUSED(running); }
    // The size the card is drawn at this moment: its display size unless it is on the way to it.
    QSizeF shownSize() const { return m_animatedSize * m_entranceScale; }
    // Sets the geometry from the size shown now, with no new easing.
    void place();
    // A drag began or ended.
    virtual void dragStateChanged() {}
    void runOnPlayer(std::function<QCoro::Task<>(ShellMediaPlayer&)> action);
    qint64 livePosition() const;
    qint64 liveDuration() const;
    bool livePlaying() const;

    std::shared_ptr<ShellMediaPlayer> m_player;
    std::shared_ptr<MiniPlayerPositionService> m_positions;
    QPointer<QWidget> m_window;
    QPointF m_position{MiniPlayerPositionService::kMargin, MiniPlayerPositionService::kMargin};
    std::optional<QPointF> m_dragFrom;
    bool m_dragging = false;

private:
    std::optional<QSizeF> m_sizeTarget;
    QSizeF m_sizeFrom;
    QSizeF m_animatedSize;
    QVariantAnimation* m_sizeChange = nullptr;
    QVariantAnimation* m_entrance = nullptr;
    QGraphicsOpacityEffect* m_entranceFade = nullptr;
    double m_entranceScale = 1.0;
    double m_entranceRise = 0;
};

// The audio mini player: thumbnail, title, position slider and times, 10-second skips and play/pause.
class AudioMiniPlayer : public MiniPlayerCard {
    Q_OBJECT
public:
    AudioMiniPlayer(const MiniPlayerState& state, std::shared_ptr<MiniPlayerPositionService> positions, QWidget* window, bool expandable);
    QSizeF displaySize() const override;
    void skip(qint64 stepMs);
    QToolButton* playButton() const { return m_play; }
    QSlider* slider() const { return m_slider; }
    // The published duration the card falls back on while its player reports none.
    void setHeldDuration(std::function<qint64()> held);
    // How strongly the top bar is drawn: 0.92, or 1 while hovered or dragged.
    double topBarOpacity() const { return m_topBarOpacity; }

Q_SIGNALS:
    void closeRequested();
    void expandRequested();

protected:
    bool dragsFrom(QPoint local) const override;
    void dragStateChanged() override;
    void entranceRunning(bool running) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void refresh();
    // The player's duration when above zero, else the published one when above zero, else zero.
    qint64 effectiveDuration() const;
    std::function<qint64()> m_heldDuration;
    QWidget* m_bottom = nullptr;
    QLabel* m_elapsed = nullptr;
    QLabel* m_total = nullptr;
    QSlider* m_slider = nullptr;
    QToolButton* m_play = nullptr;
    bool m_applying = false;
    bool m_hovered = false;
    QWidget* m_art = nullptr;
    QWidget* m_veil = nullptr;
    QLabel* m_note = nullptr;
    QWidget* m_topBar = nullptr;
    QGraphicsOpacityEffect* m_topFade = nullptr;
    QVariantAnimation* m_topChange = nullptr;
    double m_topBarOpacity = 0.92;
};

// The video mini player: the picture at 16:9, a thin progress bar, and on hover the title bar, the
// play/pause button and the resize handle.
class VideoMiniPlayer : public MiniPlayerCard {
    Q_OBJECT
public:
    VideoMiniPlayer(const MiniVideoPlayerState& state, std::shared_ptr<MiniPlayerPositionService> positions, QWidget* window,
                    bool expandable, bool pictureInPicture = false);
    ~VideoMiniPlayer() override;
    QSizeF displaySize() const override;
    double chosenWidth() const { return m_chosenWidth; }
    void resizeBy(double dx);
    // How far the title bar, the centre button and the resize handle have faded in (0 to 1).
    double titleBarOpacity() const { return m_titleOpacity; }
    double playButtonOpacity() const { return m_playOpacity; }
    double handleOpacity() const { return m_handleOpacity; }
    void endResize();
    QToolButton* playButton() const { return m_play; }
    QProgressBar* progress() const { return m_progress; }

Q_SIGNALS:
    void closeRequested();
    void expandRequested();
    void pictureInPictureRequested();

protected:
    void restoreSaved() override;
    bool dragsFrom(QPoint local) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void setHovered(bool hovered);
    void placeParts();
    std::shared_ptr<VideoOutputController> m_controller;
    QWidget* m_output = nullptr;
    QWidget* m_titleBar = nullptr;
    QToolButton* m_play = nullptr;
    QProgressBar* m_progress = nullptr;
    double m_chosenWidth = 400;
    std::optional<double> m_resizeFrom;
    bool m_hovered = false;
    QGraphicsOpacityEffect* m_titleFade = nullptr;
    QGraphicsOpacityEffect* m_playFade = nullptr;
    QVariantAnimation* m_titleChange = nullptr;
    QVariantAnimation* m_playChange = nullptr;
    QVariantAnimation* m_handleChange = nullptr;
    double m_titleOpacity = 0;
    double m_playOpacity = 0;
    double m_handleOpacity = 0;
};

// Shows the card of the overlay that owns playback above the main window's content: the audio card
// while the audio record's media owns the mini-player surface, the video card likewise (unless
// the picture-in-picture window holds its media).
class MiniPlayersHost : public QObject {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(const MiniPlayerState&)> closeAudio;
        std::function<void(const MiniVideoPlayerState&)> closeVideo;
        // Empty: the video card offers no picture-in-picture.
        std::function<void(const MiniVideoPlayerState&)> enterPictureInPicture;
        // The duration the players last published, for a card whose player does not know its own yet.
        std::function<qint64()> heldDuration;
    };
    MiniPlayersHost(std::shared_ptr<PlaybackCore> core, std::shared_ptr<MiniPlayerPositionService> positions, QWidget* window,
                    Actions actions, PlayerScreens* screens = nullptr);
    ~MiniPlayersHost() override;

    AudioMiniPlayer* audioCard() const { return m_audio; }
    VideoMiniPlayer* videoCard() const { return m_video; }
    // The cards' expand: the player leaves the registry alive and opens full-window.
    QCoro::Task<> expandAudio();
    QCoro::Task<> expandVideo();

private:
    void sync();
    template <class Card>
    static void retire(QPointer<Card>& card);

    std::shared_ptr<PlaybackCore> m_core;
    std::shared_ptr<MiniPlayerPositionService> m_positions;
    QPointer<QWidget> m_window;
    Actions m_actions;
    PlayerScreens* m_screens;
    QPointer<AudioMiniPlayer> m_audio;
    QPointer<VideoMiniPlayer> m_video;
};

} // namespace tarvo
