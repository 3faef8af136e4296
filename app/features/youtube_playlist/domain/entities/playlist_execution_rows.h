#pragma once

#include "core/database/schema_tables.h"
#include "features/youtube_playlist/domain/entities/playlist_execution_item.h"
#include "features/youtube_playlist/domain/entities/playlist_execution_session.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tarvo {

// The records as the execution tables' rows hold them. Stored JSON that cannot be read never
// fails a read: lists fall back to empty, download ids to those that could be read.
PlaylistExecutionSession playlistExecutionSessionFromRow(const db::PlaylistExecutionSessionRow& row);
PlaylistExecutionItem playlistExecutionItemFromRow(const db::PlaylistExecutionItemRow& row);

// The string elements of a JSON array text, in order; empty for anything else.
QStringList decodePlaylistExecutionIdList(const std::optional<QString>& json);
// NULL for an empty list, else its JSON array text.
std::optional<QString> encodePlaylistExecutionIdList(const QStringList& ids);
// download_id when positive, then the positive integers of download_ids_json, each once.
QList<qint64> decodePlaylistExecutionDownloadIds(const std::optional<qint64>& downloadId,
                                                 const std::optional<QString>& downloadIdsJson);
QString encodePlaylistExecutionDownloadIds(const QList<qint64>& ids);

} // namespace tarvo
