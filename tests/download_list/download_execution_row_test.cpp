/*
 * Checks the text, icons, thumbnails and site mark that a playlist execution's row in the
 * downloads list shows. Most tests build plain session, summary and member values with the small
 * helpers, pass them to free functions and compare the result with strings looked up through the
 * same localization, so they hold in whatever language is active. The last test goes further: a
 * fixture runs a local HTTP server, a real list asks for the icon through the shared widget image
 * cache, and the painted row is sampled for its colour. That cache is process-wide state, so the
 * fixture clears it after the test.
 */
#include "core/l10n/localization.h"
#include "features/downloads/domain/entities/download_error_code.h"
#include "core/widgets/image_cache.h"
#include "features/home/presentation/list/download_execution_row.h"
#include "features/home/presentation/list/download_grid_card.h"
#include "features/home/presentation/list/download_thumbnail_store.h"
#include "features/home/presentation/list/downloads_list.h"
#include "support/temp_environment.h"

#include <QBuffer>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QListView>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

QString tr(const QString& key, const TrNamedArgs& named = {}) { return Localization::instance().tr(key, {}, named); }
QString videos(int n) { return tr("qualityDialog.countVideo", {{"count", QString::number(n)}}); }
QString video() { return tr("navigation.video").toLower(); }

// Without a total the status text has no "n/total" part, unless a summary supplies the number of
// items, so the default reaches the shorter wordings.
PlaylistExecutionSession session(PlaylistExecutionState state, std::optional<qint64> total = std::nullopt)
{
    PlaylistExecutionSession s;
    s.id = "e1";
    s.title = "List";
    s.state = state;
    s.resolvedTotal = total;
    return s;
}

TEST(DownloadExecutionRow, StatusTextCondensesStateControlAndCounts)
{
    const QString completed = tr("downloadStatus.completed");
    const QString failed = tr("downloadStatus.failed");
    const QString cancelled = tr("downloadStatus.cancelled");
    const QString bullet = "  •  ";
    PlaylistExecutionSession paused = session(PlaylistExecutionState::active, 5);
    // The state stays active and only the intent says pause, so this case shows that the intent is
    // looked at before the state and the counts.
    paused.controlIntent = PlaylistExecutionControlIntent::pause;
    PlaylistExecutionSession preparingItem = session(PlaylistExecutionState::preparing);
    preparingItem.historyProjection = "item";

    struct Case {
        const char* name;
        PlaylistExecutionSession session;
        // The counts stand in the order in which the tested function takes them. A row with 0, 3,
        // 2 means none cancelled, three completed and two failed.
        int cancelled, completed, failed;
        std::optional<PlaylistExecutionHistorySummary> summary;
        QString expected;
    };
    // The leading part follows the counts and not just the state. A completed session with 0 done
    // and 2 of 5 failed opens with the failures, while a failed one with 1 of 4 done opens with
    // what was completed. Missed items lead only when completed and missed add up to the item
    // count: 3 + 1 = 4 does, but 1 completed, 1 active and 1 missed leave one of the 4 open, so
    // that row still reads as active.
    const QList<Case> cases{
        {"paused wins", paused, 1, 2, 1, std::nullopt, tr("downloadStatus.paused")},
        {"all completed", session(PlaylistExecutionState::completed, 5), 0, 5, 0, std::nullopt, completed + " " + videos(5)},
        {"completed with failures", session(PlaylistExecutionState::completed, 5), 0, 3, 2, std::nullopt,
         completed + " 3/5 " + video() + bullet + failed + " 2"},
        {"completed but nothing done", session(PlaylistExecutionState::completed, 5), 0, 0, 2, std::nullopt,
         failed + " 2/5 " + video()},
        {"completed without total", session(PlaylistExecutionState::completed), 0, 0, 0, std::nullopt, completed},
        {"failed with one done", session(PlaylistExecutionState::failed, 4), 0, 1, 3, std::nullopt,
         completed + " 1/4 " + video() + bullet + failed + " 3"},
        {"failed with cancellations only", session(PlaylistExecutionState::failed), 2, 0, 0, std::nullopt,
         cancelled + " " + videos(2)},
        {"failed bare", session(PlaylistExecutionState::failed), 0, 0, 0, std::nullopt, failed},
        {"cancelled", session(PlaylistExecutionState::cancelled, 6), 3, 2, 1, std::nullopt,
         cancelled + " 3/6 " + video() + bullet + completed + " 2" + bullet + failed + " 1"},
        {"single item preparing", preparingItem, 0, 0, 0, std::nullopt, tr("home.extractionFetching")},
        {"analysing", session(PlaylistExecutionState::enumerating), 0, 2, 0, std::nullopt,
         tr("playlistExecution.analyzing") + " " + videos(2)},
        {"awaiting", session(PlaylistExecutionState::awaitingChoice), 0, 0, 0, std::nullopt, tr("downloadStatus.awaitingChoice")},
        {"missed only when everything is accounted for", session(PlaylistExecutionState::active, 4), 0, 1, 0,
         PlaylistExecutionHistorySummary{.itemCount = 4, .completedCount = 1, .activeCount = 1, .missedCount = 1},
         tr("downloadStatus.active") + " 1/4 " + video()},
        {"missed", session(PlaylistExecutionState::active, 4), 0, 3, 0,
         PlaylistExecutionHistorySummary{.itemCount = 4, .completedCount = 3, .missedCount = 1},
         tr("playlistExecution.missed") + " 1/4 " + video()},
        {"waiting for live, total from the summary", session(PlaylistExecutionState::active), 0, 0, 0,
         PlaylistExecutionHistorySummary{.itemCount = 2, .waitingLiveCount = 2},
         tr("playlistExecution.waitingForLive") + " 2/2 " + video()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(playlistExecutionStatusText(c.session, c.cancelled, c.completed, c.failed, c.summary), c.expected) << c.name;
}

DownloadEntity member(qint64 id, const QString& file, std::optional<int> index = std::nullopt, std::optional<QString> thumb = {})
{
    DownloadEntity d;
    d.id = id;
    d.filename = file;
    d.playlistIndex = index;
    d.thumbnail = thumb;
    return d;
}

TEST(DownloadExecutionRow, MediaLabelAndThumbnailStack)
{
    const TrNamedArgs seven{{"count", "7"}};
    // The number comes from the second argument, here 7, and not from the one or two members
    // given; those only decide the kind by their file names. With no members the label falls back
    // to videos.
    EXPECT_EQ(playlistExecutionMediaLabel({member(1, "a.jpg"), member(2, "b.png")}, 7), tr("qualityDialog.countImage", seven));
    EXPECT_EQ(playlistExecutionMediaLabel({member(1, "a.mp3")}, 7), tr("qualityDialog.countAudio", seven));
    EXPECT_EQ(playlistExecutionMediaLabel({}, 7), tr("qualityDialog.countVideo", seven));

    EXPECT_TRUE(playlistExecutionThumbnails({}, std::nullopt, std::nullopt).isEmpty());
    QList<DownloadEntity> five;
    // Adds number 5 first and number 1 last, so the expected 1, 2, 3 cannot come from the order of
    // the list.
    for (int i = 5; i >= 1; --i)
        five << member(i, "v.mp4", i, QString("https://i.test/%1.jpg").arg(i));
    // Five pictures are available and three come back, so this fixes both the order and the cap.
    EXPECT_EQ(playlistExecutionThumbnails(five, std::nullopt, std::nullopt),
              (QStringList{"https://i.test/1.jpg", "https://i.test/2.jpg", "https://i.test/3.jpg"}));
    // A local picture of the first item leads, and its remote one may follow.
    five.last().localThumbnailPath = "/thumbs/1.jpg";
    // The cap of three still holds: the local path takes a place, so the picture of the third item
    // drops out.
    EXPECT_EQ(playlistExecutionThumbnails(five, std::nullopt, std::nullopt),
              (QStringList{"/thumbs/1.jpg", "https://i.test/1.jpg", "https://i.test/2.jpg"}));
}

TEST(DownloadExecutionRow, SingleItemDetailsAndIcons)
{
    PlaylistExecutionSession item = session(PlaylistExecutionState::active);
    item.historyProjection = "item";
    EXPECT_EQ(sourceExecutionStatusIcon(PlaylistExecutionHistorySummary{.recoveringCount = 1}), "refresh");
    EXPECT_EQ(sourceExecutionStatusIcon(PlaylistExecutionHistorySummary{.waitingLiveCount = 1}), "schedule");
    EXPECT_EQ(sourceExecutionStatusIcon(std::nullopt), "downloading");

    // Starts as true so that the check below proves the call writes false, and does not merely
    // leave the flag alone.
    bool error = true;
    EXPECT_EQ(sourceExecutionDetailText(item, PlaylistExecutionHistorySummary{.itemCount = 1, .recoveringCount = 1}, &error),
              tr("playlistExecution.beginningMayBeIncomplete"));
    EXPECT_FALSE(error);
    EXPECT_TRUE(sourceExecutionDetailText(item, PlaylistExecutionHistorySummary{.itemCount = 1}).isEmpty());

    // Hovering the detail: a failure's hint, another detail itself, nothing where it is empty.
    PlaylistExecutionHistorySummary failed{.itemCount = 1, .failedCount = 1};
    // The stored message carries the error code along with the raw text. The tooltip is looked up
    // from the code, so "No space" is not what the next check expects.
    failed.firstFailureMessage = DownloadErrorCodeX::toStoredMessage(DownloadErrorCode::diskFull, QStringLiteral("No space"));
    EXPECT_EQ(sourceExecutionDetailTooltip(item, failed), tr(DownloadErrorCodeX::hintKey(DownloadErrorCode::diskFull)));
    // A hint equal to the visible detail would tell the user nothing more on hovering.
    EXPECT_NE(sourceExecutionDetailTooltip(item, failed), sourceExecutionDetailText(item, failed));
    EXPECT_EQ(sourceExecutionDetailTooltip(item, PlaylistExecutionHistorySummary{.itemCount = 1, .recoveringCount = 1}),
              tr("playlistExecution.beginningMayBeIncomplete"));
    EXPECT_TRUE(sourceExecutionDetailTooltip(item, PlaylistExecutionHistorySummary{.itemCount = 1}).isEmpty());
}

// Leaves members and summary empty, so that the icon chosen can depend only on the platform, the
// address and the projection.
PlaylistExecutionListItem sourcedItem(const QString& platform, const QString& url, const QString& projection = "group")
{
    PlaylistExecutionSession s = session(PlaylistExecutionState::active, 3);
    s.sourcePlatform = platform;
    s.sourceUrl = url;
    s.historyProjection = projection;
    return PlaylistExecutionListItem{s, {}, std::nullopt};
}

TEST(DownloadExecutionRow, TheSitesMarkStandsForASourceWhereTheRowShowsOne)
{
    const std::optional<QString> mark = QStringLiteral("https://feeds.test:8443/favicon.ico");
    struct Case {
        const char* name;
        PlaylistExecutionListItem item;
        std::optional<QString> row, tile;
    };
    // The first case spells the platform "Unknown " with a capital and a trailing space, so it
    // must be normalised before it is compared. An empty result means that no site mark is used.
    const QList<Case> cases{
        {"a playlist on no known platform", sourcedItem("Unknown ", "https://feeds.test:8443/list?id=1"), mark, mark},
        {"a playlist on a known platform", sourcedItem("youtube", "https://feeds.test:8443/list"), std::nullopt, std::nullopt},
        // A single item's row shows its site whatever the platform; its tile only on no known one.
        {"a single item on a known platform", sourcedItem("youtube", "https://feeds.test:8443/v", "item"), mark, std::nullopt},
        {"a single item on no known platform", sourcedItem("unknown", "https://feeds.test:8443/v", "item"), mark, mark},
        {"a source that is no web address", sourcedItem("unknown", "ftp://feeds.test/list"), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(playlistExecutionSiteIcon(c.item), c.row) << c.name;
        EXPECT_EQ(downloadListItemSiteIcon(c.item, false), c.row) << c.name;
        EXPECT_EQ(downloadGroupGridSiteIcon(c.item), c.tile) << c.name;
    }
}

// Serves one red icon from a local server and counts the requests for it. The route's handler
// reads the icon bytes through this object, and they are declared before the server so that they
// outlive it.
class ExecutionRowSiteMarkTest : public test::TempEnvTest {
protected:
    void SetUp() override
    {
        QImage mark(16, 16, QImage::Format_ARGB32);
        mark.fill(QColor(220, 20, 20));
        // The buffer writes straight into the icon member, which therefore holds the whole encoded
        // file once saving succeeds.
        QBuffer buffer(&icon);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(mark.save(&buffer, "ICO"));
        server.route(QStringLiteral("/favicon.ico"), [this] {
            // Runs on the test's own thread while events are processed, so a plain integer is
            // enough, but nothing is served unless the test lets the event loop run.
            ++hits;
            return QHttpServerResponse(QByteArrayLiteral("image/x-icon"), icon);
        });
        // Port 0 lets the system pick a free one, so parallel runs do not collide. The call
        // returns the chosen port, or 0 when it could not listen.
        port = server.listen(QHostAddress::LocalHost, 0);
        ASSERT_NE(port, 0);
    }
    // The cache is set outside this object, so without this reset later tests would run with it.
    void TearDown() override { setWidgetImageCache(nullptr); }

    QByteArray icon;
    QHttpServer server;
    quint16 port = 0;
    int hits = 0;
};

// The row fetches its source's mark only through the program's image cache: a list built without
// the program asks nobody and shows the platform's icon; with it the mark comes once and is painted
// where that icon stood.
TEST_F(ExecutionRowSiteMarkTest, ARowShowsTheMarkOfItsSourcesSiteOnceTheProgramLoadsIt)
{
    const PlaylistExecutionListItem item = sourcedItem("unknown", QStringLiteral("http://127.0.0.1:%1/feed").arg(port));
    DownloadsList list;
    list.resize(900, 300);
    list.setItems(QList<DownloadListItem>{item});
    // Built by hand in place of the option a view passes while painting, so the delegate can be
    // asked for row 0 without showing the list.
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 860, DownloadRowPainter::rowHeight({}));
    option.widget = list.view();
    option.palette = list.view()->palette();

    EXPECT_TRUE(list.delegate()->stateFor(option, 0).sourceIcon.isNull());
    // Gives queued events a chance to run, since a request would not have reached the server right
    // after the call above.
    QTest::qWait(0);
    EXPECT_EQ(hits, 0) << "no program cache, no fetch";

    // Set after the list was built, so the list must look the cache up when it needs it and not
    // keep what it found at construction.
    setWidgetImageCache(std::make_shared<ImageCache>());
    DownloadRowState state;
    // Asking for the state is what starts the fetch, and later calls pick up the result. The wait
    // also runs the event loop between tries, which the server on this thread needs in order to
    // answer.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        state = list.delegate()->stateFor(option, 0);
        return !state.sourceIcon.isNull();
    }, 10000));
    EXPECT_EQ(hits, 1);
    list.delegate()->stateFor(option, 0);
    EXPECT_EQ(hits, 1) << "a shown mark is not fetched again";

    QImage row(option.rect.size(), QImage::Format_ARGB32);
    row.fill(Qt::white);
    {
        // The inner block ends the painter before the image's pixels are read.
        QPainter painter(&row);
        DownloadExecutionRowPainter::paint(painter, option.rect, item, state);
    }
    const DownloadRowLayout layout = DownloadExecutionRowPainter::layout(option.rect, item, state);
    // Samples 8 pixels into the metadata line, where the mark is drawn. On the white background
    // red is 255 even if nothing was painted, so it is the low green value that proves the mark is
    // there.
    const QColor shown = row.pixelColor(QPointF(layout.metadata.left() + 8, layout.metadata.center().y()).toPoint());
    EXPECT_GT(shown.red(), 180) << shown.name().toStdString();
    EXPECT_LT(shown.green(), 80) << shown.name().toStdString();
}

} // namespace
