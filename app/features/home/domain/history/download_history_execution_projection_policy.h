#pragma once

#include "features/downloads/domain/entities/download_entity.h"
#include "features/youtube_playlist/domain/entities/playlist_execution_session.h"

#include <QHash>
#include <QList>
#include <QSet>

namespace tarvo {

struct DownloadHistoryExecutionProjection {
    // The downloads that keep rows of their own, in the given order.
    QList<DownloadEntity> visibleDownloads;
    // Executions whose row stands for their downloads, in the given order.
    QList<PlaylistExecutionSession> groupExecutions;
    // Item-projected executions that still need a row of their own, in the given order.
    QList<PlaylistExecutionSession> itemExecutions;
    // Each execution's outputs among the downloads, without those being deleted.
    QHash<QString, QList<DownloadEntity>> downloadsByExecutionId;
};

// Which downloads and executions get rows when the list is built in memory rather than paged
// from the database: the same rules as the history's statements.
class DownloadHistoryExecutionProjectionPolicy {
public:
    static DownloadHistoryExecutionProjection project(const QList<DownloadEntity>& downloads,
                                                      const QList<PlaylistExecutionSession>& executions,
                                                      const QSet<QString>& executionOwnedItemRowIds = {},
                                                      const QSet<qint64>& pendingDeletionIds = {});
};

} // namespace tarvo
