#include "features/converter/presentation/widgets/studio_panel_card.h"

#include "core/theme/app_colors.h"

#include <QGridLayout>
#include <QVBoxLayout>
#include <QWidget>

namespace tarvo {

QString studioPanelText(const QString& key, const TrNamedArgs& named)
{
    return l10n(QStringLiteral("converter.panels.") + key, named);
}

QString studioPanelPlural(const QString& key, qint64 count, const TrNamedArgs& named)
{
    return Localization::instance().plural(QStringLiteral("converter.panels.") + key, count, named);
}

QVBoxLayout* studioPanelCard(QWidget* panel)
{
    const AppSemanticColors roles = AppColors::roles();
    panel->setAttribute(Qt::WA_StyledBackground, true);
    panel->setStyleSheet(QStringLiteral("#%1 { border: 1px solid %2; border-radius: 14px; }").arg(panel->objectName(), AppColors::css(roles.border)));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    return column;
}

QGridLayout* studioChipRows(const QList<QWidget*>& chips, int perRow)
{
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);
    for (int i = 0; i < chips.size(); ++i)
        grid->addWidget(chips[i], i / perRow, i % perRow);
    grid->setColumnStretch(perRow, 1);
    return grid;
}

} // namespace tarvo
