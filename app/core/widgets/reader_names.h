#pragma once

#include "core/l10n/localization.h"

#include <QAccessible>
#include <QAccessibleWidget>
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

namespace reader_names_detail {

inline constexpr char kDecorationProperty[] = "tarvoReadersSkip";

// What screen readers are told of a decoration: a nameless picture that is not shown.
class DecorationAccessible : public QAccessibleWidget {
public:
    explicit DecorationAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Graphic) {}
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.invisible = true;
        return state;
    }
    QString text(QAccessible::Text) const override { return {}; }
};

inline QAccessibleInterface* decorationAccessible(const QString&, QObject* object)
{
    if (object && object->isWidgetType() && object->property(kDecorationProperty).toBool())
        return new DecorationAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace reader_names_detail

// Keeps a decoration (an icon beside words that say the same) out of what screen readers read.
// Called before anything asks for the widget's accessible side, which is kept once made.
inline void hideFromReaders(QWidget* widget)
{
    static const bool installed = [] {
        QAccessible::installFactory(&reader_names_detail::decorationAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    widget->setProperty(reader_names_detail::kDecorationProperty, true);
}

} // namespace tarvo
