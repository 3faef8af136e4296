#pragma once

#include "core/utils/enum_names.h"
#include "core/utils/video_platform.h"
#include "features/downloads/domain/entities/download_status.h"

#include <QDateTime>
#include <QSet>
#include <QString>

#include <optional>

namespace tarvo {

enum class FilterTab { all, video, audio, image, playlist };
enum class SortOption {
    dateNewest,
    dateOldest,
    nameAZ,
    nameZA,
    sizeLargest,
    sizeSmallest,
    status,
    durationLongest,
    durationShortest,
    viewsHighest,
    uploaderAZ,
};
enum class WatchFilter { all, watched, watching, unwatched };
enum class DownloadDateRange { allTime, today, yesterday, last7Days, last30Days, last90Days, last6Months, last12Months };

inline constexpr std::array<EnumName<FilterTab>, 5> kFilterTabNames{{
    {FilterTab::all, "all"},
    {FilterTab::video, "video"},
    {FilterTab::audio, "audio"},
    {FilterTab::image, "image"},
    {FilterTab::playlist, "playlist"},
}};
inline constexpr std::array<EnumName<SortOption>, 11> kSortOptionNames{{
    {SortOption::dateNewest, "dateNewest"},
    {SortOption::dateOldest, "dateOldest"},
    {SortOption::nameAZ, "nameAZ"},
    {SortOption::nameZA, "nameZA"},
    {SortOption::sizeLargest, "sizeLargest"},
    {SortOption::sizeSmallest, "sizeSmallest"},
    {SortOption::status, "status"},
    {SortOption::durationLongest, "durationLongest"},
    {SortOption::durationShortest, "durationShortest"},
    {SortOption::viewsHighest, "viewsHighest"},
    {SortOption::uploaderAZ, "uploaderAZ"},
}};
inline constexpr std::array<EnumName<WatchFilter>, 4> kWatchFilterNames{{
    {WatchFilter::all, "all"},
    {WatchFilter::watched, "watched"},
    {WatchFilter::watching, "watching"},
    {WatchFilter::unwatched, "unwatched"},
}};
inline constexpr std::array<EnumName<DownloadDateRange>, 8> kDownloadDateRangeNames{{
    {DownloadDateRange::allTime, "allTime"},
    {DownloadDateRange::today, "today"},
    {DownloadDateRange::yesterday, "yesterday"},
    {DownloadDateRange::last7Days, "last7Days"},
    {DownloadDateRange::last30Days, "last30Days"},
    {DownloadDateRange::last90Days, "last90Days"},
    {DownloadDateRange::last6Months, "last6Months"},
    {DownloadDateRange::last12Months, "last12Months"},
}};

inline QString name(FilterTab v) { return enumName(kFilterTabNames, v); }
inline QString name(SortOption v) { return enumName(kSortOptionNames, v); }
inline QString name(WatchFilter v) { return enumName(kWatchFilterNames, v); }
inline QString name(DownloadDateRange v) { return enumName(kDownloadDateRangeNames, v); }

// Text keys of the values' display texts.
QString displayNameKey(SortOption option);
QString displayNameKey(WatchFilter filter);
QString displayNameKey(DownloadDateRange range);
// The translated texts of those keys.
QString displayName(SortOption option);
QString displayName(WatchFilter filter);
QString displayName(DownloadDateRange range);

// The creation times a range keeps, measured at now (local time): today and yesterday count from
// local midnight, the others back from now by a fixed number of seconds. from: at or after it;
// before: strictly before it.
struct DownloadDateBounds {
    std::optional<QDateTime> from;
    std::optional<QDateTime> before;
};
DownloadDateBounds dateBounds(DownloadDateRange range, const QDateTime& now = QDateTime::currentDateTime());
// Whether a creation time passes the range, measured at now.
bool containsTimestamp(DownloadDateRange range, const QDateTime& time, const QDateTime& now = QDateTime::currentDateTime());

// The user's narrowing and ordering of the download list.
struct FilterState {
    FilterTab selectedTab = FilterTab::all;
    std::optional<VideoPlatform> selectedPlatform;
    bool isPlatformExpanded = false;
    SortOption sortOption = SortOption::dateNewest;
    QString searchQuery;
    QSet<DownloadStatus> statusFilters;
    QSet<QString> selectedTags;
    WatchFilter watchFilter = WatchFilter::all;
    DownloadDateRange dateRange = DownloadDateRange::allTime;

    bool operator==(const FilterState&) const = default;
    // The tab and the sort order never count; a search text of blanks does.
    bool hasActiveFilters() const;
    QString toString() const;
};

size_t qHash(const FilterState& state, size_t seed = 0);

} // namespace tarvo
