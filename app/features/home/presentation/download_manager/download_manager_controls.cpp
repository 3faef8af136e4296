#include "features/home/presentation/download_manager/download_manager_controls.h"

#include "core/config/brand_look.h"
#include "core/l10n/app_localizations.h"
#include "core/l10n/localization.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/theme/brand_colors.h"
#include "core/theme/desktop_appearance.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/fade_slide.h"
#include "core/widgets/platform_icon.h"
#include "features/home/presentation/list/download_list_style.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QToolTip>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QStyle>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace tarvo {

namespace {

Brightness brightnessOf(const QWidget* w)
{
    return w->palette().color(QPalette::Window).lightness() < 128 ? Brightness::dark : Brightness::light;
}

// Keyboard focus shows its highlight; a pointer or a program giving focus does not.
bool keyboardReason(Qt::FocusReason reason)
{
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason ||
           reason == Qt::OtherFocusReason;
}

// The focus stop nearest beside `from` on the screen's left or right, text fields left out (an
// arrow key there moves the caret): first among those level with it, then among the rest.
QWidget* dmcNearestFocusStopBeside(QWidget* from, bool towardsLeft)
{
    QWidget* top = from->window();
    const QRect here(from->mapTo(top, QPoint(0, 0)), from->size());
    QWidget* best = nullptr;
    std::tuple<bool, int, int> bestRank{};
    for (QWidget* w : top->findChildren<QWidget*>()) {
        if (w == from || !(w->focusPolicy() & Qt::TabFocus) || !w->isVisible() || !w->isEnabled() || w->focusProxy())
            continue;
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QTextEdit*>(w) ||
            qobject_cast<QPlainTextEdit*>(w))
            continue;
        const QRect there(w->mapTo(top, QPoint(0, 0)), w->size());
        const bool beside = towardsLeft ? there.center().x() < here.left() : there.center().x() > here.right();
        if (!beside)
            continue;
        const bool level = there.top() <= here.bottom() && there.bottom() >= here.top();
        const int across = towardsLeft ? here.left() - there.right() : there.left() - here.right();
        const int updown = std::abs(there.center().y() - here.center().y());
        // Lower ranks win: level ones first, then the nearest sideways, then up or down.
        const std::tuple<bool, int, int> rank{!level, std::max(0, across), updown};
        if (!best || rank < bestRank) {
            best = w;
            bestRank = rank;
        }
    }
    return best;
}

// The filter chip as assistive technology reads it: a button, selected while filters are active
// and expanded while the filter panel is open.
class DmcFilterChipAccessible : public QAccessibleWidget {
public:
    explicit DmcFilterChipAccessible(DownloadFilterChip* chip) : QAccessibleWidget(chip, QAccessible::Button)
    {
        addControllingSignal(QStringLiteral("clicked(bool)"));
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return chip()->accessibleName();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = chip()->isActive();
        s.expandable = true;
        s.expanded = chip()->isOpen();
        s.collapsed = !chip()->isOpen();
        return s;
    }

    QStringList actionNames() const override { return chip()->isEnabled() ? QStringList{pressAction()} : QStringList(); }

    void doAction(const QString& name) override
    {
        if (name == pressAction())
            chip()->click();
    }

private:
    DownloadFilterChip* chip() const { return static_cast<DownloadFilterChip*>(widget()); }
};

// A manager tab reads as a button with the selected state of the tab on show.
class DmcTabAccessible : public QAccessibleWidget {
public:
    explicit DmcTabAccessible(DownloadManagerTabButton* tab) : QAccessibleWidget(tab, QAccessible::Button) {}

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = static_cast<DownloadManagerTabButton*>(widget())->selected();
        return s;
    }
};

QAccessibleInterface* dmcFilterChipFactory(const QString& className, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    if (className == QLatin1String("tarvo::DownloadFilterChip"))
        return new DmcFilterChipAccessible(static_cast<DownloadFilterChip*>(object));
    if (className == QLatin1String("tarvo::DownloadManagerTabButton"))
        return new DmcTabAccessible(static_cast<DownloadManagerTabButton*>(object));
    return nullptr;
}

void installDmcAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(&dmcFilterChipFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

// ---- filter panel reveal and its chips

namespace {

// The standard ease-out: quick at first, settling gently.
QEasingCurve dmcEaseOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.0, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

} // namespace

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

void DownloadFilterReveal::setContent(QWidget* content)
{
    m_content = content;
    content->setParent(this);
    content->installEventFilter(this);
    place();
}

void DownloadFilterReveal::setOpen(bool open)
{
    if (open == m_open && !isMoving() && isVisible() == open)
        return;
    m_open = open;
    const double target = open ? 1.0 : 0.0;
    m_change->stop();
    // Turned back midway, it takes only the time of the way back.
    const int duration = int(std::lround(AppTransitions::durationMs(kDurationMs) * std::abs(target - m_reveal)));
    if (open)
        show();
    if (duration <= 0) {
        m_reveal = target;
        updateGeometry();
        if (!open)
            hide();
        return;
    }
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
    const int w = width() > 0 ? width() : m_content->sizeHint().width();
    return m_content->hasHeightForWidth() ? m_content->heightForWidth(w) : m_content->sizeHint().height();
}

QSize DownloadFilterReveal::sizeHint() const
{
    const int w = m_content ? m_content->sizeHint().width() : 0;
    return QSize(w, int(std::lround(contentHeight() * m_reveal)));
}

QSize DownloadFilterReveal::minimumSizeHint() const
{
    const int w = m_content ? m_content->minimumSizeHint().width() : 0;
    return QSize(w, sizeHint().height());
}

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
    return QWidget::eventFilter(watched, event);
}

void DownloadFilterReveal::place()
{
    // Anchored at the top: a panel on its way shows the top of its rows, the rest below its edge.
    if (m_content)
        m_content->setGeometry(0, 0, width(), std::max(contentHeight(), height()));
}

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

void CompactFilterChip::ease(QVariantAnimation* change, double from, double to)
{
    change->stop();
    double& blend = change == m_selectedChange ? m_selectedBlend : m_focusBlend;
    const int duration = int(std::lround(AppTransitions::durationMs(kDurationMs) * std::abs(to - from)));
    if (duration <= 0) {
        blend = to;
        update();
        return;
    }
    blend = from;
    change->setStartValue(from);
    change->setEndValue(to);
    change->setDuration(duration);
    change->start();
}

void CompactFilterChip::easeFrom(bool wasSelected) { ease(m_selectedChange, wasSelected ? 1.0 : 0.0, m_selected ? 1.0 : 0.0); }

void CompactFilterChip::setLeadingPlatform(const QString& platform)
{
    m_platform = platform;
    updateGeometry();
    update();
}

void CompactFilterChip::takeFocusOver()
{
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
    const QRectF box = QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2);
    p.setPen(QPen(HoverBlend::mix(HoverBlend::mix(outline, accent, m_selectedBlend), focus, m_focusBlend), pen));
    p.setBrush(HoverBlend::mix(card, accentFill, m_selectedBlend));
    p.drawRoundedRect(box, 6, 6);
    const QColor textColour = HoverBlend::mix(ink, accent, m_selectedBlend);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QRect content = rect().adjusted(8, 0, -8, 0);
    const QString glyph = m_selected ? QStringLiteral("check") : m_iconName;
    if (!m_selected && !m_platform.isEmpty()) {
        const QRectF logo(rtl ? content.right() - 16 + 1 : content.left(), (height() - 16) / 2.0, 16, 16);
        PlatformIcon::paint(p, logo, m_platform, std::nullopt, theme.brightness == Brightness::dark);
        content = rtl ? content.adjusted(0, 0, -(15 + 6), 0) : content.adjusted(15 + 6, 0, 0, 0);
    } else if (!glyph.isEmpty()) {
        const QRect mark(rtl ? content.right() - 15 + 1 : content.left(), (height() - 15) / 2, 15, 15);
        AppIcon::icon(glyph, m_selected ? accent : ink, 15).paint(&p, mark);
        content = rtl ? content.adjusted(0, 0, -(15 + 6), 0) : content.adjusted(15 + 6, 0, 0, 0);
    }
    p.setFont(labelFont());
    p.setPen(textColour);
    const QString shown = QFontMetrics(labelFont()).elidedText(text(), Qt::ElideRight, content.width());
    p.drawText(content, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::TextSingleLine, shown);
}

void CompactFilterChip::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QToolButton::keyPressEvent(event);
}

void CompactFilterChip::focusInEvent(QFocusEvent* event)
{
    QToolButton::focusInEvent(event);
    const bool highlight = keyboardReason(event->reason());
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

void DownloadFilterChip::setChipState(int activeCount, bool open)
{
    m_count = activeCount;
    m_open = open;
    setChecked(activeCount > 0 || open);
    updateGeometry();
    update();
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
    return std::max(metrics.height() + 4, metrics.horizontalAdvance(shown) + 10);
}

QSize DownloadFilterChip::sizeHint() const
{
    const int badgeSpace = badge().isEmpty() ? 0 : 6 + badgeWidth();
    // Measured in the wider, lit weight, so lighting up never shortens the label.
    QFont lit = font();
    lit.setWeight(QFont::DemiBold);
    const int content = 12 + 18 + 6 + QFontMetrics(lit).horizontalAdvance(text()) + 1 + badgeSpace + 12;
    return QSize(std::max(78, content), height());
}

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

ControlTooltipWait::ControlTooltipWait(QWidget* control, std::chrono::milliseconds wait)
    : m_control(control)
{
    m_wait.setSingleShot(true);
    m_wait.setInterval(wait);
    connect(&m_wait, &QTimer::timeout, this, [this] {
        if (m_control->underMouse() && !m_control->toolTip().isEmpty())
            QToolTip::showText(m_control->mapToGlobal(QPoint(m_control->width() / 2, m_control->height() + 4)),
                               m_control->toolTip(), m_control);
    });
    control->installEventFilter(this);
}

KeyboardFocusMark::KeyboardFocusMark(QWidget* control) : m_control(control)
{
    control->installEventFilter(this);
}

bool KeyboardFocusMark::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_control || (event->type() != QEvent::FocusIn && event->type() != QEvent::FocusOut))
        return false;
    const bool shown = event->type() == QEvent::FocusIn && keyboardReason(static_cast<QFocusEvent*>(event)->reason());
    if (shown != m_shown) {
        m_shown = shown;
        m_control->update();
    }
    return false;
}

bool ControlTooltipWait::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_control)
        return false;
    switch (event->type()) {
    case QEvent::ToolTip:
        return true;
    case QEvent::Enter:
        m_wait.start();
        break;
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
        m_wait.stop();
        break;
    default:
        break;
    }
    return false;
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
    const int textStart = rtl ? 12 + badgeSpace : iconBox.right() + 1 + 6;
    const int textEnd = rtl ? iconBox.left() - 6 : width() - 12 - badgeSpace;
    QFont labelFont = font();
    labelFont.setWeight(lit ? QFont::DemiBold : QFont::Medium);
    p.setFont(labelFont);
    p.setPen(content);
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

int toolbarControlHeight(Brand brand) { return brandLook(brand).home.toolbarControlHeight; }

// ---- tab button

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
    if (selected != m_selected)
        easeTab(m_underlineChange, m_underline, selected ? 1.0 : 0.0, 300);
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
    const Brightness b = brightnessOf(this);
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
    const Brightness b = brightnessOf(this);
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
    const bool highlight = keyboardReason(event->reason());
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

// ---- select button

ToolbarSelectButton::ToolbarSelectButton(Brand brand, QWidget* parent) : QAbstractButton(parent), m_brand(brand)
{
    setObjectName(QStringLiteral("download-list-check-all"));
    const QString label = l10n(QStringLiteral("batchOps.selectAll"));
    setToolTip(label);
    setAccessibleName(label);
    m_markEase = new QVariantAnimation(this);
    m_markEase->setDuration(kSelectionCheckboxChangeMs);
    connect(m_markEase, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_marked = value.toDouble();
        QWidget::update();
    });
    m_opacityEase = new QVariantAnimation(this);
    connect(m_opacityEase, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_opacity = value.toDouble();
        QWidget::update();
    });
    setSelectionState(false, false, true);
}

void ToolbarSelectButton::setSelectionState(bool allSelected, bool partlySelected, bool disabled)
{
    m_all = allSelected;
    m_partly = partlySelected;
    if (disabled != m_disabled) {
        const double to = disabled ? 0.38 : 1.0;
        m_opacityEase->stop();
        const int duration = int(std::lround(AppTransitions::durationMs(150) * std::abs(to - m_opacity) / 0.62));
        if (duration <= 0 || !isVisible()) {
            m_opacity = to;
        } else {
            m_opacityEase->setStartValue(m_opacity);
            m_opacityEase->setEndValue(to);
            m_opacityEase->setDuration(duration);
            m_opacityEase->start();
        }
    }
    m_disabled = disabled;
    setCheckable(true);
    setChecked(shownChecked());
    setEnabled(!disabled);
    setFocusPolicy(disabled ? Qt::NoFocus : Qt::StrongFocus);
    setCursor(disabled ? Qt::ArrowCursor : Qt::PointingHandCursor);
    const bool marked = shownChecked() || shownMixed();
    // Fading out, the mark keeps the shape it had.
    if (marked)
        m_markPartial = shownMixed() && !shownChecked();
    const double target = marked ? 1.0 : 0.0;
    if (m_markEase->state() == QAbstractAnimation::Running && m_markEase->endValue().toDouble() == target) {
        QWidget::update();
        return;
    }
    m_markEase->stop();
    if (m_marked != target) {
        if (DesktopAppearance::instance().animationsDisabled() || !isVisible()) {
            m_marked = target;
        } else {
            m_markEase->setStartValue(m_marked);
            m_markEase->setEndValue(target);
            m_markEase->start();
        }
    }
    QWidget::update();
}

QSize ToolbarSelectButton::sizeHint() const
{
    const int side = toolbarControlHeight(m_brand);
    return QSize(side, side);
}

void ToolbarSelectButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_opacity);
    const Brightness b = brightnessOf(this);
    const QColor accent = DownloadListStyle::focusColor(b);
    paintSelectionCheckboxAt(p, QRectF(rect()), m_marked, m_markPartial, false, b);
    if (hasFocus() && m_focusMark.shown()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(accent, 1.5));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 6, 6);
    }
}

// ---- toolbar text, icon and surface controls

namespace {

int toolbarTextLabelSize(Brand brand) { return brandLook(brand).home.toolbarTextLabelSize; }

QColor toolbarWithAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

// The card face of a toolbar control: the brand's own dark control fill, else the dark card.
QColor toolbarControlFace(Brand brand, Brightness b)
{
    if (b == Brightness::light)
        return Qt::white;
    const std::optional<QRgb> own = BrandColors::forBrand(brand).homeDarkFieldBg;
    return QColor::fromRgba(own.value_or(AppColors::homeDarkCardBg()));
}

} // namespace

ToolbarTextButton::ToolbarTextButton(const QString& iconName, const QString& label, const QColor& tint, Brand brand, QWidget* parent)
    : QToolButton(parent), m_iconName(iconName), m_tint(tint), m_brand(brand)
{
    setText(label);
    setAccessibleName(label);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(toolbarControlHeight(brand));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

ToolbarTextButton::ToolbarTextButton(const QString& iconName, const QString& label, TintSource tint, Brand brand, QWidget* parent)
    : ToolbarTextButton(iconName, label, QColor(), brand, parent)
{
    m_tintSource = std::move(tint);
}

void ToolbarTextButton::setTint(const QColor& tint)
{
    m_tint = tint;
    m_tintSource = nullptr;
    update();
}

QFont ToolbarTextButton::labelFont() const
{
    QFont f = font();
    f.setPixelSize(toolbarTextLabelSize(m_brand));
    f.setWeight(QFont::DemiBold);
    return f;
}

QColor ToolbarTextButton::fillColour() const
{
    return toolbarWithAlpha(tint(), AppTheme::installed().brightness == Brightness::dark ? 0.16 : 0.09);
}

QColor ToolbarTextButton::borderColour() const
{
    const Brightness b = AppTheme::installed().brightness;
    if (m_focusMark.shown())
        return DownloadListStyle::focusColor(b);
    return toolbarWithAlpha(tint(), b == Brightness::dark ? 0.36 : 0.22);
}

QColor ToolbarTextButton::labelColour() const
{
    const AppThemeData& theme = AppTheme::installed();
    return theme.brightness == Brightness::dark ? tint() : QColor::fromRgb(theme.scheme.onSurface);
}

QSize ToolbarTextButton::sizeHint() const
{
    return QSize(12 + 17 + 4 + QFontMetrics(labelFont()).horizontalAdvance(text()) + 1 + 12, toolbarControlHeight(m_brand));
}

QSize ToolbarTextButton::minimumSizeHint() const { return QSize(12 + 17 + 4 + 12, toolbarControlHeight(m_brand)); }

QRect ToolbarTextButton::labelBox() const
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int start = 12 + 17 + 4;
    const int w = std::max(0, width() - start - 12);
    return QRect(rtl ? 12 : start, 0, w, height());
}

QString ToolbarTextButton::shownLabel() const
{
    return QFontMetrics(labelFont()).elidedText(text(), Qt::ElideRight, labelBox().width());
}

void ToolbarTextButton::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QToolButton::keyPressEvent(event);
}

void ToolbarTextButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double pen = borderWidth();
    const QRectF box = QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2);
    QColor fill = fillColour();
    if (isDown())
        fill = toolbarWithAlpha(tint(), fill.alphaF() + 0.08);
    else if (underMouse())
        fill = toolbarWithAlpha(tint(), fill.alphaF() + 0.05);
    p.setPen(QPen(borderColour(), pen));
    p.setBrush(fill);
    p.drawRoundedRect(box, 6, 6);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRect iconBox(rtl ? width() - 12 - 17 : 12, (height() - 17) / 2, 17, 17);
    AppIcon::icon(m_iconName, tint(), 17).paint(&p, iconBox);
    p.setFont(labelFont());
    p.setPen(labelColour());
    p.drawText(labelBox(), Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), shownLabel());
}

ToolbarIconButton::ToolbarIconButton(const QString& iconName, const QString& tooltip, const QColor& iconColour, Brand brand, QWidget* parent)
    : QToolButton(parent), m_iconName(iconName), m_iconColour(iconColour), m_brand(brand)
{
    setToolTip(tooltip);
    if (!tooltip.isEmpty())
        setAccessibleName(tooltip);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    const int side = toolbarControlHeight(brand);
    setFixedSize(side, side);
    setIconSize(QSize(18, 18));
    refreshIcon();
}

void ToolbarIconButton::refreshIcon() { setIcon(AppIcon::icon(m_iconName, iconColour(), 18)); }

void ToolbarIconButton::changeEvent(QEvent* event)
{
    QToolButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !m_iconColour.isValid())
        refreshIcon();
}

void ToolbarIconButton::setIconName(const QString& iconName)
{
    if (iconName == m_iconName)
        return;
    m_iconName = iconName;
    refreshIcon();
}

void ToolbarIconButton::setIconColour(const QColor& colour)
{
    if (colour == m_iconColour)
        return;
    m_iconColour = colour;
    refreshIcon();
}

void ToolbarIconButton::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    update();
}

QColor ToolbarIconButton::fillColour() const
{
    const AppThemeData& theme = AppTheme::installed();
    if (m_active && brandLook(m_brand).home.activeToolbarButtonFilled)
        return QColor::fromRgb(theme.scheme.primaryContainer);
    return toolbarControlFace(m_brand, theme.brightness);
}

QColor ToolbarIconButton::borderColour() const
{
    const AppThemeData& theme = AppTheme::installed();
    if (m_active && brandLook(m_brand).home.activeToolbarButtonFilled)
        return QColor::fromRgb(theme.roles.accent);
    return DownloadListStyle::interactiveOutline(theme.brightness);
}

QColor ToolbarIconButton::hoverColour() const
{
    const AppThemeData& theme = AppTheme::installed();
    const std::optional<QRgb> own = BrandColors::forBrand(m_brand).homeDarkHoverBg;
    if (theme.brightness == Brightness::dark && own)
        return QColor::fromRgba(*own);
    // The toolkit's own hover: the ink faintly over the face.
    return HoverBlend::mix(fillColour(), QColor::fromRgb(theme.scheme.onSurface), 0.08);
}

QSize ToolbarIconButton::sizeHint() const
{
    const int side = toolbarControlHeight(m_brand);
    return QSize(side, side);
}

void ToolbarIconButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(borderColour(), 1.0));
    p.setBrush(underMouse() || isDown() ? hoverColour() : fillColour());
    p.drawRoundedRect(box, 6, 6);
    if (hasFocus() && m_focusMark.shown()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(DownloadListStyle::focusColor(AppTheme::installed().brightness), 1.5));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 6, 6);
    }
    const QRect iconBox((width() - 18) / 2, (height() - 18) / 2, 18, 18);
    icon().paint(&p, iconBox, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
}

ToolbarControlSurface::ToolbarControlSurface(QWidget* parent) : QToolButton(parent)
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setMinimumWidth(kMinWidth);
    setMaximumWidth(kMaxWidth);
}

void ToolbarControlSurface::setFace(const QString& iconName, const QString& label, const QColor& colour)
{
    if (iconName == m_iconName && label == text() && colour == m_colour)
        return;
    m_iconName = iconName;
    m_colour = colour;
    setText(label);
    updateGeometry();
    update();
}

QFont ToolbarControlSurface::labelFont() const
{
    QFont f = font();
    f.setPixelSize(14);
    f.setWeight(QFont::DemiBold);
    return f;
}

QColor ToolbarControlSurface::fillColour() const
{
    return AppTheme::installed().brightness == Brightness::dark ? QColor::fromRgba(AppColors::homeDarkCardBg()) : QColor(Qt::white);
}

QColor ToolbarControlSurface::borderColour() const { return DownloadListStyle::interactiveOutline(AppTheme::installed().brightness); }

QSize ToolbarControlSurface::sizeHint() const
{
    const int content = 12 + 17 + 4 + QFontMetrics(labelFont()).horizontalAdvance(text()) + 1 + 4 + 18 + 10;
    return QSize(std::clamp(content, kMinWidth, kMaxWidth), kHeight);
}

QSize ToolbarControlSurface::minimumSizeHint() const { return QSize(kMinWidth, kHeight); }

QRect ToolbarControlSurface::labelBox() const
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int lead = 12 + 17 + 4;
    const int trail = 4 + 18 + 10;
    const int w = std::max(0, width() - lead - trail);
    return QRect(rtl ? trail : lead, 0, w, height());
}

QString ToolbarControlSurface::shownLabel() const
{
    return QFontMetrics(labelFont()).elidedText(text(), Qt::ElideRight, labelBox().width());
}

void ToolbarControlSurface::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppThemeData& theme = AppTheme::installed();
    const bool focusShown = hasFocus() && m_focusMark.shown();
    const double pen = focusShown ? 1.5 : 1.0;
    p.setPen(QPen(focusShown ? DownloadListStyle::focusColor(theme.brightness) : borderColour(), pen));
    QColor fill = fillColour();
    if (underMouse() || isDown())
        fill = HoverBlend::mix(fill, QColor::fromRgb(theme.scheme.onSurface), 0.06);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2), 6, 6);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRect iconBox(rtl ? width() - 12 - 17 : 12, (height() - 17) / 2, 17, 17);
    if (!m_iconName.isEmpty())
        AppIcon::icon(m_iconName, m_colour, 17).paint(&p, iconBox);
    const QRect arrowBox(rtl ? 10 : width() - 10 - 18, (height() - 18) / 2, 18, 18);
    AppIcon::icon(QStringLiteral("arrow_drop_down"), m_colour, 18).paint(&p, arrowBox);
    p.setFont(labelFont());
    p.setPen(theme.brightness == Brightness::dark ? QColor::fromRgba(AppColors::darkLightText()) : QColor::fromRgb(theme.scheme.onSurface));
    p.drawText(labelBox(), Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), shownLabel());
}

// ---- results announcer

DownloadResultsAnnouncer::DownloadResultsAnnouncer(std::shared_ptr<Clock> clock, QWidget* parent)
    : QWidget(parent), m_clock(std::move(clock))
{
    setObjectName(QStringLiteral("download_results_announcer"));
    setFixedSize(0, 0);
    setFocusPolicy(Qt::NoFocus);
}

void DownloadResultsAnnouncer::update(bool isFiltering, int resultCount)
{
    if (m_filtering == isFiltering && m_count == resultCount)
        return;
    m_filtering = isFiltering;
    m_count = resultCount;
    if (m_pending) {
        m_pending->cancel();
        m_pending.reset();
    }
    if (!isFiltering) {
        announce(QString());
        return;
    }
    m_pending = m_clock->callAfter(kDelay, this, [this, resultCount] {
        m_pending.reset();
        announce(AppLocalizations::homeSearchResultsCount(resultCount));
    });
}

void DownloadResultsAnnouncer::announce(const QString& text)
{
    if (text == m_announcement)
        return;
    m_announcement = text;
    // Renaming the accessible node is the announcement (Qt 6.4 has no announcement event).
    setAccessibleName(text);
    Q_EMIT announced(text);
}

} // namespace tarvo
