#pragma once

#include "core/l10n/localization.h"

#include <QAction>
#include <QLineEdit>
#include <QString>
#include <QWidget>

namespace tarvo {

// Names a text field for screen readers, which read a placeholder as no name, and the icon
// buttons Qt puts inside a line edit (its actions' icons, its clear button), which otherwise read
// as unnamed buttons: each action without a text takes its tooltip, the clear button "Clear", any
// other the field's name.
inline void nameFieldForReaders(QWidget* field, const QString& name)
{
    if (!field)
        return;
    field->setAccessibleName(name);
    auto* line = qobject_cast<QLineEdit*>(field);
    if (!line)
        return;
    // Qt's own clear action is a child of the field but not one of its listed actions.
    for (QAction* action : line->findChildren<QAction*>()) {
        if (!action->text().isEmpty())
            continue;
        if (action->objectName() == QLatin1String("_q_qlineeditclearaction"))
            action->setText(l10n(QStringLiteral("common.clear")));
        else
            action->setText(action->toolTip().isEmpty() ? name : action->toolTip());
    }
}

} // namespace tarvo
