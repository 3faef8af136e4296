#pragma once

#include "core/platform/shell_media_player.h"
#include "core/utils/clock.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QToolButton;
class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace tarvo {

class VideoOutputController;

// The picture-in-picture window's times: minutes and seconds under an hour, else hours too, each
// with two digits at least (59:59, 01:02:05, 00:00).
QString systemPipDuration(qint64 ms);
// The share of the bar a position fills: 0 without a duration, else limited to 0..1.
double systemPipProgress(qint64 positionMs, qint64 durationMs);
// Where a tap on the bar seeks to: the duration times the tap's share, in whole milliseconds.
qint64 systemPipSeekTarget(double x, double width, qint64 durationMs);
// The window's subtitles, as engine properties: white 32 px on a black box of alpha 0xAA, centred,
// 16 px from the sides and 24 px from the bottom, whatever the full player was set to.
QList<std::pair<QString, QString>> systemPipSubtitleLook();

// Everything the picture-in-picture window shows once its video is loaded: the video filling the
// window (dragging it moves the window), a title bar with the file name and the three ways out,
// and while the pointer is over the window a play/pause button, the progress bar with its times
// and the resize grip. It knows nothing of the window's protocol: each way out is an action that
// answers true when the window is ending.
class SystemPipView : public QWidget {
    Q_OBJECT
public:
    using Action = std::function<QCoro::Task<bool>()>;
    struct Actions {
        Action backToApp;
        Action openPlayer;
        Action close;
    };
    static constexpr std::chrono::milliseconds kHideDelay{2000};

    SystemPipView(std::shared_ptr<ShellMediaPlayer> player, VideoOutputController* videoController, const QString& title, Actions actions,
                  std::shared_ptr<Clock> clock, QWidget* parent = nullptr);
    ~SystemPipView() override;

    bool controlsVisible() const { return m_controlsVisible; }
    bool finishing() const { return m_finishing; }
    bool entering() const;
    double titleBarOpacity() const { return m_titleBarOpacity; }
    double controlsOpacity() const { return m_controlsOpacity; }
    double gripOpacity() const { return m_gripOpacity; }
    QToolButton* backButton() const { return m_back; }
    QToolButton* openButton() const { return m_open; }
    QToolButton* closeButton() const { return m_close; }
    QToolButton* playButton() const { return m_play; }
    QWidget* progressStrip() const { return m_strip; }
    QWidget* grip() const { return m_grip; }
    QLabel* elapsedLabel() const { return m_elapsed; }
    QLabel* totalLabel() const { return m_total; }
    void setTitle(const QString& title);

    // The pointer over the window, or gone from it.
    void pointerEntered();
    void pointerLeft();
    // A tap on the progress strip at x.
    void tapProgress(double x);
    QCoro::Task<> finish(Action action);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void retranslate();
    void refresh();
    void relayout();
    void setControlsVisible(bool visible);
    void safeCall(std::function<QCoro::Task<>(ShellMediaPlayer&)> call);

    std::shared_ptr<ShellMediaPlayer> m_player;
    Actions m_actions;
    std::shared_ptr<Clock> m_clock;
    QWidget* m_video = nullptr;
    QWidget* m_titleBar = nullptr;
    QGraphicsOpacityEffect* m_titleOpacity = nullptr;
    QLabel* m_title = nullptr;
    QToolButton* m_back = nullptr;
    QToolButton* m_open = nullptr;
    QToolButton* m_close = nullptr;
    QWidget* m_playHolder = nullptr;
    QToolButton* m_play = nullptr;
    QGraphicsOpacityEffect* m_playFade = nullptr;
    QGraphicsOpacityEffect* m_bottomFade = nullptr;
    QGraphicsOpacityEffect* m_entranceFade = nullptr;
    QVariantAnimation* m_titleChange = nullptr;
    QVariantAnimation* m_controlsChange = nullptr;
    QVariantAnimation* m_gripChange = nullptr;
    QVariantAnimation* m_entrance = nullptr;
    double m_titleBarOpacity = 0.72;
    double m_controlsOpacity = 0;
    double m_gripOpacity = 0;
    QWidget* m_bottom = nullptr;
    QWidget* m_strip = nullptr;
    QLabel* m_elapsed = nullptr;
    QLabel* m_total = nullptr;
    QWidget* m_grip = nullptr;
    std::unique_ptr<ScheduledCall> m_hideTimer;
    bool m_controlsVisible = false;
    bool m_finishing = false;
    QString m_fullTitle;
};

} // namespace tarvo
