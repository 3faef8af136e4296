/*
 * Checks how downloads and groups of them look in the grid, and in places in the list: column
 * counts, text lines, titles, menu entries, overlays, fades and pictures. Text and layout are
 * tested by calling the free functions and painters directly on hand-made items, while fades and
 * colours are tested by painting into an image on white and comparing pixels. Painting and layout
 * take the same rectangle, item and state, which is why a test can ask the layout where to look in
 * the painted image. A few tests show a real list, because view modes, font changes and background
 * decoding need a window and a running event loop.
 */
#include "core/l10n/localization.h"
#include "core/utils/file_utils.h"
#include "features/downloads/domain/entities/download_error_code.h"
#include "features/home/presentation/list/download_display.h"
#include "features/home/presentation/list/download_grid_card.h"
#include "features/home/presentation/list/download_list_style.h"
#include "features/home/presentation/list/downloads_list.h"
#include "features/home/presentation/list/download_thumbnail_store.h"
#include "features/home/presentation/list/downloads_list_model.h"

#include "support/temp_environment.h"

#include <QApplication>
#include <QFont>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace tarvo;

namespace {

QString tr(const QString& key, const TrNamedArgs& named = {}) { return Localization::instance().tr(key, {}, named); }

// Gives each download its own address from its id but the same folder, and leaves title, size,
// platform and error empty, so a test sets just the field it is about.
DownloadEntity download(qint64 id, DownloadStatus status, const QString& filename)
{
    DownloadEntity d;
    d.id = id;
    d.status = status;
    d.filename = filename;
    d.savePath = QStringLiteral("/media");
    d.url = QStringLiteral("https://site.test/%1").arg(id);
    return d;
}

TEST(DownloadGridCard, ColumnsAndCellsFollowTheWidth)
{
    struct Case {
        double width;
        int columns;
    };
    // The widths 427 and 428 sit on either side of a limit: one more pixel turns one column into
    // two.
    for (const Case& c : {Case{1000, 4}, Case{216, 1}, Case{217, 1}, Case{428, 2}, Case{427, 1}}) {
        const DownloadGridMetrics m = DownloadGridMetrics::forWidth(c.width);
        EXPECT_EQ(m.columns, c.columns) << c.width;
        EXPECT_EQ(m.cell.height(), DownloadListStyle::gridMainAxisExtent(c.columns, 1.0, c.width));
    }
    // A fixed number, because the height check in the loop takes its expected value from the style
    // function and would follow any change there.
    EXPECT_EQ(DownloadGridMetrics::forWidth(1000).cell.height(), 206);
}

TEST(DownloadGridCard, MetadataLineDropsRepeatsAndShowsSizeOnlyWhenIdle)
{
    DownloadEntity plain = download(1, DownloadStatus::completed, "clip.mp4");
    plain.totalBytes = 2048;
    EXPECT_EQ(downloadGridMetadataText(plain), "MP4  ·  " + FileUtils::formatBytes(2048));

    DownloadEntity noDot = plain;
    noDot.filename = "README";
    // A name without a dot has no extension, and the whole name must not be shown in its place.
    EXPECT_FALSE(downloadGridMetadataText(noDot).startsWith("README"));

    DownloadEntity zero = plain;
    // A total of zero adds no size part. The quality cases below start from this download, so
    // anything after "MP4" can only come from the quality.
    zero.totalBytes = 0;
    EXPECT_EQ(downloadGridMetadataText(zero), "MP4");

    // The quality is left out when it repeats the extension or names the browser.
    for (const QString& quality : {QStringLiteral("mp4"), QStringLiteral("Browser capture")}) {
        DownloadEntity d = zero;
        d.qualityLabel = quality;
        EXPECT_EQ(downloadGridMetadataText(d), "MP4") << quality.toStdString();
    }
    DownloadEntity hd = zero;
    hd.qualityLabel = QStringLiteral("1080p");
    EXPECT_EQ(downloadGridMetadataText(hd), "MP4  ·  1080p");

    // An active download never shows its total: the transfer figures, or nothing.
    DownloadEntity running = download(2, DownloadStatus::downloading, "clip.mp4");
    running.totalBytes = 4096;
    // The transfer figures may be absent for this download, so the expected line is built from
    // whatever this returns, and both outcomes are covered.
    const std::optional<QString> metric = downloadTransferMetric(running);
    EXPECT_EQ(downloadGridMetadataText(running), metric ? "MP4  ·  " + *metric : QStringLiteral("MP4"));
    EXPECT_FALSE(downloadGridMetadataText(running).contains(FileUtils::formatBytes(4096)) && !metric);

    DownloadEntity full = download(3, DownloadStatus::failed, "clip.mp4");
    // A stored message that carries a code is shown by that code's title. The plain text "boom"
    // further down carries none, so the label falls back to the name of the failed status.
    full.errorMessage = DownloadErrorCodeX::toStoredMessage(DownloadErrorCode::diskFull, "no space left");
    EXPECT_EQ(downloadGridFailureLabel(full), tr(DownloadErrorCodeX::titleKey(DownloadErrorCode::diskFull)));
    full.errorMessage = QStringLiteral("boom");
    EXPECT_EQ(downloadGridFailureLabel(full), tr(displayLabelKey(DownloadStatus::failed)));
}

TEST(DownloadGridCard, GroupTilesCountTheirMembersByKind)
{
    // Leaves the title and the session empty, so the count label has just the kind and the members
    // to go by.
    auto group = [](QList<DownloadEntity> members, GroupedItemKind kind) -> DownloadListItem {
        return GroupedItem{members, std::nullopt, QStringLiteral("batch_x"), kind, std::nullopt, std::nullopt, nullptr};
    };
    const TrNamedArgs three{{QStringLiteral("count"), QStringLiteral("3")}};
    struct Case {
        DownloadListItem item;
        QString expected;
    };
    // The count is the 3 passed in, although the groups hold two members at most. An image
    // carousel is counted as images even with an mp4 in it, because its kind comes before the file
    // names. For a batch the members decide: mp3 and m4a together are audio, but a video next to
    // an image has no common kind and gives the neutral item count. A playlist session without
    // members counts as videos.
    const QList<Case> cases{
        {group({download(1, DownloadStatus::completed, "a.mp4")}, GroupedItemKind::imageCarousel), tr("qualityDialog.countImage", three)},
        {group({download(1, DownloadStatus::completed, "a.mp3"), download(2, DownloadStatus::completed, "b.m4a")},
               GroupedItemKind::batch),
         tr("qualityDialog.countAudio", three)},
        {group({download(1, DownloadStatus::completed, "a.jpg")}, GroupedItemKind::batch), tr("qualityDialog.countImage", three)},
        {group({download(1, DownloadStatus::completed, "a.mp4"), download(2, DownloadStatus::completed, "b.jpg")},
               GroupedItemKind::batch),
         Localization::instance().plural("rightPanel.playlistTab.itemCount", 3, three)},
        {PlaylistSessionItem{PlaylistSession::begin("s", "t", "batch_x", 3), {}}, tr("qualityDialog.countVideo", three)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(downloadGroupGridCountLabel(c.item, 3), c.expected) << c.expected.toStdString();

    // The failed member stands before the running one, while the expected line puts active before
    // failed, so the order of the counts does not come from the order of the members.
    GroupedItem mixed{{download(1, DownloadStatus::completed, "a.mp4"), download(2, DownloadStatus::failed, "b.mp4"),
                       download(3, DownloadStatus::downloading, "c.mp4")},
                      std::nullopt, "batch_x", GroupedItemKind::batch, std::nullopt, std::nullopt, nullptr};
    const QString line = downloadGroupGridMetadataText(mixed);
    EXPECT_TRUE(line.endsWith(tr("downloadStatus.completed") + " 1  ·  " + tr("downloadStatus.active") + " 1  ·  " +
                              tr("downloadStatus.failed") + " 1"))
        << line.toStdString();

    // Retrying is offered because one member failed. The running member alone does not bring up
    // "cancel"; that entry appears once a session is attached below.
    EXPECT_EQ(downloadGroupGridMenuValues(mixed), (QStringList{"open", "retryFailed", "deleteAll"}));
    mixed.session = PlaylistSession::begin("s", "t", "batch_x", 3);
    EXPECT_EQ(downloadGroupGridMenuValues(mixed), (QStringList{"open", "retryFailed", "cancel", "deleteAll"}));
}

// A tile's title is the group's own, else its batch's, else its first member's without a trailing
// counter (kept whole when nothing else would be left); a group with nothing in it yet is named,
// never shown by its inner key.
TEST(DownloadGridCard, GroupTilesTakeTheirTitleFromTheGroupItsBatchOrItsFirstMember)
{
    // The file name is "lesson.mp4" and the titles differ from it, so the expected "Lesson" with
    // its capital can only come from the title.
    const auto titled = [](const char* title) {
        DownloadEntity d = download(1, DownloadStatus::completed, "lesson.mp4");
        d.title = QString::fromUtf8(title);
        return d;
    };
    const auto group = [](QList<DownloadEntity> members, std::optional<QString> title, std::optional<PlaylistSession> session) {
        return DownloadListItem{GroupedItem{members, title, QStringLiteral("batch_x"), GroupedItemKind::batch, session,
                                            std::nullopt, nullptr}};
    };
    // The spaces around this title, like those in " Course " below, must be trimmed before the
    // title is shown.
    const PlaylistSession batch = PlaylistSession::begin("s", "  Evening batch ", "batch_x", 3);
    const PlaylistSession untitled = PlaylistSession::begin("s", "", "batch_x", 3);
    struct Case {
        const char* name;
        DownloadListItem item;
        QString expected;
    };
    // The cases run from the strongest source to the weakest. "Lesson_03" loses "_03", "2024" has
    // no separator and stays, and "-12" stays because removing the counter would leave an empty
    // title. The group without members has a session with an empty title, so a generic name is
    // used and "batch_x" never shows.
    const Case cases[] = {
        {"its own title", group({titled("Lesson_03")}, QStringLiteral(" Course "), batch), QStringLiteral("Course")},
        {"its batch's title", group({titled("Lesson_03")}, std::nullopt, batch), QStringLiteral("Evening batch")},
        {"nothing in it yet", group({}, std::nullopt, untitled), tr("youtubePlaylist.title")},
        {"a counter after a separator", group({titled("Lesson_03")}, std::nullopt, std::nullopt), QStringLiteral("Lesson")},
        {"digits without a separator", group({titled("2024")}, std::nullopt, std::nullopt), QStringLiteral("2024")},
        {"nothing left without the counter", group({titled("-12")}, std::nullopt, std::nullopt), QStringLiteral("-12")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(downloadGridTileTitle(c.item), c.expected) << c.name;
}

// A batch still being prepared counts through its session: what it has done shows in the line
// and in the progress bar before its first download appears.
TEST(DownloadGridCard, APreparingBatchCountsThroughItsSession)
{
    PlaylistSession session = PlaylistSession::begin("s", "Batch", "batch_x", 5);
    session.completed = 2;
    session.failed = 1;
    // The member list is empty, so the numbers expected below can only come from the session.
    const DownloadListItem preparing =
        GroupedItem{{}, std::nullopt, QStringLiteral("batch_x"), GroupedItemKind::batch, session, std::nullopt, nullptr};
    const QString line = downloadGroupGridMetadataText(preparing);
    // Nothing is counted as active, and that part is left out instead of being shown as zero:
    // failed follows completed directly.
    EXPECT_TRUE(line.endsWith(tr("downloadStatus.completed") + " 2  ·  " + tr("downloadStatus.failed") + " 1")) << line.toStdString();
    DownloadRowState state;
    const DownloadRowLayout layout = DownloadGridCardPainter::layout(QRectF(0, 0, 240, 260), preparing, state);
    EXPECT_TRUE(layout.progress.isValid()) << "3 of 5 done";
}

// An execution that was given no source platform takes its first download's: its line names that
// platform and its mark is the platform's, not the favicon of the site.
TEST(DownloadGridCard, AnExecutionWithoutASourcePlatformTakesItsFirstDownloads)
{
    PlaylistExecutionSession session;
    session.id = QStringLiteral("x2");
    session.title = QStringLiteral("Channel");
    session.historyProjection = QStringLiteral("group");
    // The host does not point to the platform of the first download, so a platform name in the
    // line must come from that download and not from this address.
    session.sourceUrl = QStringLiteral("https://media.example.test/list/7");
    session.sourcePlatform.clear();
    DownloadEntity first = download(1, DownloadStatus::completed, "a.mp4");
    first.platform = QStringLiteral("vimeo");
    const DownloadListItem withMember = PlaylistExecutionListItem{session, {first}, std::nullopt};
    const QString source = sourceDisplayName(QStringLiteral("vimeo"), session.sourceUrl);
    // With an empty name the check below would compare just the separator and prove little about
    // the platform.
    ASSERT_FALSE(source.isEmpty());
    EXPECT_TRUE(downloadGroupGridMetadataText(withMember).startsWith(source + "  ·  ")) << downloadGroupGridMetadataText(withMember).toStdString();
    // No site icon is returned when the platform is known, even though the session itself has none
    // and its address would yield a favicon.
    EXPECT_EQ(downloadGroupGridSiteIcon(withMember), std::nullopt);
    // The same session without its member loses the only source of a platform, so the favicon of
    // its address takes over.
    const DownloadListItem withoutMembers = PlaylistExecutionListItem{session, {}, std::nullopt};
    EXPECT_EQ(downloadGroupGridSiteIcon(withoutMembers), sourceFaviconUri(session.sourceUrl)) << "an unknown site shows its favicon";
}

// An execution of one video reads as that video: its source and "Video", then its status, red
// when it failed; an execution of a list keeps the counts line and has no such status.
TEST(DownloadGridCard, AnExecutionOfOneVideoShowsItsSourceKindAndStatus)
{
    // Varies just the projection and the state. Address, platform and title stay the same, so
    // differences between the results come from those two.
    auto execution = [](const QString& projection, PlaylistExecutionState state) {
        PlaylistExecutionSession session;
        session.id = QStringLiteral("x1");
        session.title = QStringLiteral("Saved title");
        session.state = state;
        session.historyProjection = projection;
        session.sourceUrl = QStringLiteral("https://www.youtube.com/watch?v=abc");
        session.sourcePlatform = QStringLiteral("youtube");
        return PlaylistExecutionListItem{session, {}, std::nullopt};
    };
    const QString source = sourceDisplayName(QStringLiteral("youtube"), QStringLiteral("https://www.youtube.com/watch?v=abc"));
    ASSERT_FALSE(source.isEmpty());
    struct Case {
        PlaylistExecutionState state;
        const char* status;
        bool failure;
    } cases[] = {
        {PlaylistExecutionState::failed, "downloadStatus.failed", true},
        {PlaylistExecutionState::active, "downloadStatus.active", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        const DownloadListItem single = execution(QStringLiteral("item"), c.state);
        EXPECT_EQ(downloadGroupGridMetadataText(single), source + "  ·  " + tr("navigation.video"));
        // The first value is the label and the second says whether it is shown as a failure.
        const auto status = downloadGroupGridStatusLabel(single);
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(status->first, tr(QString::fromLatin1(c.status)));
        EXPECT_EQ(status->second, c.failure);
    }
    // Uses the failed state that gave a label above, so it is the projection "group" that removes
    // it.
    const DownloadListItem list = execution(QStringLiteral("group"), PlaylistExecutionState::failed);
    EXPECT_FALSE(downloadGroupGridStatusLabel(list).has_value());
    EXPECT_FALSE(downloadGroupGridMetadataText(list).contains(tr("navigation.video")));
}

TEST(DownloadGridCard, OverlaysShowOnHoverSelectionOrFocusAndHitWhatTheyShow)
{
    const DownloadListItem item = SingleItem{download(1, DownloadStatus::completed, "a.mp4")};
    const QRectF cell(0, 0, 232, 206);
    DownloadRowState rest;
    DownloadRowLayout l = DownloadGridCardPainter::layout(cell, item, rest);
    EXPECT_FALSE(l.more.isValid());
    EXPECT_FALSE(l.selection.isValid());
    // This point lies where the more button appears under the pointer. At rest the click must go
    // to the thumbnail beneath.
    EXPECT_EQ(DownloadRowPainter::hitTest(l, QPointF(cell.right() - 20, 20)), DownloadRowPart::thumbnail);

    // The unary plus turns each lambda into a plain function pointer. Two lambdas have different
    // types, and without it the braced list could not be deduced for the loop.
    for (auto set : {+[](DownloadRowState& s) { s.selected = true; }, +[](DownloadRowState& s) { s.focused = true; }}) {
        DownloadRowState s;
        set(s);
        l = DownloadGridCardPainter::layout(cell, item, s);
        EXPECT_TRUE(l.selection.isValid());
        EXPECT_FALSE(l.more.isValid()) << "the more button shows only under the pointer";
    }
    DownloadRowState hovered;
    hovered.hovered = true;
    // Hit testing works from the layout alone, so an overlay can be clicked exactly when the
    // layout gives it a valid rectangle.
    l = DownloadGridCardPainter::layout(cell, item, hovered);
    EXPECT_EQ(DownloadRowPainter::hitTest(l, l.more.center()), DownloadRowPart::more);
    EXPECT_EQ(DownloadRowPainter::hitTest(l, l.selection.center()), DownloadRowPart::selection);
    EXPECT_EQ(l.title.height(), DownloadListStyle::gridTitleExtent());
    EXPECT_EQ(l.metadata.top(), l.title.bottom() + 4);
    // The 8 pixels are the space below the text, and the extra 1 allows for rounding. A title or
    // metadata line that grew without the cell would fail here.
    EXPECT_LE(l.metadata.bottom() + 8, cell.bottom() + 1) << "the body fits the fixed cell";
}

// Whatever moved on the way, a tile or a grouped row at the end of its motions paints exactly as
// one drawn straight in that state: the motions never change where things end.
TEST(DownloadGridCard, TilesAndGroupRowsEndTheirMotionsAsDrawnStraight)
{
    const DownloadListItem group = GroupedItem{{download(1, DownloadStatus::downloading, "a.mp4"), download(2, DownloadStatus::completed, "b.mp4")},
                                               std::nullopt, QStringLiteral("batch_x"), GroupedItemKind::batch, std::nullopt, std::nullopt, nullptr};
    // Draws the same group either as a tile or as a row, on white, so that two states can be
    // compared pixel by pixel.
    auto paint = [&](bool grid, const DownloadRowState& state) {
        const QSize size = grid ? QSize(240, 206) : QSize(900, DownloadRowPainter::rowHeight(state));
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        if (grid)
            DownloadGridCardPainter::paint(painter, QRectF(QPointF(0, 0), size), group, state);
        else
            DownloadRowPainter::paint(painter, QRectF(QPointF(0, 0), size), group, state);
        return image;
    };
    // Goes through all eight combinations of view, pointer and focus, since a motion could settle
    // wrongly in just one of them.
    for (const bool grid : {true, false})
        for (const bool hovered : {false, true})
            for (const bool focused : {false, true}) {
                DownloadRowState straight;
                straight.hovered = hovered;
                straight.focused = focused;
                // The straight state leaves the levels at their defaults, which means no motion.
                // Here each level is set to the value it ends on, 1 or 0, and the two images must
                // be equal.
                DownloadRowState ended = straight;
                ended.hoverLevel = hovered ? 1.0 : 0.0;
                ended.focusLevel = focused ? 1.0 : 0.0;
                ended.moreLevel = hovered ? 1.0 : 0.0;
                EXPECT_EQ(paint(grid, ended), paint(grid, straight)) << grid << hovered << focused;
            }
    // Halfway in, the tile's more button is fainter than at its end.
    DownloadRowState half;
    half.hovered = true;
    half.moreLevel = 0.5;
    DownloadRowState full = half;
    full.moreLevel = 1.0;
    // Comes to (216, 12), a point that the more button covers near the top right corner. The
    // button darkens the tile there, so halfway through its fade the pixel must be lighter than at
    // the end.
    const QPoint dot(240 - 8 - 16, 8 + 4);
    EXPECT_GT(paint(true, half).pixelColor(dot).lightness(), paint(true, full).pixelColor(dot).lightness());

    // A download's tile: its selection box ends as drawn straight, and halfway through its fade it
    // is fainter than at its end, also while it fades out after the pointer left.
    const DownloadListItem single = SingleItem{download(3, DownloadStatus::completed, "c.mp4")};
    auto paintSingle = [&](const DownloadRowState& state) {
        QImage image(QSize(240, 206), QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        DownloadGridCardPainter::paint(painter, QRectF(0, 0, 240, 206), single, state);
        return image;
    };
    // Adds the selection level, which the group comparison above does not set.
    for (const bool hovered : {false, true}) {
        DownloadRowState straight;
        straight.hovered = hovered;
        DownloadRowState ended = straight;
        ended.hoverLevel = hovered ? 1.0 : 0.0;
        ended.moreLevel = hovered ? 1.0 : 0.0;
        ended.selectionLevel = hovered ? 1.0 : 0.0;
        EXPECT_EQ(paintSingle(ended), paintSingle(straight)) << hovered;
    }
    // A cancelled tile ends its fade as drawn straight, and halfway it is stronger than at its end.
    {
        const DownloadListItem cancelled = SingleItem{download(4, DownloadStatus::cancelled, "d.mp4")};
        // An empty level stands for a tile drawn without a fade, and a number for a moment within
        // one.
        auto paintCancelled = [&](std::optional<double> level) {
            DownloadRowState state;
            state.cancelledLevel = level;
            QImage image(QSize(240, 206), QImage::Format_ARGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            DownloadGridCardPainter::paint(painter, QRectF(0, 0, 240, 206), cancelled, state);
            return image;
        };
        EXPECT_EQ(paintCancelled(1.0), paintCancelled(std::nullopt));
        const QPoint surface(120, 195);
        // Measured against white, so a larger value means the tile is drawn more strongly.
        const auto darkness = [&](const QImage& image) { return 255 - image.pixelColor(surface).lightness(); };
        // At this one point both images may come out equal after rounding, so equality is allowed.
        // The next check compares the whole images and makes sure that the halfway tile does
        // differ from the final one.
        EXPECT_GE(darkness(paintCancelled(0.5)), darkness(paintCancelled(1.0)));
        EXPECT_NE(paintCancelled(0.5), paintCancelled(1.0));
    }
    // Neither hovered nor selected, but with half a selection level: the moment after the pointer
    // has left the tile.
    DownloadRowState fading;
    fading.selectionLevel = 0.5;
    DownloadRowState shown;
    // The more and hover levels are held at 0, so that what differs from the resting tile inside
    // the measured area is the selection box and not the other effects of hovering.
    shown.hovered = true;
    shown.selectionLevel = 1.0;
    shown.moreLevel = 0.0;
    shown.hoverLevel = 0.0;
    DownloadRowState gone;
    const QRect box(8, 8, 20, 20);
    // Adds up how far each pixel in the box differs in lightness from a tile at rest. The picture
    // underneath cancels out, and what remains is the selection box itself. The bottom and right
    // edges of an integer rectangle are its last pixels, hence the inclusive comparisons, which
    // cover 20 by 20 pixels.
    auto ink = [&](const QImage& image) {
        int sum = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                sum += std::abs(image.pixelColor(x, y).lightness() - paintSingle(gone).pixelColor(x, y).lightness());
        return sum;
    };
    EXPECT_GT(ink(paintSingle(fading)), 0) << "the box still shows while it fades out";
    EXPECT_LT(ink(paintSingle(fading)), ink(paintSingle(shown)));
    // The layout follows the hovered and selected flags and not the fade level, so the box can
    // still be painted while it no longer takes clicks.
    DownloadRowLayout l = DownloadGridCardPainter::layout(QRectF(0, 0, 240, 206), single, fading);
    EXPECT_FALSE(l.selection.isValid()) << "a box fading out takes no click";
}

// A row that failed, was cancelled or paused fades (and, unless paused, greys) its picture; a row
// with no picture keeps its file-type placeholder in the kind's full colour.
TEST(DownloadRowCard, AFadedRowFadesItsPictureButNotItsPlaceholder)
{
    QImage picture(160, 90, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(0xE5, 0x39, 0x35));
    const QColor red(0xE5, 0x39, 0x35);
    // The flag says whether the picture loses its colour. A paused row is faded but not grey, and
    // the completed one serves as the unchanged reference.
    const struct {
        DownloadStatus status;
        bool grey;
    } cases[] = {{DownloadStatus::failed, true}, {DownloadStatus::cancelled, true}, {DownloadStatus::paused, false},
                 {DownloadStatus::completed, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.status));
        const DownloadEntity d = download(7, c.status, QStringLiteral("clip.mp4"));
        const DownloadListItem row = SingleItem{d};
        const QColor kind = *getFileTypeColor(Brightness::light, d);
        // Hands back the thumbnail's rectangle along with the image. It comes from the same size,
        // row and state as the painting, so the pixels are read where the picture was drawn. An
        // empty image stands for a download without a picture.
        auto paint = [&](const QImage& thumbnail, QRectF* box) {
            DownloadRowState state;
            state.brand = Brand::tarvo;
            state.thumbnail = thumbnail;
            const QSize size(900, DownloadRowPainter::rowHeight(state));
            QImage image(size, QImage::Format_ARGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            DownloadRowPainter::paint(painter, QRectF(QPointF(0, 0), size), row, state);
            *box = DownloadRowPainter::layout(QRectF(QPointF(0, 0), size), row, state).thumbnail;
            return image;
        };
        QRectF box;
        const QImage placeholder = paint(QImage(), &box);
        // The placeholder's icon is drawn in the kind's own colour, not a faded one.
        const QColor outside = placeholder.pixelColor(box.toRect().topLeft() + QPoint(3, 3));
        // Starts at the largest possible sum of the three channel differences. The loops then look
        // for the pixel closest to the kind's colour, so the test does not depend on the exact
        // shape or place of the icon.
        int nearest = 255 * 3;
        for (int y = int(box.top()); y < int(box.bottom()); ++y)
            for (int x = int(box.left()); x < int(box.right()); ++x) {
                const QColor p = placeholder.pixelColor(x, y);
                nearest = std::min(nearest, std::abs(p.red() - kind.red()) + std::abs(p.green() - kind.green()) + std::abs(p.blue() - kind.blue()));
            }
        // Cancelled rows are drawn whole at 85 %, their placeholder with them.
        EXPECT_LT(nearest, c.status == DownloadStatus::cancelled ? 60 : 12) << outside.name().toStdString();

        const QImage pictured = paint(picture, &box);
        const QColor centre = pictured.pixelColor(box.center().toPoint());
        // The distance between the strongest and weakest channel is 0 for a pure grey. The source
        // colour has 229 - 53 = 176, so a result under 24 means that the colour is gone, and one
        // over 60 that it is faded at most.
        const int spread = std::max({centre.red(), centre.green(), centre.blue()}) - std::min({centre.red(), centre.green(), centre.blue()});
        if (c.grey)
            EXPECT_LT(spread, 24) << centre.name().toStdString();
        else
            EXPECT_GT(spread, 60) << centre.name().toStdString();
        const bool faded = c.status != DownloadStatus::completed;
        // A completed row must show the exact source colour, and each of the other three must
        // change it.
        EXPECT_EQ(centre != red, faded) << centre.name().toStdString();
    }
}

// A row that failed for a full disk says so on its metadata line in the status colour; any other
// failure leaves that line in the plain meta colour (the status lane names the failure).
TEST(DownloadRowCard, ADiskFullFailureNamesItselfOnTheMetadataLine)
{
    // Counts clearly coloured pixels on the metadata line of a failed row. Only the stored error
    // message varies between calls, so a difference in the count comes from it.
    auto colouredPixels = [](const QString& stored) {
        DownloadEntity d = download(8, DownloadStatus::failed, QStringLiteral("clip.mp4"));
        d.errorMessage = stored;
        const DownloadListItem row = SingleItem{d};
        DownloadRowState state;
        state.brand = Brand::tarvo;
        const QSize size(900, DownloadRowPainter::rowHeight(state));
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        DownloadRowPainter::paint(painter, QRectF(QPointF(0, 0), size), row, state);
        // Finishes the drawing before the pixels are read.
        painter.end();
        const QRect line = DownloadRowPainter::layout(QRectF(QPointF(0, 0), size), row, state).metadata.toRect();
        int count = 0;
        for (int y = line.top(); y <= line.bottom(); ++y)
            for (int x = line.left(); x <= line.right(); ++x) {
                const QColor p = image.pixelColor(x, y);
                // Neutral text has channels close together, even at its smoothed edges, so a
                // distance above 80 picks out text in the status colour.
                if (std::max({p.red(), p.green(), p.blue()}) - std::min({p.red(), p.green(), p.blue()}) > 80)
                    ++count;
            }
        return count;
    };
    EXPECT_GT(colouredPixels(DownloadErrorCodeX::toStoredMessage(DownloadErrorCode::diskFull, "no space left")), 20);
    // This error has a code of its own and "boom" has none, yet neither may colour the line:
    // having a code is not enough.
    EXPECT_EQ(colouredPixels(DownloadErrorCodeX::toStoredMessage(DownloadErrorCode::networkTimeout, "timed out")), 0);
    EXPECT_EQ(colouredPixels(QStringLiteral("boom")), 0);
}

TEST(DownloadGridCard, TheListLaysTilesInColumnsAndBackInRows)
{
    DownloadsList list;
    // Slightly wider than 1000, as the viewport may be narrower than the list. The test therefore
    // reads the real width back and works out the columns from it.
    list.resize(1000 + 20, 700);
    QList<DownloadEntity> downloads;
    for (int i = 1; i <= 9; ++i)
        downloads << download(i, DownloadStatus::completed, QString("f%1.mp4").arg(i));
    list.setDownloads(downloads);
    list.show();
    // Tile positions are reliable only after the window has been shown and laid out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    list.setViewMode("grid");
    QApplication::processEvents();
    EXPECT_EQ(list.view()->objectName(), "downloads_grid_view");
    const int width = list.view()->viewport()->width();
    const int columns = DownloadGridMetrics::forWidth(width).columns;
    // With a single column the second tile would lie below the first, and the comparisons below
    // would not apply.
    ASSERT_GE(columns, 2);
    const QRect first = list.view()->visualRect(list.model()->index(0));
    const QRect second = list.view()->visualRect(list.model()->index(1));
    const QRect nextRow = list.view()->visualRect(list.model()->index(columns));
    EXPECT_EQ(first.top(), second.top());
    EXPECT_GT(second.left(), first.right());
    EXPECT_EQ(nextRow.left(), first.left());
    // The distance between rows may exceed the cell height by the gap, so this is a lower bound.
    EXPECT_GE(nextRow.top() - first.top(), DownloadGridMetrics::forWidth(width).cell.height());

    // Focus moves through tiles like rows; back in the list the rows stack again.
    EXPECT_TRUE(list.handleKey(Qt::Key_Down));
    EXPECT_TRUE(list.handleKey(Qt::Key_Down));
    EXPECT_EQ(list.model()->focusedIdentity(), list.model()->identityAt(1));
    // "tiles" is not a mode of its own: the list reports "list" afterwards, so a name it does not
    // know leads back to rows.
    list.setViewMode("tiles");
    QApplication::processEvents();
    EXPECT_EQ(list.viewMode(), "list");
    EXPECT_EQ(list.view()->visualRect(list.model()->index(1)).left(), list.view()->visualRect(list.model()->index(0)).left());
}

// A larger application font grows the title box and the metadata line, and the grid's cells with
// them, so the tile's text still fits; the default body size (16) and a smaller system font keep
// the default tile.
TEST(DownloadGridCard, TheTitleBoxFollowsALargerTextSize)
{
    const DownloadListItem tile = SingleItem{download(1, DownloadStatus::completed, "a.mp4")};
    struct Case {
        int fontPixels;
        double expected;
    };
    // The scale is the font's pixel size over 16, but never below 1: 24 gives 1.5, while 12 would
    // give 0.75 and is held at 1.
    for (const Case c : {Case{12, 1.0}, Case{16, 1.0}, Case{24, 1.5}}) {
        SCOPED_TRACE(c.fontPixels);
        QFont font;
        font.setPixelSize(c.fontPixels);
        const double scale = downloadGridTextScale(font);
        EXPECT_EQ(scale, c.expected);
        const DownloadGridMetrics metrics = DownloadGridMetrics::forWidth(1000, scale);
        EXPECT_EQ(metrics.cell.height(), DownloadListStyle::gridMainAxisExtent(metrics.columns, c.expected, 1000));
        DownloadRowState state;
        // The layout must get the same scale as the metrics. If the text grew and the cell did
        // not, the metadata line would run past the bottom edge.
        state.gridTextScale = scale;
        const DownloadRowLayout l = DownloadGridCardPainter::layout(QRectF(QPointF(0, 0), metrics.cell), tile, state);
        EXPECT_EQ(l.title.height(), DownloadListStyle::gridTitleExtent(c.expected));
        // A 14 pixel text with a line height of 1.2, rounded up: 16.8 becomes 17 at scale 1, and
        // 25.2 becomes 26 at scale 1.5.
        EXPECT_EQ(l.metadata.height(), std::ceil(14 * c.expected * 1.2));
        EXPECT_LE(l.metadata.bottom() + 8, metrics.cell.height() + 1) << "the body fits the cell";
    }

    // The list's cells follow the application font as it changes.
    const QFont before = QApplication::font();
    DownloadsList list;
    list.resize(1000 + 20, 700);
    list.setDownloads({download(1, DownloadStatus::completed, "a.mp4"), download(2, DownloadStatus::completed, "b.mp4")});
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    list.setViewMode("grid");
    QApplication::processEvents();
    QFont larger = before;
    larger.setPixelSize(24);
    QApplication::setFont(larger);
    const int width = list.view()->viewport()->width();
    // The view's grid step is the cell height plus a 12 pixel gap, and 1.5 is the scale for the 24
    // pixel font set above.
    const int expected = DownloadGridMetrics::forWidth(width, 1.5).cell.height() + 12;
    // The font change reaches the view through events, so the new height is waited for. The result
    // is kept in a variable so that the old font is restored before anything is asserted.
    const bool grew = QTest::qWaitFor([&] { return list.view()->gridSize().height() == expected; }, 2000);
    QApplication::setFont(before);
    EXPECT_TRUE(grew) << list.view()->gridSize().height() << " != " << expected;
}

// Gives the picture tests a temporary environment in which to write their image files.
class DownloadListThumbnails : public tarvo::test::TempEnvTest {};

// A local thumbnail file is decoded off the UI thread and painted in the row, then in the tile;
// a file that is not a picture leaves the placeholder.
TEST_F(DownloadListThumbnails, LocalPicturesReplaceThePlaceholder)
{
    QImage red(160, 90, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(env.path("red.png")));
    QFile broken(env.path("broken.png"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The file exists and has a picture's name, so the failure comes only when its content is
    // decoded.
    broken.write("not a picture");
    broken.close();

    DownloadEntity shown = download(1, DownloadStatus::completed, "a.mp4");
    shown.localThumbnailPath = env.path("red.png");
    DownloadEntity bad = download(2, DownloadStatus::completed, "b.mp4");
    bad.localThumbnailPath = env.path("broken.png");
    DownloadsList list;
    list.resize(900, 500);
    list.setDownloads({shown, bad});
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));

    // Grabs one item and counts pure red on every third pixel in both directions, about one in
    // nine. More than 50 hits thus stand for roughly 450 red pixels. The comparison is exact,
    // which works because the PNG keeps the colour without loss.
    auto redAt = [&](int row) {
        const QRect rect = list.view()->visualRect(list.model()->index(row));
        const QImage shot = list.view()->viewport()->grab(rect).toImage();
        int reds = 0;
        for (int y = 0; y < shot.height(); y += 3)
            for (int x = 0; x < shot.width(); x += 3)
                reds += shot.pixelColor(x, y) == QColor(Qt::red);
        return reds;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return redAt(0) > 50; }, 5000));
    // Waits until the store has recorded the failure. Without this, finding no red in the second
    // row could just mean that decoding had not finished.
    EXPECT_TRUE(QTest::qWaitFor([&] { return list.delegate()->thumbnails()->failed(env.path("broken.png")); }, 5000));
    EXPECT_EQ(redAt(1), 0);

    list.setViewMode("grid");
    QApplication::processEvents();
    // The limit is ten times that of the row, because the picture covers far more of a tile.
    EXPECT_TRUE(QTest::qWaitFor([&] { return redAt(0) > 500; }, 5000)) << "the tile's picture is decoded at its own size";

    // A group's representative local picture that does not load gives way to its remote one, in the
    // tile and in the row.
    DownloadEntity first = bad;
    // The field for the remote picture holds a local path here, so the fallback can be tested
    // without a network. The local path copied from the broken download stays in place and is the
    // one that fails.
    first.thumbnail = env.path("red.png");
    // The second member has no picture at all, so red in the group can only come from the first
    // one's fallback.
    const DownloadListItem group = GroupedItem{{first, download(3, DownloadStatus::completed, "c.mp4")}, std::nullopt,
                                               QStringLiteral("batch_x"), GroupedItemKind::batch, std::nullopt, std::nullopt, nullptr};
    list.setItems(QList<DownloadListItem>{group});
    QApplication::processEvents();
    EXPECT_TRUE(QTest::qWaitFor([&] { return redAt(0) > 500; }, 5000)) << "the group tile falls back to the remote picture";
    // Switches the same group to rows, since tile and row are drawn by different painters and both
    // need the fallback.
    list.setViewMode("list");
    QApplication::processEvents();
    EXPECT_TRUE(QTest::qWaitFor([&] { return redAt(0) > 50; }, 5000)) << "the group row falls back to the remote picture";
}

} // namespace
