/*
 * Draws a turning arc and places it either in a box of its own or over a button that is busy. A
 * timer that runs only while the ring is shown advances the angle, and painting reads it. For a
 * button, the earlier icon and minimum width are kept as dynamic properties on the button itself,
 * so a later call with busy off can put them back without any state held here.
 */
#include "core/widgets/turning_ring.h"

#include "core/theme/app_colors.h"

#include <QEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarvo {

TurningRing::TurningRing(qreal strokeWidth, qreal inset, QWidget* parent)
    : QWidget(parent), m_strokeWidth(strokeWidth), m_inset(inset)
{
    // Steps of 6 degrees every 16 ms close a turn in 60 ticks, a little under one second.
    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 6) % 360;
        update();
    });
}

void TurningRing::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void TurningRing::showEvent(QShowEvent*) { m_timer.start(); }

void TurningRing::hideEvent(QHideEvent*) { m_timer.stop(); }

void TurningRing::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Without a colour of its own the ring reads the accent at each paint, so a changed theme
    // shows at the next tick.
    QPen pen(m_color.value_or(QColor::fromRgba(AppColors::roles().accent)), m_strokeWidth);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise; the negated start makes
    // the ring turn clockwise.
    p.drawArc(QRectF(rect()).adjusted(m_inset, m_inset, -m_inset, -m_inset), -m_angle * 16, 270 * 16);
}

QWidget* centredTurningRing(int side, qreal strokeWidth, QWidget* parent, std::optional<QColor> color)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    // Half the pen plus one pixel keeps the stroke inside the widget: a pen of 3 gives an inset of
    // 2.5, its outer edge 1 pixel from the border.
    auto* ring = new TurningRing(strokeWidth, strokeWidth / 2 + 1, box);
    ring->setObjectName(QStringLiteral("turning_ring"));
    ring->setFixedSize(side, side);
    if (color)
        ring->setColor(*color);
    column->addWidget(ring, 0, Qt::AlignCenter);
    return box;
}

namespace {

// Keeps a button's busy ring in its middle when the button is laid out anew.
class BusyRingCentring : public QObject {
public:
    BusyRingCentring(QWidget* ring, QObject* parent) : QObject(parent), m_ring(ring) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            centre(static_cast<QWidget*>(watched));
        // Only watches; the button still gets its resize event.
        return false;
    }
    void centre(const QWidget* button) const
    {
        m_ring->move((button->width() - m_ring->width()) / 2, (button->height() - m_ring->height()) / 2);
    }

private:
    QWidget* m_ring;
};

} // namespace

void showButtonBusy(QPushButton* button, bool busy, const QString& label, int side, const QColor& color)
{
    static const char* const iconKey = "tarvoIconBeforeBusy";
    static const char* const widthKey = "tarvoMinimumWidthBeforeBusy";
    auto* ring = button->findChild<TurningRing*>(QStringLiteral("button_busy_ring"), Qt::FindDirectChildrenOnly);
    if (busy && !ring) {
        ring = new TurningRing(2, 2, button);
        ring->setObjectName(QStringLiteral("button_busy_ring"));
        ring->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Owned by the ring, so the filter goes away together with the ring it moves.
        auto* centring = new BusyRingCentring(ring, ring);
        button->installEventFilter(centring);
    }
    button->setAccessibleName(label.isEmpty() ? button->toolTip() : label);
    if (busy) {
        // Saved only on the first busy call. A second one would otherwise store the emptied icon
        // over the real one.
        if (!button->property(iconKey).isValid()) {
            button->setProperty(iconKey, QVariant::fromValue(button->icon()));
            button->setProperty(widthKey, button->minimumWidth());
            // The width is pinned before the text and icon go, or the button would shrink around
            // the ring.
            if (button->width() > 0)
                button->setMinimumWidth(button->width());
        }
        button->setIcon(QIcon());
        button->setText(QString());
        if (color.isValid())
            ring->setColor(color);
        ring->setFixedSize(side, side);
        // Needed besides the resize filter, since the button may keep its size while the ring's
        // has just been set; it follows setFixedSize because it reads the ring's size.
        if (auto* centring = ring->findChild<BusyRingCentring*>())
            centring->centre(button);
        ring->raise();
        ring->show();
        return;
    }
    if (ring)
        ring->hide();
    if (const QVariant icon = button->property(iconKey); icon.isValid()) {
        button->setIcon(icon.value<QIcon>());
        button->setMinimumWidth(button->property(widthKey).toInt());
        // An invalid value removes the property, so the next busy spell saves the icon and width
        // afresh.
        button->setProperty(iconKey, QVariant());
        button->setProperty(widthKey, QVariant());
    }
    button->setText(label);
}

} // namespace tarvo
