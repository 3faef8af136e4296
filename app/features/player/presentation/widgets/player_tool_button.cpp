#include "features/player/presentation/widgets/player_tool_button.h"

#include "core/l10n/localization.h"

#include <QToolButton>

namespace tarvo {

QToolButton* playerToolButton(QWidget* parent, const QString& text, const QString& tooltipKey, const QString& objectName, int size)
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    if (!tooltipKey.isEmpty()) {
        button->setToolTip(l10n(tooltipKey));
        button->setAccessibleName(button->toolTip());
    } else {
        button->setAccessibleName(text);
    }
    if (!objectName.isEmpty())
        button->setObjectName(objectName);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoRaise(true);
    button->setMinimumSize(size, size);
    return button;
}

} // namespace tarvo
