#pragma once

#include "features/home/presentation/list/download_row_painter.h"

#include <QSize>
#include <QString>

#include <optional>
#include <utility>

class QFont;
class QPainter;

namespace tarvo {

// The grid's columns and cell size for a viewport width: 8 of inset at each side, 12 between
// cells, about 200 per column.
struct DownloadGridMetrics {
    int columns = 1;
    QSize cell;
    static DownloadGridMetrics forWidth(double width, double textScale = 1.0);
};

// The text scale a tile's title box and metadata line follow: the application font against the
// default body text size, never below 1, so the default font and a smaller one keep the default
// tile.
double downloadGridTextScale(const QFont& applicationFont);

// The metadata line of a single tile: extension, quality and size or transfer figures.
QString downloadGridMetadataText(const DownloadEntity& download);
// The failure label of a failed tile: the disk-full title when that is the cause.
QString downloadGridFailureLabel(const DownloadEntity& download);
// A tile's title: a group's or execution's own, its batch's, else its first member's without a
// trailing counter.
QString downloadGridTileTitle(const DownloadListItem& item);
// A group or execution tile's line: source, item count, then the non-zero counts.
QString downloadGroupGridMetadataText(const DownloadListItem& item);
// "3 images", "3 videos", "3 audio files" or the plain item count, by what the members are.
QString downloadGroupGridCountLabel(const DownloadListItem& item, int count);
// An execution of one video: its status text and whether it reads as a failure; none for other tiles.
std::optional<std::pair<QString, bool>> downloadGroupGridStatusLabel(const DownloadListItem& item);
// The mark of the site a group or execution tile's source is on, when that source is on no known
// platform (for a one-video execution, when the video's platform is unknown); none otherwise.
std::optional<QString> downloadGroupGridSiteIcon(const DownloadListItem& item);
// The values of a group tile's menu: "open", "retryFailed", "cancel", "deleteAll".
QStringList downloadGroupGridMenuValues(const GroupedItem& group);

// Tiles of the grid: a 16:9 picture with a title box and one metadata line under it. The
// selection box and the more button float over the picture; layout and hit-testing share one
// function, as in the list.
class DownloadGridCardPainter {
public:
    DownloadGridCardPainter() = delete;
    static DownloadRowLayout layout(const QRectF& rect, const DownloadListItem& item, const DownloadRowState& state);
    static void paint(QPainter& painter, const QRectF& rect, const DownloadListItem& item, const DownloadRowState& state);
};

} // namespace tarvo
