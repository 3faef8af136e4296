#pragma once

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <optional>
#include <utility>

namespace tarvo::test {

// The leftmost and rightmost columns, in the widget's own coordinates, where the widget itself
// (its text, its icon; not its window's background) leaves any paint: where a reader's eye finds
// what it shows. Nullopt when it paints nothing.
inline std::optional<std::pair<int, int>> drawnColumns(QWidget* widget)
{
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    std::optional<std::pair<int, int>> span;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (qAlpha(image.pixel(x, y)) > 0) {
                span = span ? std::pair(span->first, x) : std::pair(x, x);
                break;
            }
    return span;
}

} // namespace tarvo::test
