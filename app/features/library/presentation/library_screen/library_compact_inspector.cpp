/*
 * Lays a dimming overlay over its parent widget and slides a borrowed panel in from the end edge.
 * Opening reparents the panel into an inner surface, shows the overlay and animates it; closing
 * takes the panel out of the layout, hides the overlay and hands the panel back by signal. Both
 * opening and a resize of the parent go through one placement routine, which differs only in
 * whether it starts a slide.
 */
#include "features/library/presentation/library_screen/library_compact_inspector.h"

#include "core/l10n/localization.h"

#include <QApplication>
#include <QEasingCurve>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvo {

LibraryCompactInspector::LibraryCompactInspector(QWidget* screen) : QWidget(screen)
{
    setObjectName(QStringLiteral("library_compact_inspector_barrier"));
    setFocusPolicy(Qt::StrongFocus);
    m_surface = new QWidget(this);
    m_surface->setObjectName(QStringLiteral("library_compact_inspector"));
    m_surface->setAutoFillBackground(true);
    auto* shadow = new QGraphicsDropShadowEffect(m_surface);
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 0);
    m_surface->setGraphicsEffect(shadow);
    auto* column = new QVBoxLayout(m_surface);
    column->setContentsMargins(0, 0, 0, 0);
    m_slide = new QPropertyAnimation(m_surface, "pos", this);
    m_slide->setDuration(kSlideMs);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    // No layout sizes the overlay, so it watches the parent's resize events and follows them in
    // eventFilter.
    screen->installEventFilter(this);
    hide();
}

int LibraryCompactInspector::panelWidth(int screenWidth)
{
    // The floor of 300 is applied last and wins over the 88% share: 320 gives 281, raised to 300;
    // 380 gives 334; 500 gives 440, cut to 360.
    return std::max(300, std::min(360, int(screenWidth * 0.88)));
}

void LibraryCompactInspector::open(QWidget* panel)
{
    if (m_panel == panel && isVisible())
        return;
    // Closing first returns the focus, so the line below records the widget from before the
    // overlay and not one inside the old panel.
    if (m_panel)
        close();
    m_focusBefore = QApplication::focusWidget();
    m_panel = panel;
    panel->setParent(m_surface);
    m_surface->layout()->addWidget(panel);
    panel->setMinimumWidth(0);
    panel->setMaximumWidth(QWIDGETSIZE_MAX);
    panel->show();
    setAccessibleName(l10n(QStringLiteral("library.closeFileDetails")));
    show();
    raise();
    place(true);
    // The overlay takes the focus while it is open.
    if (QWidget* first = panel->nextInFocusChain(); first && panel->isAncestorOf(first))
        first->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

void LibraryCompactInspector::close()
{
    if (!m_panel)
        return;
    m_slide->stop();
    QWidget* panel = m_panel;
    // Cleared before the signal, so a slot sees isOpen() as false and a nested close() returns at
    // once.
    m_panel = nullptr;
    m_surface->layout()->removeWidget(panel);
    hide();
    // The panel is still a child of the surface here; the receiver has to give it a new parent.
    Q_EMIT closed(panel);
    if (m_focusBefore && m_focusBefore->isVisible() && m_focusBefore->focusPolicy() != Qt::NoFocus)
        m_focusBefore->setFocus(Qt::OtherFocusReason);
    m_focusBefore = nullptr;
}

void LibraryCompactInspector::place(bool animate)
{
    QWidget* screen = parentWidget();
    setGeometry(screen->rect());
    const int w = panelWidth(width());
    // The panel lies at the end side of the reading direction, where the inline one lies, and
    // slides in from that edge.
    const bool rtl = isRightToLeft();
    const QRect end(rtl ? 0 : width() - w, 0, w, height());
    m_surface->resize(end.size());
    m_surface->setPalette(palette());
    if (animate) {
        m_slide->stop();
        // Starts just outside the edge: at x = width() left to right, at -w right to left.
        m_slide->setStartValue(QPoint(rtl ? -w : width(), 0));
        m_slide->setEndValue(end.topLeft());
        m_slide->start();
    } else if (m_slide->state() != QAbstractAnimation::Running) {
        m_surface->move(end.topLeft());
    } else {
        // A resize during the slide moves only its target, so the motion runs on to the new edge
        // without a restart.
        m_slide->setEndValue(end.topLeft());
    }
}

bool LibraryCompactInspector::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        place(false);
    return QWidget::eventFilter(watched, event);
}

void LibraryCompactInspector::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 122));
}

void LibraryCompactInspector::mousePressEvent(QMouseEvent* event)
{
    // A click on the barrier keeps the panel open and reaches nothing below it.
    event->accept();
}

void LibraryCompactInspector::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace tarvo
