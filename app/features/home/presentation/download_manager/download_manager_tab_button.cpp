#include "features/home/presentation/download_manager/download_manager_tab_button.h"
#include "features/home/presentation/download_manager/download_manager_control_support.h"

#include "core/config/brand_look.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/theme/brand_colors.h"
#include "features/home/presentation/list/download_list_style.h"

#include <QAccessible>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace tarvo {

DownloadManagerTabButton::DownloadManagerTabButton(const QString& label, int count, bool selected, Brand brand, QWidget* parent)
    : QAbstractButton(parent), m_brand(brand), m_underline(selected ? 1.0 : 0.0),
      m_underlineChange(new QVariantAnimation(this)), m_borderChange(new QVariantAnimation(this))
{
    installDmcAccessibility();
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    // The hover ground repaints as the pointer comes and goes.
    setAttribute(Qt::WA_Hover);
    m_underlineChange->setEasingCurve(dmcEaseOut());
    connect(m_underlineChange, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_underline = v.toDouble();
        update();
    });
    connect(m_borderChange, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_border = v.toDouble();
        update();
    });
    m_selected = selected;
    setState(label, count, selected);
}

void DownloadManagerTabButton::easeTab(QVariantAnimation* change, double& blend, double to, int ms)
{
    change->stop();
    const double from = blend;
    const int duration = int(std::lround(AppTransitions::durationMs(ms) * std::abs(to - from)));
    if (duration <= 0) {
        blend = to;
        update();
        return;
    }
    change->setStartValue(from);
    change->setEndValue(to);
    change->setDuration(duration);
    change->start();
}

bool DownloadManagerTabButton::tabEasing() const
{
    return m_underlineChange->state() == QAbstractAnimation::Running || m_borderChange->state() == QAbstractAnimation::Running;
}

void DownloadManagerTabButton::setState(const QString& label, int count, bool selected)
{
    m_label = label;
    m_count = count;
    // Only a change one can see eases: a tab row built anew (after a switch of theme or
    // language) takes the selection it is given at once instead of sliding to it once shown.
    if (selected != m_selected) {
        if (isVisible()) {
            easeTab(m_underlineChange, m_underline, selected ? 1.0 : 0.0, 300);
        } else {
            m_underlineChange->stop();
            m_underline = selected ? 1.0 : 0.0;
        }
    }
    m_selected = selected;
    setText(label);
    updateAccessibleName();
    updateGeometry();
    update();
}

void DownloadManagerTabButton::updateAccessibleName()
{
    // The count is read even when it is 0 and shows no pill.
    setAccessibleName(!brandLook(m_brand).home.tabShowsCount ? m_label : m_label + QStringLiteral(", ") + QString::number(m_count));
    // Whether it is the tab on show is its accessible state, not a text.
    if (QAccessible::isActive()) {
        QAccessible::State changed;
        changed.selected = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
}

QFont DownloadManagerTabButton::labelFont() const
{
    QFont f = font();
    f.setPixelSize(brandLook(m_brand).home.tabLabelSize);
    f.setWeight(m_selected ? QFont::Medium : QFont::Normal);
    return f;
}

QFont DownloadManagerTabButton::countFont() const
{
    QFont f = font();
    f.setPixelSize(brandLook(m_brand).home.tabCountSize);
    f.setWeight(m_selected ? QFont::DemiBold : QFont::Medium);
    return f;
}

bool DownloadManagerTabButton::showsPill() const { return brandLook(m_brand).home.tabShowsCount && m_count > 0; }

int DownloadManagerTabButton::pillGap() const { return brandLook(m_brand).home.tabPillGap; }

int DownloadManagerTabButton::pillWidth() const
{
    const int pillHeight = brandLook(m_brand).home.tabPillHeight;
    // Measured in the wider, selected weight, as the tab's width is.
    QFont f = countFont();
    f.setWeight(QFont::DemiBold);
    return std::max(pillHeight, QFontMetrics(f).horizontalAdvance(QString::number(m_count)) + 12);
}

int DownloadManagerTabButton::labelLineHeight() const
{
    // The controls' text stands at a line height of 1.5.
    return int(std::ceil(brandLook(m_brand).home.tabLabelSize * 1.5));
}

QRect DownloadManagerTabButton::labelRow() const
{
    // The label's line ends 4 above the underline, which keeps 3 below it.
    const int bottom = height() - 5 - 4;
    return QRect(8, bottom - labelLineHeight(), std::max(0, width() - 16), labelLineHeight());
}

DownloadManagerTabButton::Parts DownloadManagerTabButton::parts() const
{
    const QRect row = labelRow();
    const QFontMetrics metrics(labelFont());
    const int pill = showsPill() ? pillGap() + pillWidth() : 0;
    // The label gives way to the pill: a narrow tab shortens its label instead of covering it.
    const QString shown = metrics.elidedText(m_label, Qt::ElideRight, std::max(0, row.width() - pill));
    Parts parts;
    parts.label = QRect(row.left(), row.top(), std::min(row.width(), metrics.horizontalAdvance(shown) + 1), row.height());
    if (showsPill()) {
        const int pillHeight = brandLook(m_brand).home.tabPillHeight;
        parts.pill = QRectF(parts.label.right() + 1 + pillGap(), row.center().y() - pillHeight / 2.0, pillWidth(), pillHeight);
    }
    if (isRightToLeft()) {
        parts.label = QStyle::visualRect(Qt::RightToLeft, rect(), parts.label);
        if (!parts.pill.isNull())
            parts.pill.moveLeft(rect().left() + rect().right() + 1 - parts.pill.right());
    }
    return parts;
}

QString DownloadManagerTabButton::shownLabel() const
{
    const QRect row = labelRow();
    const int pill = showsPill() ? pillGap() + pillWidth() : 0;
    return QFontMetrics(labelFont()).elidedText(m_label, Qt::ElideRight, std::max(0, row.width() - pill));
}

QSize DownloadManagerTabButton::sizeHint() const
{
    // Measured in the selected weight, the wider one, so that choosing a tab never cuts its label;
    // rounded up, since a label drawn a fraction wider than its whole-pixel width is shortened.
    QFont f = labelFont();
    f.setWeight(QFont::Medium);
    int w = int(std::ceil(QFontMetricsF(f).horizontalAdvance(m_label))) + 1 + 16;
    if (showsPill())
        w += pillGap() + pillWidth();
    const int minHeight = brandLook(m_brand).home.tabMinHeight;
    // 2 above the label's line, then 4, the 2 of the underline and 3 below it.
    return QSize(w, std::max(minHeight, 2 + labelLineHeight() + 4 + 2 + 3));
}

QColor DownloadManagerTabButton::hoverColour() const
{
    const Brightness b = dmcBrightnessOf(this);
    const std::optional<QRgb> own = BrandColors::forBrand(m_brand).homeDarkHoverBg;
    if (b == Brightness::dark && own)
        return QColor::fromRgba(*own);
    QColor ink = QColor::fromRgba(AppColors::colorScheme(b, false).onSurface);
    ink.setAlphaF(0.04f);
    return ink;
}

void DownloadManagerTabButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Brightness b = dmcBrightnessOf(this);
    const AppColorScheme& scheme = AppColors::colorScheme(b, false);
    QColor labelColour = QColor::fromRgba(AppColors::muted(b));
    if (m_selected)
        labelColour = brandLook(m_brand).home.selectedTabInPrimary ? QColor::fromRgba(scheme.primary)
                                               : QColor::fromRgba(b == Brightness::dark ? AppColors::darkLightText() : scheme.onSurface);
    if (underMouse()) {
        p.setPen(Qt::NoPen);
        p.setBrush(hoverColour());
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 6, 6);
    }
    const Parts shown = parts();
    p.setFont(labelFont());
    p.setPen(labelColour);
    p.drawText(shown.label, Qt::AlignLeft | Qt::AlignVCenter, shownLabel());
    if (!shown.pill.isNull()) {
        const double pillHeight = shown.pill.height();
        QColor fill = QColor::fromRgba(b == Brightness::dark ? AppColors::homeDarkCardHover() : scheme.onSurface);
        if (b == Brightness::light)
            fill.setAlphaF(0.08f);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(shown.pill, pillHeight / 2.0, pillHeight / 2.0);
        p.setFont(countFont());
        p.setPen(QColor::fromRgba(b == Brightness::dark ? AppColors::homeDarkTextSecondary() : scheme.onSurfaceVariant));
        // The count's line, 1.33 times its size, centred in the pill.
        const double countLine = std::ceil(brandLook(m_brand).home.tabCountSize * 1.33);
        const QRectF countBox(shown.pill.left(), shown.pill.center().y() - countLine / 2, shown.pill.width(), countLine);
        p.drawText(countBox, Qt::AlignCenter, QString::number(m_count));
    }
    // The underline's colour and the focus border fade between the focus colour and nothing.
    if (m_underline > 0) {
        QColor underline = DownloadListStyle::focusColor(b);
        underline.setAlphaF(underline.alphaF() * float(m_underline));
        p.setPen(Qt::NoPen);
        p.setBrush(underline);
        p.drawRoundedRect(QRectF(8, height() - 5, width() - 16, 2), 1, 1);
    }
    if (m_border > 0) {
        QColor border = DownloadListStyle::focusColor(b);
        border.setAlphaF(border.alphaF() * float(m_border));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(border, 1.5));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 6, 6);
    }
}

void DownloadManagerTabButton::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Home:
    case Qt::Key_End:
        if (QWidget* boundary = focusBoundary(event->key() == Qt::Key_Home))
            boundary->setFocus(Qt::TabFocusReason);
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (QWidget* next = dmcNearestFocusStopBeside(this, event->key() == Qt::Key_Left))
            next->setFocus(Qt::TabFocusReason);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: click(); return;
    default: break;
    }
    QAbstractButton::keyPressEvent(event);
}

QWidget* DownloadManagerTabButton::focusBoundary(bool first) const
{
    QWidget* row = parentWidget();
    if (!row)
        return nullptr;
    if (brandLook(m_brand).home.tabRowIsFocusScope) {
        const auto tabs = row->findChildren<DownloadManagerTabButton*>(QString(), Qt::FindDirectChildrenOnly);
        if (tabs.isEmpty())
            return nullptr;
        return first ? tabs.first() : tabs.last();
    }
    // The row is no scope of its own: the window's first or last stop in the keyboard's order.
    QWidget* top = window();
    QWidget* found = nullptr;
    for (QWidget* w = top->nextInFocusChain(); w && w != top; w = w->nextInFocusChain()) {
        if (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisibleTo(top) || !w->isEnabled() || w->focusProxy())
            continue;
        found = w;
        if (first)
            break;
    }
    return found;
}

void DownloadManagerTabButton::mousePressEvent(QMouseEvent* event)
{
    // The clickable area never takes the focus itself.
    QAbstractButton::mousePressEvent(event);
}

void DownloadManagerTabButton::focusInEvent(QFocusEvent* event)
{
    QAbstractButton::focusInEvent(event);
    const bool highlight = dmcKeyboardReason(event->reason());
    if (highlight != m_focusHighlight) {
        m_focusHighlight = highlight;
        easeTab(m_borderChange, m_border, highlight ? 1.0 : 0.0, 150);
    }
}

void DownloadManagerTabButton::focusOutEvent(QFocusEvent* event)
{
    QAbstractButton::focusOutEvent(event);
    if (m_focusHighlight) {
        m_focusHighlight = false;
        easeTab(m_borderChange, m_border, 0.0, 150);
    }
}

} // namespace tarvo
