/*
 * Turns mouse events on the list's viewport into hover updates, a cursor shape and a held-press
 * signal, and lets nearly all of them go on to the view. Outside the grid, a left press on a
 * single download's row starts a one-shot timer, which a release or too much movement stops. If it
 * fires first, the row is reported and a flag marks the coming release to be swallowed.
 */
#include "features/home/presentation/list/downloads_list_pointer.h"

#include "features/home/presentation/list/download_row_delegate.h"
#include "features/home/presentation/list/downloads_list_model.h"
#include "features/home/presentation/list/downloads_list_motion.h"

#include <QApplication>
#include <QGuiApplication>
#include <QListView>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTimer>
#include <QVariantAnimation>

namespace tarvo {

DownloadsListPointer::DownloadsListPointer(DownloadsListModel* model, QListView* view, DownloadRowDelegate* delegate,
                                           DownloadsListMotion* motion, QObject* parent)
    : QObject(parent), m_model(model), m_view(view), m_delegate(delegate), m_motion(motion)
{
    m_longPress = new QTimer(this);
    m_longPress->setSingleShot(true);
    m_longPress->setInterval(QGuiApplication::styleHints()->mousePressAndHoldInterval());
    connect(m_longPress, &QTimer::timeout, this, [this] {
        // The model may change while the button is down, so the stored row is checked again for
        // range and kind before it is used.
        if (m_longPressRow < 0 || m_longPressRow >= m_model->rowCount() ||
            !std::holds_alternative<SingleItem>(m_model->itemAt(m_longPressRow)))
            return;
        m_longPressed = true;
        Q_EMIT pressHeld(m_longPressRow, m_view->viewport()->mapToGlobal(m_pressPoint));
    });
}

bool DownloadsListPointer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view->viewport()) {
        switch (event->type()) {
        case QEvent::MouseMove: {
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            // The distance adds both axes: with a threshold of 10, moving 6 across and 4 down
            // already ends the hold.
            if (m_longPress->isActive() && (at - m_pressPoint).manhattanLength() >= QApplication::startDragDistance())
                m_longPress->stop();
            // Only the row under the pointer can change what its picture shows.
            m_delegate->setPointer(QPointF(at));
            m_motion->followPlayMark(at);
            const QModelIndex under = m_view->indexAt(at);
            if (under.isValid())
                m_view->viewport()->update(m_view->visualRect(under));
            // A row or tile answers a click anywhere on it; work still being analysed only on its
            // own cancel button.
            const bool clickable = under.isValid() && under.row() < m_model->rowCount() &&
                                   !std::holds_alternative<ExtractionProvisionalItem>(m_model->itemAt(under.row()));
            m_view->viewport()->setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
            break;
        }
        case QEvent::Wheel:
            // The user's own scrolling wins over an ease still under way.
            m_motion->scrollEase()->stop();
            break;
        case QEvent::Leave:
            m_delegate->setPointer(std::nullopt);
            m_motion->followPlayMark(QPoint(-1, -1));
            // The row last hovered is not remembered here, so the whole viewport is repainted to
            // clear its hover.
            m_view->viewport()->update();
            break;
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // Each press starts afresh: a flag left by a hold whose release never arrived would
            // otherwise swallow this press's release.
            m_longPressed = false;
            m_longPress->stop();
            const QModelIndex pressed = m_view->indexAt(mouse->position().toPoint());
            if (mouse->button() == Qt::LeftButton && pressed.isValid() && !m_delegate->isGrid() &&
                std::holds_alternative<SingleItem>(m_model->itemAt(pressed.row()))) {
                m_longPressRow = pressed.row();
                m_pressPoint = mouse->position().toPoint();
                m_longPress->start();
            }
            break;
        }
        case QEvent::MouseButtonRelease:
            m_longPress->stop();
            if (m_longPressed && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                // Cleared before returning, so one hold swallows one release. Returning true keeps
                // that release from the view, which would otherwise see an ordinary click.
                m_longPressed = false;
                return true;
            }
            break;
        default: break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tarvo
