#pragma once

#include <QColor>
#include <QString>

class QLayout;
class QToolButton;
class QWidget;

namespace tarvo::download_manager_widgets {

// Empties a layout the manager builds again (its filter rows, its playlist grid): widgets are
// deleted later, since one of them may be the sender of the signal that asked for the rebuild.
void clearLayout(QLayout* layout);

// The manager's flat tool button: an icon in the text colour and, when given, its text beside it.
QToolButton* toolButton(const QString& objectName, const QString& icon, const QString& text, int height, QWidget* parent);

// The accent of the theme installed when a button paints, not the one the toolbar was built in.
QColor managerAccentTint();

} // namespace tarvo::download_manager_widgets
