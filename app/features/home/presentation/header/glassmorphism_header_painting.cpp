// What the header draws itself: the card, the field's leading mark, and where the title row's
// note and the download button's ring stand.
#include "features/home/presentation/header/glassmorphism_header.h"
#include "features/home/presentation/header/command_bar_parts.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/platform_icon.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

namespace tarvo {

// The platform's mark, or a link when no platform is known; while an analysis runs it leans toward
// the accent with the glow, by at most 60 %.
void GlassmorphismHeader::paintLeadingIcon()
{
    QPixmap pixmap(m_leadingIcon->size() * devicePixelRatioF());
    pixmap.setDevicePixelRatio(devicePixelRatioF());
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(QPointF(0, 0), QSizeF(m_leadingIcon->size()));
    if (m_lastPlatform.isEmpty())
        AppIcon::paint(painter, box, QStringLiteral("link"), palette().color(QPalette::PlaceholderText));
    else
        PlatformIcon::paint(painter, box, m_lastPlatform, std::nullopt, header_look::isDarkTheme());
    const double lean = 0.6 * m_field->glow;
    if (lean > 0) {
        QColor accent = header_look::accentColor();
        accent.setAlphaF(std::min(1.0, lean));
        painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        painter.fillRect(box, accent);
    }
    painter.end();
    m_leadingIcon->setPixmap(pixmap);
}

void GlassmorphismHeader::arrangeTitleRow()
{
    auto* row = static_cast<QBoxLayout*>(m_titleRow->layout());
    const bool beside = m_titleRow->width() >= kTitleNoteBesideWidth;
    const QBoxLayout::Direction direction = beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    auto* note = static_cast<ElidedLabel*>(m_clipboardRead);
    row->setDirection(direction);
    row->setSpacing(beside ? 16 : 2);
    note->setMaxLines(beside ? 1 : 2);
    // Beside the title it ends where the language ends its lines; under it, it starts where they start.
    const bool towardLeft = beside == note->isRightToLeft();
    note->setAlignment(Qt::AlignAbsolute | (towardLeft ? Qt::AlignLeft : Qt::AlignRight) |
                       (beside ? Qt::AlignVCenter : Qt::AlignTop));
}

void GlassmorphismHeader::placeDownloadRing()
{
    const auto* button = static_cast<LeadingIconButton*>(m_download);
    const QRect slot = button->placement().icon;
    const QPoint centre = slot.isValid() ? slot.center() : QPoint(16 + 10, m_download->height() / 2);
    m_downloadRing->move(centre - QPoint(9, 9));
}


QRegion GlassmorphismHeader::borderRegion() const
{
    // The border's pen lies within two pixels of the edge; its rounded corners within their squares.
    const QRect box = rect();
    constexpr int edge = 2;
    constexpr int corner = kCornerRadius + edge;
    QRegion ring = QRegion(box).subtracted(QRegion(box.adjusted(edge, edge, -edge, -edge)));
    ring += QRect(box.left(), box.top(), corner, corner);
    ring += QRect(box.right() - corner + 1, box.top(), corner, corner);
    ring += QRect(box.left(), box.bottom() - corner + 1, corner, corner);
    ring += QRect(box.right() - corner + 1, box.bottom() - corner + 1, corner, corner);
    return ring.intersected(box);
}

void GlassmorphismHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppThemeData theme = AppTheme::installed();
    const QColor accent = header_look::accentColor();
    QColor border = QColor::fromRgba(theme.dividerColor);
    if (m_inputs.urlFieldError)
        border = header_look::withAlpha(QColor::fromRgba(theme.scheme.error), 0.75);
    else if (m_inputs.isLoading)
        border = header_look::withAlpha(accent, 0.4 + 0.2 * m_field->glow);
    QColor fill = QColor::fromRgba(theme.scheme.surface);
    fill.setAlphaF(header_look::isDarkTheme() ? 0.72 : 0.85);
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
}

} // namespace tarvo
