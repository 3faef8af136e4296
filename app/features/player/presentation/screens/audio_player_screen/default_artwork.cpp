/*
 * Draws the shared default cover, read from the program's resources on first use, cropped to fill
 * a rounded square, and leaves the painting to the label itself when that image is null.
 */
#include "features/player/presentation/screens/audio_player_screen/default_artwork.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tarvo {

int audioArtworkMarkSize(double artSize)
{
    // A side of 250 gives a mark of 75, while 100 gives 48 and 400 gives 96 through the limits.
    return std::clamp(int(std::lround(artSize * 0.3)), 48, 96);
}

const QImage& audioDefaultArtworkImage()
{
    static const QImage image(QStringLiteral(":/assets/images/audio_default_artwork.png"));
    return image;
}

void AudioDefaultArtwork::paintEvent(QPaintEvent* event)
{
    const QImage& image = audioDefaultArtworkImage();
    if (image.isNull()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath corners;
    corners.addRoundedRect(QRectF(rect()), 16, 16);
    painter.setClipPath(corners);
    // Cover: the image's middle at the square's aspect, scaled to fill it.
    const QSizeF target = QSizeF(size());
    QSizeF source = QSizeF(image.size());
    if (target.width() > 0 && target.height() > 0)
        source = target.scaled(source, Qt::KeepAspectRatio);
    // For a 1200 by 800 image on a square label the source is 800 by 800, taken from x 200 and y
    // 0.
    const QRectF from((image.width() - source.width()) / 2, (image.height() - source.height()) / 2, source.width(), source.height());
    painter.drawImage(QRectF(rect()), image, from);
}

} // namespace tarvo
