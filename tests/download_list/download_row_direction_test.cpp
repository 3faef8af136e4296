// In a right-to-left language a row reads from the right: the thumbnail first, then the title,
// the actions last at the left; clicks land on what is painted there, and text and pictures
// stay the right way round.
#include "features/home/presentation/list/download_row_action_overlay.h"
#include "features/home/presentation/list/downloads_list.h"
#include "features/home/presentation/list/downloads_list_model.h"
#include "support/download_row_entities.h"

#include <QAbstractButton>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QTest>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

// The id ends up in the title, so id 2 gives "Clip 2", the very text the painting test draws again
// on its own.
DownloadEntity rowDownload(qint64 id, DownloadStatus status)
{
    return test::rowTestDownload(id, status, QStringLiteral("Clip %1").arg(id));
}

// A list shown in one direction, with the layout its delegate computes for a row. The tests read
// boxes from here and compare them with another list, with grabbed pixels or with real buttons.
struct DirectedList {
    explicit DirectedList(Qt::LayoutDirection direction)
    {
        list.setLayoutDirection(direction);
        list.resize(1100, 400);
        list.show();
        // A constructor cannot use ASSERT, which returns from the function, so an unexposed window
        // is recorded as a failure and the test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&list));
    }
    DownloadRowLayout layoutOf(int row)
    {
        QStyleOptionViewItem option;
        // initFrom copies the viewport's direction and state into the option, which is how
        // right-to-left reaches the delegate. It also sets the rect to the whole viewport, so the
        // row's own rect has to be put in afterwards.
        option.initFrom(list.view()->viewport());
        option.rect = list.view()->visualRect(list.model()->index(row));
        return list.delegate()->layoutFor(QRectF(option.rect), list.model()->itemAt(row),
                                          list.delegate()->stateFor(option, row));
    }
    DownloadsList list;
};

// The first and last columns of the box that hold something other than the row's background.
std::pair<int, int> inkColumns(const QImage& image, const QRect& box, QRgb background)
{
    // -1 means no ink was found. A box of pure background returns {-1, -1}, so a caller can tell
    // it by a negative first column.
    int first = -1, last = -1;
    // The box is clipped to the image because pixel() must not be asked outside it. Gaps do not
    // end the scan: ink in columns 12, 13 and 17 gives {12, 17}.
    for (int x = std::max(0, box.left()); x <= std::min(image.width() - 1, box.right()); ++x)
        for (int y = std::max(0, box.top()); y <= std::min(image.height() - 1, box.bottom()); ++y)
            if (image.pixel(x, y) != background) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return {first, last};
}

} // namespace

TEST(DownloadRowDirection, RightToLeftRowsAreTheMirrorOfLeftToRightOnesForEveryRowKind)
{
    // Together the four items cover a running download, a finished one, a link still being
    // extracted and a playlist group, since the controls a row has can differ by kind.
    GroupedItem group{{rowDownload(20, DownloadStatus::completed), rowDownload(21, DownloadStatus::completed)},
                      QStringLiteral("Mix"), QStringLiteral("PL1"), GroupedItemKind::ytSourcePlaylist, {}, {}, {}};
    const QList<DownloadListItem> items{SingleItem{rowDownload(1, DownloadStatus::downloading)},
                                        SingleItem{rowDownload(2, DownloadStatus::completed)},
                                        ExtractionProvisionalItem{QStringLiteral("https://media.test/watch")}, group};
    DirectedList ltr(Qt::LeftToRight);
    DirectedList rtl(Qt::RightToLeft);
    ltr.list.setItems(items);
    rtl.list.setItems(items);
    for (int row = 0; row < items.size(); ++row) {
        SCOPED_TRACE(row);
        const DownloadRowLayout l = ltr.layoutOf(row);
        const DownloadRowLayout r = rtl.layoutOf(row);
        // Mirroring is measured inside the row, so both lists must give it the same rectangle
        // before one axis can serve for both.
        ASSERT_EQ(l.row, r.row);
        // A point x mirrors to axis - x. In a row from 0 to 1100 the axis is 1100, and a box from
        // 10 to 110 must start at 1100 - 110 = 990.
        const double axis = l.row.left() + l.row.right();
        ASSERT_TRUE(r.thumbnail.isValid());
        // The mirror check below would also hold with the two directions swapped; this one settles
        // which side the thumbnail is on.
        EXPECT_GT(r.thumbnail.left(), r.title.right()) << "the thumbnail starts the row at its right";
        for (const auto& [left, right] : {std::pair{l.thumbnail, r.thumbnail}, std::pair{l.title, r.title},
                                          std::pair{l.primaryAction, r.primaryAction}, std::pair{l.more, r.more},
                                          std::pair{l.selection, r.selection}}) {
            // A control that a row kind lacks must be lacking in both directions; only valid boxes
            // have a position to compare.
            EXPECT_EQ(left.isValid(), right.isValid());
            if (left.isValid()) {
                EXPECT_DOUBLE_EQ(right.left(), axis - left.right());
            }
        }
        if (r.more.isValid()) {
            EXPECT_LT(r.more.right(), r.title.left()) << "the actions end the row at its left";
            // A click where the menu button is painted finds it.
            EXPECT_EQ(DownloadRowPainter::hitTest(r, r.more.center()), DownloadRowPart::more);
        }
    }
}

TEST(DownloadRowDirection, TheTitleIsPaintedAtTheRightOfItsBoxAndTheThumbnailInItsMirroredPlace)
{
    DirectedList rtl(Qt::RightToLeft);
    rtl.list.setItems(QList<DownloadListItem>{SingleItem{rowDownload(2, DownloadStatus::completed)}});
    const DownloadRowLayout r = rtl.layoutOf(0);
    QWidget* viewport = rtl.list.view()->viewport();
    // The layout's boxes serve directly as pixel coordinates here, which holds for a grab at a
    // device pixel ratio of 1.
    const QImage image = viewport->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Sampled two pixels below the row's top edge, above the title's text, so that it is the row's
    // own colour.
    const QRgb background = image.pixel(int(r.title.center().x()), int(r.row.top()) + 2);

    const auto [titleFirst, titleLast] = inkColumns(image, r.title.toRect(), background);
    ASSERT_GE(titleFirst, 0) << "the title is painted";
    EXPECT_GT(titleLast, r.title.right() - 12) << "right aligned, where a right-to-left line starts";
    EXPECT_GT(titleFirst, r.title.center().x()) << "a short title keeps to the right half";
    // A thumbnail box without ink gives -1, which fails the first check because the box lies far
    // from column 0.
    const auto [thumbFirst, thumbLast] = inkColumns(image, r.thumbnail.toRect(), background);
    EXPECT_GE(thumbFirst, int(r.thumbnail.left()) - 1);
    EXPECT_LE(thumbLast, int(r.thumbnail.right()) + 1);

    // The title reads the right way round: the box's painting equals the same text drawn
    // without any mirroring, right aligned, in the same box.
    QImage alone(image.size(), QImage::Format_RGB32);
    alone.fill(background);
    {
        QPainter p(&alone);
        p.setLayoutDirection(Qt::RightToLeft);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setFont(downloadRowTitleFont(DownloadListRowGeometry{false, BrandConfig::current().brand()}));
        // Only columns are compared, not colours, so the pen just has to stand out from the
        // background, light or dark.
        p.setPen(qGray(background) > 128 ? Qt::black : Qt::white);
        // With a right-to-left painter AlignLeft means the leading side, so this text is set
        // against the right edge.
        p.drawText(r.title, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Clip 2"));
    }
    EXPECT_EQ(inkColumns(alone, r.title.toRect(), background), std::pair(titleFirst, titleLast));
}

TEST(DownloadRowDirection, TheFocusedRowsButtonsSitOnTheMirroredControls)
{
    DirectedList rtl(Qt::RightToLeft);
    rtl.list.setItems(QList<DownloadListItem>{SingleItem{rowDownload(1, DownloadStatus::downloading)}});
    rtl.list.focusRow(0);
    const DownloadRowLayout r = rtl.layoutOf(0);
    const QList<QAbstractButton*> buttons = rtl.list.rowActions()->shownButtons();
    // Without this an empty list would pass, as the loop would check nothing.
    ASSERT_FALSE(buttons.isEmpty());
    for (QAbstractButton* b : buttons) {
        // The button's centre goes through global coordinates, so the test does not depend on
        // which widget is the button's parent. The part hit there must be the part the button
        // stands for.
        const QPoint onViewport = rtl.list.view()->viewport()->mapFromGlobal(b->mapToGlobal(b->rect().center()));
        EXPECT_EQ(DownloadRowPainter::hitTest(r, onViewport), DownloadRowActionOverlay::partOf(b))
            << b->accessibleName().toStdString();
    }
}
