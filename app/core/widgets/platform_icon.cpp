/*
 * Draws a platform's logo from its SVG resource, or a tinted fallback icon when there is no logo
 * path or the SVG does not load. The static paint does the drawing and takes the theme as a flag;
 * paintEvent feeds it the widget's stored platform, size and colour together with the brightness
 * of the theme installed at that moment. tintsLogoWhite applies the same tintWhite test as paint,
 * so its answer matches what is drawn for a logo that loads.
 */
#include "core/widgets/platform_icon.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/theme/platform_style_helper.h"
#include "core/widgets/app_icon.h"

#include <QPainter>
#include <QSvgRenderer>

namespace tarvo {

namespace {

bool tintWhite(const QString& platform, bool darkTheme)
{
    // Black has a luminance of 0 and white of 1, so a colour under 0.15 would hardly show on a
    // dark background.
    return darkTheme && AppColors::relativeLuminance(PlatformStyleHelper::getColorForPlatform(platform)) < 0.15;
}

} // namespace

PlatformIcon::PlatformIcon(const QString& platform, double size, std::optional<QColor> color, QWidget* parent)
    : QWidget(parent), m_platform(platform), m_size(size), m_color(std::move(color))
{
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TranslucentBackground);
}

QSize PlatformIcon::sizeHint() const
{
    // Rounding up keeps a fractional size uncut: 18.5 gives a 19 pixel widget, while the icon is
    // still drawn in an 18.5 box.
    const int side = qCeil(m_size);
    return {side, side};
}

std::optional<QString> PlatformIcon::logoResource() const
{
    const auto path = PlatformStyleHelper::getSvgPathForPlatform(m_platform);
    if (!path)
        return std::nullopt;
    return QStringLiteral(":/") + *path;
}

bool PlatformIcon::tintsLogoWhite() const
{
    return logoResource() && tintWhite(m_platform, AppTheme::installed().brightness == Brightness::dark);
}

void PlatformIcon::paint(QPainter& painter, const QRectF& box, const QString& platform, std::optional<QColor> color,
                         bool darkTheme)
{
    const auto path = PlatformStyleHelper::getSvgPathForPlatform(platform);
    if (path) {
        QSvgRenderer renderer(QStringLiteral(":/") + *path);
        if (renderer.isValid()) {
            QSizeF logo = renderer.defaultSize();
            if (logo.isEmpty())
                logo = box.size();
            // A 48 by 24 logo in a 24 by 24 box becomes 24 by 12 and is centred with 6 left above
            // and below.
            logo.scale(box.size(), Qt::KeepAspectRatio);
            const QRectF target(box.center().x() - logo.width() / 2, box.center().y() - logo.height() / 2,
                                logo.width(), logo.height());
            if (!tintWhite(platform, darkTheme)) {
                renderer.render(&painter, target);
                return;
            }
            // The layer is sized in device pixels, so a 24 wide logo at ratio 2 gets 48 pixels and
            // stays sharp.
            const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
            QImage layer((target.size() * dpr).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
            layer.fill(Qt::transparent);
            {
                QPainter p(&layer);
                renderer.render(&p);
                // SourceIn keeps the logo's alpha and replaces its colours. Done straight on the
                // caller's painter, it would also whiten what is already drawn there.
                p.setCompositionMode(QPainter::CompositionMode_SourceIn);
                p.fillRect(layer.rect(), Qt::white);
            }
            painter.drawImage(target, layer);
            return;
        }
    }
    const QColor fallback = color.value_or(QColor::fromRgba(PlatformStyleHelper::getColorForPlatform(platform)));
    AppIcon::paint(painter, box, PlatformStyleHelper::getIconForPlatform(platform), fallback);
}

void PlatformIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter, QRectF(0, 0, m_size, m_size), m_platform, m_color,
          AppTheme::installed().brightness == Brightness::dark);
}

} // namespace tarvo
