/*
 * Paints the tappable controls of the download screens, turns input into clicks and describes the
 * controls to assistive technology. The constructors register an accessibility factory, which Qt
 * asks for an interface by class name; that interface reads the widget's current state at the time
 * of the question. The tap target's setters store a state and announce it, and those that change
 * the look also repaint. Space, Enter and the accessible press action meet in activate(), which
 * takes the focus and clicks, while a mouse click goes through QAbstractButton. Changes of
 * selection are animated by a value between 0 and 1 that the paint code turns into opacity.
 */
#include "features/downloads/presentation/widgets/accessible_tap_target.h"

#include "core/theme/app_theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QEasingCurve>
#include <QVariantAnimation>

namespace tarvo {

namespace {

// Keeps no copy of the target's state: role, texts and flags are read from the widget when asked
// for, so the setters have nothing to synchronise here.
class AccessibleTapTargetInterface : public QAccessibleWidget {
public:
    explicit AccessibleTapTargetInterface(AccessibleTapTarget* target)
        : QAccessibleWidget(target, roleOf(target), target->label())
    {
        // Lets relations() report the receivers of clicked as controlled by this widget; the
        // string has to match a signal the class really has.
        addControllingSignal(QStringLiteral("clicked(bool)"));
    }

    static QAccessible::Role roleOf(const AccessibleTapTarget* target)
    {
        // Tests whether a check state exists, not whether it is true: a state of false still gives
        // a check box or radio button, and only an absent one gives a plain button.
        if (!target->checkState())
            return QAccessible::Button;
        return target->inMutuallyExclusiveGroup() ? QAccessible::RadioButton : QAccessible::CheckBox;
    }

    QAccessible::Role role() const override { return roleOf(target()); }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name: return target()->label();
        case QAccessible::Value: return target()->value().value_or(QString());
        // The value doubles as the description, in line with setValue(), which stores it as the
        // widget's accessible description too.
        case QAccessible::Description: return target()->value().value_or(QString());
        default: return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // An absent state leaves the flags untouched, so the target is not presented as checkable
        // at all; false presents it as checkable but unchecked. Selection below follows the same
        // rule.
        if (target()->checkState()) {
            s.checkable = true;
            s.checked = *target()->checkState();
        }
        if (target()->selected()) {
            s.selectable = true;
            s.selected = *target()->selected();
        }
        return s;
    }

    QStringList actionNames() const override
    {
        return target()->isEnabled() ? QStringList{pressAction()} : QStringList();
    }

    void doAction(const QString& name) override
    {
        // No enabled check is needed here because activate() makes it.
        if (name == pressAction())
            target()->activate();
    }

private:
    // The cast relies on tapTargetFactory, which builds this interface only for an object named as
    // an AccessibleTapTarget.
    AccessibleTapTarget* target() const { return static_cast<AccessibleTapTarget*>(widget()); }
};

class SelectedMenuButtonInterface : public QAccessibleWidget {
public:
    explicit SelectedMenuButtonInterface(SelectedMenuButton* button)
        : QAccessibleWidget(button, QAccessible::ButtonMenu, button->text())
    {
        addControllingSignal(QStringLiteral("clicked(bool)"));
    }

    QString text(QAccessible::Text t) const override
    {
        // An accessible name set on the button wins over its visible text.
        if (t == QAccessible::Name)
            return button()->accessibleName().isEmpty() ? button()->text() : button()->accessibleName();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = true;
        s.hasPopup = button()->menu() != nullptr;
        return s;
    }

    QStringList actionNames() const override
    {
        return button()->isEnabled() ? QStringList{showMenuAction(), pressAction()} : QStringList();
    }

    void doAction(const QString& name) override
    {
        if (!button()->isEnabled())
            return;
        // The show-menu action on a button without a menu does nothing: it fails this test and
        // does not match the press action either.
        if (name == showMenuAction() && button()->menu())
            button()->showMenu();
        else if (name == pressAction())
            button()->click();
    }

private:
    SelectedMenuButton* button() const { return static_cast<SelectedMenuButton*>(widget()); }
};

// Qt passes the class name from the meta-object, so the strings must carry the namespace and
// change with any rename. Returning null leaves the object to other factories or to Qt's own
// interfaces.
QAccessibleInterface* tapTargetFactory(const QString& className, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    if (className == QLatin1String("tarvo::AccessibleTapTarget"))
        return new AccessibleTapTargetInterface(static_cast<AccessibleTapTarget*>(object));
    if (className == QLatin1String("tarvo::SelectedMenuButton"))
        return new SelectedMenuButtonInterface(static_cast<SelectedMenuButton*>(object));
    return nullptr;
}

void installTapTargetAccessibility()
{
    // The initialiser of a local static runs once per process, however many widgets are
    // constructed.
    static const bool installed = [] {
        QAccessible::installFactory(&tapTargetFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

SelectedMenuButton::SelectedMenuButton(QWidget* parent) : LeadingIconButton(parent)
{
    installTapTargetAccessibility();
}

AccessibleTapTarget::AccessibleTapTarget(const QString& semanticId, const QString& label, QWidget* parent)
    : QAbstractButton(parent), m_label(label)
{
    installTapTargetAccessibility();
    setObjectName(semanticId);
    setAccessibleName(label);
    // paintEvent() does not draw this text; what the user sees inside the target comes from the
    // widgets placed in m_layout.
    setText(label);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(12, 8, 12, 8);
    m_layout->setSpacing(10);
    // Makes Qt repaint when the pointer enters or leaves, which the underMouse() tests in
    // paintEvent() depend on.
    setAttribute(Qt::WA_Hover);
    // Connected in the constructor, so it runs before handlers that are connected later: they
    // already find the focus on the target.
    connect(this, &QAbstractButton::clicked, this, [this] { setFocus(Qt::MouseFocusReason); });
}

// Needs no update(), since the value is not painted by the target itself.
void AccessibleTapTarget::setValue(const std::optional<QString>& value)
{
    m_value = value;
    setAccessibleDescription(value.value_or(QString()));
    announceState();
}

void AccessibleTapTarget::setSelected(std::optional<bool> selected)
{
    m_selected = selected;
    announceState();
    update();
}

void AccessibleTapTarget::setCheckState(std::optional<bool> state)
{
    m_checkState = state;
    announceState();
    update();
}

// The shared path for keys and assistive technology. The focus moves first because click() runs
// the connected handlers before it returns.
void AccessibleTapTarget::activate()
{
    if (!isEnabled())
        return;
    setFocus(Qt::OtherFocusReason);
    click();
}

void AccessibleTapTarget::announceState()
{
    if (!QAccessible::isActive())
        return;
    // These bits say which states may have changed, not what they are now; a listener reads the
    // new values through state().
    QAccessible::State changed;
    changed.checked = true;
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void AccessibleTapTarget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppSemanticColors roles = AppTheme::installed().roles;
    // Selected and checked share one look, and an absent state counts as off.
    const bool on = m_selected.value_or(false) || m_checkState.value_or(false);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (m_underlineLook) {
        if (m_focused || on) {
            const qreal thickness = m_focused ? 3 : 2;
            painter.fillRect(QRectF(box.left(), rect().height() - thickness, box.width(), thickness),
                             QColor::fromRgba(m_focused ? roles.focus : roles.accent));
        } else if (underMouse() && isEnabled()) {
            QColor hover = QColor::fromRgba(roles.textPrimary);
            hover.setAlpha(12);
            painter.fillRect(box, hover);
        }
        return;
    }
    QPainterPath path;
    path.addRoundedRect(box, 8, 8);
    if (m_contentDrawsLook) {
        if (m_focused) {
            painter.setPen(QPen(QColor::fromRgba(roles.focus), 2));
            painter.drawPath(path);
        }
        return;
    }
    // Set only while showChangeFrom() animates. The tint reaches an alpha of 28 at 1.0, and about
    // 14 halfway, so it ends on the same tint as the steady look below. A focused target falls
    // through to the focus ring instead of returning here.
    if (m_lookOnness) {
        QColor tint = QColor::fromRgba(roles.accent);
        tint.setAlphaF(28 / 255.0 * *m_lookOnness);
        painter.fillPath(path, tint);
        if (!m_focused) {
            QColor edge = QColor::fromRgba(roles.accent);
            edge.setAlphaF(*m_lookOnness);
            painter.setPen(QPen(edge, 1));
            painter.drawPath(path);
            return;
        }
    } else if (on) {
        QColor tint = QColor::fromRgba(roles.accent);
        tint.setAlpha(28);
        painter.fillPath(path, tint);
    } else if (underMouse() && isEnabled()) {
        QColor hover = QColor::fromRgba(roles.textPrimary);
        hover.setAlpha(12);
        painter.fillPath(path, hover);
    }
    if (m_focused) {
        painter.setPen(QPen(QColor::fromRgba(roles.focus), 2.5));
        painter.drawPath(path);
    } else if (on) {
        painter.setPen(QPen(QColor::fromRgba(roles.accent), 1));
        painter.drawPath(path);
    } else {
        const QColor line = QColor::fromRgba(roles.border);
        painter.setPen(QPen(line, 1));
        // The resting line is shortened by 8 at both ends, the corner radius of the box.
        painter.drawLine(box.bottomLeft() + QPointF(8, 0), box.bottomRight() - QPointF(8, 0));
    }
}

void AccessibleTapTarget::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const bool activates = key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
    if (activates && event->modifiers() == Qt::NoModifier) {
        if (isEnabled())
            activate();
        // Accepted even while disabled, so that the key does not travel on to a parent widget.
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void AccessibleTapTarget::keyReleaseEvent(QKeyEvent* event)
{
    // The press already activated: the button's own release handling would click a second time.
    if (event->key() == Qt::Key_Space) {
        event->accept();
        return;
    }
    QAbstractButton::keyReleaseEvent(event);
}

void AccessibleTapTarget::focusInEvent(QFocusEvent* event)
{
    QAbstractButton::focusInEvent(event);
    // The reason for the focus is not examined, so a mouse click shows the ring as well.
    m_focused = true;
    update();
}

void AccessibleTapTarget::focusOutEvent(QFocusEvent* event)
{
    QAbstractButton::focusOutEvent(event);
    m_focused = false;
    update();
}

void AccessibleTapTarget::mouseReleaseEvent(QMouseEvent* event)
{
    QAbstractButton::mouseReleaseEvent(event);
}

void AccessibleTapTarget::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    // This event also arrives when a parent is enabled or disabled, so the cursor follows that
    // too.
    if (event->type() == QEvent::EnabledChange)
        setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QSize AccessibleTapTarget::sizeHint() const
{
    // Width and height are raised separately: a layout asking for 200 x 30 gives 200 x 44.
    return m_layout ? m_layout->sizeHint().expandedTo(QSize(48, 44)) : QSize(48, 44);
}

// Call it after the new state has been set, because it compares wasOn with the current one and
// does nothing when they match. The underline look and the content-drawn look return from painting
// before the animated value is read, so they show no transition.
void AccessibleTapTarget::showChangeFrom(bool wasOn)
{
    const bool on = m_selected.value_or(false) || m_checkState.value_or(false);
    if (wasOn == on)
        return;
    // Set before the animation starts, so that a paint in between still shows the old look.
    m_lookOnness = wasOn ? 1.0 : 0.0;
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(*m_lookOnness);
    animation->setEndValue(on ? 1.0 : 0.0);
    animation->setDuration(120);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_lookOnness = v.toDouble();
        update();
    });
    connect(animation, &QAbstractAnimation::finished, this, [this] {
        // Clearing the value hands painting back to the steady look, hover included.
        m_lookOnness.reset();
        update();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

TapCheckBox::TapCheckBox(bool on, bool justChanged, QWidget* parent) : QWidget(parent), m_onness(on ? 1.0 : 0.0)
{
    setFixedSize(18, 18);
    // Clicks pass through to the row beneath, which owns the action.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (!justChanged)
        return;
    // Starts from the opposite state: a box just switched on runs from 0 to 1. The last value is
    // the resting one, so nothing has to be reset at the end.
    m_onness = on ? 0.0 : 1.0;
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(m_onness);
    animation->setEndValue(on ? 1.0 : 0.0);
    animation->setDuration(120);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_onness = v.toDouble();
        update();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void TapCheckBox::paintEvent(QPaintEvent*)
{
    const AppSemanticColors roles = AppTheme::installed().roles;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset is half of the 1.5 pen, which keeps the outline inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    QColor fill = QColor::fromRgba(roles.accent);
    // Fill and outline cross-fade: at 0.25 the fill has a quarter of its opacity and the outline
    // three quarters.
    fill.setAlphaF(m_onness);
    QColor outline = QColor::fromRgba(roles.textMuted);
    outline.setAlphaF(1.0 - m_onness);
    p.setPen(QPen(outline, 1.5));
    p.setBrush(fill);
    p.drawRoundedRect(box, 4, 4);
    if (m_onness <= 0)
        return;
    QPainterPath check;
    // These points are fixed for the 18 x 18 size set in the constructor; another size needs new
    // ones.
    check.moveTo(4.5, 9.5);
    check.lineTo(7.5, 12.5);
    check.lineTo(13.5, 5.5);
    QColor mark(Qt::white);
    mark.setAlphaF(m_onness);
    p.setPen(QPen(mark, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(check);
}

} // namespace tarvo
