#pragma once

#include "features/downloads/domain/entities/download_entity.h"
#include "features/downloads/domain/entities/download_list.h"
#include "features/downloads/domain/entities/playlist_session.h"
#include "features/home/domain/history/download_history_entry.h"
#include "features/youtube_playlist/domain/entities/playlist_execution_session.h"
#include "core/utils/shared_value.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

namespace tarvo {

enum class GroupedItemKind { batch, ytSourcePlaylist, userPlaylist, imageCarousel, tiktokPost };
// "GroupedItemKind." and the value name.
QString groupedItemKindName(GroupedItemKind kind);

enum class ExtractionProvisionalPhase { resolving, extracting, handoff };
QString extractionProvisionalPhaseName(ExtractionProvisionalPhase phase);

// One download: the record the queue shares, never a copy of it (a list of 100,000 rows is rebuilt
// on every filter change).
struct SingleItem {
    SingleItem() : record(std::make_shared<const DownloadEntity>()) {}
    SingleItem(DownloadList::Record shared) : record(std::move(shared)) {} // NOLINT(google-explicit-constructor)
    SingleItem(DownloadEntity d) : record(std::make_shared<const DownloadEntity>(std::move(d))) {} // NOLINT
    const DownloadEntity& download() const { return *record; }
    bool operator==(const SingleItem& other) const { return record == other.record || *record == *other.record; }

    DownloadList::Record record;
};

// Several downloads shown as one row. A row from a history page holds only the entry's
// representative; the counts then come from the summary.
struct GroupedItem {
    QList<DownloadEntity> downloads;
    std::optional<QString> title;
    QString groupId;
    GroupedItemKind kind = GroupedItemKind::batch;
    // Shared: rare, large, and a row of every kind is as large as the largest kind.
    SharedOptional<PlaylistSession> session;
    SharedOptional<DownloadHistoryEntrySummary> summary;
    // Shared rather than held: a row is copied often, and the entry is large.
    std::shared_ptr<const DownloadHistoryEntry> entry;

    bool operator==(const GroupedItem& other) const
    {
        return downloads == other.downloads && title == other.title && groupId == other.groupId && kind == other.kind &&
               session == other.session && summary == other.summary &&
               (entry == other.entry || (entry && other.entry && *entry == *other.entry));
    }

    const DownloadEntity& first() const { return downloads.first(); }
    int count() const;
    int expectedCount() const;
    int preparationProcessedCount() const;
    int failedCount() const;
    int processedCount() const;
    DownloadStatus aggregateStatus() const;

private:
    // The session's failures that have no failed member of their own.
    int sessionOnlyFailures() const;
};

struct PlaylistSessionItem {
    PlaylistSession session;
    QList<DownloadEntity> downloads;
    bool operator==(const PlaylistSessionItem&) const = default;

    QString groupId() const;
    GroupedItemKind kind() const;
};

struct PlaylistExecutionListItem {
    // Shared, as GroupedItem's session: an execution is ten times the size of a download row.
    SharedValue<PlaylistExecutionSession> session;
    QList<DownloadEntity> downloads;
    SharedOptional<PlaylistExecutionHistorySummary> summary;
    bool operator==(const PlaylistExecutionListItem&) const = default;
};

struct ExtractionProvisionalItem {
    QString url;
    std::optional<QString> title;
    std::optional<QString> thumbnail;
    std::optional<QString> uploader;
    ExtractionProvisionalPhase phase = ExtractionProvisionalPhase::resolving;
    bool operator==(const ExtractionProvisionalItem&) const = default;
};

// One row of the download list: a closed family of five kinds. Rows never change; the list
// builds new ones whenever its inputs change.
using DownloadListItem =
    std::variant<SingleItem, GroupedItem, PlaylistSessionItem, PlaylistExecutionListItem, ExtractionProvisionalItem>;

// The key under which the list keeps a row's focus and scroll place across pages and updates.
QString downloadListItemIdentity(const DownloadListItem& item);

// A row's identity in a form that costs no allocation for a plain download row (the bulk of a list
// of 100,000): the download's id, or for any other row its identity text.
struct DownloadListRowKey {
    qint64 downloadId = -1;
    QString text;

    bool isDownload() const { return text.isNull(); }
    // The identity text ("download_<id>" for a download row).
    QString identity() const;
    static DownloadListRowKey fromIdentity(const QString& identity);
    bool operator==(const DownloadListRowKey& other) const
    {
        return downloadId == other.downloadId && text == other.text;
    }
};
inline size_t qHash(const DownloadListRowKey& key, size_t seed = 0)
{
    return key.isDownload() ? ::qHash(key.downloadId, seed) : ::qHash(key.text, seed);
}
DownloadListRowKey downloadListItemKey(const DownloadListItem& item);
// The downloads a row stands for (none for a provisional row).
QList<DownloadEntity> downloadListItemDownloads(const DownloadListItem& item);
// "source:", "user:" or "batch:" and the group id, for rows that open as a playlist.
std::optional<QString> downloadListItemPlaylistKey(const DownloadListItem& item);

// A YouTube source playlist id without its selection suffix ("__sel_..."); any other id as it is.
QString canonicalSourcePlaylistId(const QString& id);

QList<DownloadListItem> buildPagedDownloadListItems(const QList<DownloadHistoryEntry>& entries);
QList<DownloadEntity> downloadsFromHistoryEntries(const QList<DownloadHistoryEntry>& entries);
QList<DownloadEntity> selectableDownloadsFromHistoryEntries(const QList<DownloadHistoryEntry>& entries);
// Rows for item executions that started but do not show in the history yet.
QList<DownloadListItem> buildPendingExecutionItems(const QList<PlaylistExecutionSession>& sessions,
                                                   const QList<DownloadEntity>& downloads, const QDateTime& now);

} // namespace tarvo
