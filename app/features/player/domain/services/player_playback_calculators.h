#pragma once

#include "features/downloads/domain/entities/chapter_info.h"

#include <QList>
#include <QString>

#include <optional>

namespace tarvo {

// Speed steps of a quarter between 0.25 and 4, and their labels ("1x", "1.25x").
class PlayerSpeedService {
public:
    static constexpr double kMin = 0.25;
    static constexpr double kMax = 4.0;
    static constexpr double kStep = 0.25;
    static double increase(double speed);
    static double decrease(double speed);
    static double clamp(double speed);
    static QString formatLabel(double speed);
};

// The chapter at a position and the start of the next one; positions and starts in seconds.
class PlayerChapterService {
public:
    static std::optional<ChapterInfo> getCurrentChapter(const QList<ChapterInfo>& chapters, double position);
    // The first chapter that begins more than a second after the position.
    static std::optional<double> getNextChapterStart(const QList<ChapterInfo>& chapters, double position);
};

} // namespace tarvo
