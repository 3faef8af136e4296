/*
 * Paints the list's rounded border and cuts the rows' widget to matching corners with a mask. The
 * mask depends on the body's size and on the outline, so it is rebuilt when the body is set, when
 * it resizes and when the outline changes.
 */
#include "features/home/presentation/list/downloads_list_panel.h"

#include "core/theme/app_theme.h"
#include "features/home/presentation/list/download_list_style.h"

#include <QEvent>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>

namespace tarvo {

void InsetListView::setInset(int top, int bottom)
{
    setViewportMargins(0, top, 0, bottom);
    // The air takes the rows' own ground.
    setBackgroundRole(viewport()->backgroundRole());
    setAutoFillBackground(viewport()->autoFillBackground());
}

void DownloadListPanel::setOutlined(bool outlined)
{
    if (outlined == m_outlined)
        return;
    m_outlined = outlined;
    // The border keeps its pixel: the rows stand inside it.
    layout()->setContentsMargins(outlined ? QMargins(1, 1, 1, 1) : QMargins());
    // The mask's radius depends on the outline, so it is rebuilt here without waiting for a resize
    // of the body.
    clipBody();
    update();
}

void DownloadListPanel::setClipped(QWidget* body)
{
    m_body = body;
    body->installEventFilter(this);
    clipBody();
}

bool DownloadListPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_body && event->type() == QEvent::Resize)
        clipBody();
    return QWidget::eventFilter(watched, event);
}

void DownloadListPanel::paintEvent(QPaintEvent*)
{
    if (!m_outlined)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(QColor::fromRgba(installedRole(&AppSemanticColors::border)), 1));
    p.setBrush(Qt::NoBrush);
    const double radius = DownloadListStyle::listCornerRadius();
    // The half-pixel inset centres the 1-pixel pen inside the widget; without it the stroke's
    // outer half would fall beyond the edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

void DownloadListPanel::clipBody()
{
    if (!m_body)
        return;
    // Inside the card the rows meet the border's inner edge, one pixel in.
    const double radius = DownloadListStyle::listCornerRadius() - (m_outlined ? 1.0 : 0.0);
    const QRect area = m_body->rect();
    // An earlier mask has to be dropped here, or it would go on cutting a body that no longer
    // needs one.
    if (radius <= 0 || area.isEmpty()) {
        m_body->clearMask();
        return;
    }
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(area), radius, radius);
    m_body->setMask(QRegion(rounded.toFillPolygon().toPolygon()));
}

} // namespace tarvo
