#pragma once

#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

namespace tarvo {

// The style option a slider paints itself with (QSlider keeps its own protected), for code that
// asks the style where the slider's handle and groove lie.
inline QStyleOptionSlider sliderStyleOption(const QSlider* slider)
{
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.upsideDown = slider->orientation() == Qt::Horizontal
                            ? slider->invertedAppearance() != (slider->layoutDirection() == Qt::RightToLeft)
                            : !slider->invertedAppearance();
    // As the slider's own option: the mirroring is in upsideDown, and a right-to-left direction
    // here would have the style mirror the handle's place a second time.
    option.direction = Qt::LeftToRight;
    return option;
}

inline QRect sliderPart(const QSlider* slider, const QStyleOptionSlider& option, QStyle::SubControl part)
{
    return slider->style()->subControlRect(QStyle::CC_Slider, &option, part, slider);
}

} // namespace tarvo
