#pragma once

#include "core/utils/clock.h"
#include "core/widgets/video_output_controller.h"

#include <QPointer>
#include <QSize>
#include <QSizeF>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

namespace tarvo {

class DisplaySleepInhibitor;

// The texture size a box needs: two even whole numbers from 2 to 8192, never larger than the video
// under the fit; an empty size when the box or the ratio is unusable. An unknown source (0) sizes
// the texture to the box.
QSize calculateAdaptiveVideoOutputSize(VideoFit fit, QSizeF box, QSizeF source, double devicePixelRatio);

// Keeps a video output's texture no larger than its box shows: after every layout, source-size
// change or new fit it asks the controller for the needed size, 120 ms after the target last
// changed and only when it moved by 24 pixels or more from what was last asked; unadaptive, it
// asks once for the video's own size. The controller is told the fit, so its view draws the
// picture under it. While it is on screen and its player plays, the display is kept awake.
class AdaptiveVideoOutput : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kResizeDelay{120};
    static constexpr int kTolerance = 24;

    AdaptiveVideoOutput(VideoOutputController* controller, VideoFit fit, bool adaptive, QWidget* parent = nullptr,
                        std::shared_ptr<Clock> clock = systemClock());
    ~AdaptiveVideoOutput() override;

    // New inputs: another controller rebinds; a new fit or mode schedules.
    void setInputs(VideoOutputController* controller, VideoFit fit, bool adaptive);
    // The box as a layout gives it; an unbounded one (none) forgets the known box.
    void layoutBox(std::optional<QSizeF> box, double devicePixelRatio);

    std::optional<QSize> lastScheduledSize() const { return m_lastScheduled; }
    std::optional<QSize> lastAppliedSize() const { return m_lastApplied; }
    bool automaticSizeRequested() const { return m_automaticRequested; }
    // Whether the output asks the desktop to keep the display awake now.
    bool keepsDisplayAwake() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void scheduleResize();
    void bindSourceSize();
    void unbindSourceSize();
    void cancelTimer();
    void requestScheduled(QSize target, int generation);
    void updateDisplayAwake();

    QPointer<VideoOutputController> m_controller;
    QPointer<QWidget> m_video;
    VideoFit m_fit;
    bool m_adaptive;
    std::shared_ptr<Clock> m_clock;
    std::optional<QSizeF> m_viewport;
    double m_ratio = 1.0;
    int m_sourceWidth = 0;
    int m_sourceHeight = 0;
    std::optional<QSize> m_lastScheduled;
    std::optional<QSize> m_lastApplied;
    std::unique_ptr<ScheduledCall> m_timer;
    int m_resizeGeneration = 0;
    int m_bindingGeneration = 0;
    bool m_automaticRequested = false;
    QList<QMetaObject::Connection> m_sourceConnections;
    DisplaySleepInhibitor* m_awake = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace tarvo
