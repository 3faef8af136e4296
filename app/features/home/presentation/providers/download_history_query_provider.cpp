/*
 * Translates the download list's filter state into the strings and sets of a history query, taking
 * the progress ids and the current time as arguments rather than fetching them.
 */
#include "features/home/presentation/providers/download_history_query_provider.h"

namespace tarvo {

DownloadHistoryQuery downloadHistoryQueryFor(const FilterState& filter, const QSet<qint64>& downloadIdsWithProgress,
                                             const QDateTime& now)
{
    DownloadHistoryQuery query;
    // The repository trims the text itself.
    query.search = filter.searchQuery;
    switch (filter.selectedTab) {
    case FilterTab::video: query.scope = QStringLiteral("video"); break;
    case FilterTab::audio: query.scope = QStringLiteral("audio"); break;
    case FilterTab::image: query.scope = QStringLiteral("image"); break;
    // The playlist tab has no scope of its own here and queries the same as all.
    case FilterTab::all:
    case FilterTab::playlist: query.scope = QStringLiteral("all"); break;
    }
    for (DownloadStatus status : filter.statusFilters)
        query.statuses.insert(toDbString(status));
    // With no platform chosen, the query keeps its default.
    if (filter.selectedPlatform)
        query.platform = videoPlatformName(*filter.selectedPlatform);
    query.tags = filter.selectedTags;
    query.watchFilter = name(filter.watchFilter);
    query.downloadIdsWithProgress = downloadIdsWithProgress;
    // Both bounds come from one call, so they are measured from the same now.
    const DownloadDateBounds bounds = dateBounds(filter.dateRange, now);
    query.createdFrom = bounds.from;
    query.createdBefore = bounds.before;
    query.sort = name(filter.sortOption);
    return query;
}

} // namespace tarvo
