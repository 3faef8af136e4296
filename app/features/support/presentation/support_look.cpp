/*
 * Builds the small styled pieces the support screens are put together from: buttons, headings,
 * muted text and the framed card. Colours are taken from the theme installed at the moment of the
 * call and written through supportCss into the widget's own style sheet, while the card radius and
 * the page's shades depend on the brand passed in. Colours written this way do not follow a later
 * change of theme, so a widget has to be built again to take the new ones.
 */
#include "features/support/presentation/support_look.h"

#include "core/widgets/label_direction.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/theme/brand_colors.h"
#include "core/widgets/app_icon.h"

#include <QColor>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTextLayout>
#include <QtMath>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvo {

QString supportCss(QRgb rgba, double opacity)
{
    // The opacity multiplies the colour's own alpha instead of replacing it: an opaque colour at
    // 0.14 comes out with alpha 0.14, and one already at 0.5 comes out at 0.07.
    const QColor colour = QColor::fromRgba(rgba);
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(colour.red()).arg(colour.green()).arg(colour.blue()).arg(colour.alphaF() * opacity);
}

int supportCardRadius(Brand brand) { return brandLook(brand).screens.cardRadius; }

QString supportPageBackgroundCss(Brand brand)
{
    // Light or dark comes from the installed theme, the two shades from the brand.
    const AppThemeData theme = AppTheme::installed();
    const BrandColors& colours = BrandColors::forBrand(brand);
    return supportCss(theme.brightness == Brightness::dark ? colours.darkBg : colours.lightBase);
}

QPushButton* supportCompactButton(const QString& text, SupportButtonKind kind, const QString& icon, QWidget* parent)
{
    const AppThemeData theme = AppTheme::installed();
    auto* button = new QPushButton(text, parent);
    button->setCursor(Qt::PointingHandCursor);
    // The accent serves the tonal, outlined and text kinds; filled and muted text replace it below
    // with a colour of their own.
    QRgb iconColour = theme.roles.accent;
    QString extra;
    switch (kind) {
    case SupportButtonKind::filled:
        button->setProperty("variant", QStringLiteral("filled"));
        iconColour = theme.roles.onActionBg;
        break;
    case SupportButtonKind::tonal:
        // Tonal sets no variant property: its fill, the accent at 0.14, and its text colour travel
        // in the button's own sheet.
        extra = QStringLiteral("background: %1; color: %2;").arg(supportCss(theme.roles.accent, 0.14), supportCss(theme.roles.accent));
        break;
    case SupportButtonKind::outlined:
        button->setProperty("variant", QStringLiteral("outlined"));
        break;
    case SupportButtonKind::text:
        button->setProperty("variant", QStringLiteral("text"));
        break;
    case SupportButtonKind::mutedText:
        button->setProperty("variant", QStringLiteral("text"));
        extra = QStringLiteral("color: %1;").arg(supportCss(theme.roles.textMuted));
        iconColour = theme.roles.textMuted;
        break;
    }
    if (!icon.isEmpty())
        button->setIcon(AppIcon::icon(icon, QColor::fromRgba(iconColour), 16));
    button->setStyleSheet(QStringLiteral("QPushButton { padding: 0px 12px; min-height: 30px; %1 }").arg(extra));
    return button;
}

QWidget* supportPageHeader(const QString& title, const QString& subtitle, QWidget* parent)
{
    auto* header = new QWidget(parent);
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* heading = new QLabel(title, header);
    heading->setObjectName(QStringLiteral("support-page-title"));
    QFont font = heading->font();
    font.setPixelSize(24);
    font.setBold(true);
    heading->setFont(font);
    column->addWidget(heading);
    column->addWidget(supportMutedLabel(subtitle, header));
    return header;
}

QWidget* supportSectionHeading(const QString& title, const QString& trailing, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // The trailing text is the heading's last word: what follows the heading (a button) stands
    // right after it, in either reading direction.
    layout->setSpacing(0);
    auto* heading = new QLabel(title, row);
    QFont font = heading->font();
    font.setPixelSize(16);
    font.setBold(true);
    heading->setFont(font);
    layout->addWidget(heading, 1);
    if (!trailing.isEmpty()) {
        auto* count = supportMutedLabel(trailing, row);
        count->setObjectName(QStringLiteral("support-section-trailing"));
        // At the row's end in either direction: a wrapping label's box is wider than a short count,
        // which would otherwise stand adrift at the box's start, away from what follows the heading.
        followLayoutDirectionToLineEnd(count);
        layout->addWidget(count);
    }
    return row;
}

QLabel* supportMutedLabel(const QString& text, QWidget* parent, double lineHeight)
{
    auto* label = new SupportSpacedLabel(text, lineHeight, parent);
    label->setWordWrap(true);
    label->setProperty("role", QStringLiteral("muted"));
    QFont font = label->font();
    font.setPixelSize(12);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(supportCss(AppTheme::installed().roles.textMuted)));
    return label;
}

SupportCard::SupportCard(Brand brand, int padding, QWidget* parent) : QFrame(parent)
{
    const AppThemeData theme = AppTheme::installed();
    const bool dark = theme.brightness == Brightness::dark;
    // Dark themes take the stronger border colour whole, light ones the ordinary border at 0.78 of
    // its alpha.
    const QString border = dark ? supportCss(theme.roles.borderStrong) : supportCss(theme.roles.border, 0.78);
    setObjectName(QStringLiteral("support-card"));
    // The rule is bound to the object name because style sheets pass down to children: a plain
    // QFrame rule would also frame the labels inside, as QLabel is a QFrame.
    setStyleSheet(QStringLiteral("#support-card { background: %1; border: 1px solid %2; border-radius: %3px; }")
                      .arg(supportCss(theme.roles.surface2), border)
                      .arg(supportCardRadius(brand)));
    m_column = new QVBoxLayout(this);
    // A style sheet's radius does not clip children, and a mask would cut the smooth border into
    // steps: the content keeps out of the rounded corners by never coming nearer the edge than the
    // radius.
    padding = std::max(padding, supportCardRadius(brand));
    m_column->setContentsMargins(padding, padding, padding, padding);
    m_column->setSpacing(0);
}

} // namespace tarvo
