/*
 * Builds the sheet's placeholder page for the time before any entry is known, entirely from fixed
 * shapes and without reading the listing. buildPlaylistInitialLoading sets up the page with its
 * live title bar, then wraps the outline from ypsInitialOutline in a Shimmer and puts that in a
 * scroll area. The small helpers above it each make one repeated shape and take the parent as an
 * argument, while ypsInitialOutline returns a parentless widget that its caller must hand on.
 * Nothing is kept between calls, so the page has no refresh and is simply replaced or hidden by
 * its user.
 */
#include "features/youtube_playlist/presentation/youtube_playlist_sheet/playlist_sheet_outline.h"

#include "core/l10n/l10n.h"
#include "core/widgets/shimmer.h"
#include "features/youtube_playlist/presentation/youtube_playlist_sheet/playlist_sheet_widgets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

namespace tarvo {

namespace {

// A bordered box of the outline; the shimmer turns its edge into bone like the shapes in it.
QFrame* ypsOutlineBox(const QString& name, QWidget* parent)
{
    // The name serves both as object name and as the selector in the style sheet, so the border
    // lands on this frame alone. Without the #name part, frames nested in the box would be given a
    // border too.
    auto* box = new QFrame(parent);
    box->setObjectName(name);
    box->setStyleSheet(QStringLiteral("QFrame#%1 { border: 1px solid black; border-radius: 10px; }").arg(name));
    return box;
}

// Draws a one pixel line. A horizontal rule fixes just its height and takes its width from the
// layout; a vertical one is fixed at 1 by 20, so it stands as a short divider inside a row instead
// of stretching it.
QFrame* ypsOutlineRule(QWidget* parent, bool vertical = false)
{
    auto* rule = new QFrame(parent);
    rule->setObjectName(QStringLiteral("playlist-loading-rule"));
    rule->setStyleSheet(QStringLiteral("QFrame#playlist-loading-rule { background: black; }"));
    if (vertical)
        rule->setFixedSize(1, 20);
    else
        rule->setFixedHeight(1);
    return rule;
}

// A check box's outline: its box and the lines of its label.
QWidget* ypsOutlineCheck(const QString& name, QWidget* parent)
{
    auto* check = new QWidget(parent);
    check->setObjectName(name);
    auto* row = new QHBoxLayout(check);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    // Top alignment keeps the box level with the first label line instead of centring it against
    // both lines.
    row->addWidget(new SkeletonBox(18, 18, 4, check), 0, Qt::AlignTop);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(6);
    // The first line passes no width and the second is 90 wide, which gives the look of a label
    // that wraps and ends short.
    lines->addWidget(new SkeletonLine(std::nullopt, 12, check));
    lines->addWidget(new SkeletonLine(90, 12, check));
    row->addLayout(lines, 1);
    return check;
}

// One table row's outline: box, number, picture, two text lines, channel and settings.
QWidget* ypsOutlineRow(QWidget* parent)
{
    auto* rowWidget = new QWidget(parent);
    rowWidget->setObjectName(QStringLiteral("playlist-loading-row"));
    // The fixed height leaves 56 - 6 - 6 = 44 pixels inside the margins, just enough for the 43
    // pixel picture below. A taller picture or larger margins need this number raised as well.
    rowWidget->setFixedHeight(56);
    auto* row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(16, 6, 16, 6);
    row->setSpacing(12);
    row->addWidget(new SkeletonBox(18, 18, 4, rowWidget));
    row->addWidget(new SkeletonBox(22, 12, 3, rowWidget));
    row->addWidget(new SkeletonBox(76, 43, 6, rowWidget));
    auto* lines = new QVBoxLayout;
    lines->setSpacing(8);
    lines->addWidget(new SkeletonLine(std::nullopt, 13, rowWidget));
    lines->addWidget(new SkeletonLine(140, 11, rowWidget));
    // The text column alone has a stretch factor, so it takes up the width left by the fixed
    // shapes and pushes the last two to the right edge.
    row->addLayout(lines, 1);
    row->addWidget(new SkeletonLine(120, 12, rowWidget));
    row->addWidget(new SkeletonBox(28, 28, 6, rowWidget));
    return rowWidget;
}

// The first loading's outline of the playlist face, part for part where the cover, the titles,
// the download options, the count row, the table header and the first rows will stand.
QWidget* ypsInitialOutline()
{
    // Made without a parent because the caller passes it straight to the Shimmer. The layouts
    // below are also created bare and get their owner when they are added to a parent layout.
    auto* outline = new QWidget;
    outline->setObjectName(QStringLiteral("playlist-loading-outline"));
    auto* column = new QVBoxLayout(outline);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(14);

    auto* top = new QHBoxLayout;
    top->setSpacing(20);
    auto* cover = new SkeletonBox(280, 158, 10, outline);
    cover->setObjectName(QStringLiteral("playlist-loading-thumbnail"));
    top->addWidget(cover, 0, Qt::AlignTop);
    auto* side = new QVBoxLayout;
    side->setSpacing(10);
    side->addWidget(new SkeletonLine(320, 22, outline));
    side->addWidget(new SkeletonLine(180, 14, outline));
    // The options box is a real widget with its own layout, so its shapes take the box as parent,
    // not the outline.
    QFrame* options = ypsOutlineBox(QStringLiteral("playlist-loading-download-options"), outline);
    auto* optionsColumn = new QVBoxLayout(options);
    optionsColumn->setContentsMargins(14, 12, 14, 12);
    optionsColumn->setSpacing(10);
    optionsColumn->addWidget(new SkeletonLine(130, 14, options));
    auto* presetBar = new QHBoxLayout;
    presetBar->setSpacing(10);
    presetBar->addWidget(new SkeletonLine(std::nullopt, 40, options), 1);
    presetBar->addWidget(new SkeletonBox(150, 40, 8, options));
    optionsColumn->addLayout(presetBar);
    auto* checks = new QHBoxLayout;
    checks->setSpacing(20);
    // Equal stretch factors split the row evenly between the two check outlines, whatever the
    // width.
    checks->addWidget(ypsOutlineCheck(QStringLiteral("playlist-loading-folder-checkbox"), options), 1);
    checks->addWidget(ypsOutlineCheck(QStringLiteral("playlist-loading-playlist-checkbox"), options), 1);
    optionsColumn->addLayout(checks);
    side->addWidget(options);
    // Spare height beside the cover collects here, so the titles and the options box stay at the
    // top.
    side->addStretch(1);
    top->addLayout(side, 1);
    column->addLayout(top);

    // The count row sits between two horizontal rules; the vertical rule inside it parts the
    // selection shapes from the line after them.
    column->addWidget(ypsOutlineRule(outline));
    auto* count = new QHBoxLayout;
    count->setSpacing(12);
    count->addWidget(new SkeletonBox(18, 18, 4, outline));
    count->addWidget(new SkeletonLine(150, 14, outline));
    count->addWidget(ypsOutlineRule(outline, true));
    count->addWidget(new SkeletonLine(80, 14, outline));
    count->addStretch(1);
    column->addLayout(count);
    column->addWidget(ypsOutlineRule(outline));

    auto* header = new QWidget(outline);
    header->setObjectName(QStringLiteral("playlist-loading-table-header"));
    header->setFixedHeight(40);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 0, 16, 0);
    headerRow->setSpacing(12);
    headerRow->addWidget(new SkeletonBox(18, 18, 4, header));
    headerRow->addWidget(new SkeletonLine(90, 12, header));
    // The stretch parts the header in two groups: box and first line at the left, the last two
    // shapes at the right.
    headerRow->addStretch(1);
    headerRow->addWidget(new SkeletonLine(70, 12, header));
    headerRow->addWidget(new SkeletonBox(20, 20, 4, header));
    column->addWidget(header);
    auto* table = new QWidget(outline);
    table->setObjectName(QStringLiteral("playlist-loading-table"));
    auto* rows = new QVBoxLayout(table);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);
    // Four rows of 56 with three gaps of 4 make the table 4 * 56 + 3 * 4 = 236 pixels high. The
    // number is fixed and says nothing about how many entries will arrive.
    for (int i = 0; i < 4; ++i)
        rows->addWidget(ypsOutlineRow(table));
    column->addWidget(table);
    // In a tall window the surplus height goes below the rows, so the shapes above keep their
    // places.
    column->addStretch(1);
    return outline;
}

} // namespace

// The close function is moved into the title bar, which makes the bar the one working control on
// this page. The returned page is a child of the given parent, and everything built here hangs
// below it.
QWidget* buildPlaylistInitialLoading(QWidget* parent, KeptTexts& texts, std::function<void()> close)
{
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("playlist_initial_loading"));
    // The name is set inside a closure given to texts, so the wording is looked up when the
    // closure runs and is not frozen here. The closure holds a bare pointer to the page.
    texts.keep([page] { page->setAccessibleName(l10n(QStringLiteral("youtubePlaylist.loading"))); });
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(ypsTitleBar(page, texts, std::move(close)));
    column->addWidget(ypsRule(page));
    // A short window scrolls the outline rather than squeezing it.
    auto* scroller = new QScrollArea(page);
    scroller->setObjectName(QStringLiteral("playlist-loading-scroll"));
    scroller->setFrameShape(QFrame::NoFrame);
    // The shimmer is resized with the viewport, so its width follows the window, which is why the
    // horizontal bar can stay off.
    scroller->setWidgetResizable(true);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* shimmer = new Shimmer(ypsInitialOutline(), 1500);
    shimmer->setObjectName(QStringLiteral("playlist-loading-shimmer"));
    // A resizable scroll area would otherwise shrink its widget to the viewport. The minimum
    // height, taken from the finished outline, stops that and makes the vertical bar appear. It is
    // read once, so the outline must be complete by this point.
    shimmer->setMinimumHeight(shimmer->child()->sizeHint().height());
    // The scroll area takes ownership of the shimmer here.
    scroller->setWidget(shimmer);
    column->addWidget(scroller, 1);
    return page;
}

} // namespace tarvo
