#pragma once

#include <QColor>
#include <QString>

class QToolButton;
class QWidget;

namespace tarvo {

// The look every button of the video layer shares. Buttons draw in the secondary text colour; an
// active one in the light text colour on a faint wash of the accent.
QColor videoControlIconColour();
QColor videoActiveIconColour();
QString inactiveVideoButtonStyle();
QString activeVideoButtonStyle();
void showVideoControlIcon(QToolButton* button, const QString& name, const QColor& colour = videoControlIconColour());

// A 40 by 40 button of the layer with a 20 px drawing (none for an empty name), a translated
// tooltip and an element name for automation.
QToolButton* videoControlButton(QWidget* parent, const QString& iconName, const QString& tooltipKey, const QString& objectName);

} // namespace tarvo
