#pragma once

#include "features/downloads/domain/entities/download_filter_state.h"
#include "features/home/domain/history/download_history_query.h"

#include <QDateTime>
#include <QObject>
#include <QSet>

#include <functional>

namespace tarvo {

class DownloadHistoryController;

// The paged history's first-page query for the download list's filter: the tab's scope, the
// search text, statuses, platform, tags, watch filter (with the downloads that have watch
// progress), the creation-time bounds of the date range measured at now, and the sort order.
DownloadHistoryQuery downloadHistoryQueryFor(const FilterState& filter, const QSet<qint64>& downloadIdsWithProgress = {},
                                             const QDateTime& now = QDateTime::currentDateTime());

// The history query of the current list filter, rebuilt on each filter change. The downloads with
// watch progress are read only then: a saved watch position alone does not make a new query.
class DownloadHistoryQuerySource : public QObject {
    Q_OBJECT
public:
    using DownloadIdsWithProgress = std::function<QSet<qint64>()>;

    explicit DownloadHistoryQuerySource(const FilterState& filter, DownloadIdsWithProgress idsWithProgress = {},
                                        QObject* parent = nullptr);

    const DownloadHistoryQuery& query() const { return m_query; }
    // Rebuilds the query; announces it when it differs from the current one in anything the
    // history compares.
    void setFilter(const FilterState& filter);

Q_SIGNALS:
    void queryChanged(const tarvo::DownloadHistoryQuery& query);

private:
    DownloadHistoryQuery build(const FilterState& filter) const;

    DownloadIdsWithProgress m_idsWithProgress;
    DownloadHistoryQuery m_query;
};

// The controller takes the source's current query at once and every later one once typing pauses
// (a change of the search text alone waits), for as long as both live.
void followHistoryQueries(DownloadHistoryController& controller, DownloadHistoryQuerySource& source);

} // namespace tarvo
