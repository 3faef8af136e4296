#pragma once

#include <QString>

class QToolButton;
class QWidget;

namespace tarvo {

// The icon a browser button is painted with, kept on the button: a theme change paints it again in
// the new ink.
inline constexpr const char* kBrowserInkIconProperty = "browserInkIcon";

// A flat toolbar button of a 20 px icon in the window's ink, named for screen readers by its tooltip.
QToolButton* browserToolButton(const QString& icon, const QString& tooltip, const QString& name, QWidget* parent);

} // namespace tarvo
