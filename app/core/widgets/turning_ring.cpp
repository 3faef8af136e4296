#include "core/widgets/turning_ring.h"

#include "core/theme/app_colors.h"

#include <QPainter>

namespace tarvo {

TurningRing::TurningRing(qreal strokeWidth, qreal inset, QWidget* parent)
    : QWidget(parent), m_strokeWidth(strokeWidth), m_inset(inset)
{
    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 6) % 360;
        update();
    });
}

void TurningRing::showEvent(QShowEvent*) { m_timer.start(); }

void TurningRing::hideEvent(QHideEvent*) { m_timer.stop(); }

void TurningRing::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor::fromRgba(AppColors::roles().accent), m_strokeWidth);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.drawArc(QRectF(rect()).adjusted(m_inset, m_inset, -m_inset, -m_inset), -m_angle * 16, 270 * 16);
}

} // namespace tarvo
