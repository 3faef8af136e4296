#pragma once

#include "core/utils/enum_names.h"

#include <QDateTime>
#include <QString>

#include <set>

namespace tarvo {

enum class RecurrenceType { none, daily, weekdays, weekends, weekly };

inline constexpr std::array<EnumName<RecurrenceType>, 5> kRecurrenceTypeNames{{
    {RecurrenceType::none, "none"},
    {RecurrenceType::daily, "daily"},
    {RecurrenceType::weekdays, "weekdays"},
    {RecurrenceType::weekends, "weekends"},
    {RecurrenceType::weekly, "weekly"},
}};

inline QString toDbString(RecurrenceType type) { return enumName(kRecurrenceTypeNames, type); }
inline RecurrenceType recurrenceTypeFromDbString(QStringView text)
{
    return enumFromName(kRecurrenceTypeNames, text).value_or(RecurrenceType::none);
}

// The repeat rule of a scheduled download, stored as JSON text in the record.
struct RecurrenceRule {
    RecurrenceType type = RecurrenceType::none;
    // Monday = 1 ... Sunday = 7; used only by weekly. An ordered set, so equality ignores order.
    std::set<int> daysOfWeek;

    bool operator==(const RecurrenceRule&) const = default;

    // {"type": <name>, "daysOfWeek": [ascending]} as compact JSON text.
    QString toJson() const;
    // Never fails: anything unreadable gives the rule (none, no days).
    static RecurrenceRule fromJson(const QString& text);
    // The next run after t, stepping whole 86,400-second days so that the time of day is kept.
    QDateTime nextOccurrence(const QDateTime& t) const;
    // "RecurrenceRule(type: <type>, daysOfWeek: {1, 3})".
    QString toString() const;
};

size_t qHash(const RecurrenceRule& rule, size_t seed = 0);

} // namespace tarvo
