#pragma once

#include "features/home/presentation/list/download_row_painter.h"

#include <QString>

#include <optional>

class QPainter;

namespace tarvo {

// What a row for work without a download record shows: a link being analysed, or a batch whose
// downloads do not exist yet. Both share one body; its only control is cancel.
struct ProvisionalRowContent {
    QString title;
    // Blank: no second line and no gap for it.
    QString secondary;
    std::optional<QString> thumbnail;
    QString status;
    QString icon;
    // The thumbnail is a stack of tiles (a batch) rather than one picture.
    bool stacked = false;
    bool cancellable = false;
    bool operator==(const ProvisionalRowContent&) const = default;
};

ProvisionalRowContent provisionalRowContent(const ExtractionProvisionalItem& item);
ProvisionalRowContent provisionalRowContent(const PlaylistSession& session);
// "Preparing", "starting d/t" or "d/t complete", by the session's phase.
QString playlistSessionStatusText(const PlaylistSession& session);

// The rows a provisional item becomes in the list: an extraction always, a session only while it
// has no downloads (with downloads it is drawn as a group).
std::optional<ProvisionalRowContent> provisionalRowContentOf(const DownloadListItem& item);

// The list row of provisional work. Its columns come from the same row geometry as every other
// row, so its lanes line up with the rows of real downloads.
class DownloadProvisionalRowPainter {
public:
    DownloadProvisionalRowPainter() = delete;
    static constexpr double kStatusColumnWidth = 220;
    static constexpr double kCancelMaxWidth = 204;

    static DownloadRowLayout layout(const QRectF& rect, const ProvisionalRowContent& content, const DownloadRowState& state);
    static void paint(QPainter& painter, const QRectF& rect, const ProvisionalRowContent& content, const DownloadRowState& state);
    // Title, ", " and the status text.
    static QString semanticsLabel(const ProvisionalRowContent& content);
};

// The grid tile of a link being analysed: its title, "uploader · phase" and, unless the analysis
// is handing over, a cancel button over the picture.
QString provisionalGridTitle(const ExtractionProvisionalItem& item);
QString provisionalGridMetadata(const ExtractionProvisionalItem& item);

} // namespace tarvo
