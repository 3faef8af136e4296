#pragma once

#include "features/downloads/domain/entities/download_list.h"
#include "features/youtube_playlist/domain/entities/playlist_execution_item.h"
#include "features/youtube_playlist/domain/entities/playlist_execution_session.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace tarvo {

// What the execution detail dialog reads from an execution's items and the queue's downloads; no
// widgets.
namespace execution_detail_rules {

// The item's downloads, each once: its list, then its single id when that is not in the list.
QList<qint64> downloadIdsFor(const PlaylistExecutionItem& item);
// A placeholder may be selected for deletion in these states only.
bool isPlaceholderDeletable(const PlaylistExecutionItem& item);
// The text key of an item's status.
QString itemLabelKey(const PlaylistExecutionItem& item);
QString plannedFolderLabel(const PlaylistExecutionSession& session);
// The queue's downloads of each item by its video id, through one id map of the queue.
QHash<QString, QList<DownloadEntity>> liveDownloadsOfItems(const QList<PlaylistExecutionItem>& items,
                                                           const DownloadList& downloads);
// The TikTok post an item's downloads make one grouped card of: two or more downloads whose
// posts' keys, where set, are one and the same.
std::optional<QString> groupedPostKey(const QList<DownloadEntity>& downloads);

} // namespace execution_detail_rules

} // namespace tarvo
