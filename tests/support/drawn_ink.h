#pragma once

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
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

// How near the paint inside an area of a picture comes to a colour: the smallest sum of the
// three channels' differences over its pixels, 0 where the colour itself is drawn.
inline int nearestInk(const QImage& drawn, const QRect& area, const QColor& colour)
{
    int nearest = 255 * 3;
    const QRect inside = area.intersected(drawn.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c = drawn.pixelColor(x, y);
            nearest = std::min(nearest, std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                                            std::abs(c.blue() - colour.blue()));
        }
    return nearest;
}

// Where a menu entry draws its label: the entry less the band at its reading start that holds
// its icon.
inline QRect menuEntryLabelArea(const QMenu& menu, QAction* action)
{
    constexpr int iconBand = 44;
    const QRect entry = menu.actionGeometry(action);
    return menu.layoutDirection() == Qt::RightToLeft ? entry.adjusted(0, 0, -iconBand, 0) : entry.adjusted(iconBand, 0, 0, 0);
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
