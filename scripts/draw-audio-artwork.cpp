// Draws the audio screen's default artwork, assets/images/audio_default_artwork.png: a waveform
// over ripples on a violet-to-teal field, square, drawn at twice the screen's largest artwork so it
// stays sharp on high-density displays. The screen rounds its corners, so the image is a plain square.
//
// Build and run from the project folder:
//   c++ -std=c++20 -fPIC scripts/draw-audio-artwork.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/draw-audio-artwork
//   QT_QPA_PLATFORM=offscreen /tmp/draw-audio-artwork assets/images/audio_default_artwork.png
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }
    QGuiApplication app(argc, argv);
    constexpr int side = 720;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient field(0, 0, side, side);
    field.setColorAt(0.0, QColor(0x5B, 0x3F, 0xB0));
    field.setColorAt(0.55, QColor(0x3A, 0x4F, 0xA8));
    field.setColorAt(1.0, QColor(0x12, 0x86, 0x96));
    p.fillRect(image.rect(), field);

    // Light from the upper left, shade toward the lower right: depth without a texture.
    QRadialGradient glow(side * 0.22, side * 0.18, side * 0.75);
    glow.setColorAt(0.0, QColor(255, 255, 255, 70));
    glow.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.fillRect(image.rect(), glow);
    QRadialGradient shade(side * 0.9, side * 0.95, side * 0.7);
    shade.setColorAt(0.0, QColor(0, 0, 0, 60));
    shade.setColorAt(1.0, QColor(0, 0, 0, 0));
    p.fillRect(image.rect(), shade);

    // Ripples spreading from the middle, fainter as they widen.
    const QPointF centre(side / 2.0, side / 2.0);
    for (int ring = 1; ring <= 6; ++ring) {
        const double radius = 70.0 + ring * 52.0;
        QPen pen(QColor(255, 255, 255, std::max(6, 34 - ring * 5)));
        pen.setWidthF(3.0);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(centre, radius, radius);
    }

    // The waveform: rounded bars whose heights rise to the middle with a gentle ripple.
    constexpr int bars = 15;
    constexpr double barWidth = 20.0;
    constexpr double gap = 14.0;
    const double total = bars * barWidth + (bars - 1) * gap;
    const double left = (side - total) / 2.0;
    p.setPen(Qt::NoPen);
    for (int i = 0; i < bars; ++i) {
        const double t = double(i) / (bars - 1);
        const double envelope = std::sin(t * M_PI);
        const double ripple = 0.72 + 0.28 * std::cos(i * 1.9);
        const double height = 36.0 + 250.0 * envelope * ripple;
        const QRectF bar(left + i * (barWidth + gap), centre.y() - height / 2.0, barWidth, height);
        QLinearGradient fill(bar.topLeft(), bar.bottomLeft());
        fill.setColorAt(0.0, QColor(255, 255, 255, 245));
        fill.setColorAt(1.0, QColor(214, 236, 255, 200));
        p.setBrush(fill);
        p.drawRoundedRect(bar, barWidth / 2.0, barWidth / 2.0);
    }
    p.end();
    return image.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
