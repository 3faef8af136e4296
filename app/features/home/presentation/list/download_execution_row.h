#pragma once

#include "features/home/presentation/list/download_row_painter.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QMenu;
class QPainter;
class QWidget;

namespace tarvo {

// One line for an execution's state, control and item counts.
QString playlistExecutionStatusText(const PlaylistExecutionSession& session, int cancelled, int completed, int failed,
                                    const std::optional<PlaylistExecutionHistorySummary>& summary);
// "3 audio files", "3 images" or "3 videos", by what the downloads are.
QString playlistExecutionMediaLabel(const QList<DownloadEntity>& downloads, int count);
// Up to three distinct pictures of an execution, the representative first.
QStringList playlistExecutionThumbnails(const QList<DownloadEntity>& downloads, const std::optional<QString>& sessionThumbnail,
                                        const std::optional<QString>& fallback);
// The status line's icon of a single-item execution: recovering, checking, missed, waiting or
// downloading.
QString sourceExecutionStatusIcon(const std::optional<PlaylistExecutionHistorySummary>& summary);
// The detail under a single-item execution: its error's title, the incomplete-start warning or
// the scheduled start; empty when none applies. error is set when the text is an error's.
QString sourceExecutionDetailText(const PlaylistExecutionSession& session,
                                  const std::optional<PlaylistExecutionHistorySummary>& summary, bool* error = nullptr);
// What hovering a single item's detail column says: the failure's hint, else the detail itself;
// nothing where the column shows nothing.
QString sourceExecutionDetailTooltip(const PlaylistExecutionSession& session,
                                     const std::optional<PlaylistExecutionHistorySummary>& summary);

// The mark of the site an execution row's source is on: a single item's always, a playlist's when
// its platform is unknown; none where the platform's icon stands alone.
std::optional<QString> playlistExecutionSiteIcon(const PlaylistExecutionListItem& item);

// What an execution row can offer, from its counts and downloads.
struct PlaylistExecutionRowFacts {
    bool canRetry = false;
    bool canPlay = false;
    bool canOpenFolder = false;
    // A single item whose failure a sign-in resolves, with a retry to run after it.
    bool offersSignIn = false;
    bool operator==(const PlaylistExecutionRowFacts&) const = default;
};
PlaylistExecutionRowFacts playlistExecutionRowFacts(const PlaylistExecutionListItem& item, bool hasRetryHandler);

// The execution actions menu's entries in order; none stands for the divider.
QList<std::optional<PlaylistExecutionAction>> playlistExecutionMenuEntries(const PlaylistExecutionSession& session,
                                                                           const PlaylistExecutionRowFacts& facts);
QString playlistExecutionActionLabel(PlaylistExecutionAction action, const PlaylistExecutionSession& session);
// Each entry's object name is "playlist-execution-action-", the id, "-" and the action's name.
QMenu* buildPlaylistExecutionActionsMenu(const PlaylistExecutionSession& session, const PlaylistExecutionRowFacts& facts,
                                         std::function<void(PlaylistExecutionAction)> onSelected, QWidget* parent);

// The rows of playlist and source executions: the thumbnail stack or the item's picture, the
// title, the status line and the open chevron.
class DownloadExecutionRowPainter {
public:
    DownloadExecutionRowPainter() = delete;
    static DownloadRowLayout layout(const QRectF& rect, const PlaylistExecutionListItem& item, const DownloadRowState& state);
    static void paint(QPainter& painter, const QRectF& rect, const PlaylistExecutionListItem& item, const DownloadRowState& state);
    // The title and status a row is read out as.
    static QString semanticsLabel(const PlaylistExecutionListItem& item);
};

} // namespace tarvo
