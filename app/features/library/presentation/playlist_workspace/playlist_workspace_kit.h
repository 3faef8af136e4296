#pragma once

// What the playlist workspace's pages share: their texts, plain labels and the message of an empty
// or failed list.
#include "core/l10n/l10n.h"
#include "features/library/presentation/playlist_workspace/playlist_library_controllers.h"

#include <QDateTime>

#include <optional>

class QLabel;
class QPushButton;
class QWidget;

namespace tarvo {

// "01:05", "1:02:05".
QString playlistDurationText(qint64 seconds);
// "Today, 9:05" within 24 hours of now, else "2026-03-07".
QString playlistUpdatedText(const QDateTime& updatedAt, const QDateTime& now);
// "3 items  ·  01:05", with "  ·  2 unavailable" when some are.
QString playlistMetadataText(const PlaylistOverviewItem& item);
// A row's platform as the user reads it: a stored platform by its name in the language shown (the
// stored "unknown" too), any other text as it is, and "Unknown" without one.
QString playlistPlatformText(const std::optional<QString>& platform);

} // namespace tarvo

namespace tarvo::playlist_workspace {

QString wx(const QString& key, const TrNamedArgs& named = {});
QLabel* plainLabel(const QString& text, QWidget* parent);
// A centred message with its icon, its text and one action below.
QWidget* playlistMessageView(QWidget* parent, QLabel*& text, QPushButton*& button);
// The message's icon: the playlist-add icon for an empty list, the error icon for a failure.
void setPlaylistMessageIcon(QLabel* text, bool failure);

} // namespace tarvo::playlist_workspace
