/*
 * Lays out and paints a push button's icon and text as one centred group. placement measures the
 * group and mirrors it for right-to-left, and paintEvent lets the style draw the bevel and the
 * text but puts the icon down itself. Both prepare the style option in the same way, so what
 * placement reports is what gets painted.
 */
#include "core/widgets/leading_icon_button.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace tarvo {

namespace {

constexpr int kIconSpacing = 6;

} // namespace

LeadingIconButton::Placement LeadingIconButton::placement() const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    // The style would otherwise keep room for its menu mark, which paintEvent leaves out as well.
    if (m_iconAfterText)
        option.features &= ~QStyleOptionButton::HasMenu;
    const QRect content = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    const bool hasIcon = !option.icon.isNull();
    const QSize iconSize = hasIcon ? option.iconSize : QSize();
    const int spacing = hasIcon && !option.text.isEmpty() ? kIconSpacing : 0;
    const QFontMetrics metrics = fontMetrics();
    Placement placed;
    placed.shownText =
        metrics.elidedText(option.text, Qt::ElideRight, std::max(0, content.width() - iconSize.width() - spacing));
    const int textWidth = placed.shownText.isEmpty() ? 0 : metrics.horizontalAdvance(placed.shownText);
    // With contents 100 wide from 0, an icon of 16, a gap of 6 and a text of 40, the group starts
    // at 19: icon at 19, text at 41. Mirrored, the icon lands at 65. A group too wide for the
    // contents starts at their left edge.
    const int left = content.left() + std::max(0, (content.width() - iconSize.width() - spacing - textWidth) / 2);
    // Laid out from left to right, then mirrored inside the contents for the other direction.
    const int iconLeft = m_iconAfterText ? left + textWidth + spacing : left;
    const int textLeft = m_iconAfterText ? left : left + iconSize.width() + spacing;
    const QRect icon(iconLeft, content.center().y() - iconSize.height() / 2 + 1, iconSize.width(), iconSize.height());
    const QRect text(textLeft, content.top(), textWidth, content.height());
    placed.icon = QStyle::visualRect(layoutDirection(), content, icon);
    placed.text = QStyle::visualRect(layoutDirection(), content, text);
    return placed;
}

QSize LeadingIconButton::sizeHint() const
{
    QSize hint = QPushButton::sizeHint();
    // There is a gap only between an icon and a text; the hint then grows by 6 - 4 = 2 pixels.
    if (!icon().isNull() && !text().isEmpty())
        hint.rwidth() += kIconSpacing - 4;
    return hint;
}

QSize LeadingIconButton::minimumSizeHint() const
{
    QSize hint = QPushButton::minimumSizeHint();
    if (!icon().isNull() && !text().isEmpty())
        hint.rwidth() += kIconSpacing - 4;
    return hint;
}

void LeadingIconButton::setIconAfterText(bool after)
{
    if (m_iconAfterText == after)
        return;
    m_iconAfterText = after;
    // A repaint is enough, as the order of icon and text does not enter the size hints.
    update();
}

void LeadingIconButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    if (m_iconAfterText)
        option.features &= ~QStyleOptionButton::HasMenu;
    painter.drawControl(QStyle::CE_PushButtonBevel, option);
    const Placement placed = placement();
    if (!option.icon.isNull()) {
        // A checked button shows the icon's Off picture too.
        const QIcon::Mode mode = !isEnabled() ? QIcon::Disabled : QIcon::Normal;
        painter.drawPixmap(placed.icon, option.icon.pixmap(option.iconSize, devicePixelRatioF(), mode, QIcon::Off));
    }
    if (placed.shownText.isEmpty())
        return;
    // The style draws the text alone, centred on the place given to it, in the colours its rules
    // give each state: its whole rectangle is moved so that its centre is the text's.
    QStyleOptionButton label = option;
    label.icon = QIcon();
    label.text = placed.shownText;
    // In a button 120 wide the centre is 59; a text centred at 80 moves the rectangle 21 to the
    // right.
    label.rect.translate(placed.text.center().x() - option.rect.center().x(), 0);
    painter.drawControl(QStyle::CE_PushButtonLabel, label);
}

} // namespace tarvo
