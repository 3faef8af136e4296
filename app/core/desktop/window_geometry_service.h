#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <vector>

namespace tarvo {

// Where the small floating capture window goes: which display it is on, clamping into a work area,
// its default bottom-right spot, and moving out of the way of other windows. Rectangles are in
// display coordinates with left/top inclusive and right/bottom exclusive.
class WindowGeometryService {
public:
    static constexpr double kWidth = 300;
    static constexpr double kHeight = 420;
    static constexpr double kMargin = 24;
    static constexpr double kGap = 12;

    static QRectF chooseDisplayForWindow(const std::vector<QRectF>& displays, const QRectF& fallback, const QRectF& window);
    static QPointF clampPosition(const QPointF& position, const QRectF& workArea);
    static QPointF bottomRightPosition(const QRectF& workArea);
    static QPointF avoidOverlaps(const std::vector<QRectF>& obstacles, const QPointF& desired, const QRectF& workArea);
    static QRectF visibleRect(const QSizeF& defaultSize, const std::optional<QPointF>& position,
                              const std::optional<QSizeF>& size);

    // The area two rectangles share; 0 when they do not overlap.
    static double overlapArea(const QRectF& a, const QRectF& b);
};

} // namespace tarvo
