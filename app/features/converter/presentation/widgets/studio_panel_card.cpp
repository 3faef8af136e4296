#include "features/converter/presentation/widgets/studio_panel_card.h"

#include "core/theme/app_colors.h"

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

} // namespace tarvo
