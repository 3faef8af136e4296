/*
 * Turns the download list's filter state into the query the paged history runs, and passes each
 * new query on to the history controller. A source object holds the current query. A filter change
 * rebuilds it, and the result is stored and announced only if the controller's own comparison
 * finds a difference. The connecting function hands over the current query first, then forwards
 * the announced ones.
 */
#include "features/home/presentation/history/download_history_query_provider.h"

#include "features/home/presentation/history/download_history_controller.h"

#include <QPointer>

namespace tarvo {

DownloadHistoryQuery downloadHistoryQueryFor(const FilterState& filter, const QSet<qint64>& downloadIdsWithProgress,
                                             const QDateTime& now)
{
    DownloadHistoryQuery query;
    // The repository trims the text itself.
    query.search = filter.searchQuery;
    // The playlist tab has no scope of its own here and asks for the same records as the tab for
    // everything.
    switch (filter.selectedTab) {
    case FilterTab::video: query.scope = QStringLiteral("video"); break;
    case FilterTab::audio: query.scope = QStringLiteral("audio"); break;
    case FilterTab::image: query.scope = QStringLiteral("image"); break;
    case FilterTab::all:
    case FilterTab::playlist: query.scope = QStringLiteral("all"); break;
    }
    for (DownloadStatus status : filter.statusFilters)
        query.statuses.insert(toDbString(status));
    if (filter.selectedPlatform)
        query.platform = videoPlatformName(*filter.selectedPlatform);
    query.tags = filter.selectedTags;
    query.watchFilter = name(filter.watchFilter);
    query.downloadIdsWithProgress = downloadIdsWithProgress;
    const DownloadDateBounds bounds = dateBounds(filter.dateRange, now);
    query.createdFrom = bounds.from;
    query.createdBefore = bounds.before;
    query.sort = name(filter.sortOption);
    return query;
}

// The initialiser of m_query calls build(), which reads m_idsWithProgress, so that member has to
// stay declared before m_query.
DownloadHistoryQuerySource::DownloadHistoryQuerySource(const FilterState& filter, DownloadIdsWithProgress idsWithProgress,
                                                       QObject* parent)
    : QObject(parent), m_idsWithProgress(std::move(idsWithProgress)), m_query(build(filter))
{
}

DownloadHistoryQuery DownloadHistoryQuerySource::build(const FilterState& filter) const
{
    // Without a callback the set is empty. The time is left to its default, so each build measures
    // the date range from the current moment.
    return downloadHistoryQueryFor(filter, m_idsWithProgress ? m_idsWithProgress() : QSet<qint64>{});
}

void DownloadHistoryQuerySource::setFilter(const FilterState& filter)
{
    DownloadHistoryQuery next = build(filter);
    if (DownloadHistoryController::sameQuery(m_query, next))
        return;
    // Stored before the signal, so a slot that calls query() already sees the new value.
    m_query = std::move(next);
    Q_EMIT queryChanged(m_query);
}

void followHistoryQueries(DownloadHistoryController& controller, DownloadHistoryQuerySource& source)
{
    QPointer<DownloadHistoryController> guard(&controller);
    // The signal reports only changes, so the query that exists now has to be passed by hand.
    controller.updateQuery(source.query(), false);
    QObject::connect(&source, &DownloadHistoryQuerySource::queryChanged, &controller,
                     [guard](const DownloadHistoryQuery& query) {
                         if (guard)
                             guard->updateQuery(query, true);
                     });
}

} // namespace tarvo
