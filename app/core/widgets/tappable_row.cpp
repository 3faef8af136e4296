/*
 * Gives list rows their tap behaviour, their trailing end and their face towards assistive
 * technology. Mouse release, the activation keys and the accessible press action all end in the
 * same tap step. A row that opts in sets a property on itself, and a factory registered with Qt
 * then answers for it with a custom interface exposing at most the trailing control as a child.
 * Subclasses use the remaining helpers while they build their layout.
 */
#include "core/widgets/tappable_row.h"

#include "core/widgets/app_icon.h"

#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

namespace tarvo {

namespace {

constexpr const char* kOneAccessibleNode = "tappableRowOneAccessibleNode";

class TappableRowAccessible : public QAccessibleWidget {
public:
    explicit TappableRowAccessible(TappableRow* row)
        : QAccessibleWidget(row, row->isTappable() ? QAccessible::Button : QAccessible::Grouping)
    {
    }

    // The count, the lookup and the index all go through trailing(), so they agree when the
    // control is hidden or deleted.
    int childCount() const override { return trailing() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override
    {
        return index == 0 && trailing() ? QAccessible::queryAccessibleInterface(trailing()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child && trailing() && child->object() == trailing() ? 0 : -1;
    }
    QStringList actionNames() const override
    {
        return row()->isTappable() ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString& name) override
    {
        if (name == pressAction())
            row()->activate();
    }

private:
    TappableRow* row() const { return static_cast<TappableRow*>(widget()); }
    QWidget* trailing() const
    {
        QWidget* control = row()->trailingControl();
        // isHidden is true just for a control hidden explicitly, so one in a row that is not shown
        // yet still counts.
        return control && !control->isHidden() ? control : nullptr;
    }
};

QAccessibleInterface* tappableRowAccessible(const QString&, QObject* object)
{
    auto* row = qobject_cast<TappableRow*>(object);
    // Null tells Qt that this factory does not serve the object, so other widgets and rows that
    // have not opted in keep their usual interface.
    return row && row->property(kOneAccessibleNode).toBool() ? new TappableRowAccessible(row) : nullptr;
}

} // namespace

TappableRow::TappableRow(std::function<void()> onTap, QWidget* parent) : QWidget(parent), m_onTap(std::move(onTap))
{
    // Without an action the row keeps the normal cursor and stays out of the tab order.
    if (m_onTap) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
}

void TappableRow::addRowEnd(QHBoxLayout* row, const QString& followingIcon, QWidget* trailing)
{
    if (!followingIcon.isEmpty()) {
        auto* mark = new QLabel(this);
        mark->setPixmap(AppIcon::icon(followingIcon, palette().color(QPalette::WindowText), 17).pixmap(17, 17));
        row->addWidget(mark);
    }
    if (trailing) {
        m_trailing = trailing;
        // The row takes ownership of the control, which replaces the chevron.
        trailing->setParent(this);
        row->addWidget(trailing);
        return;
    }
    // The chevron points the way the row opens, to the end of the line (the drawing turns with the
    // reading direction); drawn, since a glyph would be mirrored again by the text's own direction.
    auto* chevron = new QLabel(this);
    chevron->setPixmap(AppIcon::icon(QStringLiteral("chevron_right"), palette().color(QPalette::WindowText), 20)
                           .pixmap(20, 20));
    row->addWidget(chevron);
}

void TappableRow::addStartLine(QBoxLayout* column, QWidget* line)
{
    auto* holder = new QHBoxLayout;
    holder->setContentsMargins(0, 0, 0, 0);
    holder->addWidget(line);
    holder->addStretch(1);
    column->addLayout(holder);
}

void TappableRow::showPersonPlaceholder(QLabel* avatar)
{
    // The avatar needs its final size before this call, as the sizes are worked out once. At 40 x
    // 40 the icon is 20 wide and the corner radius 20, which gives a circle.
    const int side = qMin(avatar->width(), avatar->height());
    avatar->setText({});
    avatar->setPixmap(AppIcon::icon(QStringLiteral("person"), avatar->palette().color(QPalette::WindowText), side / 2)
                          .pixmap(side / 2, side / 2));
    avatar->setStyleSheet(QStringLiteral("background: palette(mid); border-radius: %1px;").arg(side / 2));
}

void TappableRow::readAsOneAccessibleNode()
{
    // The static makes the registration happen once per process, however many rows opt in.
    static const bool installed = [] {
        QAccessible::installFactory(&tappableRowAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    setProperty(kOneAccessibleNode, true);
}

void TappableRow::tap()
{
    // Callers check that there is an action first, because calling an empty std::function throws.
    const std::function<void()> action = m_onTap;
    action();
}

void TappableRow::mouseReleaseEvent(QMouseEvent* event)
{
    // Letting go outside the row cancels the tap. After tap the handler returns at once, since the
    // action may have deleted the row.
    if (m_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        tap();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void TappableRow::keyPressEvent(QKeyEvent* event)
{
    if (m_onTap && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        tap();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace tarvo
