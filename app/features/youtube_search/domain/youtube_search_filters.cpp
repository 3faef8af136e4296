/*
 * Turns the search filter choices into printable names and translated labels, and tests a single
 * result against the chosen duration and upload date. The text functions look their strings up in
 * tables by the numeric value of the enum. The sort choice plays no part in matching, which only
 * accepts or rejects a result and never orders anything.
 */
#include "features/youtube_search/domain/youtube_search_filters.h"

#include "core/l10n/localization.h"

#include <QHashFunctions>

namespace tarvo {

namespace {

struct SearchEnumText {
    const char* name;
    const char* labelKey;
};

// Rows stand in the order of the enum's values, since the value is the index: a new or moved
// enumerator needs the same change here.
constexpr SearchEnumText kSortTexts[] = {{"relevance", "youtubeSearch.sortRelevance"},
                                         {"uploadDate", "youtubeSearch.sortUploadDate"},
                                         {"viewCount", "youtubeSearch.sortViewCount"},
                                         {"rating", "youtubeSearch.sortRating"}};
constexpr SearchEnumText kDurationTexts[] = {{"any", "youtubeSearch.durationAny"},
                                             {"short", "youtubeSearch.durationShort"},
                                             {"medium", "youtubeSearch.durationMedium"},
                                             {"long", "youtubeSearch.durationLong"}};
constexpr SearchEnumText kUploadTexts[] = {{"anytime", "youtubeSearch.uploadAnytime"},
                                           {"today", "youtubeSearch.uploadToday"},
                                           {"thisWeek", "youtubeSearch.uploadThisWeek"},
                                           {"thisMonth", "youtubeSearch.uploadThisMonth"},
                                           {"thisYear", "youtubeSearch.uploadThisYear"}};

} // namespace

QString toString(SearchSortBy v) { return QStringLiteral("SearchSortBy.") + QLatin1String(kSortTexts[int(v)].name); }
QString toString(SearchDuration v) { return QStringLiteral("SearchDuration.") + QLatin1String(kDurationTexts[int(v)].name); }
QString toString(SearchUploadDate v) { return QStringLiteral("SearchUploadDate.") + QLatin1String(kUploadTexts[int(v)].name); }
QString label(SearchSortBy v) { return l10n(QLatin1String(kSortTexts[int(v)].labelKey)); }
QString label(SearchDuration v) { return l10n(QLatin1String(kDurationTexts[int(v)].labelKey)); }
QString label(SearchUploadDate v) { return l10n(QLatin1String(kUploadTexts[int(v)].labelKey)); }

// An argument left out keeps the present value, so a filter is cleared by passing its any or
// anytime value, not nullopt.
YouTubeSearchFilters YouTubeSearchFilters::copyWith(std::optional<SearchSortBy> sort,
                                                    std::optional<SearchDuration> length,
                                                    std::optional<SearchUploadDate> date) const
{
    return {sort.value_or(sortBy), length.value_or(duration), date.value_or(uploadDate)};
}

bool YouTubeSearchFilters::matches(const YouTubeSearchResult& result, const QDateTime& now) const
{
    // With a duration filter set, a result of unknown length is rejected.
    if (duration != SearchDuration::any) {
        if (!result.durationSeconds)
            return false;
        const qint64 s = *result.durationSeconds;
        // Medium includes both its ends: 240 s and 1200 s are medium, 239 s is short and 1201 s is
        // long.
        if ((duration == SearchDuration::short_ && s >= 240) || (duration == SearchDuration::medium && (s < 240 || s > 1200))
            || (duration == SearchDuration::long_ && s <= 1200))
            return false;
    }
    // Unlike an unknown length, an unknown upload date passes, as does one whose age cannot be
    // told.
    if (uploadDate == SearchUploadDate::anytime || !result.uploadDate)
        return true;
    const std::optional<qint64> age = YouTubeSearchResult::ageInDays(*result.uploadDate, now);
    if (!age)
        return true;
    switch (uploadDate) {
    case SearchUploadDate::today: return *age == 0;
    case SearchUploadDate::thisWeek: return *age <= 7;
    case SearchUploadDate::thisMonth: return *age <= 30;
    case SearchUploadDate::thisYear: return *age <= 365;
    // Already answered above; the case only keeps the switch complete.
    case SearchUploadDate::anytime: break;
    }
    return true;
}

// Hashes the same three fields that equality compares, so equal filters get equal hashes.
size_t qHash(const YouTubeSearchFilters& f, size_t seed)
{
    return qHashMulti(seed, int(f.sortBy), int(f.duration), int(f.uploadDate));
}

} // namespace tarvo
