/*
 * Lays out a secondary page as a fixed-height title bar above a width-limited body. Colours come
 * from the installed theme and are written into style sheets when the widgets are built, so a
 * theme change does not reach them by itself. The bar can renew its line through restyle; the page
 * background is set only in the constructor.
 */
#include "core/widgets/destination_page.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/widgets/elided_label.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tarvo {

QString destinationPageBackgroundCss()
{
    const AppThemeData theme = AppTheme::installed();
    return AppColors::css(theme.brightness == Brightness::dark ? AppColors::darkBg() : AppColors::lightBase());
}

DestinationBar::DestinationBar(const QString& title, const QList<QWidget*>& actions, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("destination-bar"));
    // A QWidget subclass needs this attribute to draw the border and background its style sheet
    // asks for.
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(52);
    // Must follow setObjectName, because the selector is built from that name.
    restyle();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(8);
    m_title = new ElidedLabel(title, 1, this);
    m_title->setObjectName(QStringLiteral("destination-bar-title"));
    AppTextStyle style = AppTypography::textTheme().titleMedium;
    style.weight = 600;
    style.size = 16;
    m_title->setFont(style.font(m_title->font()));
    // The title's own width is ignored, so a long one cannot widen the bar; it gets what the
    // actions leave.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_title, 1);
    for (QWidget* action : actions) {
        // The bar becomes the parent and so deletes the actions with itself.
        action->setParent(this);
        row->addWidget(action);
    }
}

void DestinationBar::restyle()
{
    const AppThemeData theme = AppTheme::installed();
    const QRgb line = theme.brightness == Brightness::dark ? AppColors::homeDarkBorderStrong() : theme.roles.border;
    // Selecting by name keeps the border off the child widgets.
    setStyleSheet(QStringLiteral("#%1 { border-bottom: 1px solid %2; }").arg(objectName(), AppColors::css(line)));
}

DestinationPage::DestinationPage(const QString& title, QWidget* body, int maxWidth, const QList<QWidget*>& actions, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("destination-page"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#destination-page { background: %1; }").arg(destinationPageBackgroundCss()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_bar = new DestinationBar(title, actions, this);
    column->addWidget(m_bar);
    body->setParent(this);
    body->setMaximumWidth(maxWidth);
    auto* centred = new QHBoxLayout;
    centred->setContentsMargins(16, 16, 16, 24);
    centred->addStretch(1);
    // The large factor gives the body nearly all the width until it reaches its maximum; the two
    // stretches then split the rest. With a maximum of 720 in a 1000 wide page, 968 remain inside
    // the margins, leaving about 124 on each side.
    centred->addWidget(body, 1000);
    centred->addStretch(1);
    column->addLayout(centred, 1);
}

} // namespace tarvo
