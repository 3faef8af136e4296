// What the manager's controls share: how they read to assistive technology, the keyboard's focus
// mark and moves, the tooltip's wait and the ease of their changes.
#include "features/home/presentation/download_manager/download_manager_control_focus.h"
#include "features/home/presentation/download_manager/download_manager_filter_chips.h"
#include "features/home/presentation/download_manager/download_manager_tab_button.h"
#include "features/home/presentation/download_manager/download_manager_control_support.h"

#include "core/config/brand_look.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace tarvo {

namespace {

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

} // namespace

Brightness dmcBrightnessOf(const QWidget* w)
{
    return w->palette().color(QPalette::Window).lightness() < 128 ? Brightness::dark : Brightness::light;
}

// Keyboard focus shows its highlight; a pointer or a program giving focus does not.
bool dmcKeyboardReason(Qt::FocusReason reason)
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

void installDmcAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(&dmcFilterChipFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

// The standard ease-out: quick at first, settling gently.
QEasingCurve dmcEaseOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.0, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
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
    const bool shown = event->type() == QEvent::FocusIn && dmcKeyboardReason(static_cast<QFocusEvent*>(event)->reason());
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

int toolbarControlHeight(Brand brand) { return brandLook(brand).home.toolbarControlHeight; }

} // namespace tarvo
