#pragma once

#include "features/downloads/domain/entities/download_status.h"
#include "features/youtube_playlist/domain/entities/playlist_execution_item.h"
#include "features/youtube_playlist/domain/entities/playlist_execution_session.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace tarvo {

struct DownloadEntity;

// Everything needed to accept a new execution.
struct PlaylistExecutionCommand {
    QString id;
    std::optional<QString> sourcePlaylistId;
    QString sourceUrl;
    QString title;
    std::optional<QString> thumbnail;
    std::optional<QString> uploader;
    std::optional<qint64> reportedTotal;
    PlaylistExecutionSelectionMode selectionMode = PlaylistExecutionSelectionMode::explicitIds;
    QStringList selectedVideoIds;
    QStringList excludedVideoIds;
    QString defaultPresetJson;
    std::optional<QString> presetByVideoIdJson;
    bool createFolder = false;
    bool createPlayerPlaylist = false;
    std::optional<qint64> acceptedItemLimit;
    std::optional<QString> resolvedCollectionId;
    std::optional<QString> destinationPath;
    std::optional<QString> requestedCollectionName;
    std::optional<QString> requestedPlayerPlaylistName;
    std::optional<QString> batchSubmissionId;

    bool operator==(const PlaylistExecutionCommand&) const = default;
};

// One item the enumeration writes.
struct PlaylistExecutionItemSeed {
    QString videoId;
    QString canonicalUrl;
    qint64 position = 0;
    std::optional<QString> title;
    std::optional<QString> author;
    std::optional<QString> thumbnail;
    std::optional<QString> flatMetadataJson;

    bool operator==(const PlaylistExecutionItemSeed&) const = default;
};

struct PlaylistEnumerationResult {
    QList<PlaylistExecutionItemSeed> seeds;
    // Listing entries or selected ids that could not be used.
    int warningCount = 0;

    bool operator==(const PlaylistEnumerationResult&) const = default;
};

enum class PlaylistMaterializationOutcome { queued, deferred, awaitingChoice, paused, skipped, failed, cancelled };

// What the home screen made of one item.
struct PlaylistMaterializationResult {
    PlaylistMaterializationOutcome outcome = PlaylistMaterializationOutcome::failed;
    QList<qint64> downloadIds;
    std::optional<qint64> downloadId;
    std::optional<QString> errorMessage;

    QList<qint64> linkedDownloadIds() const
    {
        if (!downloadIds.isEmpty())
            return downloadIds;
        if (downloadId)
            return {*downloadId};
        return {};
    }
};

// The key of one page of an execution's items.
struct PlaylistExecutionPageRequest {
    QString executionId;
    int offset = 0;
    int limit = 0;

    bool operator==(const PlaylistExecutionPageRequest&) const = default;
};

inline size_t qHash(const PlaylistExecutionPageRequest& r, size_t seed = 0)
{
    return qHashMulti(seed, r.executionId, r.offset, r.limit);
}

struct PlaylistExecutionCancellationSummary {
    int itemCount = 0;
    int completedCount = 0;
    int cancellableCount = 0;

    bool operator==(const PlaylistExecutionCancellationSummary&) const = default;
};

// What an item retry leaves to the caller: downloads to retry through the queue, and the number
// of items put back for a new preparation or re-armed for live watch.
struct PlaylistExecutionRetryBatch {
    QList<qint64> downloadIds;
    int preparationCount = 0;
    int liveWatchCount = 0;

    bool operator==(const PlaylistExecutionRetryBatch&) const = default;

    int total() const { return preparationCount + int(downloadIds.size()) + liveWatchCount; }
    static const PlaylistExecutionRetryBatch& empty();
};

struct PlaylistExecutionItemRemovalResult {
    QSet<QString> removedVideoIds;
    QSet<QString> retainedVideoIds;

    bool operator==(const PlaylistExecutionItemRemovalResult&) const = default;
    static const PlaylistExecutionItemRemovalResult& empty();
};

// Which linked downloads a removal stops first and which it deletes.
struct PlaylistRemovalPlan {
    QList<qint64> downloadIdsToCancel;
    QList<qint64> downloadIdsToDelete;

    bool operator==(const PlaylistRemovalPlan&) const = default;

    static PlaylistRemovalPlan build(const QHash<qint64, DownloadEntity>& downloads, const QList<qint64>& downloadIds);
};

// The item state a download's stored status stands for.
PlaylistExecutionItemState playlistExecutionItemStateForDownloadStatus(DownloadStatus status);
// One state for an item from the states of its downloads: one still working keeps it in flight.
PlaylistExecutionItemState deriveAggregateDownloadState(const QList<PlaylistExecutionItemState>& states);
// The end state of an execution whose items have all ended.
PlaylistExecutionState deriveTerminalExecutionState(const QList<PlaylistExecutionItemState>& states);

} // namespace tarvo
