#include "features/converter/presentation/widgets/studio_panel_card.h"

#include <QGuiApplication>
#include <QLabel>

#include "core/l10n/bidi_text.h"
#include "core/l10n/l10n.h"
#include "core/config/brand_look.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/widgets/edit_panel_parts.h"

#include <QGridLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace tarvo {

QString studioPanelText(const QString& key, const TrNamedArgs& named)
{
    return l10n(QStringLiteral("converter.panels.") + key, named);
}

QString studioPanelPlural(const QString& key, qint64 count, const TrNamedArgs& named)
{
    return l10nPlural(QStringLiteral("converter.panels.") + key, count, named);
}

QString studioLeftToRight(const QString& text) { return leftToRightRun(text); }

void studioAlignLeading(QLabel* label, Qt::Alignment vertical)
{
    label->setAlignment((QGuiApplication::isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | vertical);
}

QVBoxLayout* studioPanelCard(QWidget* panel)
{
    const AppSemanticColors roles = AppColors::roles();
    const bool dark = AppTheme::installed().brightness == Brightness::dark;
    panel->setAttribute(Qt::WA_StyledBackground, true);
    // The brand's dark card on its strong border, or white on a faint outline.
    const QRgb fill = dark ? AppColors::homeDarkCardBg() : 0xFFFFFFFFu;
    const QRgb edge = dark ? AppColors::homeDarkBorderStrong() : AppColors::withOpacity(roles.borderStrong, 0.32);
    panel->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: %4px; }")
                             .arg(panel->objectName(), AppColors::css(fill), AppColors::css(edge))
                             .arg(currentBrandLook().screens.studioPanelRadius));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    return column;
}

QLayout* studioChipRows(const QList<QWidget*>& chips)
{
    QLayout* row = editWrappingRow(6);
    for (QWidget* chip : chips)
        row->addWidget(chip);
    return row;
}

QPushButton* studioColourSwatch(const QString& objectName, const QString& colour, std::function<void(QString)> onTap, QWidget* parent)
{
    auto* swatch = new QPushButton(parent);
    swatch->setObjectName(objectName);
    swatch->setProperty("colour", colour);
    swatch->setAccessibleName(colour);
    swatch->setFixedSize(28, 28);
    swatch->setCursor(Qt::PointingHandCursor);
    QObject::connect(swatch, &QPushButton::clicked, swatch, [colour, onTap = std::move(onTap)] {
        if (onTap)
            onTap(colour);
    });
    return swatch;
}

void studioShowSwatch(QPushButton* swatch, QRgb fill, bool chosen)
{
    const AppSemanticColors roles = AppColors::roles();
    swatch->setProperty("selected", chosen);
    // The program's sheet gives buttons a least size; a swatch keeps its own round one.
    swatch->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: %2 solid %3; border-radius: 14px; padding: 0px; "
                                         "min-width: 28px; max-width: 28px; min-height: 28px; max-height: 28px; }")
                              .arg(AppColors::css(fill), chosen ? QStringLiteral("2.4px") : QStringLiteral("1px"),
                                   AppColors::css(chosen ? roles.accent : AppColors::withOpacity(roles.borderStrong, 0.4))));
}

} // namespace tarvo
