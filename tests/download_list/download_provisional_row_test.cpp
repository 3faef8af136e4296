/*
 * Checks how links being analysed and playlist batches being prepared appear in the downloads list
 * before they have downloads of their own. The first tests turn hand-built items into row content,
 * feed that content to the row painter's layout and compare texts, rectangles and a few painted
 * pixels. Grid tiles take the item itself instead of the row content, so they are checked
 * separately. The fixture tests run the same items through a real list widget wired to a scripted
 * queue, with clicks aimed at the rectangles the delegate computes. A session's cancel is observed
 * at the queue and a link's cancel at the list's signal, so the two are recorded separately.
 */
#include "core/l10n/localization.h"
#include "features/home/presentation/list/download_display.h"
#include "features/home/presentation/list/download_grid_card.h"
#include "features/home/presentation/list/download_list_actions.h"
#include "features/home/presentation/list/download_list_style.h"
#include "features/home/presentation/list/download_provisional_row.h"
#include "features/home/presentation/list/downloads_list.h"
#include "features/home/presentation/list/downloads_list_model.h"
#include "support/scripted_download_queue.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

// Expected texts come from the same Localization instance the row code can use, so the checks hold
// in whatever language is loaded. The empty second argument leaves only named placeholders to
// fill.
QString tr(const QString& key, const TrNamedArgs& named = {}) { return Localization::instance().tr(key, {}, named); }

// Leaves title and uploader unset, so a test that does not fill them exercises the fallback to the
// address.
ExtractionProvisionalItem extraction(const QString& url, ExtractionProvisionalPhase phase = ExtractionProvisionalPhase::resolving)
{
    ExtractionProvisionalItem item;
    item.url = url;
    item.phase = phase;
    return item;
}

// The counts are chosen to differ: 3 completed + 1 failed + 2 skipped = 6 handled out of 10. A
// status that shows 6 therefore counts all outcomes, while one that shows 3 counts completed items
// alone. The id "s1" is what the cancel test expects the queue to receive.
PlaylistSession session(PlaylistSessionPhase phase, const QString& title = QStringLiteral("Mix"))
{
    PlaylistSession s = PlaylistSession::begin(QStringLiteral("s1"), title, QStringLiteral("batch_abc"), 10);
    s.completed = 3;
    s.failed = 1;
    s.skipped = 2;
    s.phase = phase;
    return s;
}

TEST(DownloadProvisionalRow, AnalysedLinkTextsFallBackToTheSiteAndItsAddress)
{
    struct Case {
        ExtractionProvisionalItem item;
        QString title;
        QString secondary;
    };
    ExtractionProvisionalItem named = extraction(QStringLiteral("https://www.example.org/watch/1"));
    named.title = QStringLiteral("  A title ");
    named.uploader = QStringLiteral(" Someone ");
    ExtractionProvisionalItem blank = extraction(QStringLiteral("https://www.example.org/watch/1"));
    blank.title = QStringLiteral("   ");
    blank.uploader = QStringLiteral("  ");
    // Covers three sources of text: given texts with outer spaces trimmed, texts of spaces alone
    // that count as missing, and texts never set. For the last, the root path "/" adds nothing, so
    // title and secondary are both "example.org".
    const std::vector<Case> cases = {
        {named, QStringLiteral("A title"), QStringLiteral("Someone")},
        // Blank texts: the site's name (a known platform's display name, else the host without
        // "www.") and the host with the path.
        {blank, QStringLiteral("example.org"), extractionDisplayUrl(blank.url)},
        {extraction(QStringLiteral("https://example.org/")), QStringLiteral("example.org"), QStringLiteral("example.org")},
    };
    for (const Case& c : cases) {
        const ProvisionalRowContent content = provisionalRowContent(c.item);
        EXPECT_EQ(content.title, c.title) << c.item.url.toStdString();
        EXPECT_EQ(content.secondary, c.secondary) << c.item.url.toStdString();
        EXPECT_FALSE(content.stacked);
    }
    EXPECT_TRUE(extractionDisplayUrl(blank.url).endsWith(QStringLiteral("example.org/watch/1")));
}

// Follows one rule through three places: the content's cancellable flag, the row layout and the
// tile layout. A phase that cannot be cancelled shows up as an invalid primaryAction rectangle,
// which leaves nothing to paint or hit.
TEST(DownloadProvisionalRow, EveryPhaseButTheHandOverCanBeCancelled)
{
    struct Case {
        ExtractionProvisionalPhase phase;
        QString status;
        bool cancellable;
    };
    for (const Case& c : {Case{ExtractionProvisionalPhase::resolving, tr("home.extractionFetching"), true},
                          Case{ExtractionProvisionalPhase::extracting, tr("home.extractionExtracting"), true},
                          Case{ExtractionProvisionalPhase::handoff, tr("home.extractionAlmostReady"), false}}) {
        const ExtractionProvisionalItem item = extraction(QStringLiteral("https://example.org/v"), c.phase);
        const ProvisionalRowContent content = provisionalRowContent(item);
        EXPECT_EQ(content.status, c.status);
        EXPECT_EQ(content.cancellable, c.cancellable);
        // The widths lie on either side of 980, where the row changes its arrangement, so the
        // cancel rule is checked in both.
        for (const double width : {700.0, 1200.0}) {
            const DownloadRowLayout row = DownloadProvisionalRowPainter::layout(QRectF(0, 0, width, 80), content, DownloadRowState{});
            EXPECT_EQ(row.primaryAction.isValid(), c.cancellable) << width;
        }
        // The tile layout gets the item, not the content, and so must reach the same answer from
        // the phase by its own path.
        const DownloadRowLayout tile = DownloadGridCardPainter::layout(QRectF(0, 0, 240, 206), item, DownloadRowState{});
        EXPECT_EQ(tile.primaryAction.isValid(), c.cancellable);
        if (c.cancellable) {
            // A 32 square 8 in from the picture's top and end.
            EXPECT_EQ(tile.primaryAction, QRectF(240 - 8 - 32, 8, 32, 32));
            EXPECT_EQ(tile.primary, DownloadPrimaryAction::cancel);
        }
    }
}

TEST(DownloadProvisionalRow, SessionRowsReadTheirPhaseAndAlwaysCancel)
{
    const auto args = [](int done, int total) {
        return TrNamedArgs{{QStringLiteral("done"), QString::number(done)}, {QStringLiteral("total"), QString::number(total)}};
    };
    struct Case {
        PlaylistSessionPhase phase;
        QString status;
    };
    // Before queueing the status names just the batch size, 10. While queueing, failed and skipped
    // items count as progress too, so it reads 3 + 1 + 2 = 6 of 10. Once finished it reports
    // completed items alone, 3 of 10.
    const std::vector<Case> cases = {
        {PlaylistSessionPhase::extracting, tr("home.preparingBatch", {{QStringLiteral("count"), QStringLiteral("10")}})},
        {PlaylistSessionPhase::selecting, tr("home.preparingBatch", {{QStringLiteral("count"), QStringLiteral("10")}})},
        {PlaylistSessionPhase::queueing, tr("home.startingBatchProgress", args(6, 10))},
        {PlaylistSessionPhase::finished, tr("playlist.complete", args(3, 10))},
    };
    for (const Case& c : cases) {
        const ProvisionalRowContent content = provisionalRowContent(session(c.phase));
        EXPECT_EQ(content.status, c.status) << int(c.phase);
        EXPECT_TRUE(content.cancellable);
        EXPECT_TRUE(content.stacked);
        EXPECT_TRUE(content.secondary.isEmpty());
        EXPECT_FALSE(content.thumbnail);
    }
    // A title of spaces alone gives way to the generic playlist title, while a real title is only
    // trimmed.
    EXPECT_EQ(provisionalRowContent(session(PlaylistSessionPhase::queueing, QStringLiteral("  "))).title,
              tr("youtubePlaylist.title"));
    EXPECT_EQ(provisionalRowContent(session(PlaylistSessionPhase::queueing, QStringLiteral(" Mix "))).title, QStringLiteral("Mix"));

    // With downloads a session is drawn as a group, not as a provisional row.
    DownloadEntity member;
    member.id = 1;
    // The result tests true only while the session's download list is empty; one member is enough
    // to turn it off.
    EXPECT_TRUE(provisionalRowContentOf(PlaylistSessionItem{session(PlaylistSessionPhase::queueing), {}}));
    EXPECT_FALSE(provisionalRowContentOf(PlaylistSessionItem{session(PlaylistSessionPhase::queueing), {member}}));
}

TEST(DownloadProvisionalRow, TheStatusTakesItsOwnColumnFrom980AndMovesUnderTheTitleBelow)
{
    ProvisionalRowContent content = provisionalRowContent(extraction(QStringLiteral("https://example.org/v")));
    const DownloadListRowGeometry geometry;
    // 980 is the first width that counts as wide. The status then has a fixed-width column between
    // title and cancel button, at least 16 clear on both sides and as tall as the thumbnail.
    const DownloadRowLayout wide = DownloadProvisionalRowPainter::layout(QRectF(0, 0, 980, 80), content, DownloadRowState{});
    EXPECT_TRUE(wide.wide);
    EXPECT_EQ(wide.statusLane.width(), DownloadProvisionalRowPainter::kStatusColumnWidth);
    EXPECT_GE(wide.statusLane.left(), wide.title.right() + 16);
    EXPECT_LE(wide.statusLane.right() + 16, wide.primaryAction.left());
    EXPECT_EQ(wide.statusLane.height(), geometry.thumbnailHeight());

    // One pixel less switches the arrangement: the status starts at the title's left edge, 4 below
    // the secondary line.
    const DownloadRowLayout narrow = DownloadProvisionalRowPainter::layout(QRectF(0, 0, 979, 80), content, DownloadRowState{});
    EXPECT_FALSE(narrow.wide);
    EXPECT_EQ(narrow.statusLane.left(), narrow.title.left());
    EXPECT_EQ(narrow.statusLane.top(), narrow.metadata.bottom() + 4);
    EXPECT_GT(narrow.title.width(), wide.title.width()) << "the narrow title takes the status column's room";

    // The columns line up with a download row's: the same thumbnail and the same open slot at
    // the end, with the cancel button ending where the menu slot begins.
    EXPECT_EQ(narrow.thumbnail.size(), QSizeF(geometry.thumbnailWidth(), geometry.thumbnailHeight()));
    // The fixed parts add up to 8 + 48 + 8 + 8 = 72, so the button ends at 907 minus the action
    // button size. Changing the spacing of download rows without changing this row would break the
    // shared columns.
    EXPECT_EQ(narrow.primaryAction.right(), 979 - 8 - 48 - 8 - geometry.actionButtonSize() - 8);
    EXPECT_LE(narrow.primaryAction.width(), DownloadProvisionalRowPainter::kCancelMaxWidth);
    EXPECT_EQ(narrow.primaryAction.height(), geometry.actionButtonSize());

    // No secondary text: no line and no gap for it.
    content.secondary = QStringLiteral("   ");
    const DownloadRowLayout bare = DownloadProvisionalRowPainter::layout(QRectF(0, 0, 979, 80), content, DownloadRowState{});
    EXPECT_FALSE(bare.metadata.isValid());
    EXPECT_EQ(bare.statusLane.top(), bare.title.bottom() + 4);

    // A compact row has the narrower gap after the thumbnail.
    DownloadRowState compact;
    compact.compact = true;
    // Same content and width as the bare layout, so the compact flag alone accounts for the gap of
    // 12 instead of 16.
    const DownloadRowLayout dense = DownloadProvisionalRowPainter::layout(QRectF(0, 0, 979, 80), content, compact);
    EXPECT_EQ(dense.title.left() - dense.thumbnail.right(), 12);
    EXPECT_EQ(bare.title.left() - bare.thumbnail.right(), 16);
}

// The tile's second line joins uploader and status with " · ", and drops the separator along with
// a missing uploader. The accessible label is built from title and status and leaves the uploader
// out, even when it is set.
TEST(DownloadProvisionalRow, GridTileTextsAndAccessibleLabel)
{
    ExtractionProvisionalItem item = extraction(QStringLiteral("https://www.example.org/v"), ExtractionProvisionalPhase::extracting);
    EXPECT_EQ(provisionalGridTitle(item), QStringLiteral("example.org"));
    EXPECT_EQ(provisionalGridMetadata(item), tr("home.extractionExtracting"));
    item.uploader = QStringLiteral(" Someone ");
    item.title = QStringLiteral(" Clip ");
    EXPECT_EQ(provisionalGridTitle(item), QStringLiteral("Clip"));
    EXPECT_EQ(provisionalGridMetadata(item), QStringLiteral("Someone · ") + tr("home.extractionExtracting"));
    EXPECT_EQ(DownloadRowPainter::semanticsLabel(item), QStringLiteral("Clip, ") + tr("home.extractionExtracting"));
    EXPECT_EQ(DownloadRowPainter::titleOf(item), QStringLiteral("Clip"));
}

TEST(DownloadProvisionalRow, RowsAndTilesPaintWithAndWithoutAPicture)
{
    QImage picture(64, 36, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::red);
    ExtractionProvisionalItem item = extraction(QStringLiteral("https://example.org/v"));
    for (const bool withPicture : {false, true}) {
        DownloadRowState state;
        // Focus and picture are switched together, so two passes cover the barest state and the
        // one with both.
        state.focused = withPicture;
        if (withPicture)
            state.thumbnail = picture;
        // Both kinds of provisional item go through the general row painter, which has to pick the
        // right drawing from the variant. The session carries no downloads, since with some it
        // would be a group.
        for (const DownloadListItem& row : {DownloadListItem{item}, DownloadListItem{PlaylistSessionItem{session(PlaylistSessionPhase::extracting), {}}}}) {
            QImage canvas(1000, 100, QImage::Format_ARGB32_Premultiplied);
            canvas.fill(Qt::white);
            QPainter p(&canvas);
            DownloadRowPainter::paint(p, QRectF(0, 0, 1000, 80), row, state);
            // Painting is ended before a pixel is read, so the canvas holds the finished row.
            p.end();
            // The state rail runs along the start edge in the active colour.
            EXPECT_NE(canvas.pixelColor(1, 40), QColor(Qt::white));
        }
        QImage tile(240, 210, QImage::Format_ARGB32_Premultiplied);
        tile.fill(Qt::white);
        QPainter p(&tile);
        DownloadGridCardPainter::paint(p, QRectF(0, 0, 240, 206), item, state);
        p.end();
        if (withPicture) {
            EXPECT_EQ(tile.pixelColor(40, 67).red(), 255) << "the picture fills the media area";
        }
    }
}

// The list: the analysed link and the batch being prepared head the rows, take no tap and no
// selection, and their cancel reaches the queue (a session) or the list's owner (a link).
class ProvisionalRowsInTheList : public ::testing::Test {
protected:
    // queue() runs while members are still being initialised. It uses parts, which is declared
    // before list and actions and so already exists; ended and clicked do not exist yet, and the
    // callbacks touch them only when called later. Keep parts declared ahead of actions.
    ProvisionalRowsInTheList() : actions(queue(), &list)
    {
        list.resize(1100, 500);
        DownloadEntity d;
        // A finished download gives the list one ordinary row under the provisional ones, and its
        // id 7 serves as the selection in the cancel test.
        d.id = 7;
        d.filename = QStringLiteral("clip.mp4");
        d.status = DownloadStatus::completed;
        list.setDownloads({d});
        attachDownloadListActions(list, actions);
        // Records parts of link rows alone. A click on a session row therefore leaves clicked
        // unchanged and has to be checked through ended.
        QObject::connect(&list, &DownloadsList::rowPartClicked, &list,
                         [this](const DownloadListItem& item, DownloadRowPart part) {
                             if (std::holds_alternative<ExtractionProvisionalItem>(item))
                                 clicked.append(part);
                         });
        list.show();
    }

    // Hands the shared scripted object to the list actions as their playlist sessions, with its
    // end call redirected into ended. The callback captures the fixture, so it must not be called
    // after the fixture is gone.
    DownloadListQueue queue()
    {
        parts->on.endPlaylistSession = [this](QString id) { ended.append(id); };
        DownloadListQueue q;
        q.playlistSessions = parts;
        return q;
    }

    // Clicks a spot chosen from the layout rather than from fixed coordinates. The delegate is
    // asked for the layout with the row's current state, so the spot follows selection and view
    // mode. visualRect is in viewport coordinates, which is why the click goes to the viewport;
    // the row has to be scrolled into view.
    void click(int row, const std::function<QPointF(const DownloadRowLayout&)>& where)
    {
        QListView* view = list.view();
        const QRect rect = view->visualRect(list.model()->index(row));
        QStyleOptionViewItem option;
        option.rect = rect;
        const DownloadRowLayout layout =
            list.delegate()->layoutFor(rect, list.model()->itemAt(row), list.delegate()->stateFor(option, row));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, where(layout).toPoint());
    }

    std::shared_ptr<test::ScriptedDownloadQueue> parts = std::make_shared<test::ScriptedDownloadQueue>();
    DownloadsList list;
    DownloadListActions actions;
    QStringList ended;
    QList<DownloadRowPart> clicked;
};

TEST_F(ProvisionalRowsInTheList, TheLinkRowLeadsTheSessionRowAndBothCancel)
{
    ExtractionState state;
    state.isExtracting = true;
    state.url = QStringLiteral("https://example.org/v");
    list.setExtractionState(state);
    // With the link and the session set, the model holds three rows: link, session, then download
    // 7.
    list.setActiveSession(session(PlaylistSessionPhase::extracting));
    ASSERT_EQ(list.model()->rowCount(), 3);
    EXPECT_TRUE(std::holds_alternative<ExtractionProvisionalItem>(list.model()->itemAt(0)));
    EXPECT_TRUE(std::holds_alternative<PlaylistSessionItem>(list.model()->itemAt(1)));

    // A tap on the body does nothing, in selection mode too; cancel always works.
    list.model()->setSelectedIds({7});
    click(0, [](const DownloadRowLayout& l) { return l.title.center(); });
    EXPECT_TRUE(clicked.isEmpty());
    EXPECT_EQ(list.model()->selectedIds(), QSet<qint64>{7});
    click(0, [](const DownloadRowLayout& l) { return l.primaryAction.center(); });
    EXPECT_EQ(clicked, QList<DownloadRowPart>{DownloadRowPart::primaryAction});
    // The session's cancel travels through the attached actions to the scripted queue, which
    // receives the id "s1".
    click(1, [](const DownloadRowLayout& l) { return l.primaryAction.center(); });
    EXPECT_EQ(ended, QStringList{QStringLiteral("s1")});
    EXPECT_EQ(list.model()->selectedIds(), QSet<qint64>{7});
}

TEST_F(ProvisionalRowsInTheList, TheSessionRowGoesOnceItsDownloadsAreShownOrItEnds)
{
    PlaylistSession s = session(PlaylistSessionPhase::queueing);
    list.setActiveSession(s);
    ASSERT_EQ(list.model()->rowCount(), 2);

    DownloadEntity member;
    member.id = 8;
    member.filename = QStringLiteral("one.mp4");
    // The group id ties the download to the session, which is what makes the provisional row give
    // way.
    member.playlistId = s.groupId;
    DownloadEntity other;
    other.id = 7;
    other.filename = QStringLiteral("clip.mp4");
    list.setDownloads({other, member});
    for (int row = 0; row < list.model()->rowCount(); ++row) {
        // Accepts a session item if it carries downloads, so the check does not depend on whether
        // members are shown grouped or singly.
        const auto* item = std::get_if<PlaylistSessionItem>(&list.model()->itemAt(row));
        EXPECT_TRUE(!item || !item->downloads.isEmpty()) << "no provisional session row once a member shows";
    }

    // With the member gone, the session again has no download on show. The single remaining row
    // thus shows that an inactive session gets no provisional row.
    list.setDownloads({other});
    s.isActive = false;
    list.setActiveSession(s);
    EXPECT_EQ(list.model()->rowCount(), 1);

    // Grouping source playlists, the session is the group its downloads join, never a row of
    // its own besides it.
    s.isActive = true;
    list.setActiveSession(s);
    list.setLiveGrouping(std::nullopt, true);
    // The one download left has no playlist id, so the session has no members here and must still
    // appear exactly once.
    int sessions = 0;
    for (int row = 0; row < list.model()->rowCount(); ++row)
        sessions += std::holds_alternative<PlaylistSessionItem>(list.model()->itemAt(row)) ? 1 : 0;
    EXPECT_EQ(sessions, 1);
}

TEST_F(ProvisionalRowsInTheList, TheGridTileCancelsUntilTheHandOver)
{
    list.setViewMode(QStringLiteral("grid"));
    ExtractionState state;
    state.isExtracting = true;
    state.url = QStringLiteral("https://example.org/v");
    list.setExtractionState(state);
    // Lets pending events, such as a delayed view layout, run before the click asks for the tile's
    // rectangle.
    QCoreApplication::processEvents();
    // Validity is checked inside the callback, before the centre is used, because an invalid
    // rectangle would send the click to a meaningless spot.
    click(0, [](const DownloadRowLayout& l) {
        EXPECT_TRUE(l.primaryAction.isValid());
        return l.primaryAction.center();
    });
    EXPECT_EQ(clicked, QList<DownloadRowPart>{DownloadRowPart::primaryAction});

    // The link still counts as extracting; the added flag alone moves it to the hand-over, where
    // the layout offers no cancel rectangle.
    state.isAwaitingHandoff = true;
    list.setExtractionState(state);
    QStyleOptionViewItem option;
    option.rect = list.view()->visualRect(list.model()->index(0));
    EXPECT_FALSE(list.delegate()->layoutFor(option.rect, list.model()->itemAt(0), list.delegate()->stateFor(option, 0))
                     .primaryAction.isValid());
}

// A ring without a known end turns while a link is analysed, frame by frame, and rests once the
// list holds no such row.
TEST_F(ProvisionalRowsInTheList, TheRingsOfWorkWithoutAnEndTurnWhileSuchARowIsShown)
{
    // The fixture's finished download needs no turning ring, so the timer must be at rest before
    // the link arrives.
    EXPECT_FALSE(list.spinTimer()->isActive());
    ExtractionState state;
    state.isExtracting = true;
    state.url = QStringLiteral("https://example.org/v");
    list.setExtractionState(state);
    ASSERT_TRUE(list.spinTimer()->isActive());
    QStyleOptionViewItem option;
    // Any plausible rectangle will do, as only the spin angle is read from the state.
    option.rect = QRect(0, 0, 1000, 80);
    // Timers fire from the event loop, which has not run since the link was set, so this is the
    // angle before any tick.
    const int before = list.delegate()->stateFor(option, 0).spinAngle;
    QSignalSpy ticks(list.spinTimer(), &QTimer::timeout);
    // Runs the event loop until the first tick; 2000 ms is an upper limit, not a fixed delay.
    ASSERT_TRUE(ticks.wait(2000));
    EXPECT_NE(list.delegate()->stateFor(option, 0).spinAngle, before);
    // Removing the link takes away the last row that needs the ring, and the timer must stop at
    // once, without another tick.
    list.setExtractionState(std::nullopt);
    EXPECT_FALSE(list.spinTimer()->isActive());
}

} // namespace
