/*
 * Converts the subscription enums to the text kept in the database and back. Two-valued enums are
 * handled by a single comparison, the longer ones by a table that both directions search, so
 * writing and reading can't drift apart. Neither direction fails: what isn't recognised becomes a
 * fixed default.
 */
#include "features/youtube_channel/domain/entities/subscription_values.h"

#include <array>
#include <utility>

namespace tarvo {

namespace {

// The array size is written out and must match the entries. A size that is too large leaves
// entries with a null text pointer at the end, and one that is too small doesn't compile.
constexpr std::array<std::pair<SubscriptionScanSchedule, const char*>, 7> kSchedules{{
    {SubscriptionScanSchedule::hourly, "hourly"},
    {SubscriptionScanSchedule::every3Hours, "every3Hours"},
    {SubscriptionScanSchedule::every6Hours, "every6Hours"},
    {SubscriptionScanSchedule::every12Hours, "every12Hours"},
    {SubscriptionScanSchedule::daily, "daily"},
    {SubscriptionScanSchedule::every3Days, "every3Days"},
    {SubscriptionScanSchedule::manual, "manual"},
}};

// These texts are stored values: renaming one makes rows that hold the old text read as
// notRequested.
constexpr std::array<std::pair<SubscriptionAdmissionState, const char*>, 4> kAdmissionStates{{
    {SubscriptionAdmissionState::notRequested, "notRequested"},
    {SubscriptionAdmissionState::admitting, "admitting"},
    {SubscriptionAdmissionState::admitted, "admitted"},
    {SubscriptionAdmissionState::failed, "failed"},
}};

} // namespace

QString toDbString(SubscriptionWatchMode mode)
{
    return mode == SubscriptionWatchMode::notifyAndAutoDownload ? QStringLiteral("notifyAndAutoDownload")
                                                                : QStringLiteral("notifyOnly");
}

SubscriptionWatchMode watchModeFromDbString(const QString& text)
{
    // The comparison is exact, and the fallback is the mode that doesn't download, so a damaged
    // value can't switch automatic downloads on.
    return text == QLatin1String("notifyAndAutoDownload") ? SubscriptionWatchMode::notifyAndAutoDownload
                                                          : SubscriptionWatchMode::notifyOnly;
}

QString toDbString(SubscriptionReadState state)
{
    return state == SubscriptionReadState::seen ? QStringLiteral("seen") : QStringLiteral("unread");
}

SubscriptionReadState readStateFromDbString(const QString& text)
{
    // An unknown text leaves the item unread, so it isn't hidden as already seen.
    return text == QLatin1String("seen") ? SubscriptionReadState::seen : SubscriptionReadState::unread;
}

QString toDbString(SubscriptionAdmissionState state)
{
    for (const auto& [value, stored] : kAdmissionStates)
        if (value == state)
            return QString::fromLatin1(stored);
    // Reached only by a value that the table lacks, such as a new enumerator without an entry.
    return QStringLiteral("notRequested");
}

SubscriptionAdmissionState admissionStateFromDbString(const QString& text)
{
    for (const auto& [value, stored] : kAdmissionStates)
        if (text == QLatin1String(stored))
            return value;
    return SubscriptionAdmissionState::notRequested;
}

QString toDbString(SubscriptionScanSchedule schedule)
{
    for (const auto& [value, stored] : kSchedules)
        if (value == schedule)
            return QString::fromLatin1(stored);
    return QStringLiteral("hourly");
}

SubscriptionScanSchedule parseScanSchedule(const std::optional<QString>& text)
{
    // An absent text skips the search. Case counts, so "Manual" isn't found and the source would
    // be scanned hourly.
    if (text)
        for (const auto& [value, stored] : kSchedules)
            if (*text == QLatin1String(stored))
                return value;
    return SubscriptionScanSchedule::hourly;
}

} // namespace tarvo
