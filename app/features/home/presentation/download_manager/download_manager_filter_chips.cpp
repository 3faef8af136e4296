// The filter panel's reveal, the chips of its rows and the labelled filter toggle.
#include "features/home/presentation/download_manager/download_manager_filter_chips.h"
#include "features/home/presentation/download_manager/download_manager_control_support.h"

#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/fade_slide.h"
#include "core/widgets/platform_icon.h"
#include "features/home/presentation/list/download_list_style.h"

#include <QAccessible>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace tarvo {

// The vertical policy is Fixed, so the layout takes the height from sizeHint(), which scales with
// m_reveal. Each tick therefore only has to store the new value and call updateGeometry() for the
// panel to grow or fold. When an animation ends, m_open tells an opening from a closing, and only
// a closing hides the widget.
DownloadFilterReveal::DownloadFilterReveal(QWidget* parent) : QWidget(parent), m_change(new QVariantAnimation(this))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_change->setEasingCurve(dmcEaseOut());
    connect(m_change, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_reveal = value.toDouble();
        updateGeometry();
    });
    connect(m_change, &QVariantAnimation::finished, this, [this] {
        if (!m_open)
            hide();
    });
    hide();
}

// Reparents the content, so the reveal owns it from here on. The content must not be null, as it
// is used at once. The event filter lets the reveal hear when the content's own layout changes.
void DownloadFilterReveal::setContent(QWidget* content)
{
    m_content = content;
    content->setParent(this);
    content->installEventFilter(this);
    place();
}

// The call does nothing only when the state, the rest position and the visibility already agree. A
// repeated call during a move restarts the animation from the current m_reveal toward the same
// target.
void DownloadFilterReveal::setOpen(bool open)
{
    if (open == m_open && !isMoving() && isVisible() == open)
        return;
    m_open = open;
    const double target = open ? 1.0 : 0.0;
    m_change->stop();
    // Turned back midway, it takes only the time of the way back.
    const int duration = int(std::lround(AppTransitions::durationMs(kDurationMs) * std::abs(target - m_reveal)));
    // An opening panel has to be visible before the first tick, since a layout gives a hidden
    // widget no room. A closing panel stays visible until the animation's finished handler hides
    // it.
    if (open)
        show();
    // Nothing is left to animate, either because the panel is already at its target or because
    // durations are zero. No animation runs here, so neither handler would fire, and the end state
    // is set by hand.
    if (duration <= 0) {
        m_reveal = target;
        updateGeometry();
        if (!open)
            hide();
        return;
    }
    // Starts from the present m_reveal, so a reversal does not jump. With a full duration of 200
    // ms, closing a panel that had opened to 0.25 takes 200 * 0.25 = 50 ms.
    m_change->setStartValue(m_reveal);
    m_change->setEndValue(target);
    m_change->setDuration(duration);
    m_change->start();
}

bool DownloadFilterReveal::isMoving() const { return m_change->state() == QAbstractAnimation::Running; }

int DownloadFilterReveal::contentHeight() const
{
    if (!m_content)
        return 0;
    // Before the first layout the width can still be 0, and asking for a height at that width
    // would be meaningless. The content's preferred width stands in until a real one is known.
    const int w = width() > 0 ? width() : m_content->sizeHint().width();
    return m_content->hasHeightForWidth() ? m_content->heightForWidth(w) : m_content->sizeHint().height();
}

// The height is the content's full height times m_reveal: content 120 high at 0.5 asks for 60, and
// at 0 for none. Without content both sizes are 0.
QSize DownloadFilterReveal::sizeHint() const
{
    const int w = m_content ? m_content->sizeHint().width() : 0;
    return QSize(w, int(std::lround(contentHeight() * m_reveal)));
}

// The minimum height equals the hinted one, so a tight layout cannot squeeze the panel below the
// height its animation has reached. Only the width may shrink, to the content's own minimum.
QSize DownloadFilterReveal::minimumSizeHint() const
{
    const int w = m_content ? m_content->minimumSizeHint().width() : 0;
    return QSize(w, sizeHint().height());
}

// A new width can change the height of content that wraps, so the content is placed again on each
// resize, including those the animation causes.
void DownloadFilterReveal::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

bool DownloadFilterReveal::eventFilter(QObject* watched, QEvent* event)
{
    // New rows change the height the open panel needs.
    if (watched == m_content && event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        place();
    }
    // The event is only observed, never consumed, so the content still handles its own layout
    // request.
    return QWidget::eventFilter(watched, event);
}

// The content keeps its full height while the panel is shorter, and Qt clips the child at the
// panel's edge. Content 120 high in a panel 60 high is placed at 0 to 120, and its lower half
// stays out of sight. In a taller panel it fills the height.
void DownloadFilterReveal::place()
{
    // Anchored at the top: a panel on its way shows the top of its rows, the rest below its edge.
    if (m_content)
        m_content->setGeometry(0, 0, width(), std::max(contentHeight(), height()));
}

// The selected look is fixed here: m_selected is never changed afterwards, so a new selection
// needs a new chip. The blend starts at its end value, which means a chip appears without
// animation unless easeFrom() is called.
CompactFilterChip::CompactFilterChip(const QString& label, const QString& iconName, bool selected, QWidget* parent)
    : QToolButton(parent), m_iconName(iconName), m_selected(selected), m_selectedBlend(selected ? 1.0 : 0.0),
      m_selectedChange(new QVariantAnimation(this)), m_focusChange(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("filter_chip"));
    setText(label);
    setAccessibleName(label);
    setCheckable(true);
    setChecked(selected);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(38);
    for (QVariantAnimation* change : {m_selectedChange, m_focusChange})
        change->setEasingCurve(dmcEaseOut());
    connect(m_selectedChange, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_selectedBlend = v.toDouble();
        update();
    });
    connect(m_focusChange, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_focusBlend = v.toDouble();
        update();
    });
}

// Runs one of the chip's two animations; the pointer passed in decides which blend is written, so
// it must be m_selectedChange or m_focusChange. The time shrinks with the distance: from 0.6 to
// 1.0 at a full 300 ms takes 120 ms.
void CompactFilterChip::ease(QVariantAnimation* change, double from, double to)
{
    change->stop();
    double& blend = change == m_selectedChange ? m_selectedBlend : m_focusBlend;
    const int duration = int(std::lround(AppTransitions::durationMs(kDurationMs) * std::abs(to - from)));
    // With no distance or no duration there would be no ticks, so the blend is written directly
    // and a repaint requested.
    if (duration <= 0) {
        blend = to;
        update();
        return;
    }
    // Set before the start so that a repaint ahead of the first tick already shows the old look.
    blend = from;
    change->setStartValue(from);
    change->setEndValue(to);
    change->setDuration(duration);
    change->start();
}

// When the old and new looks are the same the distance is 0, and ease() settles at once without an
// animation.
void CompactFilterChip::easeFrom(bool wasSelected) { ease(m_selectedChange, wasSelected ? 1.0 : 0.0, m_selected ? 1.0 : 0.0); }

void CompactFilterChip::setLeadingPlatform(const QString& platform)
{
    m_platform = platform;
    updateGeometry();
    update();
}

void CompactFilterChip::takeFocusOver()
{
    // The blend is set to full before focus arrives. When focusInEvent() then turns the highlight
    // on, it eases from 1.0 to 1.0, which takes no time, so the focus border does not fade in
    // again on the replacement chip.
    m_focusBlend = 1.0;
    setFocus(Qt::TabFocusReason);
}

QFont CompactFilterChip::labelFont() const
{
    QFont f = font();
    if (m_selected)
        f.setWeight(QFont::DemiBold);
    return f;
}

QSize CompactFilterChip::sizeHint() const
{
    // Measured in the semi-bold weight, so a chip keeps its width when it is chosen.
    QFont bold = font();
    bold.setWeight(QFont::DemiBold);
    const bool glyph = m_selected || !m_iconName.isEmpty() || !m_platform.isEmpty();
    // Side margins of 8, a slot of 15 + 6 for whatever stands before the label, the label, and one
    // spare pixel against rounding. A label 40 wide needs 8 + 21 + 40 + 1 + 8 = 78 with a mark and
    // 57 without.
    const int content = 8 + (glyph ? 15 + 6 : 0) + QFontMetrics(bold).horizontalAdvance(text()) + 1 + 8;
    return QSize(content, 38);
}

void CompactFilterChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppThemeData& theme = AppTheme::installed();
    const QColor accent = QColor::fromRgb(theme.roles.accent);
    QColor accentFill = accent;
    accentFill.setAlphaF(theme.brightness == Brightness::dark ? 0.22f : 0.12f);
    const QColor card = QColor::fromRgb(installedRole(&AppSemanticColors::surface1));
    const QColor outline = QColor::fromRgb(theme.scheme.outline);
    const QColor ink = QColor::fromRgb(theme.roles.textPrimary);
    const QColor focus = DownloadListStyle::focusColor(theme.brightness);
    const double pen = borderWidth();
    // A pen is drawn centred on its path, so the box is inset by half the pen width to keep the
    // whole border inside the widget. At full focus the pen is 1.5 and the inset 0.75.
    const QRectF box = QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2);
    // The focus colour is mixed in last, so at full focus blend it replaces the outline or accent
    // beneath it.
    p.setPen(QPen(HoverBlend::mix(HoverBlend::mix(outline, accent, m_selectedBlend), focus, m_focusBlend), pen));
    p.setBrush(HoverBlend::mix(card, accentFill, m_selectedBlend));
    p.drawRoundedRect(box, 6, 6);
    const QColor textColour = HoverBlend::mix(ink, accent, m_selectedBlend);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QRect content = rect().adjusted(8, 0, -8, 0);
    // The glyph follows m_selected and switches at once, while the fill, border and label colour
    // follow the blend.
    const QString glyph = m_selected ? QStringLiteral("check") : m_iconName;
    // The logo is 16 wide but uses the same 15 + 6 slot as an icon, which leaves 5 pixels before
    // the label and keeps labels aligned across chips.
    if (!m_selected && !m_platform.isEmpty()) {
        const QRectF logo(rtl ? content.right() - 16 + 1 : content.left(), (height() - 16) / 2.0, 16, 16);
        PlatformIcon::paint(p, logo, m_platform, std::nullopt, theme.brightness == Brightness::dark);
        content = rtl ? content.adjusted(0, 0, -(15 + 6), 0) : content.adjusted(15 + 6, 0, 0, 0);
    } else if (!glyph.isEmpty()) {
        // QRect::right() is the last pixel inside the rectangle, hence the + 1. In a right-to-left
        // chip 100 wide the content spans 8 to 91, and the mark covers 77 to 91.
        const QRect mark(rtl ? content.right() - 15 + 1 : content.left(), (height() - 15) / 2, 15, 15);
        AppIcon::icon(glyph, m_selected ? accent : ink, 15).paint(&p, mark);
        content = rtl ? content.adjusted(0, 0, -(15 + 6), 0) : content.adjusted(15 + 6, 0, 0, 0);
    }
    p.setFont(labelFont());
    p.setPen(textColour);
    const QString shown = QFontMetrics(labelFont()).elidedText(text(), Qt::ElideRight, content.width());
    // The side was already chosen for the layout direction. AlignAbsolute stops Qt from mirroring
    // it a second time in right-to-left layouts.
    p.drawText(content, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::TextSingleLine, shown);
}

void CompactFilterChip::keyPressEvent(QKeyEvent* event)
{
    // QToolButton handles Space itself; Return and Enter are turned into click(), so they emit the
    // same signals.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QToolButton::keyPressEvent(event);
}

void CompactFilterChip::focusInEvent(QFocusEvent* event)
{
    QToolButton::focusInEvent(event);
    const bool highlight = dmcKeyboardReason(event->reason());
    // Acts only on a change of highlight, and eases from the current blend, so focus that returns
    // during a fade-out carries on from the shade reached.
    if (highlight != m_focusHighlight) {
        m_focusHighlight = highlight;
        ease(m_focusChange, m_focusBlend, highlight ? 1.0 : 0.0);
    }
}

void CompactFilterChip::focusOutEvent(QFocusEvent* event)
{
    QToolButton::focusOutEvent(event);
    if (m_focusHighlight) {
        m_focusHighlight = false;
        ease(m_focusChange, m_focusBlend, 0.0);
    }
}

// ---- filter chip

DownloadFilterChip::DownloadFilterChip(const QString& title, int controlHeight, QWidget* parent) : QToolButton(parent)
{
    installDmcAccessibility();
    setText(title);
    setAccessibleName(title);
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(controlHeight);
}

// The badge can appear, vanish or change width here, so a new size is requested as well as a
// repaint. The checked state is recomputed each time, which also overrides the toggle a click
// makes on a checkable button.
void DownloadFilterChip::setChipState(int activeCount, bool open)
{
    m_count = activeCount;
    m_open = open;
    setChecked(activeCount > 0 || open);
    updateGeometry();
    update();
    // The state in this event names which flags may have changed, not their new values. All three
    // are listed on each call, and a screen reader then queries the current state.
    QAccessibleStateChangeEvent changed(this, [] {
        QAccessible::State s;
        s.selected = true;
        s.expanded = true;
        s.collapsed = true;
        return s;
    }());
    QAccessible::updateAccessibility(&changed);
}

QString DownloadFilterChip::badge() const { return m_count > 0 && !m_open ? QString::number(m_count) : QString(); }

QFont DownloadFilterChip::badgeFont() const
{
    QFont f = font();
    f.setPointSize(kBadgePointSize);
    f.setWeight(QFont::DemiBold);
    return f;
}

int DownloadFilterChip::badgeWidth() const
{
    const QString shown = badge();
    if (shown.isEmpty())
        return 0;
    const QFontMetrics metrics(badgeFont());
    // The badge is at least as wide as it is high, so a single digit gets a round one. With a text
    // height of 14, a digit 7 wide gives max(18, 17) = 18, and a number 14 wide gives 24.
    return std::max(metrics.height() + 4, metrics.horizontalAdvance(shown) + 10);
}

QSize DownloadFilterChip::sizeHint() const
{
    const int badgeSpace = badge().isEmpty() ? 0 : 6 + badgeWidth();
    // Measured in the wider, lit weight, so lighting up never shortens the label.
    QFont lit = font();
    lit.setWeight(QFont::DemiBold);
    // A title 40 wide gives 12 + 18 + 6 + 40 + 1 + 12 = 89, and an 18-pixel badge with its gap
    // adds 24 for 113. The line below raises short titles to the floor of 78.
    const int content = 12 + 18 + 6 + QFontMetrics(lit).horizontalAdvance(text()) + 1 + badgeSpace + 12;
    return QSize(std::max(78, content), height());
}

// The badge sits 12 pixels from the trailing edge, which is the left one in right-to-left layouts.
// An empty rectangle means no badge, and paintEvent() relies on that.
QRectF DownloadFilterChip::badgeRect() const
{
    if (badge().isEmpty())
        return {};
    const QFontMetrics metrics(badgeFont());
    const qreal h = metrics.height() + 4;
    const qreal w = badgeWidth();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const qreal x = rtl ? 12 : width() - 12 - w;
    return QRectF(x, (height() - h) / 2.0, w, h);
}


void DownloadFilterChip::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QToolButton::keyPressEvent(event);
}

void DownloadFilterChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppThemeData& theme = AppTheme::installed();
    const QColor accent = QColor::fromRgb(theme.roles.accent);
    const QColor ink = QColor::fromRgb(theme.roles.textPrimary);
    const bool lit = isActive() || isOpen();
    // The inset is half of the widest border, 1.5, and does not follow the actual width, so the
    // outline stays in place when focus thickens it.
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    if (lit) {
        QColor fill = accent;
        fill.setAlphaF(theme.brightness == Brightness::dark ? 0.22f : 0.12f);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(box, 8, 8);
    }
    QColor border = lit ? accent : QColor::fromRgb(theme.scheme.outline);
    qreal borderWidth = 1.0;
    // Checked after the lit colour is chosen, so the focus colour wins over both accent and
    // outline.
    if (m_focusMark.shown()) {
        border = DownloadListStyle::focusColor(theme.brightness);
        borderWidth = 1.5;
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(border, borderWidth));
    p.drawRoundedRect(box, 8, 8);

    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QColor content = lit ? accent : ink;
    const QRectF badgeBox = badgeRect();
    const int badgeSpace = badgeBox.isEmpty() ? 0 : 6 + int(badgeBox.width());
    const QRect iconBox(rtl ? width() - 12 - 18 : 12, (height() - 18) / 2, 18, 18);
    AppIcon::icon(QStringLiteral("filter_list"), content, 18).paint(&p, iconBox);
    // The label gets what lies between icon and badge. In a left-to-right chip 120 wide with an
    // 18-pixel badge, the icon ends at 29, the text starts at 36 and ends at 120 - 12 - 24 = 84,
    // leaving 48 pixels.
    const int textStart = rtl ? 12 + badgeSpace : iconBox.right() + 1 + 6;
    const int textEnd = rtl ? iconBox.left() - 6 : width() - 12 - badgeSpace;
    QFont labelFont = font();
    labelFont.setWeight(lit ? QFont::DemiBold : QFont::Medium);
    p.setFont(labelFont);
    p.setPen(content);
    // In a very narrow chip the end can fall before the start, so the width is held at 0 or more.
    const QRect textBox(textStart, 0, std::max(0, textEnd - textStart), height());
    p.drawText(textBox, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft),
               QFontMetrics(labelFont).elidedText(text(), Qt::ElideRight, textBox.width()));
    if (!badgeBox.isEmpty()) {
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        p.drawRoundedRect(badgeBox, badgeBox.height() / 2, badgeBox.height() / 2);
        p.setFont(badgeFont());
        p.setPen(QColor::fromRgb(theme.roles.onAccent));
        p.drawText(badgeBox, Qt::AlignCenter, badge());
    }
}

} // namespace tarvo
