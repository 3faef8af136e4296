#pragma once

#include "features/downloads/domain/entities/download_entity.h"
#include "features/home/domain/history/download_history_query.h"
#include "features/youtube_playlist/domain/entities/playlist_execution_session.h"

#include <QList>

#include <optional>

namespace tarvo {

// One row of the history: a single download, a group of downloads, or an execution.
struct DownloadHistoryEntry {
    QString entryKey;
    DownloadHistoryEntryKind kind = DownloadHistoryEntryKind::download;
    QDateTime sortDate;
    DownloadHistoryEntrySummary summary;
    std::optional<DownloadEntity> representative;
    std::optional<QString> groupId;
    std::optional<QString> title;
    std::optional<PlaylistExecutionSession> execution;
    std::optional<PlaylistExecutionHistorySummary> executionSummary;

    bool operator==(const DownloadHistoryEntry&) const = default;
};

// At most 60 entries; the cursor is set only when a further page exists.
struct DownloadHistoryPage {
    QList<DownloadHistoryEntry> entries;
    bool hasMore = false;
    std::optional<int> matchingCount;
    std::optional<DownloadHistoryCursor> nextCursor;
    DownloadHistoryRevision revision;
};

// At most 200 member downloads of one entry.
struct DownloadHistoryMemberPage {
    QList<DownloadEntity> downloads;
    bool hasMore = false;
    std::optional<DownloadHistoryMemberCursor> nextCursor;
};

// Shown entries re-read in place, and the revision read after them.
struct DownloadHistoryLifecyclePatch {
    QList<DownloadHistoryEntry> entries;
    DownloadHistoryRevision revision;
};

} // namespace tarvo
