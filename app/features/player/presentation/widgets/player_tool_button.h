#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

class QScrollArea;
class QToolButton;
class QWidget;

namespace tarvo {

// A flat round button of the player's screens: a glyph, a translated tooltip that is also its
// accessible name, and an element name for automation.
QToolButton* playerToolButton(QWidget* parent, const QString& text, const QString& tooltipKey, const QString& objectName, int size = 40);

// The named drawing as the player's buttons show it: a drawing that means a direction along the
// row (previous, next) is mirrored in a right-to-left layout, the ten-second steps trade drawings
// there, and the rest (play, volume, fullscreen, ...) keep the way they are drawn.
QIcon playerIcon(const QString& name, const QColor& colour, int size);

// Shows the named drawing on the button in place of any text. The screens refresh on every position
// tick, so a button is given a new drawing only when its name or colour changes.
void showPlayerIcon(QToolButton* button, const QString& name, const QColor& colour);

// A row of buttons that scrolls sideways when it is wider than its place, with no scroll bar of its
// own over the picture; the scroller is as high as the row.
QScrollArea* sidewaysScroller(QWidget* row, QWidget* parent);

} // namespace tarvo
