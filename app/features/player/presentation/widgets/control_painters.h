#pragma once

#include "features/downloads/domain/entities/chapter_info.h"

#include <QColor>
#include <QList>
#include <QRectF>

#include <chrono>
#include <optional>

class QPainter;

namespace tarvo {

// One pill of the chaptered seek bar: where it stands and how much of it is played.
struct ChapterSegment {
    double x = 0;
    double width = 0;
    double playedWidth = 0;
};

// The seek bar as one pill per chapter, laid end to end by length with 2 px between them; a chapter
// whose end is not after its start takes no room.
class SegmentedChapterPainter {
public:
    SegmentedChapterPainter(QList<ChapterInfo> chapters, double totalMs, double currentMs, QColor playedColor);
    static QList<ChapterSegment> segments(const QList<ChapterInfo>& chapters, double totalMs, double currentMs, double width);
    void paint(QPainter& painter, const QRectF& box, const QColor& mutedColor) const;

private:
    QList<ChapterInfo> m_chapters;
    double m_totalMs;
    double m_currentMs;
    QColor m_played;
};

// The A and B markers of A-B repeat and the band between them.
class AbRepeatRangePainter {
public:
    AbRepeatRangePainter(std::chrono::milliseconds pointA, std::optional<std::chrono::milliseconds> pointB, double totalMs);
    // The x of each marker over a box of the width; none for an unset B or without a total.
    static std::optional<double> markerX(std::optional<std::chrono::milliseconds> point, double totalMs, double width);
    void paint(QPainter& painter, const QRectF& box, const QColor& accent) const;

private:
    std::chrono::milliseconds m_a;
    std::optional<std::chrono::milliseconds> m_b;
    double m_totalMs;
};

// The kept part of a trim, between two fractions of the bar.
class TrimRangePainter {
public:
    TrimRangePainter(double startFraction, double endFraction, double trackHeight, QColor accent);
    void paint(QPainter& painter, const QRectF& box) const;

private:
    double m_start;
    double m_end;
    double m_height;
    QColor m_accent;
};

} // namespace tarvo
