#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tarvo {

// The group ids a download's playlistId holds, and how every part tells them apart. Every test
// trims its input first.

// "batch_" + id, as given.
QString batchDownloadGroupId(const QString& id);
bool isBatchDownloadGroupId(const QString& id);
// "yt_" followed by at least one more character.
bool isYouTubeSourcePlaylistId(const QString& id);
// A YouTube source playlist id carrying a selection suffix.
bool isSourcePlaylistSelectionId(const QString& id);
// Any non-empty text, "__sel_" and 16 lower-case hexadecimal digits.
bool isSourceExecutionGroupId(const QString& id);
bool isDownloadSourceGroupId(const QString& id);
// The source playlist id in front of the last selection suffix; none when there is none.
std::optional<QString> stableSourceIdForSelection(const QString& id);
// A YouTube source playlist id without its selection suffix.
QString canonicalYouTubeSourcePlaylistId(const QString& id);
// The group id of one selection of a source playlist: the same URLs in the same order always give
// the same id, another selection another one. An id that already names a selection is kept.
QString sourcePlaylistSelectionId(const QString& sourcePlaylistId, const QStringList& urls);

} // namespace tarvo
