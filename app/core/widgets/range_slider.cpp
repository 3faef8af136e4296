/*
 * Maps two values onto thumbs on one track and maps mouse and key input back to values. Both kinds
 * of input end in moveThumb, which snaps the value, stops the thumb at the other one and emits
 * valuesChanged; setRange and setValues change the same state silently. Set the range before the
 * values, since setValues clamps to the range in force. xOf is shared by the painting, the labels
 * and the choice of the pressed thumb, so these agree on where a thumb is.
 */
#include "core/widgets/range_slider.h"
#include "core/theme/app_typography.h"

#include "core/theme/app_theme.h"
#include "core/widgets/edit_panel_parts.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tarvo {

namespace {
constexpr double kMargin = 12;
}

RangeSlider::RangeSlider(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setMinimumHeight(44);
    setAccessibleName(QStringLiteral("range"));
}

void RangeSlider::setRange(double minimum, double maximum, int divisions)
{
    // The maximum is raised to the minimum because std::clamp needs ordered bounds, and at least
    // one division is kept because the step is divided by it.
    m_minimum = minimum;
    m_maximum = std::max(maximum, minimum);
    m_divisions = std::max(1, divisions);
    m_lower = std::clamp(m_lower, m_minimum, m_maximum);
    m_upper = std::clamp(m_upper, m_minimum, m_maximum);
    update();
}

void RangeSlider::setValues(double lower, double upper)
{
    // Each value is clamped on its own and is not snapped, so the caller passes the lower one
    // first and may place a thumb between divisions.
    m_lower = std::clamp(lower, m_minimum, m_maximum);
    m_upper = std::clamp(upper, m_minimum, m_maximum);
    update();
}

void RangeSlider::setLabels(const QString& lower, const QString& upper)
{
    m_lowerLabel = lower;
    m_upperLabel = upper;
    setAccessibleDescription(lower + QStringLiteral(" – ") + upper);
    update();
}

void RangeSlider::setColor(std::optional<QRgb> color)
{
    m_color = color;
    update();
}

QFont RangeSlider::labelFont() const
{
    QFont small = font();
    small = scaledFont(small, 0.85);
    return small;
}

QRectF RangeSlider::labelRect(bool upperThumb) const
{
    const QString& label = upperThumb ? m_upperLabel : m_lowerLabel;
    const double textWidth = QFontMetricsF(labelFont()).horizontalAdvance(label) + 8;
    const double w = std::min(std::max(80.0, textWidth), double(width()));
    // In a 240 wide slider a lower thumb at x 12 with an 80 wide label would start at -28, so the
    // label is moved to 0.
    const double x = std::clamp(xOf(upperThumb ? m_upper : m_lower) - w / 2, 0.0, std::max(0.0, width() - w));
    const double trackY = height() / 2.0 + 6;
    // At height 44 the track lies at 28 and a thumb of radius 8 reaches up to 20; the label ends
    // at 18, clear of it.
    return QRectF(x, 0, w, trackY - 10);
}

double RangeSlider::xOf(double value) const
{
    const double span = m_maximum - m_minimum;
    // An empty range puts both thumbs at the left margin instead of dividing by zero.
    const double fraction = span > 0 ? (value - m_minimum) / span : 0;
    return kMargin + fraction * (width() - 2 * kMargin);
}

double RangeSlider::valueAt(double x) const
{
    // The inverse of xOf. A drag past either end gives the minimum or maximum, and the floor of 1
    // keeps the division valid in a very narrow widget.
    const double usable = std::max(1.0, width() - 2 * kMargin);
    const double fraction = std::clamp((x - kMargin) / usable, 0.0, 1.0);
    return m_minimum + fraction * (m_maximum - m_minimum);
}

double RangeSlider::snap(double value) const
{
    const double step = (m_maximum - m_minimum) / m_divisions;
    if (step <= 0)
        return m_minimum;
    // With a range of 0 to 10 in 4 divisions the step is 2.5, so 6 is 2.4 steps, rounds to 2 and
    // becomes 5.
    return std::clamp(m_minimum + std::round((value - m_minimum) / step) * step, m_minimum, m_maximum);
}

void RangeSlider::moveThumb(bool upperThumb, double value)
{
    // Snapping comes before the stop at the other thumb, so a thumb pushed against one that stands
    // between divisions rests there too. The signal goes out even when the value did not change.
    value = snap(value);
    if (upperThumb)
        m_upper = std::max(value, m_lower);
    else
        m_lower = std::min(value, m_upper);
    update();
    Q_EMIT valuesChanged(m_lower, m_upper);
}

void RangeSlider::paintEvent(QPaintEvent*)
{
    const AppSemanticColors roles = editRoles(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double y = height() / 2.0 + 6;
    QColor track = QColor::fromRgba(roles.textMuted);
    track.setAlpha(70);
    painter.setPen(QPen(track, 4, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(kMargin, y), QPointF(width() - kMargin, y));
    const QColor fill = QColor::fromRgba(m_color.value_or(roles.accent));
    painter.setPen(QPen(fill, 4, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(xOf(m_lower), y), QPointF(xOf(m_upper), y));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    for (double value : {m_lower, m_upper})
        painter.drawEllipse(QPointF(xOf(value), y), 8, 8);
    painter.setPen(QColor::fromRgba(roles.textSecondary));
    painter.setFont(labelFont());
    painter.drawText(labelRect(false), Qt::AlignHCenter | Qt::AlignBottom, m_lowerLabel);
    painter.drawText(labelRect(true), Qt::AlignHCenter | Qt::AlignBottom, m_upperLabel);
    // The ring marks the thumb that the arrow keys move.
    if (hasFocus()) {
        painter.setPen(QPen(QColor::fromRgba(roles.focus), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QPointF(xOf(m_keyUpper ? m_upper : m_lower), y), 11, 11);
    }
}

void RangeSlider::mousePressEvent(QMouseEvent* event)
{
    const double x = event->position().x();
    m_dragging = std::abs(x - xOf(m_upper)) < std::abs(x - xOf(m_lower)) ? 1 : 0;
    // Two thumbs on one spot: the drag direction decides, so start with the one that can move.
    if (m_lower == m_upper)
        m_dragging = x >= xOf(m_upper) ? 1 : 0;
    // The arrow keys go on with the thumb last pressed.
    m_keyUpper = m_dragging == 1;
    moveThumb(m_dragging == 1, valueAt(x));
}

void RangeSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging >= 0)
        moveThumb(m_dragging == 1, valueAt(event->position().x()));
}

void RangeSlider::mouseReleaseEvent(QMouseEvent*) { m_dragging = -1; }

void RangeSlider::keyPressEvent(QKeyEvent* event)
{
    // One arrow press moves by one division; moveThumb keeps the result within the range. Space
    // switches the thumb, and other keys go to the base class.
    const double step = (m_maximum - m_minimum) / m_divisions;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        moveThumb(m_keyUpper, (m_keyUpper ? m_upper : m_lower) - step);
        break;
    case Qt::Key_Right:
    case Qt::Key_Up:
        moveThumb(m_keyUpper, (m_keyUpper ? m_upper : m_lower) + step);
        break;
    case Qt::Key_Space:
        m_keyUpper = !m_keyUpper;
        update();
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

} // namespace tarvo
