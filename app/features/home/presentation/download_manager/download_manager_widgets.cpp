#include "features/home/presentation/download_manager/download_manager_widgets.h"

#include "core/theme/app_theme.h"
#include "core/widgets/app_icon.h"

#include <QLayout>
#include <QToolButton>

namespace tarvo::download_manager_widgets {

void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Out of sight at once: until its deletion comes round it would still paint at its
            // old place beside the widgets that replace it.
            w->hide();
            w->deleteLater();
        }
        if (QLayout* inner = item->layout())
            clearLayout(inner);
        delete item;
    }
}

QToolButton* toolButton(const QString& objectName, const QString& icon, const QString& text, int height, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(objectName);
    // An icon alone stands at 18, one beside its label at 17.
    const int iconSize = text.isEmpty() ? 18 : 17;
    b->setIcon(AppIcon::icon(icon, parent->palette().color(QPalette::WindowText), iconSize));
    b->setIconSize(QSize(iconSize, iconSize));
    b->setText(text);
    b->setToolButtonStyle(text.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    b->setFixedHeight(height);
    if (text.isEmpty())
        b->setFixedWidth(height);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QColor managerAccentTint() { return QColor::fromRgb(AppTheme::installed().roles.accent); }

} // namespace tarvo::download_manager_widgets
