/*
 * Converts loosely formatted extractor fields into the typed values of a browse entry. The small
 * parsers treat absent and blank text alike and report bad input as none or unknown instead of
 * failing. mapDirectInfo builds a whole entry from them, and the mapping templates in the header
 * use the same parsers, so a changed rule here affects listed videos as well as single ones.
 */
#include "features/source_analysis/data/adapters/browse_entry_mapping.h"

#include "core/utils/platform_detector.h"

namespace tarvo::browse_mapping {

std::optional<QString> nonBlank(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

std::optional<QDate> parseUploadDate(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const QString digits = text->trimmed();
    // Exactly eight characters make the fixed offsets below valid.
    if (digits.size() != 8)
        return std::nullopt;
    // toInt would accept a sign, so "2024+1+2" would otherwise pass as 2 January 2024.
    for (const QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    const int year = digits.left(4).toInt();
    const int month = digits.mid(4, 2).toInt();
    const int day = digits.mid(6, 2).toInt();
    const QDate date(year, month, day);
    // Digits alone do not make a date: "20240231" splits into 2024, 2 and 31, and QDate reports it
    // as invalid.
    if (!date.isValid() || date.year() != year || date.month() != month || date.day() != day)
        return std::nullopt;
    return date;
}

// Case and outer spaces are ignored, so " Public " counts as available. Missing text also means
// available, while text that matches no rule gives unknown.
SourceEntryAvailability entryAvailability(const std::optional<QString>& text)
{
    const QString value = text.value_or(QString()).trimmed().toLower();
    if (value.isEmpty())
        return SourceEntryAvailability::available;
    if (isUnavailableAvailabilityText(value))
        return SourceEntryAvailability::unavailable;
    if (value == QLatin1String("public") || value == QLatin1String("unlisted"))
        return SourceEntryAvailability::available;
    return SourceEntryAvailability::unknown;
}

std::optional<QString> unavailableReason(const std::optional<QString>& text)
{
    // nonBlank receives the original text, so the reason keeps its upper and lower case although
    // the test ignores it.
    return entryAvailability(text) == SourceEntryAvailability::unavailable ? nonBlank(text) : std::nullopt;
}

// Unknown availability still passes; only unavailable is ruled out. A missing live status becomes
// an empty string and gives false.
bool supportsLiveWatch(const SourceBrowseEntry& entry)
{
    if (entry.kind != SourceEntryKind::media || entry.availability == SourceEntryAvailability::unavailable)
        return false;
    const QString status = entry.liveStatus.value_or(QString()).trimmed().toLower();
    return status == QLatin1String("is_upcoming") || status == QLatin1String("post_live");
}

SourceBrowseEntry mapDirectInfo(const YtDlpVideoInfo& info, const QString& sourceUrl, int position)
{
    SourceBrowseEntry entry;
    // Set first because the platform below is detected from this URL, not from sourceUrl.
    entry.url = nonBlank(info.webpageUrl).value_or(sourceUrl);
    entry.platform = PlatformDetector::detectPlatform(entry.url);
    if (entry.platform == VideoPlatform::unknown)
        entry.platform = VideoPlatform::youtube;
    entry.kind = SourceEntryKind::media;
    entry.id = info.id;
    entry.title = info.title;
    entry.thumbnailUrl = info.thumbnail;
    entry.sourceUrl = sourceUrl;
    entry.position = position;
    if (info.uploader)
        entry.publisher = SourcePublisher{*info.uploader};
    entry.availability = entryAvailability(info.availability);
    entry.unavailableReason = unavailableReason(info.availability);
    entry.liveStatus = nonBlank(info.liveStatus);
    entry.releaseTimestamp = info.releaseTimestamp;
    // Kept for every availability, so the wording behind an unknown result is not lost;
    // unavailableReason is filled only for unavailable entries.
    entry.availabilityText = nonBlank(info.availability);
    return entry;
}

} // namespace tarvo::browse_mapping
