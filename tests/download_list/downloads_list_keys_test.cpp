#include "core/l10n/localization.h"
#include "core/theme/app_theme.h"
#include "core/theme/desktop_appearance.h"
#include "core/widgets/elided_label.h"
#include "core/config/brand_config.h"
#include "features/home/presentation/list/download_list_style.h"
#include "features/home/presentation/list/downloads_list.h"
#include "features/home/presentation/list/downloads_list_model.h"
#include "support/await.h"
#include "support/test_paths.h"
#include "support/test_http_server.h"
#include "features/downloads/domain/repositories/failed_analysis_rows.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVariantAnimation>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

DownloadEntity download(qint64 id)
{
    DownloadEntity d;
    d.id = id;
    d.filename = QStringLiteral("clip%1.mp4").arg(id);
    d.status = DownloadStatus::completed;
    return d;
}

QList<DownloadEntity> downloads(qint64 from, qint64 to)
{
    QList<DownloadEntity> list;
    for (qint64 id = from; id <= to; ++id)
        list.append(download(id));
    return list;
}

class DownloadsListKeys : public ::testing::Test {
protected:
    DownloadsListKeys()
    {
        list.resize(1000, 400);
        list.setDownloads(downloads(1, 5));
        list.show();
        DownloadsList::Callbacks callbacks;
        callbacks.openDownload = [this](const DownloadEntity& d) { opened.append(d.id); };
        callbacks.openPlaylist = [this](const QString& key) { playlists.append(key); };
        list.setCallbacks(callbacks);
    }
    std::optional<QString> focused() const { return list.model()->focusedIdentity(); }

    DownloadsList list;
    QList<qint64> opened;
    QStringList playlists;
};

TEST_F(DownloadsListKeys, ArrowsAndJKMoveTheFocusWithinTheRows)
{
    EXPECT_TRUE(list.handleKey(Qt::Key_Up));
    EXPECT_EQ(focused(), QStringLiteral("download_1")) << "Up with no focus takes the first row";
    list.clearNavigation();
    EXPECT_TRUE(list.handleKey(Qt::Key_Down));
    EXPECT_EQ(focused(), QStringLiteral("download_1"));
    EXPECT_TRUE(list.handleKey(Qt::Key_J));
    EXPECT_TRUE(list.handleKey(Qt::Key_J));
    EXPECT_EQ(focused(), QStringLiteral("download_3"));
    EXPECT_TRUE(list.handleKey(Qt::Key_K));
    EXPECT_EQ(focused(), QStringLiteral("download_2"));
    list.focusRow(4);
    EXPECT_TRUE(list.handleKey(Qt::Key_Down)) << "the last row keeps the focus and the key is still handled";
    EXPECT_EQ(focused(), QStringLiteral("download_5"));
    EXPECT_FALSE(list.handleKey(Qt::Key_A));
}

// A press held on a row toggles its selection, which starts selection mode; the release that ends
// it clicks nothing. Held again, the row leaves the selection; a plain click stays a click.
// A little air above the first row and below the last; the table brand's frame meets the edges.
// The pointer shows the click cursor over a row or a tile, which answer a click anywhere, and not
// over a link still being analysed, nor below the last row.
TEST_F(DownloadsListKeys, ThePointerShowsTheClickCursorOverRowsAndTiles)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QWidget* viewport = list.view()->viewport();
    auto cursorAt = [&](const QPoint& at) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), viewport->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &move);
        return viewport->cursor().shape();
    };
    for (const char* mode : {"list", "grid"}) {
        SCOPED_TRACE(mode);
        list.setViewMode(QString::fromLatin1(mode));
        QCoreApplication::processEvents();
        const QRect first = list.view()->visualRect(list.model()->index(0, 0));
        EXPECT_EQ(cursorAt(first.center()), Qt::PointingHandCursor);
        EXPECT_EQ(cursorAt(QPoint(viewport->width() / 2, viewport->height() - 2)), Qt::ArrowCursor) << "below the rows";
    }
    list.setViewMode(QStringLiteral("list"));
    ExtractionProvisionalItem analysed;
    analysed.url = QStringLiteral("https://media.test/watch");
    list.setItems(QList<DownloadListItem>{analysed});
    QCoreApplication::processEvents();
    EXPECT_EQ(cursorAt(list.view()->visualRect(list.model()->index(0, 0)).center()), Qt::ArrowCursor);
}

TEST_F(DownloadsListKeys, TheRowsHaveAirAboveAndBelow)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    const QRect rows = list.view()->viewport()->geometry();
    const bool table = DownloadListStyle::usesTableFrame();
    EXPECT_EQ(rows.top(), table ? 0 : 4);
    EXPECT_EQ(list.view()->height() - 1 - rows.bottom(), table ? 0 : 8);
    const QString folder = buildDir() + QStringLiteral("/screenshots/download_list");
    QDir().mkpath(folder);
    EXPECT_TRUE(list.grab().save(folder + QStringLiteral("/rows-inset.png")));
}

TEST_F(DownloadsListKeys, APressHeldOnARowTogglesItsSelection)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QWidget* viewport = list.view()->viewport();
    int clicks = 0;
    QObject::connect(&list, &DownloadsList::rowPartClicked, &list, [&] { ++clicks; });
    const QRect row = list.view()->visualRect(list.model()->index(1, 0));
    // Within the text column: neither the picture nor a button.
    const QPoint onText(row.left() + 200, row.center().y());
    const auto holdOn = [&] {
        QSignalSpy changed(list.model(), &DownloadsListModel::selectionChanged);
        QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, onText);
        EXPECT_TRUE(changed.wait());
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, onText);
    };
    holdOn();
    EXPECT_EQ(list.model()->selectedIds(), (QSet<qint64>{2}));
    EXPECT_TRUE(list.model()->selectionMode());
    EXPECT_EQ(clicks, 0) << "the release after a held press is no click";
    holdOn();
    EXPECT_TRUE(list.model()->selectedIds().isEmpty());
    EXPECT_EQ(clicks, 0);

    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, onText);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(list.model()->selectedIds().isEmpty()) << "a click outside selection mode selects nothing";
}

TEST_F(DownloadsListKeys, SpaceSelectsEnterOpensEscapeClearsSelectionThenFocus)
{
    EXPECT_FALSE(list.handleKey(Qt::Key_Space)) << "no focused row";
    list.focusRow(1);
    list.handleKey(Qt::Key_Space);
    EXPECT_EQ(list.model()->selectedIds(), (QSet<qint64>{2}));
    list.handleKey(Qt::Key_Space);
    EXPECT_TRUE(list.model()->selectedIds().isEmpty());
    list.model()->setSelectedIds({1, 2, 3});
    list.handleKey(Qt::Key_Return);
    EXPECT_EQ(opened, (QList<qint64>{2}));
    EXPECT_TRUE(list.handleKey(Qt::Key_Escape));
    EXPECT_TRUE(list.model()->selectedIds().isEmpty());
    EXPECT_EQ(focused(), QStringLiteral("download_2"));
    list.handleKey(Qt::Key_Escape);
    EXPECT_EQ(focused(), std::nullopt);
}

TEST_F(DownloadsListKeys, EnterOnGroupsOpensThePlaylistSpaceDoesNothingProvisionalRowsIgnore)
{
    GroupedItem source{{download(9)}, QStringLiteral("Mix"), QStringLiteral("PL1"), GroupedItemKind::ytSourcePlaylist, {}, {}, {}};
    GroupedItem carousel{{download(10)}, {}, QStringLiteral("https://g.test/a"), GroupedItemKind::imageCarousel, {}, {}, {}};
    list.setItems(QList<DownloadListItem>{source, carousel, ExtractionProvisionalItem{QStringLiteral("https://x.test/v")}});
    list.focusRow(0);
    EXPECT_FALSE(list.handleKey(Qt::Key_Space));
    list.handleKey(Qt::Key_Enter);
    EXPECT_EQ(playlists, (QStringList{"source:PL1"}));
    list.focusRow(1);
    list.handleKey(Qt::Key_Enter);
    EXPECT_EQ(opened, (QList<qint64>{10}));
    list.focusRow(2);
    EXPECT_FALSE(list.handleKey(Qt::Key_Enter));
}

TEST_F(DownloadsListKeys, TheFocusFollowsItsRowOrIsDroppedWhenTheRowsChange)
{
    list.focusRow(2); // download_3
    QList<DownloadEntity> more = downloads(20, 23);
    more.append(downloads(1, 5));
    list.setDownloads(more);
    QTest::qWait(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(list.model()->rowOfIdentity(*focused()), 6);
    list.setDownloads(downloads(4, 5));
    QCoreApplication::processEvents();
    EXPECT_EQ(focused(), std::nullopt);
}

TEST_F(DownloadsListKeys, AppliedResultsKeepTheTopRowInPlace)
{
    list.setDownloads(downloads(1, 200));
    QCoreApplication::processEvents();
    QScrollBar* bar = list.view()->verticalScrollBar();
    const int row = list.view()->sizeHintForRow(0);
    bar->setValue(row * 10);
    const int before = bar->value();
    DownloadsList::Callbacks callbacks;
    callbacks.applyPendingResults = [this]() -> QCoro::Task<> {
        QList<DownloadEntity> next = downloads(900, 901); // two new rows above everything
        next.append(downloads(1, 200));
        list.setDownloads(next);
        co_return;
    };
    list.setCallbacks(callbacks);
    list.setHasPendingResults(true);
    EXPECT_TRUE(list.refreshButton()->isVisibleTo(&list));
    awaitTask(list.refreshPreservingAnchor());
    EXPECT_EQ(bar->value(), before + 2 * row);
    EXPECT_EQ(list.view()->indexAt(QPoint(1, 1)).data(DownloadsListModel::IdentityRole).toString(), QStringLiteral("download_11"));
}

// Focus brings its row into view with the least scrolling: an ease from where the list stands to
// the row's end at the viewport's end (or its start at the viewport's start), or a jump when the
// desktop asks for no animations.
TEST_F(DownloadsListKeys, AFocusedRowEasesIntoViewOrJumpsThereWithoutAnimations)
{
    struct Case {
        bool animations;
        int row;
        bool below;
    };
    list.setDownloads(downloads(1, 200));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QScrollBar* bar = list.view()->verticalScrollBar();
    const int height = list.view()->viewport()->height();
    const auto inPlace = [&](const Case& c) {
        const QRect rect = list.view()->visualRect(list.model()->index(c.row));
        return c.below ? rect.bottom() + 1 == height : rect.top() == 0;
    };
    for (const Case& c : {Case{false, 60, true}, Case{false, 20, false}, Case{true, 120, true}, Case{true, 90, false}}) {
        DesktopAppearance::instance().setAnimationsDisabledOverride(!c.animations);
        const int before = bar->value();
        list.focusRow(c.row);
        if (!c.animations) {
            EXPECT_TRUE(inPlace(c)) << c.row;
            EXPECT_NE(list.scrollEase()->state(), QAbstractAnimation::Running);
            continue;
        }
        ASSERT_EQ(list.scrollEase()->state(), QAbstractAnimation::Running) << c.row;
        EXPECT_EQ(list.scrollEase()->duration(), 200);
        EXPECT_EQ(list.scrollEase()->startValue().toInt(), before);
        EXPECT_TRUE(QTest::qWaitFor([&] { return list.scrollEase()->state() == QAbstractAnimation::Stopped; }));
        EXPECT_TRUE(inPlace(c)) << c.row;
    }
    // A row already in view moves nothing.
    const int before = bar->value();
    list.focusRow(list.view()->indexAt(QPoint(1, height / 2)).row());
    EXPECT_EQ(bar->value(), before);
    EXPECT_NE(list.scrollEase()->state(), QAbstractAnimation::Running);
    DesktopAppearance::instance().setAnimationsDisabledOverride(std::nullopt);
}

// A row's selection mark changes over 150 ms from the look it had to the one it gets, and rests
// at that look; without animations it takes it at once. Rows whose selection did not change never move.
TEST_F(DownloadsListKeys, ASelectionMarkEasesToItsNewLookOrTakesItAtOnceWithoutAnimations)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QStyleOptionViewItem option;
    option.rect = list.view()->visualRect(list.model()->index(1));
    const auto marked = [&](int row) { return list.delegate()->stateFor(option, row).selectionMarked; };
    for (const bool selecting : {true, false}) {
        list.model()->setSelectedIds(selecting ? QSet<qint64>{2} : QSet<qint64>{});
        ASSERT_EQ(list.selectionEase()->state(), QAbstractAnimation::Running);
        EXPECT_EQ(list.selectionEase()->duration(), 150);
        EXPECT_EQ(marked(1), std::optional<double>(selecting ? 0.0 : 1.0)) << "it starts from the look it had";
        EXPECT_EQ(marked(0), std::nullopt);
        EXPECT_TRUE(QTest::qWaitFor([&] { return list.selectionEase()->state() == QAbstractAnimation::Stopped; }));
        EXPECT_EQ(marked(1), std::nullopt);
        EXPECT_EQ(list.delegate()->stateFor(option, 1).selected, selecting);
    }
    DesktopAppearance::instance().setAnimationsDisabledOverride(true);
    list.model()->setSelectedIds({2, 3});
    EXPECT_NE(list.selectionEase()->state(), QAbstractAnimation::Running);
    EXPECT_EQ(marked(1), std::nullopt);
    EXPECT_TRUE(list.delegate()->stateFor(option, 1).selected);
    DesktopAppearance::instance().setAnimationsDisabledOverride(std::nullopt);
}

// A finished video's picture under the pointer fades its darkening and play mark in over 150 ms
// and out again once the pointer leaves it; a newly focused row's ring fades in over 200 ms. Both
// rest at their end look, and take it at once while the desktop asks for no animations.
TEST_F(DownloadsListKeys, APicturesPlayMarkAndAFocusRingFadeInAndRestAtTheirEndLook)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QWidget* viewport = list.view()->viewport();
    QStyleOptionViewItem option;
    option.rect = list.view()->visualRect(list.model()->index(0));
    option.palette = list.view()->palette();
    option.direction = list.view()->layoutDirection();
    const DownloadRowLayout layout =
        list.delegate()->layoutFor(option.rect, list.model()->itemAt(0), list.delegate()->stateFor(option, 0));
    ASSERT_TRUE(layout.openThumbnail.isValid());
    const QPoint onPicture = layout.openThumbnail.center().toPoint();
    const QPoint onText(layout.title.center().toPoint());
    const auto playMark = [&] { return list.delegate()->stateFor(option, 0).playMark.value_or(-1); };
    const auto rested = [&](QVariantAnimation* fade) {
        return QTest::qWaitFor([&] { return fade->state() == QAbstractAnimation::Stopped; });
    };

    QTest::mouseMove(viewport, onPicture);
    ASSERT_EQ(list.playMarkFade()->state(), QAbstractAnimation::Running);
    EXPECT_EQ(list.playMarkFade()->duration(), 150);
    EXPECT_TRUE(rested(list.playMarkFade()));
    EXPECT_EQ(playMark(), 1.0);
    QTest::mouseMove(viewport, onText);
    EXPECT_EQ(list.playMarkFade()->state(), QAbstractAnimation::Running);
    EXPECT_TRUE(rested(list.playMarkFade()));
    EXPECT_EQ(playMark(), 0.0);
    DesktopAppearance::instance().setAnimationsDisabledOverride(true);
    QTest::mouseMove(viewport, onPicture);
    EXPECT_NE(list.playMarkFade()->state(), QAbstractAnimation::Running);
    EXPECT_EQ(playMark(), 1.0);
    DesktopAppearance::instance().setAnimationsDisabledOverride(std::nullopt);

    list.focusRow(0);
    ASSERT_EQ(list.focusRingFade()->state(), QAbstractAnimation::Running);
    EXPECT_EQ(list.focusRingFade()->duration(), 200);
    EXPECT_TRUE(rested(list.focusRingFade()));
    EXPECT_EQ(list.delegate()->stateFor(option, 0).focusRing, std::nullopt) << "a rested ring is drawn whole";
    DesktopAppearance::instance().setAnimationsDisabledOverride(true);
    list.focusRow(1);
    EXPECT_NE(list.focusRingFade()->state(), QAbstractAnimation::Running);
    DesktopAppearance::instance().setAnimationsDisabledOverride(std::nullopt);
}

// A row's state rail eases from its old status's colour to its new one over 200 ms and rests at
// the new one; a rail seen for the first time, or with no animations, takes its colour at once.
TEST_F(DownloadsListKeys, AStateRailEasesToItsNewStatusColour)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    const Brightness b = list.view()->palette().color(QPalette::Base).lightness() < 128 ? Brightness::dark : Brightness::light;
    QStyleOptionViewItem option;
    option.rect = list.view()->visualRect(list.model()->index(0));
    QList<DownloadEntity> rows = downloads(1, 5);
    rows[0].status = DownloadStatus::downloading;
    list.setDownloads(rows);
    EXPECT_NE(list.railEase()->state(), QAbstractAnimation::Running) << "a rail seen first has its colour";
    const std::optional<QColor> active = downloadStateRailColour(rows[0], b, false);
    rows[0].status = DownloadStatus::paused;
    list.setDownloads(rows);
    ASSERT_EQ(list.railEase()->state(), QAbstractAnimation::Running);
    EXPECT_EQ(list.railEase()->duration(), 200);
    ASSERT_TRUE(active && list.delegate()->stateFor(option, 0).railColour);
    EXPECT_EQ(list.delegate()->stateFor(option, 0).railColour->rgba(), active->rgba()) << "it starts from the old colour";
    EXPECT_TRUE(QTest::qWaitFor([&] { return list.railEase()->state() == QAbstractAnimation::Stopped; }));
    EXPECT_EQ(list.delegate()->stateFor(option, 0).railColour, std::nullopt) << "at rest the status's own colour";

    DesktopAppearance::instance().setAnimationsDisabledOverride(true);
    rows[0].status = DownloadStatus::downloading;
    list.setDownloads(rows);
    EXPECT_NE(list.railEase()->state(), QAbstractAnimation::Running);
    EXPECT_EQ(list.delegate()->stateFor(option, 0).railColour, std::nullopt);
    DesktopAppearance::instance().setAnimationsDisabledOverride(std::nullopt);
}

// A pending download without a picture shimmers in its place and a download without a known total
// turns its ring: the list's one frame timer runs while such a row is in view and rests once none
// is, once it is scrolled away, and while the desktop asks for no animations.
TEST_F(DownloadsListKeys, PicturesToComeShimmerAndEndlessRingsTurnOnlyWhileShown)
{
    struct Case {
        DownloadStatus status;
        qint64 total;
        std::optional<QString> thumbnail;
        bool moves;
    };
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    for (const Case& c : {Case{DownloadStatus::pending, 0, {}, true}, Case{DownloadStatus::pending, 0, QStringLiteral("/x/t.jpg"), false},
                          Case{DownloadStatus::downloading, 0, {}, true}, Case{DownloadStatus::downloading, 1000, {}, false},
                          Case{DownloadStatus::queued, 0, {}, false}, Case{DownloadStatus::completed, 0, {}, false}}) {
        QList<DownloadEntity> rows = downloads(1, 100);
        rows[0].status = c.status;
        rows[0].totalBytes = c.total;
        rows[0].downloadedBytes = 10;
        rows[0].localThumbnailPath = c.thumbnail;
        list.setDownloads(rows);
        EXPECT_EQ(list.spinTimer()->isActive(), c.moves) << int(c.status) << " " << c.total;
    }
    QList<DownloadEntity> rows = downloads(1, 100);
    rows[0].status = DownloadStatus::pending;
    list.setDownloads(rows);
    ASSERT_TRUE(list.spinTimer()->isActive());
    QSignalSpy ticks(list.spinTimer(), &QTimer::timeout);
    ASSERT_TRUE(ticks.wait(2000));
    QStyleOptionViewItem option;
    option.rect = list.view()->visualRect(list.model()->index(0));
    EXPECT_TRUE(list.delegate()->stateFor(option, 0).shimmerPhase.has_value());

    QScrollBar* bar = list.view()->verticalScrollBar();
    bar->setValue(bar->maximum());
    EXPECT_FALSE(list.spinTimer()->isActive()) << "the row is out of sight";
    bar->setValue(0);
    EXPECT_TRUE(list.spinTimer()->isActive());

    DesktopAppearance::instance().setAnimationsDisabledOverride(true);
    EXPECT_FALSE(list.spinTimer()->isActive());
    EXPECT_FALSE(list.delegate()->stateFor(option, 0).shimmerPhase.has_value()) << "the placeholder stands still";
    DesktopAppearance::instance().setAnimationsDisabledOverride(std::nullopt);
    EXPECT_TRUE(list.spinTimer()->isActive());
}

// A failed analysis of a YouTube page shows YouTube's still of the video, fetched from its image
// host; a picture that cannot be had gives way to the download's own thumbnail address; other rows
// without a picture ask for none.
TEST_F(DownloadsListKeys, AFailedYouTubeAnalysisShowsTheVideosStillAndAMissingPictureItsThumbnailAddress)
{
    test::TestHttpServer server;
    ASSERT_TRUE(server.start());
    const auto pictureOf = [](const QColor& colour) {
        QImage image(160, 90, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return png;
    };
    server.routeBytes(QStringLiteral("/vi/abcdefghijk/hqdefault.jpg"), pictureOf(QColor(20, 20, 220)), "image/png");
    server.routeBytes(QStringLiteral("/vi/zyxwvutsrqp/hqdefault.jpg"), pictureOf(QColor(20, 20, 220)), "image/png");
    server.routeBytes(QStringLiteral("/own.png"), pictureOf(QColor(20, 200, 20)), "image/png");
    failed_analysis_rows::setYouTubeStillOrigin(server.url(QStringLiteral("/")).toString().chopped(1));
    const auto failedAnalysis = [](qint64 id, const QString& page) {
        DownloadEntity d = downloads(id, id).first();
        d.status = DownloadStatus::failed;
        d.filename = QStringLiteral("www.youtube.com.url");
        d.url = page;
        d.sourceUrl = page;
        d.thumbnail.reset();
        d.localThumbnailPath.reset();
        return d;
    };
    QList<DownloadEntity> rows{failedAnalysis(1, QStringLiteral("https://www.youtube.com/watch?v=abcdefghijk"))};
    // A picture gone from the disk: the still would stand in for nothing, its own address does.
    DownloadEntity moved = failedAnalysis(2, QStringLiteral("https://www.youtube.com/watch?v=zyxwvutsrqp"));
    moved.localThumbnailPath = QStringLiteral("/nowhere/gone.png");
    moved.thumbnail = server.url(QStringLiteral("/own.png")).toString();
    rows << moved;
    // A failed download of the same kind of page that is no failed analysis, and a failed analysis
    // of another site: neither has a still.
    DownloadEntity plain = failedAnalysis(3, QStringLiteral("https://www.youtube.com/watch?v=zyxwvutsrqp"));
    plain.filename = QStringLiteral("clip.mp4");
    rows << plain << failedAnalysis(4, QStringLiteral("https://vimeo.com/123456"));
    list.setDownloads(rows);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    const auto pictureAt = [&](int row) {
        QStyleOptionViewItem option;
        option.initFrom(list.view()->viewport());
        option.rect = list.view()->visualRect(list.model()->index(row));
        const QImage shown = list.delegate()->stateFor(option, row).thumbnail;
        return shown.isNull() ? QColor() : shown.pixelColor(shown.width() / 2, shown.height() / 2);
    };
    const auto isBlue = [](const QColor& c) { return c.isValid() && c.blue() > 200 && c.red() < 60 && c.green() < 60; };
    const auto isGreen = [](const QColor& c) { return c.isValid() && c.green() > 180 && c.red() < 60 && c.blue() < 60; };
    EXPECT_TRUE(QTest::qWaitFor([&] { return isBlue(pictureAt(0)); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return isGreen(pictureAt(1)); }, 10000));
    EXPECT_FALSE(pictureAt(2).isValid());
    EXPECT_FALSE(pictureAt(3).isValid());
    EXPECT_EQ(server.requestCount(QStringLiteral("/vi/abcdefghijk/hqdefault.jpg")), 1);
    EXPECT_EQ(server.requestCount(QStringLiteral("/vi/zyxwvutsrqp/hqdefault.jpg")), 0) << "rows with pictures of their own ask for no still";
    failed_analysis_rows::setYouTubeStillOrigin({});
}

// A list that is a screen's own card stands inset 32 at the sides, 4 above and 24 below, inside a
// 1-pixel border; tiles keep the insets without the border; without rows the empty message has
// the whole area, and without the panel the rows fill it.
TEST_F(DownloadsListKeys, TheOuterPanelInsetsAndBordersTheRowsOnly)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    struct Case {
        const char* name;
        bool panel;
        bool rows;
        QMargins insets;
        bool border;
        const char* mode = "list";
    };
    const Case cases[] = {
        {"a card of rows", true, true, QMargins(32, 4, 32, 24), true},
        {"a card without rows", true, false, QMargins(), false},
        {"rows without a card", false, true, QMargins(), false},
        {"tiles inset without a card's border", true, true, QMargins(32, 4, 32, 24), false, "grid"},
        {"rows again", true, true, QMargins(32, 4, 32, 24), true},
    };
    const QColor border = QColor::fromRgba(installedRole(&AppSemanticColors::border));
    for (const Case& c : cases) {
        list.setViewMode(QString::fromLatin1(c.mode));
        list.setUseOuterPanel(c.panel);
        list.setDownloads(c.rows ? downloads(1, 5) : QList<DownloadEntity>{});
        QCoreApplication::processEvents();
        const QRect host = list.panel()->parentWidget()->geometry();
        const QRect panel = list.panel()->geometry();
        EXPECT_EQ(panel.left() - 0, c.insets.left()) << c.name;
        EXPECT_EQ(panel.top(), c.insets.top()) << c.name;
        EXPECT_EQ(host.width() - panel.right() - 1, c.insets.right()) << c.name;
        EXPECT_EQ(host.height() - panel.bottom() - 1, c.insets.bottom()) << c.name;
        const QImage drawn = list.panel()->grab().toImage();
        const QColor edge = drawn.pixelColor(0, drawn.height() / 2);
        EXPECT_EQ(edge == border, c.border) << c.name << " " << edge.name().toStdString();
    }
}

// The list is cut to its brand's rounded corners as a whole: whether it is a card of its own or
// not, the view's ground and a row scrolled half out of sight never stand square in a corner, while
// the edges between the corners stay the rows'. The table brand's square list keeps its corners.
TEST(DownloadsListClip, TheRowsAreCutToTheListsRoundedCorners)
{
    const QColor ground(20, 160, 40);
    const QColor rows(230, 20, 230);
    const auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 40;
    };
    for (const Brand brand : {Brand::tarvo, Brand::corvanta, Brand::norpeqx, Brand::pelkin}) {
        BrandConfig::setCurrentOverride(brand);
        const double radius = DownloadListStyle::listCornerRadius();
        DownloadsList list;
        list.resize(1000, 400);
        QPalette palette = list.palette();
        palette.setColor(QPalette::Window, ground);
        palette.setColor(QPalette::Base, rows);
        list.setPalette(palette);
        list.setDownloads(downloads(1, 40));
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
        list.view()->verticalScrollBar()->setValue(list.view()->verticalScrollBar()->maximum() / 2 + 7);
        for (const bool card : {true, false}) {
            const std::string name = brandName(brand).toStdString() + (card ? " card" : " plain");
            list.setUseOuterPanel(card);
            QCoreApplication::processEvents();
            const auto* clip = list.findChild<QWidget*>(QStringLiteral("downloads_list_clip"));
            ASSERT_NE(clip, nullptr);
            const QRect area(clip->mapTo(&list, QPoint(0, 0)), clip->size());
            const QImage drawn = list.grab().toImage();
            // What shows in a cut corner is the ground, at most shaded by the card's rounded border;
            // a square list keeps its rows, frame lines and scrollbar there.
            const auto groundShows = [](const QColor& c) { return c.green() - std::max(c.red(), c.blue()) > 30; };
            for (const QPoint& corner : {area.topLeft(), area.topRight(), area.bottomLeft(), area.bottomRight()})
                EXPECT_EQ(groundShows(drawn.pixelColor(corner)), radius >= 2)
                    << name << " " << corner.x() << "," << corner.y() << " " << drawn.pixelColor(corner).name().toStdString();
            const int in = int(radius) + 2;
            EXPECT_FALSE(near(drawn.pixelColor(area.left() + in, area.top()), ground)) << name;
            EXPECT_FALSE(near(drawn.pixelColor(area.left(), area.top() + in), ground)) << name;
        }
    }
    BrandConfig::setCurrentOverride(std::nullopt);
}

// The list's corners as each brand shows them, in light, dark and Arabic, with a row scrolled half
// out of sight at the top and the first visible row focused.
TEST(DownloadsListClip, PngsOfTheListsCornersPerBrandAndLook)
{
    const QString folder = buildDir() + QStringLiteral("/screenshots/download_list");
    QDir().mkpath(folder);
    struct Look {
        const char* suffix;
        bool dark;
        const char* language;
    };
    const Look looks[] = {{"light", false, "en"}, {"dark", true, "en"}, {"rtl", false, "ar"}};
    for (const Brand brand : {Brand::tarvo, Brand::corvanta, Brand::norpeqx, Brand::pelkin}) {
        BrandConfig::setCurrentOverride(brand);
        for (const Look& look : looks) {
            ASSERT_TRUE(Localization::instance().load(QString::fromLatin1(look.language)));
            AppTheme::install(*qApp, look.dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
            QGuiApplication::setLayoutDirection(Localization::layoutDirection(QString::fromLatin1(look.language)));
            DownloadsList list;
            list.resize(700, 300);
            list.setUseOuterPanel(true);
            list.setDownloads(downloads(1, 30));
            list.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
            list.view()->verticalScrollBar()->setValue(23);
            list.handleKey(Qt::Key_Down);
            QCoreApplication::processEvents();
            const QString name = folder + QStringLiteral("/list_corners_") + brandName(brand) + QLatin1Char('_') +
                                 QString::fromLatin1(look.suffix);
            const QImage shot = list.grab().toImage();
            EXPECT_TRUE(shot.save(name + QStringLiteral(".png")));
            // The four corners of the card, six times as large.
            const QRect card(list.panel()->mapTo(&list, QPoint(0, 0)), list.panel()->size());
            const int side = 24;
            QImage corners(2 * side * 6 + 6, 2 * side * 6 + 6, QImage::Format_RGB32);
            corners.fill(Qt::black);
            QPainter zoom(&corners);
            const QPoint origins[] = {card.topLeft(), QPoint(card.right() - side + 1, card.top()),
                                      QPoint(card.left(), card.bottom() - side + 1),
                                      QPoint(card.right() - side + 1, card.bottom() - side + 1)};
            for (int i = 0; i < 4; ++i)
                zoom.drawImage(QRect((i % 2) * (side * 6 + 6), (i / 2) * (side * 6 + 6), side * 6, side * 6),
                               shot.copy(QRect(origins[i], QSize(side, side))));
            zoom.end();
            EXPECT_TRUE(corners.save(name + QStringLiteral("_zoom.png")));
        }
    }
    BrandConfig::setCurrentOverride(std::nullopt);
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
    AppTheme::install(*qApp, AppTheme::lightTheme());
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

// A page too short to fill the list asks for the next one once; a row that hides while its
// download is deleted asks for none again, a page that arrives does.
TEST_F(DownloadsListKeys, APageAsksForTheNextOnceByTheRowsItWasGiven)
{
    int loads = 0;
    DownloadsList::Callbacks callbacks = list.callbacks();
    callbacks.loadMore = [&loads] { ++loads; };
    list.setCallbacks(callbacks);
    const auto page = [](qint64 to) {
        QList<DownloadListItem> rows;
        for (const DownloadEntity& d : downloads(1, to))
            rows.append(SingleItem{d});
        return rows;
    };
    list.setItems(page(3));
    EXPECT_TRUE(QTest::qWaitFor([&] { return loads == 1; }, 2000));
    list.setPendingDeletionIds({2});
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(list.model()->rowCount(), 2);
    EXPECT_EQ(loads, 1) << "the same page asks again";
    list.setItems(page(5));
    EXPECT_TRUE(QTest::qWaitFor([&] { return loads == 2; }, 2000));
}

TEST_F(DownloadsListKeys, AProgressTickRepaintsOnlyItsRowAndSameRowsKeepTheModel)
{
    list.setDownloads(downloads(1, 50));
    int resets = 0;
    QList<int> changed;
    QObject::connect(list.model(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(list.model(), &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& a, const QModelIndex& b) { changed << a.row() << b.row(); });
    QList<DownloadEntity> ticked = downloads(1, 50);
    ticked[7].downloadedBytes = 500;
    list.setDownloads(ticked);
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(changed, (QList<int>{7, 7}));
}


// A change of a few rows goes out as row removals and insertions. A mirror kept only from those
// signals (reading each entering row's identity as it enters) must end as the new list, a kept
// row's persistent index must follow it, and a kept row whose record changed is repainted.
TEST_F(DownloadsListKeys, AFewRowsChangedArriveAsRowSignalsNotAReset)
{
    list.setDownloads(downloads(1, 40));
    QAbstractItemModel* model = list.model();
    QStringList mirror;
    for (int row = 0; row < model->rowCount(); ++row)
        mirror << model->index(row, 0).data(DownloadsListModel::IdentityRole).toString();
    int resets = 0;
    QList<int> changed;
    QObject::connect(model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(model, &QAbstractItemModel::rowsRemoved,
                     [&](const QModelIndex&, int first, int last) { mirror.remove(first, last - first + 1); });
    QObject::connect(model, &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int first, int last) {
        for (int row = first; row <= last; ++row)
            mirror.insert(row, model->index(row, 0).data(DownloadsListModel::IdentityRole).toString());
    });
    QObject::connect(model, &QAbstractItemModel::dataChanged, [&](const QModelIndex& a, const QModelIndex&) { changed << a.row(); });
    const QPersistentModelIndex kept = model->index(20, 0);

    // 3 and 30 leave, 36 moves to the top, 41 and 42 arrive, 12 changes in place.
    QList<DownloadEntity> next;
    next << download(36) << download(41);
    for (const DownloadEntity& d : downloads(1, 40))
        if (d.id != 3 && d.id != 30 && d.id != 36)
            next << d;
    next.insert(25, download(42));
    const qsizetype twelve = std::find_if(next.begin(), next.end(), [](const DownloadEntity& d) { return d.id == 12; }) - next.begin();
    next[twelve].downloadedBytes = 700;
    list.setDownloads(next);

    EXPECT_EQ(resets, 0);
    QStringList expected;
    for (const DownloadEntity& d : next)
        expected << QStringLiteral("download_%1").arg(d.id);
    EXPECT_EQ(mirror, expected);
    ASSERT_EQ(model->rowCount(), next.size());
    for (int row = 0; row < model->rowCount(); ++row)
        ASSERT_EQ(model->index(row, 0).data(DownloadsListModel::IdentityRole).toString(), expected.at(row)) << row;
    ASSERT_TRUE(kept.isValid());
    EXPECT_EQ(kept.data(DownloadsListModel::IdentityRole).toString(), QStringLiteral("download_21"));
    EXPECT_TRUE(changed.contains(int(twelve))) << "the changed record's row repaints";

    // A whole new order is one reset, not a storm of row signals.
    std::reverse(next.begin(), next.end());
    list.setDownloads(next);
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(model->index(0, 0).data(DownloadsListModel::IdentityRole).toString(), expected.last());
}

// The live list keeps a user playlist's members together, in the playlist's order, where the first
// of them stood; an open playlist (no memberships) shows the given order.
TEST(DownloadsListPlaylists, AUserPlaylistsMembersStandTogetherInTheLiveList)
{
    DownloadsList list;
    list.setDownloads(downloads(1, 5));
    list.setUserPlaylistMemberships({{5, QStringLiteral("p"), QStringLiteral("Mix"), 0},
                                     {2, QStringLiteral("p"), QStringLiteral("Mix"), 1}});
    auto shown = [&] {
        QStringList ids;
        for (int row = 0; row < list.model()->rowCount(); ++row)
            ids << list.model()->index(row, 0).data(DownloadsListModel::IdentityRole).toString();
        return ids;
    };
    EXPECT_EQ(shown(), (QStringList{"download_1", "download_5", "download_2", "download_3", "download_4"}));
    list.setUserPlaylistMemberships({});
    EXPECT_EQ(shown(), (QStringList{"download_1", "download_2", "download_3", "download_4", "download_5"}));
}

// With no rows the list shows its picture, title and message and, only when it is given one, the
// way to the browser; in a low list the block narrows and its message loses a line. PNGs under the
// build folder (screenshots/download_list), light, dark and in Arabic, for a person to look at.
TEST(DownloadsListEmptyState, ItShowsItsPictureOffersTheBrowserWhenGivenAndNarrowsWhenLow)
{
    const QString folder = buildDir() + QStringLiteral("/screenshots/download_list");
    QDir().mkpath(folder);
    const struct {
        const char* name;
        bool dark;
        const char* language;
    } looks[] = {{"light", false, "en"}, {"dark", true, "en"}, {"arabic", false, "ar"}};
    for (const auto& look : looks) {
        SCOPED_TRACE(look.name);
        ASSERT_TRUE(Localization::instance().load(QString::fromLatin1(look.language)));
        AppTheme::install(*qApp, look.dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        QGuiApplication::setLayoutDirection(Localization::layoutDirection(QString::fromLatin1(look.language)));
        DownloadsList list;
        list.resize(900, 480);
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
        QWidget* empty = list.emptyState();
        ASSERT_TRUE(empty->isVisible());
        auto* icon = empty->findChild<QLabel*>(QStringLiteral("downloads-empty-icon"));
        ASSERT_TRUE(icon);
        EXPECT_FALSE(icon->pixmap().isNull());
        auto* browser = empty->findChild<QPushButton*>(QStringLiteral("downloads-empty-open-browser"));
        ASSERT_TRUE(browser);
        EXPECT_FALSE(browser->isVisible()) << "no browser to open, no button";

        int opened = 0;
        DownloadsList::Callbacks callbacks;
        callbacks.openBrowser = [&] { ++opened; };
        list.setCallbacks(callbacks);
        ASSERT_TRUE(browser->isVisible());
        EXPECT_EQ(browser->text(), Localization::instance().tr(QStringLiteral("downloads.emptyOpenBrowserAction")));
        browser->click();
        EXPECT_EQ(opened, 1);

        auto* subtitle = empty->findChild<ElidedLabel*>(QStringLiteral("downloads-empty-subtitle"));
        ASSERT_TRUE(subtitle);
        QWidget* block = subtitle->parentWidget();
        EXPECT_LE(block->width(), 520);
        const int lineHeight = subtitle->fontMetrics().lineSpacing();
        EXPECT_TRUE(list.grab().save(folder + QStringLiteral("/empty-%1.png").arg(look.name)));

        // A narrow, low list: the compact form, at most 440 wide and two lines of message.
        subtitle->setFullText(QStringLiteral("word ").repeated(200));
        list.resize(900, 300);
        ASSERT_TRUE(QTest::qWaitFor([&] { return block->width() <= 440; }));
        EXPECT_LE(subtitle->heightForWidth(subtitle->width()), 2 * lineHeight + 2);
        EXPECT_TRUE(list.grab().save(folder + QStringLiteral("/empty-compact-%1.png").arg(look.name)));
        list.resize(900, 480);
        ASSERT_TRUE(QTest::qWaitFor([&] { return block->width() > 440; }));
        EXPECT_LE(subtitle->heightForWidth(subtitle->width()), 3 * lineHeight + 2);

        // Lower than the message: the message keeps its height and scrolls instead of being cut.
        auto* scroll = qobject_cast<QScrollArea*>(empty);
        ASSERT_TRUE(scroll) << "the message lies in a scroll view";
        list.resize(900, 90);
        ASSERT_TRUE(QTest::qWaitFor([&] { return scroll->verticalScrollBar()->maximum() > 0; }));
        EXPECT_GE(scroll->widget()->height(), block->geometry().bottom()) << "the block is whole inside what scrolls";
        list.resize(900, 480);
    }
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
    AppTheme::install(*qApp, AppTheme::lightTheme());
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

// The list's own buttons, the way to the browser under an empty list and the refresh over pending
// results, are outlined: they stand on the list's surface inside a border of their own, in both themes.
TEST(DownloadsListButtons, TheBrowserAndTheRefreshButtonsAreOutlined)
{
    const auto outlined = [](QWidget* button) {
        QWidget* host = button->parentWidget();
        const QImage shown = host->grab().toImage();
        const QRect r = button->geometry();
        const int y = r.center().y();
        const QColor beside = shown.pixelColor(r.left() - 4, y);
        EXPECT_EQ(shown.pixelColor(r.left() + 6, y), beside) << "the surface shows through";
        EXPECT_NE(shown.pixelColor(r.left(), y), beside) << "a border of its own";
    };
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        AppTheme::install(*qApp, dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        DownloadsList list;
        list.resize(900, 480);
        DownloadsList::Callbacks callbacks;
        callbacks.openBrowser = [] {};
        callbacks.applyPendingResults = []() -> QCoro::Task<> { co_return; };
        list.setCallbacks(callbacks);
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
        auto* browser = list.emptyState()->findChild<QPushButton*>(QStringLiteral("downloads-empty-open-browser"));
        ASSERT_TRUE(browser && browser->isVisible());
        outlined(browser);

        list.setDownloads(downloads(1, 5));
        list.setHasPendingResults(true);
        QCoreApplication::processEvents();
        ASSERT_TRUE(list.refreshButton()->isVisible());
        outlined(list.refreshButton());
    }
    AppTheme::install(*qApp, AppTheme::lightTheme());
}

// A host that says its own emptiness switches the empty state off: an empty list then shows
// nothing at all, and rows still show as ever.
TEST(DownloadsListEmptyState, SwitchedOffAnEmptyListShowsNothing)
{
    DownloadsList list;
    list.resize(900, 480);
    list.setShowEmptyState(false);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    auto* title = list.findChild<QLabel*>(QStringLiteral("downloads-empty-title"));
    ASSERT_TRUE(title);
    EXPECT_FALSE(title->isVisible());
    EXPECT_FALSE(list.view()->isVisible());
    // Nothing drawn but the ground: every pixel of the list is the same.
    const QImage drawn = list.grab().toImage();
    const QColor ground = drawn.pixelColor(drawn.width() / 2, 2);
    int others = 0;
    for (int y = 0; y < drawn.height(); y += 3)
        for (int x = 0; x < drawn.width(); x += 3)
            others += drawn.pixelColor(x, y) != ground;
    EXPECT_EQ(others, 0);
    list.setDownloads(downloads(1, 2));
    EXPECT_TRUE(list.view()->isVisible());
    list.setDownloads({});
    EXPECT_FALSE(title->isVisible());
    list.setShowEmptyState(true);
    EXPECT_TRUE(title->isVisible());
}

// The table brand frames every row left, right and below, the first one also above.
TEST(DownloadsListTableFrame, EveryRowIsFramedAndTheFirstAlsoAbove)
{
    BrandConfig::setCurrentOverride(Brand::pelkin);
    AppTheme::install(*qApp, AppTheme::lightTheme());
    {
        DownloadsList list;
        list.resize(1000, 400);
        list.setDownloads(downloads(1, 2));
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
        QWidget* viewport = list.view()->viewport();
        const QImage image = viewport->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRgb line = DownloadListStyle::tableFrameBorder(Brightness::light).rgb();
        const QRect first = list.view()->visualRect(list.model()->index(0, 0));
        const QRect second = list.view()->visualRect(list.model()->index(1, 0));
        const qreal ratio = image.devicePixelRatio();
        auto at = [&](int x, int y) { return QColor(image.pixel(int(x * ratio), int(y * ratio))).rgb(); };
        for (const QRect& row : {first, second}) {
            EXPECT_EQ(at(row.left(), row.center().y()), line) << "left";
            EXPECT_EQ(at(row.right(), row.center().y()), line) << "right";
            EXPECT_EQ(at(row.left() + 40, row.bottom()), line) << "below";
        }
        EXPECT_EQ(at(first.left() + 40, first.top()), line) << "above the first";
        EXPECT_NE(at(second.left() + 40, second.top() + 1), line) << "no line inside the second";
    }
    BrandConfig::setCurrentOverride(std::nullopt);
}

// A live group's stack shows its second and third members' own pictures behind the front one.
TEST(DownloadsListGroupStack, TheBackLayersShowTheSecondAndThirdMembersPictures)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto picture = [&](const char* name, QColor colour) {
        QImage image(160, 90, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = folder.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(image.save(path));
        return path;
    };
    const QColor colours[] = {QColor(220, 0, 0), QColor(0, 200, 0), QColor(0, 0, 230)};
    QList<DownloadEntity> members;
    for (int i = 0; i < 3; ++i) {
        DownloadEntity d = download(i + 1);
        d.playlistId = QStringLiteral("batch_7");
        d.playlistIndex = i;
        d.localThumbnailPath = picture(QByteArray::number(i).append(".png").constData(), colours[i]);
        members << d;
    }
    DownloadsList list;
    list.resize(1000, 300);
    list.setLiveGrouping(std::nullopt, true);
    list.setDownloads(members);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    ASSERT_EQ(list.model()->rowCount(), 1);
    const auto shows = [&](const QColor& colour) {
        const QImage shot = list.view()->viewport()->grab().toImage();
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < 200; ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (std::abs(c.red() - colour.red()) < 30 && std::abs(c.green() - colour.green()) < 30 &&
                    std::abs(c.blue() - colour.blue()) < 30)
                    return true;
            }
        return false;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return shows(colours[0]) && shows(colours[1]) && shows(colours[2]); }, 5000))
        << "front " << shows(colours[0]) << " second " << shows(colours[1]) << " third " << shows(colours[2]);
}

} // namespace
