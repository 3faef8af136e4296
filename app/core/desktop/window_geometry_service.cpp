/*
 * Works out positions for a window of fixed size from plain rectangles, without touching a real
 * window. The functions hold no state and can be called in any order. Both bottomRightPosition()
 * and avoidOverlaps() pass their results through clampPosition(), so a spot they return obeys the
 * same margins.
 */
#include "core/desktop/window_geometry_service.h"

#include <algorithm>

namespace tarvo {

namespace {

// One axis of clampPosition: inside the margins when the window fits between them, else centred.
double clampAxis(double value, double low, double high, double extent)
{
    // For a work area from 0 to 1920 and an extent of 300, the result lies between 24 and 1596.
    // The test also guarantees std::clamp a lower bound that is not above the upper one.
    if (high - extent - WindowGeometryService::kMargin >= low + WindowGeometryService::kMargin)
        return std::clamp(value, low + WindowGeometryService::kMargin, high - extent - WindowGeometryService::kMargin);
    // An extent of 300 in an axis of 320 starts at 10; in an axis of 200 it starts at -50 and
    // sticks out equally on both sides.
    return low + ((high - low) - extent) / 2;
}

QRectF windowAt(const QPointF& position)
{
    return QRectF(position, QSizeF(WindowGeometryService::kWidth, WindowGeometryService::kHeight));
}

// Where two obstacles overlap each other, the shared part counts twice.
double totalOverlap(const QRectF& window, const std::vector<QRectF>& obstacles)
{
    double total = 0;
    for (const QRectF& obstacle : obstacles)
        total += WindowGeometryService::overlapArea(window, obstacle);
    return total;
}

} // namespace

double WindowGeometryService::overlapArea(const QRectF& a, const QRectF& b)
{
    const double width = std::min(a.right(), b.right()) - std::max(a.left(), b.left());
    const double height = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top());
    // Both sides must be positive: two negative ones, from rectangles apart on both axes, would
    // multiply to a positive area.
    return width > 0 && height > 0 ? width * height : 0;
}

QPointF WindowGeometryService::clampPosition(const QPointF& position, const QRectF& workArea)
{
    return {clampAxis(position.x(), workArea.left(), workArea.right(), kWidth),
            clampAxis(position.y(), workArea.top(), workArea.bottom(), kHeight)};
}

QPointF WindowGeometryService::bottomRightPosition(const QRectF& workArea)
{
    // A work area of 1920 by 1080 at the origin gives (1596, 636).
    return clampPosition(QPointF(workArea.right() - kWidth - kMargin, workArea.bottom() - kHeight - kMargin), workArea);
}

QRectF WindowGeometryService::chooseDisplayForWindow(const std::vector<QRectF>& displays, const QRectF& fallback,
                                                     const QRectF& window)
{
    if (displays.empty())
        return fallback;
    const QPointF centre = window.center();
    // With displays side by side that meet at x = 1920, a centre exactly there belongs to the
    // right one. The first match wins when displays overlap.
    for (const QRectF& display : displays)
        if (display.left() <= centre.x() && centre.x() < display.right() && display.top() <= centre.y() &&
            centre.y() < display.bottom())
            return display;
    // The centre is on no display, so the one sharing the most area is taken, the earlier on a
    // tie. With no overlap at all, best stays null and the fallback is returned.
    const QRectF* best = nullptr;
    double bestArea = 0;
    for (const QRectF& display : displays) {
        const double area = overlapArea(display, window);
        if (area > bestArea) {
            best = &display;
            bestArea = area;
        }
    }
    return best ? *best : fallback;
}

QPointF WindowGeometryService::avoidOverlaps(const std::vector<QRectF>& obstacles, const QPointF& desired,
                                             const QRectF& workArea)
{
    const QPointF start = clampPosition(desired, workArea);
    const QRectF window = windowAt(start);
    std::vector<QRectF> relevant;
    // Windows that lie wholly outside this work area cannot be in the way and are left out.
    for (const QRectF& obstacle : obstacles)
        if (overlapArea(obstacle, workArea) > 0)
            relevant.push_back(obstacle);
    const double startArea = totalOverlap(window, relevant);
    if (relevant.empty() || startArea == 0)
        return start;

    // The obstacle that covers the window most decides where to look.
    const QRectF first = *std::max_element(relevant.begin(), relevant.end(), [&](const QRectF& a, const QRectF& b) {
        return overlapArea(a, window) < overlapArea(b, window); // keeps the earlier of equals
    });
    // Tried in this order: above, left, right, below, above left. With the window at (1596, 636)
    // and an obstacle whose top is 600, the first candidate has y = 600 - 420 - 12 = 168 and ends
    // at 588, clear of it.
    const QPointF candidates[] = {
        {start.x(), first.top() - kHeight - kGap},
        {first.left() - kWidth - kGap, start.y()},
        {first.right() + kGap, start.y()},
        {start.x(), first.bottom() + kGap},
        {first.left() - kWidth - kGap, first.top() - kHeight - kGap},
    };
    QPointF best = start;
    double bestArea = startArea;
    for (const QPointF& candidate : candidates) {
        const QPointF clamped = clampPosition(candidate, workArea);
        // Measured after clamping, which may push a candidate back onto an obstacle.
        const double area = totalOverlap(windowAt(clamped), relevant);
        if (area == 0)
            return clamped;
        // When no candidate is free the least covered one wins, and the start position stays
        // unless another is strictly better.
        if (area < bestArea) {
            best = clamped;
            bestArea = area;
        }
    }
    return best;
}

QRectF WindowGeometryService::visibleRect(const QSizeF& defaultSize, const std::optional<QPointF>& position,
                                          const std::optional<QSizeF>& size)
{
    return QRectF(position.value_or(QPointF(0, 0)), size.value_or(defaultSize));
}

} // namespace tarvo
