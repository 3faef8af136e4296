#include "features/browser/presentation/browser_screen/browser_tool_button.h"

#include "core/widgets/app_icon.h"

#include <QToolButton>

namespace tarvo {

QToolButton* browserToolButton(const QString& icon, const QString& tooltip, const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIcon(AppIcon::icon(icon, parent->palette().color(QPalette::WindowText), 20));
    button->setIconSize(QSize(20, 20));
    // Kept for a theme change, which paints the icon again in the new ink.
    button->setProperty(kBrowserInkIconProperty, icon);
    button->setToolTip(tooltip);
    // An icon alone says nothing to a screen reader: it reads the name the tooltip shows.
    button->setAccessibleName(tooltip);
    return button;
}


} // namespace tarvo
