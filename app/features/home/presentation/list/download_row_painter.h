#pragma once

#include "core/config/brand_config.h"
#include "core/theme/color_scheme.h"
#include "features/home/presentation/list/download_list_grouping.h"
#include "features/home/presentation/list/download_list_item.h"
#include "features/home/presentation/list/download_list_style.h"

#include <QFontMetricsF>
#include <QImage>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

namespace tarvo {

enum class DownloadRowPart { none, row, thumbnail, primaryAction, stopAndSave, studio, openFolder, more, selection, openTarget, signIn };

// The action a row's primary button runs, chosen from the download's status.
enum class DownloadPrimaryAction { none, pause, signIn, openBrowser, retry, resume, startNow, cancel, remove, recoverFile };

// What a row shows besides its item: where the pointer and the keyboard are.
struct DownloadRowState {
    Brightness brightness = Brightness::light;
    Brand brand = BrandConfig::current().brand();
    bool compact = false;
    // The list's direction: right to left paints the row as its mirror image.
    Qt::LayoutDirection direction = Qt::LeftToRight;
    bool selectionMode = false;
    bool selected = false;
    // A selection mark on its way from one look to the other (0 the outline, 1 the filled mark);
    // none stands at the look `selected` gives.
    std::optional<double> selectionMarked;
    bool focused = false;
    bool hovered = false;
    // The pointer is over the row's picture: a picture that opens its media darkens and shows
    // its play mark.
    bool thumbnailHovered = false;
    // The painted control under the pointer, for the controls that tint under it.
    DownloadRowPart hoveredPart = DownloadRowPart::none;
    // How far that darkening and play mark have faded in (0 to 1); none shows them whole while
    // the picture is hovered.
    std::optional<double> playMark;
    // How far the keyboard focus ring has faded in; none draws it whole on a focused row.
    std::optional<double> focusRing;
    // The state rail's colour on its way to a new status's; none paints the status's own.
    std::optional<QColor> railColour;
    // The program's text size against its basis of 14 pixels; from 1.5 up a long primary label
    // widens the action lane.
    double textScale = 1.0;
    // A grid tile's title box and metadata line grow with the application font beyond its default
    // body size (see downloadGridTextScale); 1 keeps the default tile.
    double gridTextScale = 1.0;
    bool fileMissing = false;
    // The finished file opens in the studio: the row shows the studio button.
    bool studioAction = false;
    bool lastRow = false;
    // The list carries out execution menu actions / retries an execution's failed items; without
    // them an execution row shows no retry and no menu.
    bool executionActions = false;
    bool executionRetry = false;
    // A sign-in started from this execution row is under way.
    bool signingIn = false;
    // The YouTube address refresh under way for this download (1 to 3), if any.
    std::optional<int> recoveryAttempt;
    // The decoded picture, when it is there; the placeholder shows otherwise.
    QImage thumbnail;
    // Where an indeterminate ring's arc starts, in degrees: the list turns it while such rings show.
    int spinAngle = 90;
    // How far the highlight has swept over a shimmering placeholder (0 to 1); none leaves the
    // placeholder still, as the desktop's "no animations" asks.
    std::optional<double> shimmerPhase;
    // The pictures behind it, nearest first (a null one shows its placeholder).
    QList<QImage> backThumbnails;
    // The mark of the source's site, once it is there, where the row shows one; the platform's
    // (or the kind's) icon stands in while it loads, when it fails and where there is none.
    QImage sourceIcon;
    // Where the progress bar stands while it moves to the row's new value; none draws the value.
    std::optional<double> shownProgress;
    // How far the focus ring (or a tile's focus border), the hover look and a tile's more button
    // have come in, 0 to 1, while they move; none stands for focused and hovered as they are.
    std::optional<double> focusLevel;
    std::optional<double> hoverLevel;
    std::optional<double> moreLevel;
    // How far a tile's selection box shows while it fades in or out (150 ms); none shows it while
    // the tile is hovered, selected or focused.
    std::optional<double> selectionLevel;
    // How far a tile has faded to its cancelled look (200 ms); none stands at its status's look.
    std::optional<double> cancelledLevel;
};

// Where each part of a row lies. Painting and hit-testing share it, so a click lands on what the
// user sees.
struct DownloadRowLayout {
    QRectF row;
    QRectF thumbnail;
    QRectF title;
    QRectF metadata;
    QRectF statusLane;
    QRectF progress;
    QRectF primaryAction;
    // A live recording's stop-and-save button, between the primary action and the rest.
    QRectF stopAndSave;
    QRectF studio;
    QRectF openFolder;
    QRectF more;
    QRectF selection;
    // A grouped row's chevron that opens the group.
    QRectF openTarget;
    // An execution item's sign-in button, under its failure in the detail column.
    QRectF signIn;
    // The picture, where it opens the media it shows (a finished video, sound or image).
    QRectF openThumbnail;
    // A finished download's tick at the start of its metadata line; it names itself on hover.
    QRectF completedMark;
    bool wide = false;
    bool showsStatusLane = false;
    DownloadPrimaryAction primary = DownloadPrimaryAction::none;
    GroupedPrimaryAction groupPrimary = GroupedPrimaryAction::none;
};


class DownloadRowPainter {
public:
    DownloadRowPainter() = delete;
    static constexpr double kWideBreakpoint = 980;

    static int rowHeight(const DownloadRowState& state);
    static DownloadRowLayout layout(const QRectF& rect, const DownloadListItem& item, const DownloadRowState& state);
    static void paint(QPainter& painter, const QRectF& rect, const DownloadListItem& item, const DownloadRowState& state);
    static DownloadRowPart hitTest(const DownloadRowLayout& layout, const QPointF& point);

    static DownloadPrimaryAction primaryActionFor(const DownloadEntity& download, bool fileMissing);
    static QString primaryActionLabel(DownloadPrimaryAction action, const DownloadEntity& download);
    static QString primaryActionIcon(DownloadPrimaryAction action, const DownloadEntity& download);
    // The row's title and what assistive technology reads for it.
    static QString titleOf(const DownloadListItem& item);
    static QString semanticsLabel(const DownloadListItem& item);
    // The status a row stands for (a group's aggregate status; none for a provisional row).
    static std::optional<DownloadStatus> statusOf(const DownloadListItem& item);
};

// The colour of a download row's state rail at the row's start, or none where the row has no rail
// (in selection mode, when failed, or when neither at work, paused nor cancelled).
std::optional<QColor> downloadStateRailColour(const DownloadEntity& download, Brightness brightness, bool selectionMode);

// Icons and font metrics are made once and then only reused: a scrolled frame paints dozens.
void paintCachedIcon(QPainter& painter, const QRectF& box, const QString& name, const QColor& color);
const QFontMetricsF& cachedFontMetrics(const QFont& font);
const QFont& downloadRowTitleFont(const DownloadListRowGeometry& geometry);
QColor withAlpha(QColor color, double alpha);
// The widest a labelled primary button grows: 204, and from a text scale of 1.5 up as wide as its
// label on one line needs.
double labeledActionMaxWidth(const QString& label, double textScale);
QFont listPixelFont(int pixelSize, QFont::Weight weight);

// The thin byte-progress bar of the rows: a track, a fill at least as wide as it is high, and an
// outline drawn last.
void paintDownloadProgressBar(QPainter& painter, const QRectF& rect, double value, const QColor& fill,
                              const QColor& track, const QColor& outline);
// The "file missing" pill at the start of a metadata line, no wider than the line; answers where
// the rest of the line begins.
double paintFileMissingPill(QPainter& painter, const QRectF& line, Brightness brightness);
// The width the file-missing pill asks for.
double fileMissingPillWidth();

} // namespace tarvo
