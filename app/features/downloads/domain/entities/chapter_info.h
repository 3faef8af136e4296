#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace tarvo {

// One chapter of a media file, times in seconds.
struct ChapterInfo {
    QString title;
    double startTime = 0.0;
    double endTime = 0.0;

    bool operator==(const ChapterInfo&) const = default;

    // "mm:ss" below one hour, else "hh:mm:ss", every part two digits; rounded to whole seconds.
    QString formattedStartTime() const;

    // {"title", "startTime", "endTime"}.
    QJsonObject toJson() const;
    // Absent members give "" and 0.0; none for a member of the wrong JSON type.
    static std::optional<ChapterInfo> fromJson(const QJsonObject& object);
    QString toString() const;
};

size_t qHash(const ChapterInfo& c, size_t seed = 0);

} // namespace tarvo
