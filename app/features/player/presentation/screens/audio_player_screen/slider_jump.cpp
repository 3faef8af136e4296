/*
 * Filters a slider's events so that a left press beside the handle sets the value at that point
 * and is then passed on to the slider, while a wheel turn goes to the parent widget and stops
 * there.
 */
#include "features/player/presentation/screens/audio_player_screen/slider_jump.h"

#include "core/widgets/slider_geometry.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>

namespace tarvo {

bool AudioSliderJumpToPress::eventFilter(QObject* watched, QEvent* event)
{
    auto* slider = qobject_cast<QSlider*>(watched);
    if (slider && event->type() == QEvent::Wheel && slider->parentWidget()) {
        QCoreApplication::sendEvent(slider->parentWidget(), event);
        return true;
    }
    if (!slider || event->type() != QEvent::MouseButtonPress)
        return false;
    auto* press = static_cast<QMouseEvent*>(event);
    if (press->button() != Qt::LeftButton)
        return false;
    const QStyleOptionSlider option = sliderStyleOption(slider);
    const QRect handle = sliderPart(slider, option, QStyle::SC_SliderHandle);
    const QPoint at = press->position().toPoint();
    if (handle.contains(at))
        return false;
    const QRect groove = sliderPart(slider, option, QStyle::SC_SliderGroove);
    // The handle's left edge can travel only this far. With a groove 200 wide at x 0 and a handle
    // 20 wide, a press at 100 gives offset 90 of 180, so half the range.
    const int span = std::max(1, groove.width() - handle.width());
    const int offset = std::clamp(at.x() - groove.x() - handle.width() / 2, 0, span);
    slider->setValue(QStyle::sliderValueFromPosition(slider->minimum(), slider->maximum(), offset, span, option.upsideDown));
    return false;
}

} // namespace tarvo
