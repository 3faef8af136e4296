#include "features/support/presentation/support_look.h"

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
    const QColor colour = QColor::fromRgba(rgba);
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(colour.red()).arg(colour.green()).arg(colour.blue()).arg(colour.alphaF() * opacity);
}

int supportCardRadius(Brand brand) { return brandLook(brand).screens.cardRadius; }

QString supportPageBackgroundCss(Brand brand)
{
    const AppThemeData theme = AppTheme::installed();
    const BrandColors& colours = BrandColors::forBrand(brand);
    return supportCss(theme.brightness == Brightness::dark ? colours.darkBg : colours.lightBase);
}

QPushButton* supportCompactButton(const QString& text, SupportButtonKind kind, const QString& icon, QWidget* parent)
{
    const AppThemeData theme = AppTheme::installed();
    auto* button = new QPushButton(text, parent);
    button->setCursor(Qt::PointingHandCursor);
    QRgb iconColour = theme.roles.accent;
    QString extra;
    switch (kind) {
    case SupportButtonKind::filled:
        button->setProperty("variant", QStringLiteral("filled"));
        iconColour = theme.roles.onActionBg;
        break;
    case SupportButtonKind::tonal:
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
    auto* heading = new QLabel(title, row);
    QFont font = heading->font();
    font.setPixelSize(16);
    font.setBold(true);
    heading->setFont(font);
    layout->addWidget(heading, 1);
    if (!trailing.isEmpty()) {
        auto* count = supportMutedLabel(trailing, row);
        count->setObjectName(QStringLiteral("support-section-trailing"));
        layout->addWidget(count);
    }
    return row;
}

SupportSpacedLabel::SupportSpacedLabel(const QString& text, double lineHeight, QWidget* parent)
    : QLabel(parent), m_lineHeight(lineHeight)
{
    setTextFormat(Qt::PlainText);
    setText(text);
}

int SupportSpacedLabel::pitch() const { return qCeil(fontMetrics().height() * m_lineHeight); }

QList<SupportSpacedLabel::PlacedLine> SupportSpacedLabel::placeLines(int width) const
{
    QList<PlacedLine> lines;
    const QFontMetricsF metrics(font());
    const int room = std::max(1, width - contentsMargins().left() - contentsMargins().right());
    const QStringList paragraphs = text().split(QLatin1Char('\n'));
    if (!wordWrap()) {
        const QString whole = paragraphs.join(QLatin1Char(' '));
        const QString shown = metrics.elidedText(whole, Qt::ElideRight, room);
        lines.append({shown, metrics.horizontalAdvance(shown)});
        return lines;
    }
    for (const QString& paragraph : paragraphs) {
        QTextLayout layout(paragraph, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setTextDirection(layoutDirection());
        layout.setTextOption(option);
        layout.beginLayout();
        bool any = false;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(room);
            lines.append({paragraph.mid(line.textStart(), line.textLength()).trimmed(), line.naturalTextWidth()});
            any = true;
        }
        layout.endLayout();
        if (!any)
            lines.append({QString(), 0});
    }
    return lines;
}

QStringList SupportSpacedLabel::shownLines() const
{
    QStringList texts;
    for (const PlacedLine& line : placeLines(width()))
        texts << line.text;
    return texts;
}

int SupportSpacedLabel::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    return static_cast<int>(placeLines(width).size()) * pitch() + margins.top() + margins.bottom();
}

QSize SupportSpacedLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    const QFontMetricsF metrics(font());
    qreal widest = 0;
    for (const QString& paragraph : text().split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(paragraph));
    // A wrapping label offers a moderate width and grows in height when it gets less.
    const int width = qCeil(wordWrap() ? std::min<qreal>(widest, 80 * metrics.averageCharWidth()) : widest)
                      + margins.left() + margins.right();
    return {width, wordWrap() ? heightForWidth(width) : pitch() + margins.top() + margins.bottom()};
}

QSize SupportSpacedLabel::minimumSizeHint() const
{
    const QMargins margins = contentsMargins();
    if (!wordWrap())
        return {fontMetrics().horizontalAdvance(QStringLiteral("\u2026")) + margins.left() + margins.right(),
                pitch() + margins.top() + margins.bottom()};
    return {fontMetrics().averageCharWidth() * 4, pitch() + margins.top() + margins.bottom()};
}

void SupportSpacedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(foregroundRole()));
    const QRect area = contentsRect();
    const QList<PlacedLine> lines = placeLines(width());
    const int step = pitch();
    const int total = static_cast<int>(lines.size()) * step;
    const Qt::Alignment vertical = alignment() & Qt::AlignVertical_Mask;
    int y = area.top();
    if (vertical & Qt::AlignVCenter)
        y += (area.height() - total) / 2;
    else if (vertical & Qt::AlignBottom)
        y += area.height() - total;
    const Qt::Alignment horizontal = QStyle::visualAlignment(layoutDirection(), alignment() & Qt::AlignHorizontal_Mask);
    for (const PlacedLine& line : lines) {
        // Each line in the middle of its own step, so the extra room falls evenly above and below.
        const QRect box(area.left(), y, area.width(), step);
        painter.drawText(box, static_cast<int>(horizontal | Qt::AlignVCenter) | Qt::TextSingleLine, line.text);
        y += step;
    }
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
    const QString border = dark ? supportCss(theme.roles.borderStrong) : supportCss(theme.roles.border, 0.78);
    setObjectName(QStringLiteral("support-card"));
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
