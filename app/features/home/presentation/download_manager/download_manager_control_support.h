#pragma once

#include "core/theme/app_theme.h"

#include <QEasingCurve>
#include <QWidget>

namespace tarvo {

// What the manager's controls share, kept in download_manager_controls.cpp.

// Whether the widget's own palette is dark or light.
Brightness dmcBrightnessOf(const QWidget* w);
// Keyboard focus shows its highlight; a pointer or a program giving focus does not.
bool dmcKeyboardReason(Qt::FocusReason reason);
// The focus stop nearest beside `from` on the screen's left or right, text fields left out.
QWidget* dmcNearestFocusStopBeside(QWidget* from, bool towardsLeft);
// How the filter chip and the manager's tabs read to assistive technology (installed once).
void installDmcAccessibility();
// The standard ease-out: quick at first, settling gently.
QEasingCurve dmcEaseOut();

} // namespace tarvo
