/*
 * Checks window placement as plain geometry: rectangles go in, a position or a display comes out,
 * and no real window is opened. The expected numbers all rest on a 300 by 420 window kept 24 from
 * the work area's edges, so a change to either size shifts most of them. Each test walks a table
 * of named cases and shares no changing state with the others.
 */
#include "core/desktop/window_geometry_service.h"

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

// Rectangles as left, top, right, bottom.
QRectF ltrb(double left, double top, double right, double bottom) { return QRectF(QPointF(left, top), QPointF(right, bottom)); }

const QRectF kScreen = ltrb(0, 0, 1920, 1080);

TEST(WindowGeometry, ClampsIntoTheWorkAreaOrCentresWhenItDoesNotFit)
{
    struct Case {
        const char* name;
        QPointF position;
        QRectF area;
        QPointF expected;
    };
    // The far corner gives 1920 - 300 - 24 = 1596 and 1080 - 420 - 24 = 636. An area of 348 by 468
    // is the smallest that still holds the window with both margins; at 340 by 460 it is centred
    // instead, at 340 / 2 - 150 = 20 and 100 + 460 / 2 - 210 = 120.
    const Case cases[] = {
        {"inside stays", {500, 300}, kScreen, {500, 300}},
        {"top-left corner keeps the margin", {10, 10}, kScreen, {24, 24}},
        {"far bottom-right", {5000, 5000}, kScreen, {1596, 636}},
        {"second display to the right", {0, 0}, ltrb(1920, 0, 3840, 1080), {1944, 24}},
        {"exactly fits between the margins", {0, 0}, ltrb(0, 0, 348, 468), {24, 24}},
        {"too narrow and too low: centred", {0, 0}, ltrb(0, 100, 340, 560), {20, 120}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowGeometryService::clampPosition(c.position, c.area), c.expected);
    }
    EXPECT_EQ(WindowGeometryService::bottomRightPosition(ltrb(0, 0, 1920, 1040)), QPointF(1596, 596));
    // Centring in an area smaller than the window gives a start outside it: (200 - 300) / 2 = -50
    // and (300 - 420) / 2 = -60.
    EXPECT_EQ(WindowGeometryService::bottomRightPosition(ltrb(0, 0, 200, 300)), QPointF(-50, -60));
}

TEST(WindowGeometry, ChoosesTheDisplayUnderTheCentreThenTheLargestOverlap)
{
    const QRectF a = ltrb(0, 0, 1920, 1080);
    const QRectF b = ltrb(1920, 0, 3840, 1080);
    // Unlike either display in size, so a result that fell back can't pass for a match.
    const QRectF fallback = ltrb(0, 0, 800, 600);
    struct Case {
        const char* name;
        std::vector<QRectF> displays;
        QRectF window;
        QRectF expected;
    };
    // The last three windows have their centre below 1080, so overlap decides: from 1800 to 2100
    // covers 120 of the first display's width and 180 of the second's, while from 1770 to 2070
    // covers 150 of each.
    const Case cases[] = {
        {"no displays", {}, ltrb(0, 0, 300, 420), fallback},
        {"centre on the shared edge belongs to the right one", {a, b}, ltrb(1770, 100, 2070, 520), b},
        {"centre inside the first", {a, b}, ltrb(100, 100, 400, 520), a},
        // Centre below both displays: the one it overlaps most.
        {"largest overlap", {a, b}, ltrb(1800, 900, 2100, 1320), b},
        {"equal overlap: the first", {a, b}, ltrb(1770, 900, 2070, 1320), a},
        {"overlaps nothing", {a, b}, ltrb(0, 2000, 300, 2420), fallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowGeometryService::chooseDisplayForWindow(c.displays, fallback, c.window), c.expected);
    }
}

TEST(WindowGeometry, MovesOutOfTheWayOfOtherWindows)
{
    const QPointF bottomRight(1596, 636);
    struct Case {
        const char* name;
        std::vector<QRectF> obstacles;
        QPointF desired;
        QPointF expected;
    };
    // A window moved above an obstacle ends 12 over its top: 600 - 420 - 12 = 168, and 500 - 420 -
    // 12 = 68. With the top at 200 that would be -232, which the clamp brings back to 24.
    const Case cases[] = {
        {"nothing in the way: the clamped wish", {}, {5000, 5000}, bottomRight},
        // Touching the work area's edge is not overlapping it.
        {"obstacle beside the work area", {ltrb(1920, 0, 2400, 1080)}, bottomRight, bottomRight},
        {"obstacle elsewhere on the screen", {ltrb(0, 0, 400, 400)}, bottomRight, bottomRight},
        {"above the obstacle is free", {ltrb(1500, 600, 1920, 1080)}, bottomRight, {1596, 168}},
        // The obstacle that covers the window most decides: above the small corner one would still
        // overlap the large one.
        {"the largest overlap decides", {ltrb(1850, 1000, 1920, 1080), ltrb(1400, 500, 1700, 1080)}, bottomRight, {1596, 68}},
        // Every candidate overlaps: above and above-left overlap equally least; the earlier wins.
        {"least overlap, earlier among equals", {ltrb(0, 200, 1920, 1080)}, bottomRight, {1596, 24}},
        {"covered everywhere: the start", {kScreen}, bottomRight, bottomRight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowGeometryService::avoidOverlaps(c.obstacles, c.desired, kScreen), c.expected);
    }
}

} // namespace
