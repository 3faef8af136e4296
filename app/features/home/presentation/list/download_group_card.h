#pragma once

#include "core/theme/color_scheme.h"
#include "features/home/presentation/list/download_list_grouping.h"
#include "features/home/presentation/list/download_row_painter.h"

#include <QColor>
#include <QFontMetricsF>
#include <QList>
#include <QPair>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

class QPainter;

namespace tarvo {

// The group a row stands for: a grouped row itself, or a playlist session that already has
// downloads (it shows as a group of the session's kind).
std::optional<GroupedItem> groupOfListItem(const DownloadListItem& item);

// Title: the group's own, else the first member's without a trailing counter ("Trip photos_12"
// gives "Trip photos"), unless nothing would be left.
QString groupCardTitle(const GroupedItem& group);
// The status line's parts: the session's progress, the non-zero counts, then the added-on date.
QStringList groupCardStatusParts(const GroupedItem& group, bool compact);
// Where each status part stands in the wide status lane: the first on a line of its own, the others
// after it on a wrapping row, 8 apart; a part wider than the lane is cut to it.
struct GroupStatusLaneItem {
    QRectF box;
    QString text;
};
QList<GroupStatusLaneItem> groupCardStatusLaneItems(const QStringList& parts, const QRectF& lane, const QFontMetricsF& metrics);
// "group-completed-status" when the line holds only the completed count (and the date).
QString groupCardStatusKey(const GroupedItem& group, bool compact);
bool groupCardActiveLook(DownloadStatus status);
bool groupCardAnyFileMissing(const GroupedItem& group, const QSet<qint64>& missingIds);
bool groupCardAllCompleted(const GroupedItem& group);
// Whether the picture stack is two neutral layers (the members are not all loaded) rather than
// the second and third members' pictures.
bool groupCardUsesDepthLayers(const GroupedItem& group);
bool groupCardShowsSourceBadge(const GroupedItem& group);

QColor groupStatusColor(DownloadStatus status, Brightness brightness);
QColor groupKindColor(GroupedItemKind kind, Brightness brightness);
// The colour of a grouped row's folder and more buttons, and its tint behind them under the
// pointer (8 %) or the keyboard (12 %).
QColor downloadGroupActionColour(Brightness brightness);
QColor downloadGroupActionTint(Brightness brightness, bool focused);
QString groupKindIcon(GroupedItemKind kind);

// A TikTok post's formats with their counts, videos first, then audio, images and the rest.
QList<QPair<QString, int>> tiktokPostFormats(const GroupedItem& group);
QString tiktokPostLineText(const GroupedItem& group, bool compact);
// The chip's label; empty for a completed post, which shows only its check mark.
QString tiktokStatusChipLabel(const GroupedItem& group);
// A downloading post without a known total: its chip's ring turns.
bool tiktokStatusChipSpins(const GroupedItem& group);

// The values of the group's menu in order: "open", "folder", "copyUrl", "delete".
QStringList groupCardMenuValues(const GroupedItem& group, bool anyFileMissing);
QString groupedPrimaryActionLabel(GroupedPrimaryAction action);
QString groupedPrimaryActionIcon(GroupedPrimaryAction action);
QColor groupedPrimaryActionColor(GroupedPrimaryAction action, GroupedItemKind kind, Brightness brightness);

// What opening a group shows: its images in a viewer, or its media as a play queue.
struct OpenImageCarousel {
    DownloadEntity start;
    QList<DownloadEntity> downloads;
};
struct OpenVideoQueue {
    DownloadEntity start;
    QList<DownloadEntity> downloads;
};
struct OpenAudioQueue {
    DownloadEntity start;
    QList<DownloadEntity> downloads;
};
using GroupedCardOpenAction = std::variant<OpenImageCarousel, OpenVideoQueue, OpenAudioQueue>;
// Throws std::invalid_argument for an empty list.
std::optional<GroupedCardOpenAction> decideGroupedCardOpenAction(const QList<DownloadEntity>& downloads,
                                                                 GroupedItemKind kind);
const DownloadEntity& groupedCardOpenStart(const GroupedCardOpenAction& action);

// The grouped row: picture stack, title, status line, aggregate progress, action lane and the
// open chevron. Layout and painting share one function, as for single rows.
class DownloadGroupCardPainter {
public:
    DownloadGroupCardPainter() = delete;
    static DownloadRowLayout layout(const QRectF& rect, const GroupedItem& group, const DownloadRowState& state);
    static void paint(QPainter& painter, const QRectF& rect, const GroupedItem& group, const DownloadRowState& state);
};

} // namespace tarvo
