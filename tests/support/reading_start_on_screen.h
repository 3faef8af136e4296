#pragma once

// Where a title's letters are drawn on a grabbed screen of the real program, for tours that check
// that a title starts at the reading start of its box (the right edge in Arabic).
#include <QHash>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>

namespace tarvo::test {

// The columns of the box where its letters are drawn: the pixels that stand apart from the box's
// most common colour (its background) or, over a video, the near-white ones.
inline std::optional<std::pair<int, int>> lettersDrawnIn(const QImage& screen, const QRect& box, bool whiteOverVideo)
{
    const QRect area = box & screen.rect();
    if (area.isEmpty())
        return std::nullopt;
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[screen.pixel(x, y) & 0xFFFFFF];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    std::optional<std::pair<int, int>> span;
    for (int x = area.left(); x <= area.right(); ++x)
        for (int y = area.top(); y <= area.bottom(); ++y) {
            const QRgb p = screen.pixel(x, y);
            const bool ink = whiteOverVideo ? std::min({qRed(p), qGreen(p), qBlue(p)}) > 200
                                            : std::abs(qRed(p) - qRed(background)) + std::abs(qGreen(p) - qGreen(background)) +
                                                      std::abs(qBlue(p) - qBlue(background)) > 90;
            if (ink) {
                span = span ? std::pair(span->first, x) : std::pair(x, x);
                break;
            }
        }
    return span;
}

// Why the box's letters do not begin at its reading start, empty when they do (within 8 pixels).
inline QString readingStartFault(const QImage& screen, const QRect& box, bool rightToLeft, bool whiteOverVideo = false)
{
    if (screen.isNull())
        return QStringLiteral("no screen grabbed");
    const std::optional<std::pair<int, int>> drawn = lettersDrawnIn(screen, box, whiteOverVideo);
    if (!drawn)
        return QStringLiteral("nothing drawn in its box");
    const int startGap = rightToLeft ? box.right() - drawn->second : drawn->first - box.left();
    if (startGap <= 8)
        return {};
    return QStringLiteral("the box %1,%2 %3x%4 has its letters from %5 to %6")
        .arg(box.x())
        .arg(box.y())
        .arg(box.width())
        .arg(box.height())
        .arg(drawn->first)
        .arg(drawn->second);
}

// The boxes of the driver's extents output, one "x y width height" a line.
inline QList<QRect> rectsIn(const QString& lines)
{
    QList<QRect> out;
    for (const QString& line : lines.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList n = line.simplified().split(QLatin1Char(' '));
        if (n.size() == 4)
            out << QRect(n[0].toInt(), n[1].toInt(), n[2].toInt(), n[3].toInt());
    }
    return out;
}

struct ShownWindow {
    QString role;
    QRect extents;
};

// The windows of the driver's windows output, one "role|name|x y width height" a line.
inline QList<ShownWindow> shownWindowsIn(const QString& lines)
{
    QList<ShownWindow> out;
    for (const QString& line : lines.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(QLatin1Char('|'));
        const QList<QRect> box = rectsIn(parts.last());
        if (parts.size() >= 3 && box.size() == 1)
            out.append({parts.first(), box.first()});
    }
    return out;
}

} // namespace tarvo::test
