#pragma once

#include "features/downloads/domain/entities/download_filter_state.h"
#include "features/home/domain/download_history_query.h"

#include <QDateTime>
#include <QSet>

namespace tarvo {

// The paged history's first-page query for the download list's filter: the tab's scope, the
// search text, statuses, platform, tags, watch filter (with the downloads that have watch
// progress), the creation-time bounds of the date range measured at now, and the sort order.
DownloadHistoryQuery downloadHistoryQueryFor(const FilterState& filter, const QSet<qint64>& downloadIdsWithProgress = {},
                                             const QDateTime& now = QDateTime::currentDateTime());

} // namespace tarvo
