/*
 * Supplies the display texts, date limits and value semantics behind the download list's filter
 * state. Display names go through a text key and then the translation lookup. Date ranges become
 * optional bounds measured at a given moment, and containsTimestamp tests a time against them.
 * Equality, hash and text form of the state cover the same fields, and both the hash and the text
 * are made independent of the order in which the sets are walked.
 */
#include "features/downloads/domain/entities/download_filter_state.h"

#include "core/l10n/localization.h"

#include <QStringList>

#include <algorithm>

namespace tarvo {

// The key is built from the enumerator's name, so renaming an entry in the name table also changes
// which translation is looked up.
QString displayNameKey(SortOption option) { return QStringLiteral("sort.") + name(option); }

QString displayNameKey(WatchFilter filter)
{
    switch (filter) {
    case WatchFilter::all: return QStringLiteral("watchStatus.filterAll");
    case WatchFilter::watched: return QStringLiteral("watchStatus.filterWatched");
    case WatchFilter::watching: return QStringLiteral("watchStatus.filterWatching");
    case WatchFilter::unwatched: return QStringLiteral("watchStatus.filterUnwatched");
    }
    return QString();
}

QString displayNameKey(DownloadDateRange range)
{
    switch (range) {
    case DownloadDateRange::allTime: return QStringLiteral("activityCenter.dateAllTime");
    case DownloadDateRange::today: return QStringLiteral("activityCenter.dateToday");
    case DownloadDateRange::yesterday: return QStringLiteral("activityCenter.yesterday");
    case DownloadDateRange::last7Days: return QStringLiteral("activityCenter.dateLast7Days");
    case DownloadDateRange::last30Days: return QStringLiteral("activityCenter.dateLast30Days");
    case DownloadDateRange::last90Days: return QStringLiteral("activityCenter.dateLast90Days");
    case DownloadDateRange::last6Months: return QStringLiteral("activityCenter.dateLast6Months");
    case DownloadDateRange::last12Months: return QStringLiteral("activityCenter.dateLast12Months");
    }
    return QString();
}

QString displayName(SortOption option) { return l10n(displayNameKey(option)); }
QString displayName(WatchFilter filter) { return l10n(displayNameKey(filter)); }
QString displayName(DownloadDateRange range) { return l10n(displayNameKey(range)); }

// With now at 10 May 15:00, yesterday runs from 9 May 00:00 up to 10 May 00:00, and last7Days
// starts at 3 May 15:00, as 604800 is 7 times 86400 seconds. Six months count as 180 days and
// twelve as 365. Only yesterday has an upper bound, so a time later than now passes the other
// ranges.
DownloadDateBounds dateBounds(DownloadDateRange range, const QDateTime& now)
{
    const QDateTime midnight = QDateTime(now.date(), QTime(0, 0), now.timeSpec());
    auto back = [&](qint64 seconds) { return DownloadDateBounds{now.addSecs(-seconds), std::nullopt}; };
    switch (range) {
    case DownloadDateRange::allTime: return {};
    case DownloadDateRange::today: return {midnight, std::nullopt};
    case DownloadDateRange::yesterday: return {midnight.addSecs(-86400), midnight};
    case DownloadDateRange::last7Days: return back(604800);
    case DownloadDateRange::last30Days: return back(2592000);
    case DownloadDateRange::last90Days: return back(7776000);
    case DownloadDateRange::last6Months: return back(15552000);
    case DownloadDateRange::last12Months: return back(31536000);
    }
    return {};
}

bool containsTimestamp(DownloadDateRange range, const QDateTime& time, const QDateTime& now)
{
    const DownloadDateBounds bounds = dateBounds(range, now);
    // A missing bound lets everything through on its side. The upper bound is exclusive, so a time
    // of exactly midnight belongs to today and not to yesterday as well.
    return (!bounds.from || time >= *bounds.from) && (!bounds.before || time < *bounds.before);
}

bool FilterState::hasActiveFilters() const
{
    // Whether the platform list is expanded does not count either, as it narrows nothing.
    return !searchQuery.isEmpty() || !statusFilters.isEmpty() || selectedPlatform.has_value() || !selectedTags.isEmpty() ||
           watchFilter != WatchFilter::all || dateRange != DownloadDateRange::allTime;
}

QString FilterState::toString() const
{
    QStringList statuses;
    for (DownloadStatus s : statusFilters)
        statuses << toDbString(s);
    // A QSet has no fixed iteration order, so sorting is what gives equal states the same text.
    std::sort(statuses.begin(), statuses.end());
    QStringList tags(selectedTags.begin(), selectedTags.end());
    std::sort(tags.begin(), tags.end());
    // All nine values go into a single arg call, which replaces them in one pass; a search text
    // holding "%1" is therefore not taken for a placeholder.
    return QStringLiteral("FilterState(selectedTab: %1, selectedPlatform: %2, isPlatformExpanded: %3, sortOption: %4, "
                          "searchQuery: %5, statusFilters: {%6}, selectedTags: {%7}, watchFilter: %8, dateRange: %9)")
        .arg(name(selectedTab), selectedPlatform ? videoPlatformName(*selectedPlatform) : QStringLiteral("null"),
             isPlatformExpanded ? QStringLiteral("true") : QStringLiteral("false"), name(sortOption), searchQuery,
             statuses.join(QStringLiteral(", ")), tags.join(QStringLiteral(", ")), name(watchFilter), name(dateRange));
}

// Has to stay in step with operator==: equal states must give equal hashes, so a field left out of
// the comparison must also leave this function.
size_t qHash(const FilterState& state, size_t seed)
{
    size_t statuses = 0;
    // XOR gives the same result in any order, which matters because equal sets may be walked
    // differently. The global qHash is named explicitly since the overload in this namespace hides
    // it for a plain int.
    for (DownloadStatus s : state.statusFilters)
        statuses ^= ::qHash(int(s)) * 0x9e3779b97f4a7c15ULL;
    size_t tags = 0;
    for (const QString& t : state.selectedTags)
        tags ^= ::qHash(t);
    // No platform is hashed as -1, to keep it apart from a platform whose value is 0.
    return qHashMulti(seed, int(state.selectedTab), state.selectedPlatform ? int(*state.selectedPlatform) : -1,
                      state.isPlatformExpanded, int(state.sortOption), state.searchQuery, statuses, tags,
                      int(state.watchFilter), int(state.dateRange));
}

} // namespace tarvo
