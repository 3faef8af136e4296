/*
 * Paints three overlays for a seek bar: chapter pills, the A-B repeat markers with their band, and
 * the kept section of a trim. The painters take their values at construction and have no setters,
 * so a moved position needs a new object. For chapters and repeat points, static functions turn
 * times into offsets from zero without touching a QPainter, and paint then shifts those offsets by
 * the left edge of the box.
 */
#include "features/player/presentation/widgets/control_painters.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tarvo {

SegmentedChapterPainter::SegmentedChapterPainter(QList<ChapterInfo> chapters, double totalMs, double currentMs, QColor playedColor)
    : m_chapters(std::move(chapters)), m_totalMs(totalMs), m_currentMs(currentMs), m_played(playedColor)
{
}

// Chapter times are in seconds, total and position in milliseconds, so chapters are scaled by 1000
// first. Two 30 s chapters, a total of 60000 and a width of 202 leave 200 px to share: pills of
// 100 px at x 0 and 102. At 45000 the first is fully played and the second has a playedWidth of
// 50.
QList<ChapterSegment> SegmentedChapterPainter::segments(const QList<ChapterInfo>& chapters, double totalMs, double currentMs, double width)
{
    QList<ChapterSegment> out;
    // Written as a negation so that a NaN total is turned away along with zero and negative ones.
    if (!(totalMs > 0) || chapters.isEmpty())
        return out;
    const double usable = width - double(chapters.size() - 1) * 2.0;
    if (!(usable > 0))
        return out;
    double x = 0;
    for (const ChapterInfo& chapter : chapters) {
        const double start = chapter.startTime * 1000.0;
        const double length = chapter.endTime * 1000.0 - start;
        const double s = length / totalMs * usable;
        // Total and usable width are positive here, so a positive share also means a positive
        // length, which the division below relies on.
        if (!(s > 0))
            continue;
        ChapterSegment segment{x, s, 0};
        if (currentMs > start)
            segment.playedWidth = std::clamp((currentMs - start) / length, 0.0, 1.0) * s;
        out << segment;
        x += s + 2.0;
    }
    return out;
}

void SegmentedChapterPainter::paint(QPainter& painter, const QRectF& box, const QColor& mutedColor) const
{
    QColor muted = mutedColor;
    muted.setAlphaF(0.32f);
    const double radius = box.height() / 2.0;
    for (const ChapterSegment& segment : segments(m_chapters, m_totalMs, m_currentMs, box.width())) {
        const QRectF pill(box.left() + segment.x, box.top(), segment.width, box.height());
        QPainterPath path;
        path.addRoundedRect(pill, radius, radius);
        painter.fillPath(path, muted);
        if (segment.playedWidth > 0) {
            painter.save();
            // The played part is a plain rectangle; the clip gives it the pill's rounded ends.
            // Save and restore keep the clip from cutting off the next pill.
            painter.setClipPath(path);
            painter.fillRect(QRectF(pill.left(), pill.top(), segment.playedWidth, pill.height()), m_played);
            painter.restore();
        }
    }
}

AbRepeatRangePainter::AbRepeatRangePainter(std::chrono::milliseconds pointA, std::optional<std::chrono::milliseconds> pointB, double totalMs)
    : m_a(pointA), m_b(pointB), m_totalMs(totalMs)
{
}

std::optional<double> AbRepeatRangePainter::markerX(std::optional<std::chrono::milliseconds> point, double totalMs, double width)
{
    if (!point || !(totalMs > 0))
        return std::nullopt;
    // A point past the total stays at the right end instead of leaving the box. 30 s of a 120 s
    // total over 400 px gives 100.
    return std::clamp(double(point->count()) / totalMs, 0.0, 1.0) * width;
}

namespace {
void drawAbMarker(QPainter& painter, double x, double middle, const QColor& color)
{
    QPainterPath diamond;
    diamond.moveTo(x, middle - 5);
    diamond.lineTo(x + 5, middle);
    diamond.lineTo(x, middle + 5);
    diamond.lineTo(x - 5, middle);
    diamond.closeSubpath();
    painter.fillPath(diamond, color);
}
} // namespace

void AbRepeatRangePainter::paint(QPainter& painter, const QRectF& box, const QColor& accent) const
{
    const std::optional<double> a = markerX(m_a, m_totalMs, box.width());
    if (!a)
        return;
    const double middle = box.center().y();
    drawAbMarker(painter, box.left() + *a, middle, accent);
    // A is already drawn by now, so it shows alone while B is unset.
    const std::optional<double> b = markerX(m_b, m_totalMs, box.width());
    if (!b)
        return;
    drawAbMarker(painter, box.left() + *b, middle, accent);
    QColor band = accent;
    band.setAlphaF(0.25f);
    // The smaller x is the left edge and the distance is absolute, so a B that lies before A still
    // gives a band of positive width.
    painter.fillRect(QRectF(box.left() + std::min(*a, *b), box.top(), std::abs(*b - *a), box.height()), band);
}

// Fractions are clamped here once, so paint can't place a marker line's centre outside the box:
// 1.2 becomes 1.0.
TrimRangePainter::TrimRangePainter(double startFraction, double endFraction, double trackHeight, QColor accent)
    : m_start(std::clamp(startFraction, 0.0, 1.0)), m_end(std::clamp(endFraction, 0.0, 1.0)), m_height(trackHeight), m_accent(accent)
{
}

void TrimRangePainter::paint(QPainter& painter, const QRectF& box) const
{
    // An out-point not after the in-point marks no section.
    if (m_start >= m_end)
        return;
    const double top = box.center().y() - m_height / 2.0;
    const double x1 = box.left() + m_start * box.width();
    const double x2 = box.left() + m_end * box.width();
    // What falls outside the section is dimmed; the section itself takes a tint of the accent.
    const QColor dim(0, 0, 0, 102);
    // A section that starts at the left edge, or ends at the right one, has nothing to dim on that
    // side.
    if (x1 > box.left())
        painter.fillRect(QRectF(box.left(), top, x1 - box.left(), m_height), dim);
    if (x2 < box.right())
        painter.fillRect(QRectF(x2, top, box.right() - x2, m_height), dim);
    QColor band = m_accent;
    band.setAlphaF(0.32f);
    painter.fillRect(QRectF(x1, top, x2 - x1, m_height), band);
    // The caller's render hint, pen and brush come back at the restore below.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_accent);
    for (const double x : {x1, x2}) {
        painter.fillRect(QRectF(x - 1, top - 4, 2, m_height + 8), m_accent);
        // A diamond crowns each marker line.
        const QPointF c(x, top - 4);
        // The diamond is centred on the top end of the line, 4 px above the track, and reaches 4
        // px in each direction from there.
        const QPointF corners[] = {{c.x(), c.y() - 4}, {c.x() + 4, c.y()}, {c.x(), c.y() + 4}, {c.x() - 4, c.y()}};
        painter.drawPolygon(corners, 4);
    }
    painter.restore();
}

} // namespace tarvo
