/*
 * Restores a snooze from JSON, where absent values fall back and wrongly typed ones throw.
 */
#include "features/floating_capture/domain/snooze_duration.h"

#include "core/errors/general_errors.h"

#include <limits>

namespace tarvo {

SnoozeState SnoozeState::fromJson(const QJsonObject& json)
{
    const QJsonValue name = json.value(QStringLiteral("duration"));
    if (!name.isUndefined() && !name.isNull() && !name.isString())
        throw FormatException(QStringLiteral("snooze \"duration\" is not text"));
    const std::optional<SnoozeDuration> duration = name.isString() ? snoozeDurationFromWire(name.toString()) : std::nullopt;
    // Without a recognized duration the state is inactive, and "endsAtMs" is not even checked.
    if (!duration)
        return {};
    SnoozeState state;
    state.duration = duration;
    const QJsonValue end = json.value(QStringLiteral("endsAtMs"));
    if (!end.isUndefined() && !end.isNull()) {
        if (!end.isDouble())
            throw FormatException(QStringLiteral("snooze \"endsAtMs\" is not a number"));
        // The range test below is negated so that NaN, which fails both comparisons, throws too.
        // It must come before the qint64 cast, which is undefined for values that do not fit.
        const double ms = end.toDouble();
        // QDateTime holds about +-292 million years in milliseconds.
        if (!(ms > -8.64e15 && ms < 8.64e15))
            throw FormatException(QStringLiteral("snooze \"endsAtMs\" is out of range"));
        state.endsAt = QDateTime::fromMSecsSinceEpoch(qint64(ms));
    }
    return state;
}

} // namespace tarvo
