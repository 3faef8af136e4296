/*
 * Draws loading placeholders: plain shapes stand in for content while a band of a second colour
 * sweeps over them. A looping animation moves a phase from 0 to 1, and each step repaints the
 * widget. The paint step renders a hidden child into an image, uses its opaque pixels as a mask
 * for a moving gradient, then draws the result. Because the child stays hidden, the shimmer itself
 * has to pass on size hints, geometry and layout. The shapes and the rows built for a list are
 * ordinary widgets handed to that mechanism as the child.
 */
#include "core/widgets/shimmer.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"

#include <QLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace tarvo {

namespace {

QColor shimmerRgba(QRgb c)
{
    // The QColor constructor that takes a QRgb ignores alpha, so the conversion goes through
    // fromRgba.
    return QColor::fromRgba(c);
}

} // namespace

QRgb ShimmerColors::bone()
{
    const AppThemeData t = AppTheme::installed();
    const bool dark = t.brightness == Brightness::dark;
    return AppColors::blend(AppColors::withOpacity(t.scheme.onSurface, dark ? 0.08 : 0.12), t.scheme.surface);
}

// Against the bone, the highlight is stronger on a dark theme (0.15 over 0.08) but fainter on a
// light one (0.06 under 0.12), so there the band looks closer to the surface.
QRgb ShimmerColors::highlight()
{
    const AppThemeData t = AppTheme::installed();
    const bool dark = t.brightness == Brightness::dark;
    return AppColors::blend(AppColors::withOpacity(t.scheme.onSurface, dark ? 0.15 : 0.06), t.scheme.surface);
}

Shimmer::Shimmer(QWidget* child, int periodMs, QWidget* parent)
    : QWidget(parent), m_child(child), m_controller(new QVariantAnimation(this))
{
    if (m_child) {
        // The child is drawn through the mask only, so it stays hidden. A layout skips a hidden
        // widget, so the shimmer answers for the child's size itself rather than through one.
        m_child->setParent(this);
        m_child->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_child->hide();
        // Parent layouts ask the shimmer and not the hidden child, so it takes over the child's
        // policy as it stands now; a later change to the child's policy is not followed.
        setSizePolicy(m_child->sizePolicy());
    }
    m_controller->setStartValue(0.0);
    m_controller->setEndValue(1.0);
    m_controller->setDuration(periodMs);
    m_controller->setLoopCount(-1);
    connect(m_controller, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_phase = v.toDouble();
        update();
    });
    m_controller->start();
}

QList<QPair<double, QRgb>> Shimmer::stopsFor(double t)
{
    const QRgb bone = ShimmerColors::bone();
    // The band reaches 0.15 to either side of t: at 0.5 it runs from 0.35 to 0.65. The clamps keep
    // the stops within 0 to 1, as at t = 0.05, where the second stop would otherwise be -0.1.
    return {{0.0, bone}, {std::max(0.0, t - 0.15), bone}, {t, ShimmerColors::highlight()},
            {std::min(1.0, t + 0.15), bone}, {1.0, bone}};
}

QSize Shimmer::sizeHint() const { return m_child ? m_child->sizeHint() : QWidget::sizeHint(); }

// The rows ask for their room but never force it: in a box smaller than them they are cut, the
// way a placeholder that never scrolls by itself should be.
QSize Shimmer::minimumSizeHint() const { return {0, 0}; }

bool Shimmer::hasHeightForWidth() const { return m_child && m_child->hasHeightForWidth(); }

int Shimmer::heightForWidth(int width) const { return m_child ? m_child->heightForWidth(width) : -1; }

void Shimmer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_child) {
        m_child->setGeometry(rect());
        // A hidden widget's layout is not run by showing it: lay the rows out for this size.
        if (QLayout* rows = m_child->layout()) {
            rows->activate();
            rows->setGeometry(m_child->rect());
        }
    }
}

void Shimmer::paintEvent(QPaintEvent*)
{
    if (!m_child)
        return;
    const qreal dpr = devicePixelRatioF();
    // The layer is sized in device pixels to stay sharp on scaled screens. At least one pixel is
    // kept, since a painter cannot open on an empty image.
    QImage layer((size() * dpr).expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    // DrawChildren without the window background leaves the gaps between shapes transparent, which
    // the mask below depends on.
    m_child->render(&layer, QPoint(), QRegion(), QWidget::DrawChildren);
    {
        QPainter mask(&layer);
        // SourceIn keeps the gradient just where the layer already has alpha, so the shapes give
        // the outline and their own colour is lost.
        mask.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // The gradient is half as long again as the widget, so the band leaves on the right and a
        // pause follows. At width 200 it spans 300: phase 0.5 puts the highlight at x = 150, and
        // from about 0.82 on the whole widget is plain bone.
        QLinearGradient gradient(QPointF(0, 0), QPointF(width() * 1.5, 0));
        for (const auto& [stop, color] : stopsFor(m_phase))
            gradient.setColorAt(stop, shimmerRgba(color));
        mask.fillRect(QRectF(0, 0, width(), height()), gradient);
    }
    QPainter p(this);
    p.drawImage(QPointF(0, 0), layer);
}

SkeletonLine::SkeletonLine(std::optional<double> width, double height, QWidget* parent) : QWidget(parent)
{
    setFixedHeight(qRound(height));
    if (width)
        setFixedWidth(qRound(*width));
    else
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SkeletonLine::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The colour is read at paint time, so a repaint after a theme change picks up the new one.
    p.setBrush(shimmerRgba(ShimmerColors::bone()));
    p.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
}

SkeletonCircle::SkeletonCircle(double size, QWidget* parent) : QWidget(parent)
{
    setFixedSize(qRound(size), qRound(size));
}

void SkeletonCircle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(shimmerRgba(ShimmerColors::bone()));
    p.drawEllipse(rect());
}

SkeletonBox::SkeletonBox(double width, double height, double radius, QWidget* parent) : QWidget(parent), m_radius(radius)
{
    setFixedSize(qRound(width), qRound(height));
}

void SkeletonBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(shimmerRgba(ShimmerColors::bone()));
    p.drawRoundedRect(rect(), m_radius, m_radius);
}

SkeletonBadge::SkeletonBadge(double width, QWidget* parent) : SkeletonBox(width, 22, AppRadius::card(), parent)
{
}

ShimmerPlaceholder::ShimmerPlaceholder(double width, double height, QWidget* parent)
    : Shimmer(new SkeletonBox(width, height, AppRadius::card()), 1500, parent)
{
    // The frame gets the same rounding as the box inside, so the two sizes agree.
    setFixedSize(qRound(width), qRound(height));
}

namespace {

QWidget* buildRows(int itemCount, const std::function<QWidget*(int)>& itemBuilder, QMargins padding, int spacing)
{
    auto* rows = new QWidget();
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(padding);
    column->setSpacing(spacing);
    // A missing builder or a null result adds no row. The builder runs here, during construction,
    // and is not kept.
    for (int i = 0; i < itemCount; ++i)
        if (QWidget* row = itemBuilder ? itemBuilder(i) : nullptr)
            column->addWidget(row);
    // The stretch takes up spare height, so the rows stay together at the top.
    column->addStretch(1);
    return rows;
}

} // namespace

SkeletonList::SkeletonList(int itemCount, const std::function<QWidget*(int)>& itemBuilder, QMargins padding,
                           int spacing, QWidget* parent)
    : Shimmer(buildRows(itemCount, itemBuilder, padding, spacing), 1500, parent)
{
}

} // namespace tarvo
