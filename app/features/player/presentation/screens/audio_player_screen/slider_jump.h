#pragma once

#include <QObject>

namespace tarvo {

// A press on a slider's track puts the handle there, as a drag to that point would (the toolkit
// would step it by a page instead); the same press then drags the handle on from there. The wheel
// scrolls the body the slider stands in rather than moving the slider.
class AudioSliderJumpToPress : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace tarvo
