#pragma once

#include "core/utils/enum_names.h"

#include <QDateTime>
#include <QJsonObject>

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
// The wire name, or the older "untilEndOfDay" for one day.
inline std::optional<SnoozeDuration> snoozeDurationFromWire(QStringView text)
{
    if (text == QLatin1String("untilEndOfDay"))
        return SnoozeDuration::oneDay;
    return snoozeDurationFromName(text);
}

// When a snooze chosen now ends; none for one that lasts until resumed.
inline std::optional<QDateTime> resolveSnoozeEnd(SnoozeDuration duration, const QDateTime& now)
{
    switch (duration) {
    case SnoozeDuration::thirtyMinutes:
        return now.addSecs(1800);
    case SnoozeDuration::oneHour:
        return now.addSecs(3600);
    case SnoozeDuration::fourHours:
        return now.addSecs(14400);
    case SnoozeDuration::oneDay:
        return now.addSecs(86400);
    case SnoozeDuration::untilManuallyResumed:
        break;
    }
    return std::nullopt;
}

// The snooze of the clipboard capture: inactive without a duration.
struct SnoozeState {
    std::optional<QDateTime> endsAt;
    std::optional<SnoozeDuration> duration;
    bool operator==(const SnoozeState&) const = default;

    bool isActive(const QDateTime& now) const
    {
        if (!duration)
            return false;
        if (*duration == SnoozeDuration::untilManuallyResumed)
            return true;
        return endsAt && now < *endsAt;
    }
    QJsonObject toJson() const
    {
        QJsonObject json;
        if (endsAt)
            json.insert(QStringLiteral("endsAtMs"), endsAt->toMSecsSinceEpoch());
        if (duration)
            json.insert(QStringLiteral("duration"), snoozeDurationName(*duration));
        return json;
    }
    // Throws FormatException for members of the wrong type.
    static SnoozeState fromJson(const QJsonObject& json);
    QString toString() const
    {
        return QStringLiteral("SnoozeState(endsAt: ") + (endsAt ? endsAt->toString(Qt::ISODateWithMs) : QStringLiteral("null"))
             + QStringLiteral(", duration: ") + (duration ? snoozeDurationName(*duration) : QStringLiteral("null"))
             + QLatin1Char(')');
    }
};

// Whether the floating capture is on (it is by default).
struct CapturePreferences {
    bool enabled = true;
    bool operator==(const CapturePreferences&) const = default;
    QJsonObject toJson() const { return {{QStringLiteral("enabled"), enabled}}; }
    static CapturePreferences fromJson(const QJsonObject& json)
    {
        const QJsonValue value = json.value(QStringLiteral("enabled"));
        return CapturePreferences{value.isBool() ? value.toBool() : true};
    }
    QString toString() const
    {
        return QStringLiteral("CapturePreferences(enabled: ") + (enabled ? QStringLiteral("true") : QStringLiteral("false"))
             + QLatin1Char(')');
    }
};

} // namespace tarvo
