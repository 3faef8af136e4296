/*
 * Stateless sums for playback speed and chapter lookup. Speed steps are clamped to the allowed
 * range, and both chapter searches count on a list sorted by start time.
 */
#include "features/player/domain/services/player_playback_calculators.h"

#include <algorithm>
#include <cmath>

namespace tarvo {

double PlayerSpeedService::clamp(double speed) { return std::clamp(speed, kMin, kMax); }
double PlayerSpeedService::increase(double speed) { return clamp(speed + kStep); }
double PlayerSpeedService::decrease(double speed) { return clamp(speed - kStep); }

QString PlayerSpeedService::formatLabel(double speed)
{
    // Rounding through text to two decimals decides between the whole and the fractional label:
    // 2.001 gives "2x", 1.25 gives "1.25x".
    const double rounded = QString::number(speed, 'f', 2).toDouble();
    if (rounded == std::trunc(rounded))
        return QString::number(qint64(rounded)) + QLatin1Char('x');
    // The shortest form that reads back as the same number has no trailing zeros.
    return QString::number(rounded, 'g', 15) + QLatin1Char('x');
}

std::optional<ChapterInfo> PlayerChapterService::getCurrentChapter(const QList<ChapterInfo>& chapters, double position)
{
    // Searched from the back, so the latest chapter already begun wins; before the first start
    // there is none.
    for (auto it = chapters.crbegin(); it != chapters.crend(); ++it)
        if (it->startTime <= position)
            return *it;
    return std::nullopt;
}

std::optional<double> PlayerChapterService::getNextChapterStart(const QList<ChapterInfo>& chapters, double position)
{
    for (const ChapterInfo& chapter : chapters)
        if (chapter.startTime > position + 1.0)
            return chapter.startTime;
    return std::nullopt;
}

} // namespace tarvo
