#pragma once

#include "features/downloads/domain/entities/download_entity.h"
#include "features/downloads/domain/entities/download_list.h"
#include "features/downloads/domain/repositories/download_progress_source.h"

#include <QList>

#include <functional>
#include <optional>

namespace tarvo {

// What the browser's download bar shows: every active download of the program, whatever started
// it, with its live counters, and the order the user gave them.
class BrowserActiveDownloads {
public:
    static constexpr qsizetype kMaxRows = 5;

    using LiveCounters = std::function<std::optional<DownloadProgressSnapshot>(qint64 downloadId)>;

    // The active downloads in list order, each with the live bytes and speed when there are some.
    static QList<DownloadEntity> of(const DownloadList& downloads, const LiveCounters& live);
    static qint64 totalSpeed(const QList<DownloadEntity>& active);
    // The display order: ids that left are dropped, new ones appended in list order.
    static QList<qint64> merged(QList<qint64> order, const QList<DownloadEntity>& active);
    // The first rows of the order that are active.
    static QList<qint64> visible(const QList<qint64>& order, const QList<DownloadEntity>& active);
    // visible reordered by the user, written back into order at the places that hold visible ids.
    static QList<qint64> reordered(QList<qint64> order, const QList<qint64>& visibleNow);
    // The first download of next, in list order, that failed after being active in previous.
    static std::optional<DownloadEntity> failedAfterActive(const DownloadList& previous, const DownloadList& next);
    // Post-processing, merging, remuxing or converting.
    static bool isProcessing(DownloadStatus status);
};

} // namespace tarvo
