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

// Which way a drawn arrow points, read from its ink: a chevron or triangle is tallest at its back
// and comes to a tip at the side it points to. NoArrow when nothing is drawn or both ends are alike.
inline Qt::ArrowType arrowPointing(const QImage& drawn)
{
    auto spread = [&](int x) {
        int top = -1;
        int bottom = -1;
        for (int y = 0; y < drawn.height(); ++y)
            if (qAlpha(drawn.pixel(x, y)) > 64) {
                top = top < 0 ? y : top;
                bottom = y;
            }
        return top < 0 ? -1 : bottom - top;
    };
    int first = 0;
    while (first < drawn.width() && spread(first) < 0)
        ++first;
    int last = drawn.width() - 1;
    while (last > first && spread(last) < 0)
        --last;
    if (last <= first)
        return Qt::NoArrow;
    // On a wide arrow (an icon) one column in from each end, past the antialiased edge; a glyph of
    // a few pixels is read at its ends.
    const int inset = last - first >= 6 ? 1 : 0;
    const int back = spread(first + inset);
    const int front = spread(last - inset);
    if (back == front)
        return Qt::NoArrow;
    return back > front ? Qt::RightArrow : Qt::LeftArrow;
}

// The widget as it paints itself (not its window's background).
inline QImage renderedInk(QWidget* widget)
{
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// A widget built in one reading direction and shown in either: the second is a live switch.
struct DirectionCase {
    Qt::LayoutDirection built;
    Qt::LayoutDirection shown;
};
inline constexpr DirectionCase kDirectionCases[] = {{Qt::LeftToRight, Qt::LeftToRight},
                                                    {Qt::RightToLeft, Qt::RightToLeft},
                                                    {Qt::LeftToRight, Qt::RightToLeft},
                                                    {Qt::RightToLeft, Qt::LeftToRight}};

} // namespace tarvo::test
