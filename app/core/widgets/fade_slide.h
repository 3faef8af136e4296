#pragma once

#include <QPointer>

class QAbstractAnimation;
class QWidget;

namespace tarvo {

// The shared content transition: the widget fades in while it slides up from 3 % of its own height
// below its place, both linear. Returns the running animation (owned by the widget).
QAbstractAnimation* fadeSlideTransition(QWidget* child, int durationMs);
// The same, unless the desktop asks for no animations: then the child is left untouched and
// nothing runs (nullptr).
QAbstractAnimation* responsiveFadeSlideTransition(QWidget* child);
// The transition of one screen replacing another: 250 ms forward, 200 ms back; never skipped.
QAbstractAnimation* pageRouteTransition(QWidget* page, bool reverse = false);

} // namespace tarvo
