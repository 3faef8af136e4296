/*
 * Gives a chapter its clock text, JSON form, debug string and hash, and reads it back from JSON.
 * The keys that toJson writes are the ones fromJson looks up, so a renamed key must change in
 * both.
 */
#include "features/downloads/domain/entities/chapter_info.h"

#include "core/utils/json_fields.h"
#include "core/utils/text_form.h"
#include "core/utils/value_hash.h"

#include <cmath>

namespace tarvo {

QString ChapterInfo::formattedStartTime() const
{
    // Rounding comes before the split into parts so that a carry reaches every part: 3599.6
    // becomes 3600 and prints "01:00:00".
    const qint64 total = qint64(std::round(startTime)); // halves away from zero
    const qint64 h = total / 3600;
    const qint64 m = (total % 3600) / 60;
    const qint64 s = total % 60;
    auto two = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    if (h == 0)
        return two(m) + QLatin1Char(':') + two(s);
    return two(h) + QLatin1Char(':') + two(m) + QLatin1Char(':') + two(s);
}

QJsonObject ChapterInfo::toJson() const
{
    return QJsonObject{{QStringLiteral("title"), title},
                       {QStringLiteral("startTime"), startTime},
                       {QStringLiteral("endTime"), endTime}};
}

std::optional<ChapterInfo> ChapterInfo::fromJson(const QJsonObject& object)
{
    JsonFieldReader r(object);
    ChapterInfo c;
    c.title = r.text(QStringLiteral("title"));
    c.startTime = r.number(QStringLiteral("startTime"), 0.0);
    c.endTime = r.number(QStringLiteral("endTime"), 0.0);
    // One check after all three reads decides for the whole chapter, so a half-read one is not
    // handed out.
    if (!r.ok())
        return std::nullopt;
    return c;
}

QString ChapterInfo::toString() const
{
    using text_form::of;
    return QStringLiteral("ChapterInfo(title: %1, startTime: %2, endTime: %3)").arg(title, of(startTime), of(endTime));
}

size_t qHash(const ChapterInfo& c, size_t seed)
{
    return hashFields(seed, c.title, c.startTime, c.endTime);
}

} // namespace tarvo
