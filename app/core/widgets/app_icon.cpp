/*
 * Paints icons by name in any colour and size. A name is looked up first in tables of hand-made
 * vector drawings, then as a ligature in the system's Material icon font, and a name found in
 * neither gets a ring with a dot. AppIcon::paint does this on a transparent layer and copies the
 * result into the caller's box; AppIcon::icon uses it to make a QIcon. Names that point left or
 * right are wrapped in an icon engine that mirrors them while the application reads right to left.
 * The tables, the font and the glyph cache are built on first use and kept for the whole run; the
 * cache has no lock, so painting belongs on the GUI thread.
 */
#include "core/widgets/app_icon.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QIconEngine>
#include <QImage>
#include <QGlyphRun>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTextLayout>

#include <functional>
#include <map>

namespace tarvo {

namespace {

// Each drawing works in a 24 x 24 box, like the Material grid.
using Drawing = std::function<void(QPainter&, const QColor&)>;

// Widths are in units of the 24-unit box and scale with the icon: 2.0 becomes 4 pixels in an icon
// of 48. The round cap is also what turns drawPoint into a round dot as wide as the pen.
QPen stroke(const QColor& c, double w = 2.0)
{
    QPen pen(c, w);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// Leaves the pen off and the brush set to the colour, so a drawing that goes on from here has to
// choose its own pen.
void disc(QPainter& p, const QColor& c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QRectF(2, 2, 20, 20));
}

// The line runs at radius 9 and is 2 wide, so its outer edge lies at radius 10, the same as the
// disc's. Filled and outlined icons therefore look equally large.
void ring(QPainter& p, const QColor& c)
{
    p.setPen(stroke(c));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(3, 3, 18, 18));
}

// Cuts a shape out of what was drawn, so a glyph on a filled disc shows the background.
void cut(QPainter& p, const std::function<void()>& draw)
{
    // Brings back the normal composition mode and the pen and brush in use before the cut; without
    // it, later strokes would erase too.
    p.save();
    // Clear sets the covered pixels to transparent whatever the colour, so the black that callers
    // pass only marks where the shape lies. It needs a target with an alpha channel, such as the
    // layer AppIcon::paint makes.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    draw();
    p.restore();
}

// The marks that tell a state: done, information, an error, a warning, waiting, cancelled,
// offline, nothing found.
std::map<QString, Drawing> statusDrawings()
{
    return {
        {QStringLiteral("check_circle_rounded"), [](QPainter& p, const QColor& c) {
             // The disc has to come first: cut removes what is already painted.
             disc(p, c);
             cut(p, [&] { p.setPen(stroke(Qt::black, 2.2)); p.drawPolyline(QPolygonF({{7.5, 12.5}, {10.5, 15.5}, {16.5, 9}})); });
         }},
        {QStringLiteral("info_rounded"), [](QPainter& p, const QColor& c) {
             disc(p, c);
             // A dot above a stem; error_rounded below turns this round, with the stem from 7 to
             // 13 and the dot at 16.5.
             cut(p, [&] { p.setPen(stroke(Qt::black, 2.2)); p.drawLine(QPointF(12, 11), QPointF(12, 17)); p.drawPoint(QPointF(12, 7.5)); });
         }},
        {QStringLiteral("error_rounded"), [](QPainter& p, const QColor& c) {
             disc(p, c);
             cut(p, [&] { p.setPen(stroke(Qt::black, 2.2)); p.drawLine(QPointF(12, 7), QPointF(12, 13)); p.drawPoint(QPointF(12, 16.5)); });
         }},
        {QStringLiteral("shield_question"), [](QPainter& p, const QColor& c) {
             // Symmetrical about x = 12: the sides at 3.5 and 20.5 both lie 8.5 units from the
             // middle.
             QPainterPath shield;
             shield.moveTo(12, 1.5);
             shield.lineTo(3.5, 5.2);
             shield.lineTo(3.5, 11);
             shield.cubicTo(3.5, 16.3, 7.1, 21.2, 12, 22.5);
             shield.cubicTo(16.9, 21.2, 20.5, 16.3, 20.5, 11);
             shield.lineTo(20.5, 5.2);
             shield.closeSubpath();
             p.setPen(Qt::NoPen);
             p.setBrush(c);
             p.drawPath(shield);
             cut(p, [&] {
                 // Two curves make the hook, which ends at 13.8; the dot sits at 17. With a pen
                 // 2.1 wide this leaves a gap of about 1.1 between them.
                 QPainterPath mark;
                 mark.moveTo(9.4, 9.6);
                 mark.cubicTo(9.4, 7.3, 14.6, 7.3, 14.6, 9.6);
                 mark.cubicTo(14.6, 11.5, 12, 11.6, 12, 13.8);
                 p.setPen(stroke(Qt::black, 2.1));
                 // Needed because the shield's brush is still set, and drawPath would fill the
                 // open hook and so clear a solid patch instead of a line.
                 p.setBrush(Qt::NoBrush);
                 p.drawPath(mark);
                 p.drawPoint(QPointF(12, 17));
             });
         }},
        {QStringLiteral("error_outline"), [](QPainter& p, const QColor& c) {
             // The outlined form has nothing to cut from, so the mark is drawn in the icon's own
             // colour.
             ring(p, c);
             p.setPen(stroke(c, 2.2)); p.drawLine(QPointF(12, 7.5), QPointF(12, 13)); p.drawPoint(QPointF(12, 16.5));
         }},
        {QStringLiteral("warning_rounded"), [](QPainter& p, const QColor& c) {
             QPainterPath tri; tri.moveTo(12, 2.5); tri.lineTo(22.5, 20.5); tri.lineTo(1.5, 20.5); tri.closeSubpath();
             // The outline in the fill's colour rounds the corners. It adds 0.75 on each side, so
             // the right corner at 22.5 reaches 23.25 and stays inside the box.
             p.setPen(stroke(c, 1.5)); p.setBrush(c); p.drawPath(tri);
             cut(p, [&] { p.setPen(stroke(Qt::black, 2.2)); p.drawLine(QPointF(12, 9), QPointF(12, 14)); p.drawPoint(QPointF(12, 17.2)); });
         }},
        {QStringLiteral("schedule_rounded"), [](QPainter& p, const QColor& c) {
             ring(p, c); p.setPen(stroke(c)); p.drawPolyline(QPolygonF({{12, 7}, {12, 12}, {15.5, 14}}));
         }},
        {QStringLiteral("search_off_rounded"), [](QPainter& p, const QColor& c) {
             // The lens is centred on (9.5, 9.5) with radius 5.5; the small cross shares that
             // centre, and the handle starts at the rim.
             p.setPen(stroke(c)); p.setBrush(Qt::NoBrush); p.drawEllipse(QRectF(4, 4, 11, 11));
             p.drawLine(QPointF(13.5, 13.5), QPointF(20, 20)); p.drawLine(QPointF(7, 7), QPointF(12, 12)); p.drawLine(QPointF(12, 7), QPointF(7, 12));
         }},
        {QStringLiteral("wifi_off"), [](QPainter& p, const QColor& c) {
             // drawArc counts in sixteenths of a degree, anticlockwise from three o'clock:
             // starting at 40 and spanning 100 ends at 140, which is even about the top. Both arcs
             // are centred on (12, 15), with radii 9 and 5.
             p.setPen(stroke(c)); p.setBrush(Qt::NoBrush); p.drawArc(QRectF(3, 6, 18, 18), 40 * 16, 100 * 16);
             p.drawArc(QRectF(7, 10, 10, 10), 40 * 16, 100 * 16); p.drawPoint(QPointF(12, 19)); p.drawLine(QPointF(4, 4), QPointF(20, 20));
         }},
        {QStringLiteral("info_outline"), [](QPainter& p, const QColor& c) {
             ring(p, c);
             p.setPen(stroke(c, 2.2)); p.drawLine(QPointF(12, 11), QPointF(12, 17)); p.drawPoint(QPointF(12, 7.5));
         }},
        {QStringLiteral("check_circle_outline"), [](QPainter& p, const QColor& c) {
             ring(p, c); p.setPen(stroke(c)); p.drawPolyline(QPolygonF({{8, 12.5}, {11, 15.5}, {16.5, 9.5}}));
         }},
        {QStringLiteral("cancel"), [](QPainter& p, const QColor& c) {
             disc(p, c);
             cut(p, [&] { p.setPen(stroke(Qt::black, 2.2)); p.drawLine(QPointF(8.5, 8.5), QPointF(15.5, 15.5)); p.drawLine(QPointF(15.5, 8.5), QPointF(8.5, 15.5)); });
         }},
    };
}

// The marks of what a button does: close, copy, retry, more, confirm, download, delete, sign in.
std::map<QString, Drawing> actionDrawings()
{
    return {
        {QStringLiteral("close_rounded"), [](QPainter& p, const QColor& c) {
             p.setPen(stroke(c, 2.2)); p.drawLine(QPointF(6, 6), QPointF(18, 18)); p.drawLine(QPointF(18, 6), QPointF(6, 18));
         }},
        {QStringLiteral("content_copy"), [](QPainter& p, const QColor& c) {
             p.setPen(stroke(c)); p.setBrush(Qt::NoBrush);
             // The front sheet is drawn whole, the one behind it only by its left and top edges,
             // so no line shows through.
             p.drawRoundedRect(QRectF(8, 7, 12, 14), 2, 2); p.drawPolyline(QPolygonF({{5, 17}, {5, 4}, {15, 4}}));
         }},
        {QStringLiteral("download_for_offline"), [](QPainter& p, const QColor& c) {
             disc(p, c);
             cut(p, [&] {
                 p.setPen(stroke(Qt::black, 2)); p.drawLine(QPointF(12, 6.5), QPointF(12, 13.5));
                 p.drawPolyline(QPolygonF({{8.5, 10.5}, {12, 14}, {15.5, 10.5}})); p.drawLine(QPointF(7.5, 17), QPointF(16.5, 17));
             });
         }},
        {QStringLiteral("refresh"), [](QPainter& p, const QColor& c) {
             // Runs from 60 degrees over 290 to 350, leaving a gap of 70 degrees at the upper
             // right; the arrowhead sits at the arc's starting end.
             p.setPen(stroke(c)); p.setBrush(Qt::NoBrush); p.drawArc(QRectF(5, 5, 14, 14), 60 * 16, 290 * 16);
             p.setPen(Qt::NoPen); p.setBrush(c); p.drawPolygon(QPolygonF({{14, 3.5}, {19.5, 6.5}, {14.5, 10}}));
         }},
        {QStringLiteral("more_vert"), [](QPainter& p, const QColor& c) {
             p.setPen(Qt::NoPen); p.setBrush(c);
             // Three dots of radius 2, spaced 6.5 units apart about the middle.
             for (double y : {5.5, 12.0, 18.5}) p.drawEllipse(QPointF(12, y), 2, 2);
         }},
        {QStringLiteral("check"), [](QPainter& p, const QColor& c) {
             p.setPen(stroke(c, 2.6)); p.drawPolyline(QPolygonF({{5, 12.5}, {10, 17.5}, {19, 7}}));
         }},
        {QStringLiteral("download"), [](QPainter& p, const QColor& c) {
             p.setPen(stroke(c, 2.2)); p.drawLine(QPointF(12, 4), QPointF(12, 15));
             p.drawPolyline(QPolygonF({{7, 10.5}, {12, 15.5}, {17, 10.5}})); p.drawLine(QPointF(5, 19.5), QPointF(19, 19.5));
         }},
        {QStringLiteral("delete_outline"), [](QPainter& p, const QColor& c) {
             p.setPen(stroke(c)); p.setBrush(Qt::NoBrush); p.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
             // The handle above the lid line; the polygon after it is the body, narrowing from 12
             // units at the top to 10 at the bottom.
             p.drawPolyline(QPolygonF({{9, 6.5}, {9.5, 4}, {14.5, 4}, {15, 6.5}}));
             p.drawPolygon(QPolygonF({{6, 6.5}, {7, 20}, {17, 20}, {18, 6.5}}));
         }},
        {QStringLiteral("cloud_download"), [](QPainter& p, const QColor& c) {
             // arcTo takes whole degrees, unlike drawArc, and a negative sweep runs clockwise. The
             // path goes up round the left lobe, over the top and down round the right one, and
             // closing it draws the flat base at y = 19.
             QPainterPath cloud; cloud.moveTo(7, 19); cloud.arcTo(QRectF(2, 10, 9, 9), 270, -180); cloud.arcTo(QRectF(6, 4, 12, 12), 160, -150);
             cloud.arcTo(QRectF(14, 10, 9, 9), 90, -180); cloud.closeSubpath();
             p.setPen(stroke(c, 1.8)); p.setBrush(Qt::NoBrush); p.drawPath(cloud);
             p.drawLine(QPointF(12, 9), QPointF(12, 16)); p.drawPolyline(QPolygonF({{9.5, 13.5}, {12, 16}, {14.5, 13.5}}));
         }},
        {QStringLiteral("login"), [](QPainter& p, const QColor& c) {
             p.setPen(stroke(c)); p.setBrush(Qt::NoBrush); p.drawPolyline(QPolygonF({{13, 4}, {19, 4}, {19, 20}, {13, 20}}));
             p.drawLine(QPointF(4, 12), QPointF(14, 12)); p.drawPolyline(QPolygonF({{10.5, 8.5}, {14, 12}, {10.5, 15.5}}));
         }},
    };
}

// Playing and the kinds of media: play and pause, sound, film, television, camera and pictures.
std::map<QString, Drawing> mediaDrawings()
{
    return {
        {QStringLiteral("image_not_supported_outlined"), [](QPainter& p, const QColor& c) {
             p.setPen(stroke(c)); p.setBrush(Qt::NoBrush); p.drawRoundedRect(QRectF(4, 4, 16, 16), 2, 2);
             p.drawPolyline(QPolygonF({{7, 16}, {10.5, 12}, {13, 14.5}, {17, 10}})); p.drawLine(QPointF(3, 3), QPointF(21, 21));
         }},
        {QStringLiteral("play_circle_fill"), [](QPainter& p, const QColor& c) {
             disc(p, c);
             // The corners' x values 10, 16 and 10 average 12, so the triangle looks centred on
             // the disc although its box is not.
             cut(p, [&] { p.setPen(Qt::NoPen); p.setBrush(Qt::black); p.drawPolygon(QPolygonF({{10, 8}, {16, 12}, {10, 16}})); });
         }},
        {QStringLiteral("music_note"), [](QPainter& p, const QColor& c) {
             p.setPen(Qt::NoPen); p.setBrush(c); p.drawEllipse(QRectF(6, 14, 7, 6));
             // The brush is still set, but drawPolyline does not fill, so just the stem and the
             // flag are added.
             p.setPen(stroke(c)); p.drawPolyline(QPolygonF({{12, 17}, {12, 4}, {18, 6}}));
         }},
        {QStringLiteral("audiotrack"), [](QPainter& p, const QColor& c) {
             // The same shape as music_note, held separately: a change to one does not reach the
             // other.
             p.setPen(Qt::NoPen); p.setBrush(c); p.drawEllipse(QRectF(6, 14, 7, 6));
             p.setPen(stroke(c)); p.drawPolyline(QPolygonF({{12, 17}, {12, 4}, {18, 6}}));
         }},
        {QStringLiteral("videocam"), [](QPainter& p, const QColor& c) {
             p.setPen(Qt::NoPen); p.setBrush(c); p.drawRoundedRect(QRectF(3, 7, 13, 10), 2, 2);
             // The lens part shares the edge x = 16 with the body, so the two fills join.
             p.drawPolygon(QPolygonF({{16, 11}, {21, 7.5}, {21, 16.5}, {16, 13}}));
         }},
        {QStringLiteral("movie"), [](QPainter& p, const QColor& c) {
             p.setPen(stroke(c)); p.setBrush(Qt::NoBrush); p.drawRoundedRect(QRectF(3, 5, 18, 14), 2, 2);
             p.drawLine(QPointF(3, 9), QPointF(21, 9)); p.drawLine(QPointF(8, 5), QPointF(10, 9)); p.drawLine(QPointF(14, 5), QPointF(16, 9));
         }},
        {QStringLiteral("tv"), [](QPainter& p, const QColor& c) {
             p.setPen(stroke(c)); p.setBrush(Qt::NoBrush); p.drawRoundedRect(QRectF(3, 5, 18, 12), 2, 2);
             p.drawLine(QPointF(8, 20), QPointF(16, 20));
         }},
        {QStringLiteral("camera_alt"), [](QPainter& p, const QColor& c) {
             p.setPen(Qt::NoPen); p.setBrush(c); p.drawRoundedRect(QRectF(3, 7, 18, 13), 2, 2); p.drawRect(QRectF(9, 4.5, 6, 3));
             // Clears a round hole 7 units wide in the body for the lens.
             cut(p, [&] { p.setPen(Qt::NoPen); p.setBrush(Qt::black); p.drawEllipse(QRectF(8.5, 9.5, 7, 7)); });
         }},
        {QStringLiteral("pause"), [](QPainter& p, const QColor& c) {
             p.setPen(Qt::NoPen); p.setBrush(c); p.drawRoundedRect(QRectF(6.5, 5, 4, 14), 1, 1); p.drawRoundedRect(QRectF(13.5, 5, 4, 14), 1, 1);
         }},
        {QStringLiteral("pause_circle"), [](QPainter& p, const QColor& c) {
             disc(p, c);
             // The bars cover 8.5 to 11.1 and 12.9 to 15.5, even about x = 12.
             cut(p, [&] { p.setPen(Qt::NoPen); p.setBrush(Qt::black); p.drawRect(QRectF(8.5, 8, 2.6, 8)); p.drawRect(QRectF(12.9, 8, 2.6, 8)); });
         }},
        {QStringLiteral("play_arrow"), [](QPainter& p, const QColor& c) {
             // The thin outline in the fill's colour softens the triangle's corners.
             p.setPen(stroke(c, 1.2)); p.setBrush(c); p.drawPolygon(QPolygonF({{8, 5}, {19, 12}, {8, 19}}));
         }},
        {QStringLiteral("image"), [](QPainter& p, const QColor& c) {
             p.setPen(stroke(c)); p.setBrush(Qt::NoBrush); p.drawRoundedRect(QRectF(3.5, 4.5, 17, 15), 2, 2);
             p.drawPolyline(QPolygonF({{5, 17.5}, {10, 12}, {13, 15}, {15.5, 12.5}, {19, 17}}));
             p.setPen(Qt::NoPen); p.setBrush(c); p.drawEllipse(QPointF(15.5, 8.5), 1.6, 1.6);
         }},
        {QStringLiteral("broken_image"), [](QPainter& p, const QColor& c) {
             p.setPen(stroke(c)); p.setBrush(Qt::NoBrush);
             // One line draws the upper part of the frame, the jagged tear across the middle and
             // then the lower part, so the frame stays open at both sides.
             p.drawPolyline(QPolygonF({{20, 11}, {20, 4}, {4, 4}, {4, 13}, {8, 9}, {12, 13}, {16, 9}, {20, 13}, {20, 20}, {4, 20}, {4, 16}}));
         }},
        {QStringLiteral("video_collection"), [](QPainter& p, const QColor& c) {
             p.setPen(stroke(c)); p.setBrush(Qt::NoBrush); p.drawRoundedRect(QRectF(7, 3, 14, 14), 2, 2);
             p.drawPolyline(QPolygonF({{3, 7}, {3, 21}, {17, 21}}));
             p.setPen(Qt::NoPen); p.setBrush(c); p.drawPolygon(QPolygonF({{12, 7}, {17, 10}, {12, 13}}));
         }},
        {QStringLiteral("video_library"), [](QPainter& p, const QColor& c) {
             p.setPen(stroke(c)); p.setBrush(Qt::NoBrush); p.drawRoundedRect(QRectF(7, 3, 14, 14), 2, 2);
             p.drawPolyline(QPolygonF({{3, 7}, {3, 21}, {17, 21}}));
             p.drawLine(QPointF(10, 7.5), QPointF(18, 7.5)); p.drawLine(QPointF(10, 12.5), QPointF(18, 12.5));
         }},
    };
}

// Talk and the web: comments, chats, the world and the social sites.
std::map<QString, Drawing> socialDrawings()
{
    return {
        {QStringLiteral("public"), [](QPainter& p, const QColor& c) {
             // The narrow ellipse is a meridian and the line the equator, both thinner than the
             // ring so that small icons do not fill up.
             ring(p, c); p.setPen(stroke(c, 1.5)); p.drawEllipse(QRectF(8, 3, 8, 18)); p.drawLine(QPointF(3, 12), QPointF(21, 12));
         }},
        {QStringLiteral("comment"), [](QPainter& p, const QColor& c) {
             // The tail is a second subpath whose ends lie on the bubble's lower edge at y = 17.
             // Filling closes it by itself, and as it does not overlap the bubble, the fill rule
             // leaves no hole.
             QPainterPath b; b.addRoundedRect(QRectF(3, 4, 18, 13), 2, 2); b.moveTo(15, 17); b.lineTo(20, 21); b.lineTo(19, 17);
             p.setPen(Qt::NoPen); p.setBrush(c); p.drawPath(b);
         }},
        {QStringLiteral("chat_bubble_outline"), [](QPainter& p, const QColor& c) {
             // Outline and tail are one path, so no line crosses the place where the tail joins,
             // as it would if two shapes were stroked.
             QPainterPath b; b.moveTo(5, 3.5); b.lineTo(19, 3.5); b.quadTo(20.5, 3.5, 20.5, 5); b.lineTo(20.5, 15);
             b.quadTo(20.5, 16.5, 19, 16.5); b.lineTo(7, 16.5); b.lineTo(3.5, 20); b.lineTo(3.5, 5); b.quadTo(3.5, 3.5, 5, 3.5);
             b.closeSubpath();
             p.setPen(stroke(c, 1.8)); p.setBrush(Qt::NoBrush); p.drawPath(b);
         }},
        {QStringLiteral("forum"), [](QPainter& p, const QColor& c) {
             p.setPen(Qt::NoPen); p.setBrush(c); p.drawRoundedRect(QRectF(2, 3, 14, 10), 2, 2);
             // The second bubble is a little darker, because the two overlap and would otherwise
             // merge into one shape.
             p.setBrush(c.darker(115)); p.drawRoundedRect(QRectF(8, 9, 14, 10), 2, 2);
         }},
        {QStringLiteral("facebook"), [](QPainter& p, const QColor& c) {
             disc(p, c);
             cut(p, [&] { p.setPen(stroke(Qt::black, 2.4)); p.drawPolyline(QPolygonF({{15, 7}, {13, 7}, {12, 8.5}, {12, 21}})); p.drawLine(QPointF(9.5, 12), QPointF(15, 12)); });
         }},
    };
}

// Files and places: folders, documents, home, the inbox, the keyboard, pinned and work.
std::map<QString, Drawing> placeDrawings()
{
    return {
        {QStringLiteral("push_pin"), [](QPainter& p, const QColor& c) {
             p.setPen(Qt::NoPen); p.setBrush(c); p.drawPolygon(QPolygonF({{8, 3}, {16, 3}, {15, 10}, {18, 14}, {6, 14}, {9, 10}}));
             p.setPen(stroke(c)); p.drawLine(QPointF(12, 14), QPointF(12, 21));
         }},
        {QStringLiteral("work"), [](QPainter& p, const QColor& c) {
             p.setPen(Qt::NoPen); p.setBrush(c); p.drawRoundedRect(QRectF(3, 7, 18, 13), 2, 2);
             p.setPen(stroke(c)); p.setBrush(Qt::NoBrush); p.drawRect(QRectF(9, 4, 6, 3));
         }},
        {QStringLiteral("folder_open"), [](QPainter& p, const QColor& c) {
             p.setPen(stroke(c)); p.setBrush(Qt::NoBrush);
             p.drawPolyline(QPolygonF({{3, 19}, {3, 5}, {9, 5}, {11, 7.5}, {19, 7.5}, {19, 10}}));
             // The open front flap, slanted, starting from the same lower left corner as the back.
             p.drawPolygon(QPolygonF({{3, 19}, {6.5, 11}, {21.5, 11}, {18, 19}}));
         }},
        {QStringLiteral("insert_drive_file"), [](QPainter& p, const QColor& c) {
             p.setPen(stroke(c)); p.setBrush(Qt::NoBrush);
             p.drawPolygon(QPolygonF({{6, 3}, {14, 3}, {19, 8}, {19, 21}, {6, 21}})); p.drawPolyline(QPolygonF({{14, 3}, {14, 8}, {19, 8}}));
         }},
        // The font has the filled house only; the outlined one is drawn for a destination not chosen.
        {QStringLiteral("home_outlined"), [](QPainter& p, const QColor& c) {
             p.setPen(stroke(c)); p.setBrush(Qt::NoBrush);
             // Roof first, then the walls as one open line that goes round the doorway; the roof
             // closes the top.
             p.drawPolyline(QPolygonF({{3.5, 11.5}, {12, 4}, {20.5, 11.5}}));
             p.drawPolyline(QPolygonF({{6, 9.5}, {6, 20}, {10, 20}, {10, 14.5}, {14, 14.5}, {14, 20}, {18, 20}, {18, 9.5}}));
         }},
        {QStringLiteral("inbox"), [](QPainter& p, const QColor& c) {
             p.setPen(stroke(c)); p.setBrush(Qt::NoBrush); p.drawRoundedRect(QRectF(3, 4, 18, 16), 2, 2);
             p.drawPolyline(QPolygonF({{3, 14}, {8, 14}, {9.5, 16.5}, {14.5, 16.5}, {16, 14}, {21, 14}}));
         }},
        {QStringLiteral("keyboard_outlined"), [](QPainter& p, const QColor& c) {
             p.setPen(stroke(c, 1.8)); p.setBrush(Qt::NoBrush); p.drawRoundedRect(QRectF(2.5, 5.5, 19, 13), 2, 2);
             p.setPen(stroke(c, 2.2));
             // Two rows of four keys, drawn as points; the wider pen set just above gives their
             // size.
             for (const double x : {6.5, 10.0, 13.5, 17.0}) {
                 p.drawPoint(QPointF(x, 9.5));
                 p.drawPoint(QPointF(x, 12.5));
             }
             p.drawLine(QPointF(8.5, 15.5), QPointF(15.5, 15.5));
         }},
    };
}

// Every drawn icon by its name, gathered from its family's table.
const std::map<QString, Drawing>& drawings()
{
    // Built once, on the first call, and not changed afterwards, so references and iterators into
    // it stay valid.
    static const std::map<QString, Drawing> table = [] {
        std::map<QString, Drawing> all = statusDrawings();
        // merge moves over only names not yet present: if two families held the same name, the one
        // gathered first would win.
        all.merge(actionDrawings());
        all.merge(mediaDrawings());
        all.merge(socialDrawings());
        all.merge(placeDrawings());
        return all;
    }();
    return table;
}

// The Material icon font the system provides (fonts-material-design-icons-iconfont): it names
// its glyphs by ligature, so the icon's name shaped in that font is one glyph.
const char* const kIconFontPath = "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";

// The font is loaded on the first call and the outcome kept, a failure too: a font installed while
// the application runs is not picked up until it starts again.
std::optional<QFont> iconFont()
{
    static const std::optional<QFont> font = []() -> std::optional<QFont> {
        // The id is -1 when the file is absent or cannot be read; the family list is then empty
        // and there is no icon font.
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(kIconFontPath));
        const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty())
            return std::nullopt;
        QFont f(families.first());
        // drawFontGlyph scales by this same 96, so the two numbers have to change together.
        f.setPixelSize(96);
        // Keeps Qt from borrowing letters from other fonts for a name this font cannot shape.
        f.setStyleStrategy(QFont::NoFontMerging);
        return f;
    }();
    return font;
}

// Tells whether the font knows the name as a ligature. A known "home" is shaped into one glyph,
// while an unknown name comes out as several letters and gives nothing.
std::optional<QGlyphRun> shapedAsOneGlyph(const QFont& font, const QString& text)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    // Glyph runs are taken from laid out lines, so without a line there would be none.
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    // Glyph index 0 is the font's mark for a missing character, so a single glyph with that index
    // is no match either. Empty text has no runs and ends here too.
    if (runs.size() != 1 || runs.first().glyphIndexes().size() != 1 || runs.first().glyphIndexes().first() == 0)
        return std::nullopt;
    return runs.first();
}

// The font's glyph for an icon name: the name itself, else the name without the style suffix the
// font has no variants for ("_rounded", "_outlined", "_sharp").
std::optional<QGlyphRun> fontGlyph(const QString& name)
{
    // Misses are stored as well, as an empty optional, so an unknown name is shaped only the first
    // time it is asked for.
    static QHash<QString, std::optional<QGlyphRun>> cache;
    const auto cached = cache.constFind(name);
    if (cached != cache.constEnd())
        return *cached;
    std::optional<QGlyphRun> glyph;
    if (const std::optional<QFont> font = iconFont()) {
        // The full name goes first, so a glyph of its own wins: "settings_rounded" is tried as it
        // is and then as "settings". A name can end in just one of the suffixes, which makes two
        // candidates at most.
        QStringList candidates{name};
        for (const char* suffix : {"_rounded", "_outlined", "_sharp"})
            if (name.endsWith(QLatin1String(suffix)))
                candidates << name.chopped(int(qstrlen(suffix)));
        // The assignment is the test: the loop stops at the first match, and after a miss on the
        // last candidate glyph is empty.
        for (const QString& candidate : candidates)
            if ((glyph = shapedAsOneGlyph(*font, candidate)))
                break;
    }
    cache.insert(name, glyph);
    return glyph;
}

// Takes the run by value because its position is rewritten below, and the cached one must stay as
// it was shaped.
void drawFontGlyph(QPainter& p, QGlyphRun glyph, const QColor& color)
{
    // The glyph fills the font's em square of 96 pixels; the drawing box is 24 units.
    const QRectF bounds = glyph.boundingRect();
    // The scale adds to the one AppIcon::paint has set, and restore takes it away again.
    p.save();
    p.scale(24.0 / 96.0, 24.0 / 96.0);
    p.setPen(color);
    // The run's position is its place on the baseline; it is shifted so that the bounding box lies
    // centred in the 96-pixel square. A box 80 wide that starts at 0 moves right by (96 - 80) / 2
    // = 8 and then covers 8 to 88.
    const QPointF origin = glyph.positions().isEmpty() ? QPointF() : glyph.positions().first();
    glyph.setPositions({QPointF(origin.x() - bounds.left() + (96 - bounds.width()) / 2,
                                origin.y() - bounds.top() + (96 - bounds.height()) / 2)});
    p.drawGlyphRun(QPointF(0, 0), glyph);
    p.restore();
}

} // namespace

// Asks the drawn tables alone: a name that only the icon font knows answers false, although paint
// can show it.
bool AppIcon::hasDrawing(const QString& name)
{
    return drawings().count(name) > 0;
}

void AppIcon::paint(QPainter& painter, const QRectF& box, const QString& name, const QColor& color)
{
    // The icon is square: the shorter side sets its size, and the target below centres it in the
    // box.
    const double side = std::min(box.width(), box.height());
    if (side <= 0)
        return;
    // Drawn on a layer of its own so that cut-outs clear only the icon.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The layer is made in device pixels to stay sharp: a side of 18 at a ratio of 1.25 is 22.5,
    // rounded to 23. The lower bound of 1 keeps a tiny box from giving an empty image.
    const int pixels = std::max(1, qRound(side * dpr));
    QImage layer(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        // Lives in a block of its own so that it has finished with the layer before the layer is
        // drawn.
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        // Scaled by the rounded pixel count rather than by the side, so the 24 units fill the
        // layer exactly.
        p.scale(pixels / 24.0, pixels / 24.0);
        const auto found = drawings().find(name);
        // The tables go before the font, so a drawing added there replaces the font's glyph of the
        // same name.
        if (found != drawings().end()) {
            found->second(p, color);
        } else if (const std::optional<QGlyphRun> glyph = fontGlyph(name)) {
            drawFontGlyph(p, *glyph, color);
        } else {
            ring(p, color);
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawEllipse(QRectF(9, 9, 6, 6));
        }
    }
    // Set after the painting: a painter opened on an image with a ratio would apply it on top of
    // the scale above.
    layer.setDevicePixelRatio(dpr);
    // A box of 40 by 24 gives a side of 24 and a target that starts 8 units in from the left.
    // Drawing into this rectangle also takes up the rounding of the layer's size.
    const QRectF target(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    painter.drawImage(target, layer);
}

namespace {

// Hands out the pixmaps of the icon it wraps while the application reads left to right; while it
// reads right to left, those of the icon given for that direction, or else the wrapped one's mirrored.
class DirectionalIconEngine final : public QIconEngine {
public:
    explicit DirectionalIconEngine(QIcon base, QIcon rightToLeft = {})
        : m_base(std::move(base)), m_rightToLeft(std::move(rightToLeft))
    {
    }

    // The rect is in logical units and the pixmap is asked for in device pixels: 18 by 18 at a
    // ratio of 2 asks for 36 by 36, which the ratio set below shows at 18 again.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap drawn = pixmap(rect.size() * dpr, mode, state);
        drawn.setDevicePixelRatio(dpr);
        painter->drawPixmap(rect.topLeft(), drawn);
    }

    // The direction is read at each request, not when the icon is made, so an icon already handed
    // out follows a later switch of direction at its next painting.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        // An icon given for this direction is used as it is, without mirroring. The ratio of 1.0
        // here and below means that the size is already in pixels.
        if (QGuiApplication::isRightToLeft() && !m_rightToLeft.isNull())
            return m_rightToLeft.pixmap(size, 1.0, mode, state);
        const QPixmap upright = m_base.pixmap(size, 1.0, mode, state);
        if (!QGuiApplication::isRightToLeft() || upright.isNull())
            return upright;
        // Flips left and right only; top and bottom stay.
        QPixmap mirrored = QPixmap::fromImage(upright.toImage().mirrored(true, false));
        // Gives the mirrored copy the same logical size as the upright one.
        mirrored.setDevicePixelRatio(upright.devicePixelRatio());
        return mirrored;
    }

    // Answered from the wrapped icon in both directions: mirroring keeps the size, and an icon
    // given for right to left is taken to have the same sizes.
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return m_base.actualSize(size, mode, state);
    }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return m_base.availableSizes(mode, state);
    }

    // QIcon asks for a clone when a shared icon is about to be changed; both icons go along so
    // that the copy follows the direction too.
    QIconEngine* clone() const override { return new DirectionalIconEngine(m_base, m_rightToLeft); }
    QString key() const override { return QStringLiteral("tarvo.directional"); }

private:
    QIcon m_base;
    // Null when no icon was given for right to left, which is what makes pixmap mirror m_base.
    QIcon m_rightToLeft;
};

} // namespace

bool AppIcon::meansDirection(const QString& name)
{
    // Held without style suffixes, which are taken off the name before the lookup. A new icon that
    // points sideways has to be listed here to be mirrored.
    static const QStringList directional{
        QStringLiteral("arrow_back"),     QStringLiteral("arrow_back_ios"),      QStringLiteral("arrow_forward"),
        QStringLiteral("arrow_forward_ios"), QStringLiteral("chevron_left"),     QStringLiteral("chevron_right"),
        QStringLiteral("navigate_before"), QStringLiteral("navigate_next"),      QStringLiteral("keyboard_arrow_left"),
        QStringLiteral("keyboard_arrow_right"), QStringLiteral("first_page"),    QStringLiteral("last_page"),
        QStringLiteral("arrow_left"),     QStringLiteral("arrow_right"),         QStringLiteral("east"),
        QStringLiteral("west"),           QStringLiteral("skip_previous"),       QStringLiteral("skip_next")};
    // "chevron_right_rounded" is cut to "chevron_right" and found; "refresh" has no suffix, is not
    // in the list and answers false.
    QString base = name;
    for (const QString& style : {QStringLiteral("_rounded"), QStringLiteral("_outlined"), QStringLiteral("_sharp")})
        if (base.endsWith(style))
            base.chop(style.size());
    return directional.contains(base);
}

// Wraps the icon whatever it shows, without asking meansDirection. The QIcon takes ownership of
// the engine.
QIcon AppIcon::followingDirection(const QIcon& icon)
{
    return QIcon(new DirectionalIconEngine(icon));
}

// For a pair in which the second icon is more than the mirror image of the first. If the second is
// null, the first is mirrored instead.
QIcon AppIcon::followingDirection(const QIcon& leftToRight, const QIcon& rightToLeft)
{
    return QIcon(new DirectionalIconEngine(leftToRight, rightToLeft));
}

QIcon AppIcon::icon(const QString& name, const QColor& color, int size)
{
    // Drawn at twice the logical size to stay sharp on dense screens: a size of 18 gives 36 by 36
    // pixels, which the ratio of 2 shows at 18.
    QPixmap pixmap(size * 2, size * 2);
    pixmap.fill(Qt::transparent);
    // Set before the painter opens, so that the box below is in logical units and paint reads the
    // ratio of 2 for its layer.
    pixmap.setDevicePixelRatio(2.0);
    {
        // The block ends the painter before the pixmap is copied into the icon.
        QPainter p(&pixmap);
        paint(p, QRectF(0, 0, size, size), name, color);
    }
    // Other names get a plain icon, which looks the same in both directions.
    return meansDirection(name) ? followingDirection(QIcon(pixmap)) : QIcon(pixmap);
}

} // namespace tarvo
