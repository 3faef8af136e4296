#pragma once

#include <QString>

class QToolButton;
class QWidget;

namespace tarvo {

// A flat round button of the player's screens: a glyph, a translated tooltip that is also its
// accessible name, and an element name for automation.
QToolButton* playerToolButton(QWidget* parent, const QString& text, const QString& tooltipKey, const QString& objectName, int size = 40);

} // namespace tarvo
