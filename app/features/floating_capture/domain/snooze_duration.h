#pragma once

#include "core/utils/enum_names.h"

#include <optional>

namespace tarvo {

// How long a snooze of the clipboard capture lasts; sent and stored by name.
enum class SnoozeDuration { thirtyMinutes, oneHour, fourHours, oneDay, untilManuallyResumed };

inline constexpr std::array<EnumName<SnoozeDuration>, 5> kSnoozeDurationNames{{
    {SnoozeDuration::thirtyMinutes, "thirtyMinutes"},
    {SnoozeDuration::oneHour, "oneHour"},
    {SnoozeDuration::fourHours, "fourHours"},
    {SnoozeDuration::oneDay, "oneDay"},
    {SnoozeDuration::untilManuallyResumed, "untilManuallyResumed"},
}};

inline QString snoozeDurationName(SnoozeDuration duration) { return enumName(kSnoozeDurationNames, duration); }
inline std::optional<SnoozeDuration> snoozeDurationFromName(QStringView text)
{
    return enumFromName(kSnoozeDurationNames, text);
}

} // namespace tarvo
