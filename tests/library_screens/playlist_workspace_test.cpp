/*
 * Drives a real playlist workspace and the organisation dialog through Qt's event loop and checks
 * what they show, store and refuse. The fixture gives the workspace a test database, a hand-moved
 * clock and lambdas for the queue, the player and the prompts; these answer from fixture fields or
 * write the call down in them. A test sets those fields, awaits an action, then reads widgets,
 * controller state and tables. Loading is asynchronous, so controller items are read after a wait,
 * and reloads replace row widgets, so pointers to rows are fetched again. Language, theme and
 * layout direction belong to the whole process, and tests that switch them set them back at the
 * end.
 */
#include <gtest/gtest.h>

#include "library/library_test_support.h"

#include "core/database/queries/user_playlist_queries.h"
#include "core/l10n/localization.h"
#include "features/downloads/data/datasources/download_local_data_source.h"
#include "features/downloads/data/repositories/download_repository_impl.h"
#include "features/library/presentation/playlist_workspace/playlist_library_workspace.h"
#include "features/library/presentation/playlist_organization_dialog.h"
#include "features/library/presentation/playlist_workspace/playlist_stacked_cover.h"
#include "core/widgets/app_cached_image.h"
#include "core/widgets/elided_label.h"
#include "core/l10n/l10n.h"
#include "core/widgets/modal_dialog_shell.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "support/test_paths.h"
#include "support/drawn_arrow.h"
#include "support/drawn_ink.h"
#include <QGuiApplication>
#include <QListWidget>

#include "support/fake_clock.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include "core/widgets/turning_ring.h"

#include <QCheckBox>
#include <QDir>
#include <QPointer>

#include <cstdlib>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

using namespace tarvo;
using tarvo::test::awaitFuture;
using tarvo::test::awaitTask;
using tarvo::test::FakeClock;
using tarvo::test::LibraryTest;

namespace {

// The workspace over a real database and download repository; the player, the queue and the
// dialogs answer here.
class PlaylistWorkspaceTest : public LibraryTest {
protected:
    // Time for the workspace's search delay moves by advance() on this clock, so a test can stand
    // one millisecond before the delay ends without sleeping. Waits on the database still run in
    // real time through the event loop.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    // Dereferences the base fixture's database while the members are being initialised, which
    // happens before SetUp runs. The base must therefore have its database ready once its own
    // construction is done; creating it in the base's SetUp would be too late for this line.
    std::shared_ptr<DownloadLocalDataSource> local = std::make_shared<DownloadLocalDataSource>(*database);
    std::shared_ptr<DownloadRepositoryImpl> downloads;
    // Answers for the name prompt, taken from the front one per call. An empty list stands for a
    // cancelled prompt, so a test adds a name just before each action that asks for one.
    QStringList names;
    bool confirmAnswer = true;
    QList<DownloadEntity> queue;
    // Starts at -1, which is no valid index, so a test that expects 0 also proves that the queue
    // was really set.
    int queueStart = -1;
    QList<qint64> opened;
    // Messages pile up over a whole test and are not cleared between steps. Comparing the complete
    // list with one message therefore also shows that no earlier step raised an error.
    QStringList errors;
    QStringList warnings;

    // Builds what each test shares: base fixture first, then the English texts, the repository
    // over the local data source, and the folder that holds the downloaded files. No workspace is
    // made here, because tests fill the database first and the workspace reads it as soon as it is
    // shown.
    void SetUp() override
    {
        LibraryTest::SetUp();
        // Expected strings in these tests are written in English, and the loaded language is
        // shared by the process, so it is set again before each test, whatever ran before.
        Localization::instance().load(QStringLiteral("en"));
        DownloadRepositoryDependencies deps;
        deps.localDataSource = local;
        downloads = std::make_shared<DownloadRepositoryImpl>(std::move(deps));
        QDir().mkpath(root);
    }

    // Wires the services to the fixture, shows the window at 1200 by 800 and waits until the first
    // overview page is in. Callers can read overview()->state() straight away, but playlists they
    // want in that first page must be stored before the call. The caller owns the workspace.
    std::unique_ptr<PlaylistLibraryWorkspace> makeWorkspace()
    {
        PlaylistWorkspaceServices s;
        s.database = database;
        // One repository object fills both roles, so downloads and playlists are read and changed
        // through the same instance.
        s.downloads = downloads;
        s.playlists = downloads;
        s.clock = clock;
        // The lambdas hold a bare pointer to the fixture. A workspace made here must go before the
        // fixture does, which a local unique_ptr in the test body ensures.
        s.setQueue = [this](QList<DownloadEntity> list, int start) {
            queue = std::move(list);
            queueStart = start;
        };
        // A coroutine without a suspension point: the id is recorded and the task is finished at
        // once, so awaiting playback in a test never waits for a player.
        s.openPlayer = [this](DownloadEntity d) -> QCoro::Task<> {
            opened << d.id;
            co_return;
        };
        // Plays the user at the name prompt: nullopt is Cancel, while any string, even one of
        // blanks, is passed on untouched. Trimming and refusing blank names is thereby left to the
        // code under test.
        s.askName = [this](QWidget*, QString, QString) -> std::optional<QString> {
            if (names.isEmpty())
                return std::nullopt;
            return names.takeFirst();
        };
        s.confirm = [this](QWidget*, QString, QString, QString) { return confirmAnswer; };
        s.showError = [this](QWidget*, QString m) { errors << m; };
        s.showWarning = [this](QWidget*, QString m) { warnings << m; };
        auto w = std::make_unique<PlaylistLibraryWorkspace>(std::move(s));
        w->resize(1200, 800);
        w->show();
        // Without this wait a test would see the state from before the first query came back, with
        // no items in it.
        idle(*w->overview());
        return w;
    }
    // Runs the event loop until the overview has stopped loading, for 10 seconds at the longest.
    // It returns at once when nothing is loading, so the action that starts a load must have
    // raised the flag before this is called. The return type is void because the ASSERT macros
    // need it.
    static void idle(PlaylistOverviewController& c)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !c.state().loading; }, 10000));
    }
    // The detail has two separate flags, one for reading the list from the start and one for
    // appending a page. Both must be down, or a test could count the items while the next page is
    // still on its way.
    static void idle(PlaylistDetailController& c)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !c.state().loading && !c.state().loadingMore; }, 10000));
    }
    // Completed downloads with files in the root, in one playlist.
    QList<qint64> playlistOf(const QString& id, const QString& title, int count)
    {
        // The ids come back in playlist order, so ids[1] is the second row. File names follow from
        // the playlist id and the index: for "user_trip" the second file is user_trip-1.mp4, a
        // name that tests rely on when they remove a file or look up its record.
        QList<qint64> ids;
        for (int i = 0; i < count; ++i)
            ids << completedDownload(root, QStringLiteral("%1-%2.mp4").arg(id).arg(i));
        awaitFuture(db::createUserPlaylistWithDownloads(*database, ids, id, title));
        return ids;
    }
    // Reduces the loaded items to their download ids so that an order can be compared in one step.
    // An item without a download gives -1 and keeps its place, so the length still equals the
    // number of loaded items.
    static QList<qint64> order(const PlaylistDetailController& c)
    {
        QList<qint64> out;
        for (const PlaylistDetailItem& item : c.state().items)
            out << item.downloadId.value_or(-1);
        return out;
    }
};

} // namespace

// Checks the pure text helpers with fixed inputs, with neither window nor database. English is
// loaded because the expected words and the singular "1 item" come from the language file.
TEST(PlaylistWorkspaceFormats, DurationsUpdatesAndMetadata)
{
    Localization::instance().load(QStringLiteral("en"));
    // Each pair sits at an edge of the format. Below 3600 seconds the text is minutes and seconds,
    // both padded to two digits. From 3600 on an unpadded hour leads: 3725 is 3600 + 120 + 5,
    // hence 1:02:05, and 36000 gives 10:00:00.
    const struct {
        qint64 seconds;
        const char* text;
    } durations[] = {{0, "00:00"}, {59, "00:59"}, {65, "01:05"}, {3600, "1:00:00"}, {3725, "1:02:05"}, {36000, "10:00:00"}};
    for (const auto& d : durations)
        EXPECT_EQ(playlistDurationText(d.seconds), QLatin1String(d.text)) << d.seconds;
    // "Today" goes by the time passed, not by the calendar date. 23 hours before 08:00 on the 8th
    // is 09:00 on the 7th and still reads as today; 25 hours before is 07:00 on the 7th and reads
    // as a date.
    const QDateTime now(QDate(2026, 3, 8), QTime(8, 0));
    EXPECT_EQ(playlistUpdatedText(now.addSecs(-23 * 3600), now), QStringLiteral("Today, 9:00"));
    EXPECT_EQ(playlistUpdatedText(now.addSecs(-25 * 3600), now), QStringLiteral("2026-03-07"));
    PlaylistOverviewItem item;
    item.itemCount = 1;
    item.totalDurationSeconds = 65;
    EXPECT_EQ(playlistMetadataText(item), QStringLiteral("1 item  ·  01:05"));
    // The unavailable part is appended only when its count is above zero; the expectation before
    // this line has no trace of it.
    item.unavailableCount = 2;
    EXPECT_EQ(playlistMetadataText(item), QStringLiteral("1 item  ·  01:05  ·  2 unavailable"));
}

// Covers both edges of paging and of the search delay. With 51 playlists the first page is full
// and the second holds exactly one, so a wrong limit or a wrong test for a further page shows at
// once.
TEST_F(PlaylistWorkspaceTest, TheOverviewPagesByFiftyAndSearchesAfterAQuarterSecond)
{
    // The number in the id is padded to two digits, as in user_04, while the title carries it
    // plain, as in "List 4". The search below matches titles, which is why 4 and 40 to 49 are
    // found together.
    for (int i = 0; i < 51; ++i)
        awaitFuture(db::upsertUserPlaylist(*database, QStringLiteral("user_%1").arg(i, 2, 10, QLatin1Char('0')),
                                           QStringLiteral("List %1").arg(i)));
    auto w = makeWorkspace();
    PlaylistOverviewController& overview = *w->overview();
    EXPECT_EQ(overview.state().items.size(), 50);
    EXPECT_TRUE(overview.state().hasNext);
    awaitTask(overview.next());
    EXPECT_EQ(overview.state().page, 1);
    EXPECT_EQ(overview.state().items.size(), 1);
    EXPECT_FALSE(overview.state().hasNext);
    awaitTask(overview.previous());
    EXPECT_EQ(overview.state().page, 0);
    EXPECT_EQ(overview.state().items.size(), 50);

    // The field waits 250 ms after the last change; spaces alone show everything.
    auto* field = w->findChild<QLineEdit*>(QStringLiteral("playlist_overview_search"));
    // Setting the text counts as typing and starts the delay. The two leading spaces are there to
    // show that the search term is trimmed before it is used.
    field->setText(QStringLiteral("  List 4"));
    // 249 ms must change nothing and one more must start the search, which pins the delay to
    // exactly 250 ms. With real time this edge could not be hit reliably.
    clock->advance(std::chrono::milliseconds(249));
    EXPECT_EQ(overview.state().search, QString());
    clock->advance(std::chrono::milliseconds(1));
    idle(overview);
    EXPECT_EQ(overview.state().search, QStringLiteral("List 4"));
    EXPECT_EQ(overview.state().items.size(), 11); // 4 and 40 .. 49
    // Calls the controller directly, so no delay is involved. The blanks trim to an empty term,
    // which means no filter, and the full first page of 50 returns.
    awaitTask(overview.setSearch(QStringLiteral("   ")));
    EXPECT_EQ(overview.state().search, QString());
    EXPECT_EQ(overview.state().items.size(), 50);
}

// An empty overview says so under the playlist-add icon with a filled "New playlist"; the header's
// title and search field take their compact widths below a 1050 wide window.
TEST_F(PlaylistWorkspaceTest, TheEmptyOverviewShowsItsIconAndTheHeaderTakesItsWidths)
{
    Localization::instance().load(QStringLiteral("en"));
    auto w = makeWorkspace();
    // The lookup starts at the overview page, so an icon of the same name on another page of the
    // workspace would not be picked up by mistake.
    auto* message = w->findChild<QWidget*>(QStringLiteral("library_playlist_overview"))
                        ->findChild<QLabel*>(QStringLiteral("playlist_message_icon"));
    ASSERT_NE(message, nullptr);
    ASSERT_TRUE(message->isVisible());
    EXPECT_FALSE(message->pixmap().isNull());
    // Compared in device-independent pixels, so the check also holds on a scaled screen, where the
    // pixmap itself has more than 42 pixels a side.
    EXPECT_EQ(message->pixmap().deviceIndependentSize().toSize(), QSize(42, 42));
    EXPECT_FALSE(message->property("failure").toBool());
    auto* create = w->findChild<QPushButton*>(QStringLiteral("playlist_new"));
    EXPECT_EQ(create->property("variant").toString(), QStringLiteral("filled"));
    auto* field = w->findChild<QLineEdit*>(QStringLiteral("playlist_overview_search"));
    // 1050 is the first width with the wide field and 1049 the last with the compact one, so a
    // comparison that is off by one fails here.
    for (const auto& [width, search] : {std::pair{1050, 280}, std::pair{1049, 210}}) {
        w->resize(width, 800);
        ASSERT_TRUE(QTest::qWaitFor([&] { return w->width() == width; }, 2000));
        EXPECT_EQ(field->width(), search) << width;
        EXPECT_FALSE(field->actions().isEmpty()) << "the search icon leads the field";
    }
    // The library screen's padding around it, by the window's width, on the library's ground.
    for (const auto& [width, side] : {std::pair{1200, 28}, std::pair{1199, 16}}) {
        w->resize(width, 800);
        ASSERT_TRUE(QTest::qWaitFor([&] { return w->width() == width; }, 2000));
        EXPECT_EQ(w->layout()->contentsMargins(), QMargins(side, 4, side, 12)) << width;
        // The point (2, 2) lies inside the margins, which are at least 16 at the side and 4 at the
        // top. No child widget covers it, so the colour read is that of the workspace's own
        // ground.
        EXPECT_EQ(w->grab().toImage().pixelColor(2, 2), QColor::fromRgb(AppColors::lightBase())) << width;
    }
    // The pager's steps: outlined words on a wide bar, bare chevrons on a narrow one.
    auto* previous = w->findChild<QPushButton*>(QStringLiteral("playlist_pager_previous"));
    ASSERT_NE(previous, nullptr);
    // Lifts the explicit minimum width so that the window can shrink to 720. The wait below prints
    // the actual width and the minimum size hint, which tells what held the window open if it does
    // not get there.
    w->setMinimumWidth(0);
    for (const auto& [width, variant] : {std::pair{1000, "outlined"}, std::pair{720, "text"}}) {
        w->resize(width, 800);
        ASSERT_TRUE(QTest::qWaitFor([&] { return w->width() == width; }, 2000)) << w->width() << " " << w->minimumSizeHint().width();
        EXPECT_EQ(previous->property("variant").toString(), QLatin1String(variant)) << width;
    }
    const QString shots = tarvo::test::buildDir() + QStringLiteral("/screenshots/library_screens");
    QDir().mkpath(shots);
    // Takes a picture for each pair of language and theme. The signal is emitted by hand after
    // load so that listeners hear of the switch, and the layout direction is set separately
    // because Arabic reads from the right.
    for (const QString& language : {QStringLiteral("en"), QStringLiteral("ar")}) {
        Localization::instance().load(language);
        QGuiApplication::setLayoutDirection(language == QStringLiteral("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        Q_EMIT Localization::instance().languageChanged(language);
        for (const auto& [name, theme] : {std::pair{QStringLiteral("light"), AppTheme::lightTheme()},
                                          std::pair{QStringLiteral("dark"), AppTheme::darkTheme()}}) {
            AppTheme::install(*qApp, theme);
            // A new workspace for each picture, built after theme and language are in force, so
            // nothing drawn under the previous look can remain in it.
            auto shown = makeWorkspace();
            EXPECT_TRUE(shown->grab().save(shots + QStringLiteral("/playlist-overview-empty-") + language + QLatin1Char('-') +
                                           name + QStringLiteral(".png")));
        }
    }
    AppTheme::install(*qApp, AppTheme::lightTheme());
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    Localization::instance().load(QStringLiteral("en"));
}

// Follows one playlist from creation to deletion through the workspace's own actions, with the
// prompts answered by the fixture. Each step is checked on the open playlist and, where records
// matter, in the table itself.
TEST_F(PlaylistWorkspaceTest, CreateRenameAndDeleteReloadTheOverview)
{
    auto w = makeWorkspace();
    // The blanks around the name must not be stored: the playlist that opens afterwards is titled
    // "Road trip".
    names << QStringLiteral("  Road trip  ");
    awaitTask(w->createPlaylist());
    ASSERT_TRUE(w->openPlaylist());
    EXPECT_EQ(w->openPlaylist()->title, QStringLiteral("Road trip"));
    EXPECT_EQ(w->openPlaylist()->itemCount, 0);
    const QString id = w->openPlaylist()->playlistId;
    EXPECT_TRUE(id.startsWith(QStringLiteral("user_")));
    // Creating opens the new playlist and also reloads the overview behind it. The wait is for
    // that second load, which createPlaylist need not have finished.
    idle(*w->overview());
    ASSERT_EQ(w->overview()->state().items.size(), 1);

    names << QStringLiteral("Long drive");
    awaitTask(w->renamePlaylist(*w->openPlaylist()));
    EXPECT_EQ(w->openPlaylist()->title, QStringLiteral("Long drive"));
    EXPECT_EQ(textValue(QStringLiteral("SELECT title FROM user_playlists WHERE id = ?"), {id}), QStringLiteral("Long drive"));

    // Cancelled: nothing changes; confirmed: the open playlist closes and only the records go.
    confirmAnswer = false;
    awaitTask(w->deletePlaylist(*w->openPlaylist()));
    EXPECT_TRUE(w->openPlaylist());
    confirmAnswer = true;
    awaitTask(w->deletePlaylist(*w->openPlaylist()));
    EXPECT_FALSE(w->openPlaylist());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM user_playlists")), 0);
    idle(*w->overview());
    EXPECT_TRUE(w->overview()->state().items.isEmpty());

    // A blank name is refused with the repository's message.
    names << QStringLiteral("   ");
    awaitTask(w->createPlaylist());
    // The whole list is compared, so this also proves that creating, renaming and deleting above
    // raised no error.
    EXPECT_EQ(errors, QStringList{QStringLiteral("Playlist title cannot be empty")});
}

// Goes through loading by pages, moving rows, and a move that meets a change made elsewhere.
// Moving is allowed only once the complete list is loaded, so after each refresh the second page
// has to be fetched again before the next move.
TEST_F(PlaylistWorkspaceTest, DetailPagesByAHundredAndReordersAtTheRevision)
{
    // 150 items make one full page of 100 and a second of 50, the smallest round case in which the
    // list is first incomplete and then complete.
    const QList<qint64> big = playlistOf(QStringLiteral("user_big"), QStringLiteral("Big"), 150);
    auto w = makeWorkspace();
    ASSERT_EQ(w->overview()->state().items.size(), 1);
    // A ring turns while the first page loads.
    static_cast<void>(database->run<int>([](db::SqliteConnection&) {
        QThread::msleep(300);
        return 0;
    }));
    w->openPlaylistItem(w->overview()->state().items.first());
    auto* loading = w->findChild<QWidget*>(QStringLiteral("playlist_detail_loading"));
    ASSERT_NE(loading, nullptr);
    // Checked without running the event loop in between, so the loading view must already be up
    // when openPlaylistItem returns.
    EXPECT_TRUE(loading->isVisible());
    EXPECT_NE(loading->findChild<TurningRing*>(), nullptr);
    idle(*w->detail());
    EXPECT_FALSE(loading->isVisible());
    EXPECT_EQ(w->detail()->state().items.size(), 100);
    EXPECT_TRUE(w->detail()->state().hasMore);
    // 100 of 150 rows are loaded. A move now could name only positions within the part that is
    // known, so it stays switched off.
    EXPECT_FALSE(w->canReorder());
    // While the next page loads (the database held a moment), "Load more" turns a small ring in
    // place of its text and takes no second click.
    auto* loadMore = w->findChild<QPushButton*>(QStringLiteral("playlist_load_more"));
    ASSERT_NE(loadMore, nullptr);
    EXPECT_EQ(loadMore->text(), QStringLiteral("Load more"));
    EXPECT_EQ(loadMore->property("variant").toString(), QStringLiteral("outlined"));
    static_cast<void>(database->run<int>([](db::SqliteConnection&) {
        QThread::msleep(300);
        return 0;
    }));
    // The click handler runs inside click(), so loadingMore and the button's busy look can be
    // asserted on the lines below before any event is processed.
    loadMore->click();
    ASSERT_TRUE(w->detail()->state().loadingMore);
    auto* ring = loadMore->findChild<QWidget*>(QStringLiteral("button_busy_ring"));
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(ring->isVisible());
    EXPECT_EQ(ring->size(), QSize(16, 16));
    EXPECT_TRUE(loadMore->text().isEmpty());
    EXPECT_FALSE(loadMore->isEnabled());
    idle(*w->detail());
    EXPECT_EQ(w->detail()->state().items.size(), 150);
    EXPECT_TRUE(w->canReorder());
    EXPECT_FALSE(ring->isVisible());

    // The first item to the end, then once more on the refreshed revision; each refresh reads the
    // first page again, so the rest is loaded before the next drag.
    awaitTask(w->reorderItems(0, 149));
    // A successful move refreshes the list from its first page, which leaves 100 rows loaded and
    // reordering switched off again.
    idle(*w->detail());
    EXPECT_FALSE(w->canReorder());
    awaitTask(w->detail()->loadMore());
    QList<qint64> expected = big;
    // QList::move gives the index the item has afterwards, and reorderItems is held to the same
    // meaning. Moving 0 to 149 turns a, b, c … z into b, c … z, a; moving 0 to 1 afterwards just
    // swaps the first two.
    expected.move(0, 149);
    EXPECT_EQ(order(*w->detail()), expected);
    awaitTask(w->reorderItems(0, 1));
    idle(*w->detail());
    awaitTask(w->detail()->loadMore());
    expected.move(0, 1);
    EXPECT_EQ(order(*w->detail()), expected);
    EXPECT_TRUE(warnings.isEmpty());

    // Changed elsewhere since it was read: refused with the warning, and the stored order shows.
    const qint64 extra = completedDownload(root, QStringLiteral("extra.mp4"));
    // Written straight to the database, past the workspace, so the workspace still holds the
    // revision from before the addition. That is what makes its next move a conflict.
    awaitFuture(db::addDownloadsToUserPlaylist(*database, {extra}, QStringLiteral("user_big")));
    awaitTask(w->reorderItems(0, 1));
    // Only the addition enters the expected order. The refused move must leave no trace, so the
    // list equals the earlier order with the new id at its end.
    expected << extra;
    EXPECT_EQ(warnings, QStringList{QStringLiteral("Playlist changed elsewhere. Refresh and try again.")});
    idle(*w->detail());
    ASSERT_EQ(w->detail()->state().items.size(), 100);
    awaitTask(w->detail()->loadMore());
    EXPECT_EQ(order(*w->detail()), expected);
    // The refresh after the refusal also brings the playlist's own record up to date: 150 items
    // plus the one added elsewhere.
    EXPECT_EQ(w->openPlaylist()->itemCount, 151);
}

// Rows move only by their handles, and only while every item is loaded and no search is typed;
// covers stack two thumbnails with the count, or the playlist glyph where a thumbnail is missing.
TEST_F(PlaylistWorkspaceTest, RowsMoveOnlyByTheirHandlesAndCoversStackTwoThumbnails)
{
    playlistOf(QStringLiteral("user_three"), QStringLiteral("Three"), 3);
    auto w = makeWorkspace();
    const PlaylistOverviewItem three = w->overview()->state().items.first();
    auto* overviewCover = w->findChild<QWidget*>(QStringLiteral("playlist_overview_list"))
                              ->findChild<PlaylistStackedCover*>(QStringLiteral("playlist_stacked_cover"));
    ASSERT_NE(overviewCover, nullptr);
    // The front picture is 8 narrower than the cover and 16 by 9, and the cover is 8 taller than
    // it. For a width of 112 that is 104 across and 9 * 104 / 16 = 58 high in whole numbers, so
    // the cover is 66 high.
    EXPECT_EQ(overviewCover->size(), QSize(112, 8 + 9 * 104 / 16));
    EXPECT_EQ(overviewCover->badge()->text(), QStringLiteral("▶ 3"));

    w->openPlaylistItem(three);
    idle(*w->detail());
    ASSERT_TRUE(w->canReorder());
    auto* list = w->findChild<QListWidget*>(QStringLiteral("playlist_detail_list"));
    // Gives the list time to place its row widgets. The points computed below come from their
    // geometry and would be wrong before the layout has run.
    QTest::qWait(50);
    QWidget* firstRow = list->itemWidget(list->item(0));
    auto* handle = firstRow->findChild<QLabel*>(QStringLiteral("playlist_detail_handle"));
    ASSERT_NE(handle, nullptr);
    // Both points are translated to the list's viewport, the coordinates detailDragStartsAt is
    // asked in. They are plain values, so they can be used again after the search has replaced the
    // rows they were taken from.
    const QPoint onHandle = handle->mapTo(list->viewport(), handle->rect().center());
    const QPoint onTitle = firstRow->mapTo(list->viewport(), QPoint(firstRow->width() / 2, firstRow->height() / 2));
    EXPECT_TRUE(w->detailDragStartsAt(onHandle));
    EXPECT_FALSE(w->detailDragStartsAt(onTitle));

    // A search turns the handles off.
    auto* search = w->findChild<QLineEdit*>(QStringLiteral("playlist_detail_search"));
    search->setText(QStringLiteral("three-1"));
    clock->advance(PlaylistLibraryWorkspace::kSearchDelay);
    idle(*w->detail());
    EXPECT_FALSE(w->detailDragStartsAt(onHandle));

    // The detail's cover: 184 wide beside the title; without thumbnails both layers show the glyph.
    auto* detailCover = w->findChild<QWidget*>(QStringLiteral("library_playlist_detail_user_three"))
                            ->findChild<PlaylistStackedCover*>(QStringLiteral("playlist_stacked_cover"));
    ASSERT_NE(detailCover, nullptr);
    EXPECT_EQ(detailCover->width(), 184);
    EXPECT_EQ(detailCover->primaryImage(), nullptr);
    // Only the chosen options and the size are read, so the picture never has to arrive. The first
    // address gives a front image, the absent second gives none, and the height is 8 + 9 * 192 /
    // 16 = 116.
    PlaylistStackedCover withImages(QStringLiteral("https://127.0.0.1:9/a.jpg"), std::nullopt, 2, 200);
    ASSERT_NE(withImages.primaryImage(), nullptr);
    EXPECT_EQ(withImages.primaryImage()->options().address, QStringLiteral("https://127.0.0.1:9/a.jpg"));
    EXPECT_EQ(withImages.secondaryImage(), nullptr);
    EXPECT_EQ(withImages.height(), 8 + 9 * 192 / 16);
}

#include "core/theme/app_theme.h"
#include "core/widgets/app_cached_image.h"
#include "support/test_paths.h"

#include <QGuiApplication>
#include <QImage>

// Each row has its 88 by 50 picture before the text: the download's thumbnail, a movie glyph where
// there is none, and the glyph again where the thumbnail cannot be read; the header's cover shows
// the first thumbnail.
TEST_F(PlaylistWorkspaceTest, RowsAndTheCoverShowTheirThumbnailsOrAMovieGlyph)
{
    AppTheme::install(*qApp, AppTheme::lightTheme());
    const QList<qint64> ids = playlistOf(QStringLiteral("user_pics"), QStringLiteral("Pictures"), 3);
    const QString picture = QDir(root).filePath(QStringLiteral("thumb.png"));
    QImage image(160, 90, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(picture));
    // Sets up three cases in one playlist: the first row gets a readable picture, the second keeps
    // the record it was created with, and the third names a file that does not exist. The checks
    // below expect an image, a glyph label and a failed image in that order.
    execute(QStringLiteral("UPDATE downloads SET thumbnail = '%1' WHERE id = %2").arg(picture).arg(ids[0]));
    execute(QStringLiteral("UPDATE downloads SET thumbnail = '%1' WHERE id = %2")
                .arg(QDir(root).filePath(QStringLiteral("not-there.png")))
                .arg(ids[2]));
    auto w = makeWorkspace();
    w->openPlaylistItem(w->overview()->state().items.first());
    idle(*w->detail());
    auto* list = w->findChild<QListWidget*>(QStringLiteral("playlist_detail_list"));
    ASSERT_EQ(list->count(), 3);
    QList<QWidget*> cells;
    for (int i = 0; i < 3; ++i) {
        QWidget* row = list->itemWidget(list->item(i));
        QWidget* cell = row->findChild<QWidget*>(QStringLiteral("playlist_detail_thumbnail"));
        ASSERT_NE(cell, nullptr) << i;
        EXPECT_EQ(cell->size(), QSize(88, 50)) << i;
        // After the check box.
        auto* tick = row->findChild<QCheckBox*>();
        // Each x is counted from the widget's own parent, so the comparison means something only
        // while the picture and the check box share one.
        EXPECT_GT(cell->x(), tick->x()) << i;
        cells << cell;
    }
    auto* shown = qobject_cast<AppCachedImage*>(cells[0]);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown->state() == AppCachedImage::State::image; }, 10000));
    // The cast tells the cases apart: a row without a thumbnail uses a plain label holding the
    // glyph, not an image widget. The third row does get an image widget, because whether its file
    // can be read is known only after trying.
    EXPECT_EQ(qobject_cast<AppCachedImage*>(cells[1]), nullptr);
    EXPECT_EQ(cells[1]->objectName(), QStringLiteral("playlist_detail_thumbnail"));
    EXPECT_FALSE(qobject_cast<QLabel*>(cells[1])->pixmap().isNull());
    auto* failed = qobject_cast<AppCachedImage*>(cells[2]);
    ASSERT_NE(failed, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return failed->state() == AppCachedImage::State::errorView; }, 10000));

    // The header's text column is 520 wide beside the cover, 340 in a narrow window, and a long
    // title takes at most two lines.
    auto* headText = w->findChild<QWidget*>(QStringLiteral("playlist_detail_head_text"));
    ASSERT_NE(headText, nullptr);
    EXPECT_EQ(headText->width(), 520);
    w->resize(1000, 800);
    EXPECT_TRUE(QTest::qWaitFor([&] { return headText->width() == 340; }, 5000));
    w->resize(1200, 800);
    // Each of the 20 blanks becomes "Summer holiday ", and the blanks inside the inserted words
    // are not replaced again. The result is 20 times 15, or 300 characters, far more than two
    // lines can hold.
    names = {QString(20, QLatin1Char(' ')).replace(QLatin1Char(' '), QStringLiteral("Summer holiday "))};
    awaitTask(w->renamePlaylist(*w->openPlaylist()));
    auto* title = w->findChild<QLabel*>(QStringLiteral("playlist_detail_title"));
    ASSERT_NE(title, nullptr);
    // The label's own text ends with the ellipsis, U+2026, once it has been cut. The cut depends
    // on the width after layout, hence the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return title->text().endsWith(QChar(0x2026)); }, 5000)) << title->text().toStdString();
    // The height needed at the current width is compared with two line spacings; the 2 extra
    // pixels leave room for rounding.
    EXPECT_LE(title->heightForWidth(title->width()), 2 * title->fontMetrics().lineSpacing() + 2);
    // Large beside the numbers under it, whether the theme sizes its text in points or pixels.
    auto* metadata = w->findChild<QLabel*>(QStringLiteral("playlist_detail_metadata"));
    if (metadata) {
        // QFontInfo reports the size actually used. QFont::pixelSize would return -1 for a font
        // that was set in points, and the comparison would say nothing.
        EXPECT_GT(QFontInfo(title->font()).pixelSize(), QFontInfo(metadata->font()).pixelSize());
    }
    EXPECT_GT(QFontInfo(title->font()).pixelSize(), QFontInfo(w->font()).pixelSize());
    // The header's cover shows the first thumbnail over its whole front layer.
    auto* cover = w->findChild<QWidget*>(QStringLiteral("library_playlist_detail_user_pics"))
                      ->findChild<PlaylistStackedCover*>(QStringLiteral("playlist_stacked_cover"));
    ASSERT_NE(cover, nullptr);
    ASSERT_NE(cover->primaryImage(), nullptr);
    EXPECT_EQ(cover->primaryImage()->options().address, picture);
    EXPECT_TRUE(QTest::qWaitFor([&] { return cover->primaryImage()->state() == AppCachedImage::State::image; }, 10000));
    // The front layer is 184 - 8 = 176 wide and 9 * 176 / 16 = 99 high, the same rule as for the
    // small covers.
    EXPECT_EQ(cover->primaryImage()->size(), QSize(184 - 8, 9 * (184 - 8) / 16));
    // The header's actions carry drawn icons before their words, not glyphs typed into them.
    for (const QString& action : {QStringLiteral("playlist_play_all"), QStringLiteral("playlist_add_media"),
                                  QStringLiteral("playlist_detail_back")}) {
        auto* button = w->findChild<QPushButton*>(action);
        ASSERT_NE(button, nullptr) << action.toStdString();
        EXPECT_FALSE(button->icon().isNull()) << action.toStdString();
        // The accessible name holds the words alone, so equality proves that no symbol was typed
        // into the button's text.
        EXPECT_EQ(button->text(), button->accessibleName()) << action.toStdString();
    }
    // The way back reads "Playlists" after a drawn chevron that points against the reading direction.
    auto* back = w->findChild<QPushButton*>(QStringLiteral("playlist_detail_back"));
    EXPECT_EQ(back->text(), QStringLiteral("Playlists"));
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        QGuiApplication::setLayoutDirection(direction);
        // The same icon is asked for a new picture after each change of direction, so it has to
        // follow the direction at that moment. It is drawn at twice the size, which gives the
        // shape test more pixels to judge the point by.
        const QImage chevron = back->icon().pixmap(QSize(20, 20), 2.0).toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(tarvo::test::iconChevronPointing(chevron),
                  direction == Qt::RightToLeft ? Qt::RightArrow : Qt::LeftArrow);
    }
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    // Pictures of the rows in each look, one of them ticked so that the selection bar shows.
    w->toggleDetailSelection(w->detail()->state().items.first());
    const QString shots = tarvo::test::buildDir() + QStringLiteral("/screenshots/library_screens");
    QDir().mkpath(shots);
    for (const QString& language : {QStringLiteral("en"), QStringLiteral("ar")}) {
        Localization::instance().load(language);
        QGuiApplication::setLayoutDirection(language == QStringLiteral("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        Q_EMIT Localization::instance().languageChanged(language);
        for (const auto& [name, theme] : {std::pair{QStringLiteral("light"), AppTheme::lightTheme()},
                                          std::pair{QStringLiteral("dark"), AppTheme::darkTheme()}}) {
            AppTheme::install(*qApp, theme);
            // Drawn anew in the theme now in force.
            awaitTask(w->detail()->reload());
            idle(*w->detail());
            QTest::qWait(100);
            const QImage shot = w->grab().toImage();
            EXPECT_TRUE(shot.save(shots + QStringLiteral("/playlist-detail-") + language + QLatin1Char('-') + name +
                                  QStringLiteral(".png")));
            // Each cell of a row starts where the screen reads from: the Latin file name and the
            // platform line under it end at the same side in Arabic, as do the number and the length.
            const bool rightToLeft = language == QStringLiteral("ar");
            int titleStart = -1;
            for (const char* cell : {"playlist_row_number", "playlist_row_title", "playlist_row_meta", "playlist_row_duration"}) {
                SCOPED_TRACE(std::string(cell) + " " + language.toStdString() + " " + name.toStdString());
                auto* label = w->findChild<QLabel*>(QString::fromLatin1(cell));
                ASSERT_NE(label, nullptr);
                const auto drawn = tarvo::test::drawnColumns(label);
                ASSERT_TRUE(drawn.has_value()) << "no text drawn";
                // Distance from the side where reading begins. From the left it is the first inked
                // column; from the right it is counted back from the last one: in a label 200 wide
                // with ink up to column 198 the start is 200 - 1 - 198 = 1.
                const int start = rightToLeft ? label->width() - 1 - drawn->second : drawn->first;
                EXPECT_LE(start, 2) << "the text starts " << start << " px from the cell's start";
                if (std::string(cell) == "playlist_row_title") {
                    // The meta line is compared with this value, so the title has to stay before
                    // it in the list of cells. With -1 still in place the comparison would be
                    // against no real position.
                    titleStart = start;
                } else if (std::string(cell) == "playlist_row_meta") {
                    EXPECT_LE(std::abs(start - titleStart), 2) << "the two lines begin at different sides";
                }
            }
        }
    }
    AppTheme::install(*qApp, AppTheme::lightTheme());
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    Localization::instance().load(QStringLiteral("en"));
}

#include "core/theme/desktop_appearance.h"

#include <QAnimationDriver>

namespace {
// Animation time that moves only when the test moves it.
class SteppedAnimationDriver : public QAnimationDriver {
public:
    // The animation system reads the time from here instead of from a real clock, so a fade stands
    // still between two steps however slowly the test runs.
    qint64 elapsed() const override { return m_now; }
    void step(qint64 ms)
    {
        // Animations started meanwhile join the timer on the next pass of the event loop, and
        // count their time from the first tick that finds them there.
        QCoreApplication::processEvents();
        // A first tick at the unmoved time lets newly joined animations take it as their
        // beginning. Without it they would first be seen after the jump, and the ms of this step
        // would not count for them. step(0) uses just this effect to start a fade without
        // advancing it.
        advance();
        m_now += ms;
        advance();
    }

private:
    // Grows by each step and is never reset, because running animations measure against earlier
    // values of it.
    qint64 m_now = 0;
};
} // namespace

// Ticking a row fades its tint in over 200 ms and unticking fades it out; where the desktop asks for
// no animations the tint is there at once.
TEST_F(PlaylistWorkspaceTest, ARowNamesItsPlatformInTheLanguageShownNotByItsStoredName)
{
    Localization::instance().load(QStringLiteral("en"));
    const QList<qint64> ids = playlistOf(QStringLiteral("user_sites"), QStringLiteral("Sites"), 3);
    // Three kinds of stored name: one with a translated brand name, the catch-all that reads
    // "Other site", and a host that has no entry and must be shown as stored, in English and in
    // Arabic.
    execute(QStringLiteral("UPDATE downloads SET platform = 'youtube' WHERE id = %1").arg(ids[0]));
    execute(QStringLiteral("UPDATE downloads SET platform = 'unknown' WHERE id = %1").arg(ids[1]));
    execute(QStringLiteral("UPDATE downloads SET platform = 'example.org' WHERE id = %1").arg(ids[2]));
    auto w = makeWorkspace();
    w->openPlaylistItem(w->overview()->state().items.first());
    idle(*w->detail());
    // Looks up the list and its rows on each call, because a change of language replaces the row
    // widgets. A row without the label adds no line, so a half-drawn list compares unequal and the
    // wait below simply tries again.
    const auto metaLines = [&] {
        QStringList lines;
        auto* list = w->findChild<QListWidget*>(QStringLiteral("playlist_detail_list"));
        for (int i = 0; list && i < list->count(); ++i)
            if (auto* meta = list->itemWidget(list->item(i))->findChild<QLabel*>(QStringLiteral("playlist_row_meta")))
                lines << meta->text();
        return lines;
    };
    EXPECT_EQ(metaLines(), (QStringList{QStringLiteral("YouTube  ·  MP4"), QStringLiteral("Other site  ·  MP4"),
                                        QStringLiteral("example.org  ·  MP4")}));
    const Localization& l10n = Localization::instance();
    // A switch of language draws the rows again.
    Localization::instance().setLanguage(QStringLiteral("ar"), nullptr);
    // Built after the switch, because tr answers in the language in force. The expected lines come
    // from the same translations as the rows, so this checks that the rows follow the switch, not
    // the wording itself.
    const QStringList arabic{l10n.tr(QStringLiteral("platforms.youtube")) + QStringLiteral("  ·  MP4"),
                             l10n.tr(QStringLiteral("platforms.unknown")) + QStringLiteral("  ·  MP4"),
                             QStringLiteral("example.org  ·  MP4")};
    EXPECT_TRUE(QTest::qWaitFor([&] { return metaLines() == arabic; }, 5000)) << metaLines().join(u'|').toStdString();
    Localization::instance().setLanguage(QStringLiteral("en"), nullptr);
}

// Runs the fade on stepped time, so that the start, the middle and the end of the 200 ms can each
// be looked at. The tint is read from a property of the row, where 0 is none and 1 is full.
TEST_F(PlaylistWorkspaceTest, ATickedRowsTintFadesInAndOutOrIsThereAtOnceWithoutAnimations)
{
    playlistOf(QStringLiteral("user_pics"), QStringLiteral("Pictures"), 2);
    auto w = makeWorkspace();
    w->openPlaylistItem(w->overview()->state().items.first());
    idle(*w->detail());
    auto* list = w->findChild<QListWidget*>(QStringLiteral("playlist_detail_list"));
    ASSERT_EQ(list->count(), 2);
    // A function instead of a stored pointer: ticking replaces the row, and a pointer kept from
    // before would point to a deleted widget.
    const auto firstRow = [&] { return list->itemWidget(list->item(0)); };
    const auto tint = [&] { return firstRow()->property("tint").toReal(); };
    const auto toggleFirst = [&] {
        // QPointer turns null when its widget is destroyed. That is the sign that the old row is
        // gone and firstRow() now gives the new one.
        QPointer<QWidget> before = firstRow();
        w->toggleDetailSelection(w->detail()->state().items.first());
        // The rows are drawn anew once the tick is through.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !before; }, 5000));
    };
    EXPECT_EQ(tint(), 0.0);

    SteppedAnimationDriver driver;
    // From here on animations take their time from the driver. It is a local object, so it has to
    // be uninstalled before the test ends.
    driver.install();
    toggleFirst();
    driver.step(0);
    EXPECT_EQ(tint(), 0.0);
    // 100 of 200 ms puts the fade somewhere between none and full; the exact value is left open
    // because it depends on the easing curve. The next 150 make 250, past the end, where the tint
    // must rest at exactly 1.
    driver.step(100);
    EXPECT_GT(tint(), 0.0);
    EXPECT_LT(tint(), 1.0);
    driver.step(150);
    EXPECT_EQ(tint(), 1.0);
    toggleFirst();
    driver.step(0);
    // Fading out must begin at the full tint. The new row therefore starts from what the old one
    // showed and does not drop to 0 first.
    EXPECT_EQ(tint(), 1.0);
    driver.step(250);
    EXPECT_EQ(tint(), 0.0);
    driver.uninstall();

    DesktopAppearance::instance().setAnimationsDisabledOverride(true);
    toggleFirst();
    EXPECT_EQ(tint(), 1.0);
    // nullopt takes the override away, so the desktop's own setting counts again for the reload
    // below and for later tests.
    DesktopAppearance::instance().setAnimationsDisabledOverride(std::nullopt);
    // A row drawn again without a change keeps its tint.
    awaitTask(w->detail()->reload());
    idle(*w->detail());
    // The value is read without stepping any time. The row is new but its tick has not changed, so
    // it must appear with the full tint and not fade in again.
    EXPECT_EQ(tint(), 1.0);
}

// Follows a playlist with one missing file through playing and removing. The playback queue and
// the visible list then differ in length, which is what the index checks below turn on.
TEST_F(PlaylistWorkspaceTest, PlayAllFillsTheQueueAndOpensTheFirstAndRemovalRefreshes)
{
    const QList<qint64> ids = playlistOf(QStringLiteral("user_trip"), QStringLiteral("Trip"), 3);
    // A missing file is left out of playback.
    QFile::remove(QDir(root).filePath(QStringLiteral("user_trip-1.mp4")));
    // The stored availability is changed along with the file on disk, so the record and the folder
    // agree that the second item is missing.
    execute(QStringLiteral("UPDATE physical_assets SET availability = 'missing' WHERE filename = 'user_trip-1.mp4'"));
    auto w = makeWorkspace();
    const PlaylistOverviewItem trip = w->overview()->state().items.first();
    // Rows and cards open their playlist on a click and show the pointing hand over them.
    for (const char* view : {"playlist_overview_list", "playlist_overview_grid"})
        EXPECT_EQ(w->findChild<QAbstractItemView*>(QString::fromLatin1(view))->viewport()->cursor().shape(), Qt::PointingHandCursor)
            << view;
    // The row counts the missing file under a cloud-off icon.
    auto* list = w->findChild<QTableWidget*>(QStringLiteral("playlist_overview_list"));
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->item(0, 3), nullptr);
    EXPECT_EQ(list->item(0, 3)->text(), QStringLiteral("1"));
    EXPECT_FALSE(list->item(0, 3)->icon().isNull());
    awaitTask(w->playPlaylist(trip));
    QList<qint64> queued;
    for (const DownloadEntity& d : queue)
        queued << d.id;
    // The queue holds the first and third items in their order; the missing one between them
    // leaves no gap.
    EXPECT_EQ(queued, (QList<qint64>{ids[0], ids[2]}));
    EXPECT_EQ(queueStart, 0);
    EXPECT_EQ(opened, QList<qint64>{ids[0]});

    w->openPlaylistItem(trip);
    idle(*w->detail());
    ASSERT_EQ(w->detail()->state().items.size(), 3);
    // Its row's status: the warning glyph before "Missing file"; the others a dash alone.
    auto* rows = w->findChild<QListWidget*>(QStringLiteral("playlist_detail_list"));
    ASSERT_EQ(rows->count(), 3);
    for (int i = 0; i < 3; ++i) {
        QWidget* row = rows->itemWidget(rows->item(i));
        auto* text = row->findChild<QLabel*>(QStringLiteral("playlist_detail_status_text"));
        ASSERT_NE(text, nullptr) << i;
        auto* glyph = row->findChild<QLabel*>(QStringLiteral("playlist_detail_status_icon"));
        EXPECT_EQ(text->text(), i == 1 ? l10n(QStringLiteral("playlistWorkspace.missingFile")) : QStringLiteral("–")) << i;
        EXPECT_EQ(glyph != nullptr, i == 1) << i;
        if (glyph) {
            EXPECT_EQ(glyph->pixmap().deviceIndependentSize().toSize(), QSize(17, 17));
        }
    }
    awaitTask(w->playItem(w->detail()->state().items[2]));
    // Item 2 of the visible list is item 1 of the queue, because the missing file before it was
    // left out. Passing on the row's own index would point past the end of a queue of two.
    EXPECT_EQ(queueStart, 1);
    EXPECT_EQ(opened.last(), ids[2]);

    w->toggleDetailSelection(w->detail()->state().items[0]);
    w->toggleDetailSelection(w->detail()->state().items[1]);
    // The selection bar: a hairline along its top, the removal with its icon, the clear button an icon alone.
    auto* bar = w->findChild<QWidget*>(QStringLiteral("playlist_selection_bar"));
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible(); }, 5000));
    EXPECT_EQ(bar->height(), 50);
    const QImage drawn = bar->grab().toImage();
    const QColor hairline = QColor::fromRgba(AppTheme::installed().scheme.outlineVariant);
    // One pixel from the middle of the topmost row, away from the ends of the line. Each channel
    // may differ by 3, which allows for rounding when the line is blended.
    const QColor top = drawn.pixelColor(drawn.width() / 2, 0);
    EXPECT_NEAR(top.red(), hairline.red(), 3);
    EXPECT_NEAR(top.green(), hairline.green(), 3);
    EXPECT_NEAR(top.blue(), hairline.blue(), 3);
    EXPECT_FALSE(w->findChild<QPushButton*>(QStringLiteral("playlist_remove_selected"))->icon().isNull());
    auto* clear = w->findChild<QToolButton*>(QStringLiteral("playlist_clear_selection"));
    EXPECT_FALSE(clear->icon().isNull());
    EXPECT_TRUE(clear->text().isEmpty());
    // A copy of the two items, taken before the removal. The list it comes from is reloaded by
    // that call, so the items must not be read from it while it runs.
    const QList<PlaylistDetailItem> chosen{w->detail()->state().items[0], w->detail()->state().items[1]};
    awaitTask(w->removeItems(chosen));
    idle(*w->detail());
    EXPECT_TRUE(w->selection().isEmpty());
    EXPECT_EQ(order(*w->detail()), QList<qint64>{ids[2]});
    EXPECT_EQ(w->openPlaylist()->itemCount, 1);
}

namespace {

// Builds a collection with just the fields that path labels and the name check look at; the others
// keep their defaults. The key is given separately from the name because clashes are judged by the
// key.
LibraryCollection organizationCollection(const QString& id, std::optional<QString> parent, const QString& name,
                                         const QString& key)
{
    LibraryCollection c;
    c.id = id;
    c.parentId = std::move(parent);
    c.name = name;
    c.nameKey = key;
    return c;
}

} // namespace

// Works on dialogs that are never shown and calls continueWith() as the confirming button would.
// It covers path labels, the note about earlier downloads, refusals and the scope that results
// from each kind of choice.
TEST(PlaylistOrganizationDialogTest, NotesLabelsAndTheScopeOfEachChoice)
{
    Localization::instance().load(QStringLiteral("en"));
    // Four shapes of ancestry: a root, a child of it, one whose parent "gone" is not in the list,
    // and a child of that one. A path stops at the last ancestor that can be found, so the fourth
    // reads "Orphan / Child".
    const QList<LibraryCollection> collections{
        organizationCollection(QStringLiteral("c1"), std::nullopt, QStringLiteral("Music"), QStringLiteral("music")),
        organizationCollection(QStringLiteral("c2"), QStringLiteral("c1"), QStringLiteral("Live"), QStringLiteral("live")),
        organizationCollection(QStringLiteral("c3"), QStringLiteral("gone"), QStringLiteral("Orphan"), QStringLiteral("orphan")),
        organizationCollection(QStringLiteral("c4"), QStringLiteral("c3"), QStringLiteral("Child"), QStringLiteral("child"))};
    EXPECT_EQ(libraryCollectionPathLabel(collections[1], collections), QStringLiteral("Music / Live"));
    EXPECT_EQ(libraryCollectionPathLabel(collections[2], collections), QStringLiteral("Orphan"));
    EXPECT_EQ(libraryCollectionPathLabel(collections[3], collections), QStringLiteral("Orphan / Child"));

    // Counts calls of disableSuggestions over all dialogs of this test. The callbacks refer to it,
    // so it is declared before the dialogs and outlives them.
    int disabled = 0;
    auto dialogFor = [&](qint64 already, const QString& title) {
        PlaylistOrganizationInputs inputs;
        inputs.playlistTitle = title;
        inputs.alreadyDownloaded = already;
        inputs.collections = collections;
        inputs.playlists = {UserPlaylistSummary{3, QStringLiteral("user_x"), QStringLiteral("Mix")}};
        inputs.disableSuggestions = [&]() -> QCoro::Task<> {
            ++disabled;
            co_return;
        };
        return std::make_unique<PlaylistOrganizationDialog>(inputs);
    };
    // The note for 0, 1 and 3 already downloaded.
    EXPECT_FALSE(dialogFor(0, QStringLiteral("Trip"))->findChild<QLabel*>(QStringLiteral("organization-duplicate-summary"))->isVisibleTo(nullptr));
    EXPECT_EQ(dialogFor(1, QStringLiteral("Trip"))->duplicateSummary(), QStringLiteral("1 already downloaded item will stay unchanged."));
    EXPECT_EQ(dialogFor(3, QStringLiteral("Trip"))->duplicateSummary(), QStringLiteral("3 already downloaded items will stay unchanged."));

    // Both none: an empty scope, not none.
    auto none = dialogFor(0, QStringLiteral("Trip"));
    awaitTask(none->continueWith());
    // A scope that exists but names nothing means "go on without organising". An absent scope is
    // kept for a dialog that was refused or closed, so the two must not be confused.
    ASSERT_TRUE(none->scope());
    EXPECT_FALSE(none->scope()->collectionId() || none->scope()->newCollection() || none->scope()->userPlaylistId() ||
                 none->scope()->newUserPlaylistId());

    // A new root collection whose key a root one has is refused; the name under a parent is not compared.
    auto clash = dialogFor(0, QStringLiteral("  "));
    // The title handed in consists of blanks, so the suggested collection name falls back to the
    // standard one.
    EXPECT_EQ(clash->collectionName()->text(), QStringLiteral("New playlist"));
    clash->collectionChoice()->setCurrentIndex(1);
    // Trimmed and reduced to its key this is "music", which the root c1 already has. "Live", used
    // further down, has the key of c2, but c2 lies under c1 and a new collection is made at the
    // root, so that name passes.
    clash->collectionName()->setText(QStringLiteral("  Music "));
    clash->playlistChoice()->setCurrentIndex(1);
    clash->playlistName()->setText(QStringLiteral("   "));
    awaitTask(clash->continueWith());
    // The playlist name is blank at this point too. That only the collection's refusal shows
    // proves the collection is checked first.
    EXPECT_EQ(clash->errorText(), QStringLiteral("A root Collection already uses this name"));
    EXPECT_FALSE(clash->scope());
    clash->collectionName()->setText(QStringLiteral("Live"));
    awaitTask(clash->continueWith());
    EXPECT_EQ(clash->errorText(), QStringLiteral("Playlist title cannot be empty"));

    // Both new, suggestions off.
    clash->playlistName()->setText(QStringLiteral(" Road "));
    clash->disableSuggestionsBox()->setChecked(true);
    awaitTask(clash->continueWith());
    ASSERT_TRUE(clash->scope());
    ASSERT_TRUE(clash->scope()->newCollection());
    EXPECT_EQ(clash->scope()->newCollection()->name, QStringLiteral("Live"));
    EXPECT_TRUE(clash->scope()->newCollection()->id.startsWith(QStringLiteral("col_")));
    EXPECT_TRUE(clash->scope()->newUserPlaylistId()->startsWith(QStringLiteral("user_")));
    EXPECT_EQ(clash->scope()->newUserPlaylistTitle(), QStringLiteral("Road"));
    // Exactly one call: the two refused attempts and the earlier dialog did not reach it, and the
    // box was ticked only before the accepted attempt.
    EXPECT_EQ(disabled, 1);

    // Existing choices carry their ids.
    auto existing = dialogFor(0, QStringLiteral("Trip"));
    // The first two entries are "none" and "new", so existing ones begin at index 2. Index 3 is
    // therefore the second collection, c2, while index 2 in the other box is the single playlist,
    // user_x.
    existing->collectionChoice()->setCurrentIndex(3);
    existing->playlistChoice()->setCurrentIndex(2);
    awaitTask(existing->continueWith());
    ASSERT_TRUE(existing->scope());
    EXPECT_EQ(existing->scope()->collectionId(), QStringLiteral("c2"));
    EXPECT_EQ(existing->scope()->userPlaylistId(), QStringLiteral("user_x"));
}

// The refusal is written in the theme's error colour, the note stands in a box, and the choices
// sit in a column at most 520 wide; a click beside the dialog closes it as Cancel does.
TEST(PlaylistOrganizationDialogTest, TheRefusalTakesTheErrorColourAndTheNoteItsBox)
{
    // Tells whether an image holds at least one pixel near the wanted colour. Each channel may be
    // off by less than 24, because the edges of letters and thin lines are blended with what lies
    // behind them. It stops at the first match.
    auto hasColour = [](const QImage& image, QColor wanted) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (std::abs(c.red() - wanted.red()) < 24 && std::abs(c.green() - wanted.green()) < 24 &&
                    std::abs(c.blue() - wanted.blue()) < 24)
                    return true;
            }
        return false;
    };
    const QString shots = tarvo::test::buildDir() + QStringLiteral("/screenshots/library_screens");
    QDir().mkpath(shots);
    for (const QString& language : {QStringLiteral("en"), QStringLiteral("ar")}) {
        Localization::instance().load(language);
        QGuiApplication::setLayoutDirection(language == QStringLiteral("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        for (const auto& [name, theme] : {std::pair{QStringLiteral("light"), AppTheme::lightTheme()},
                                          std::pair{QStringLiteral("dark"), AppTheme::darkTheme()}}) {
            // The theme is installed before the dialog is built, so the dialog is judged in the
            // same colours that the checks below read from the theme.
            AppTheme::install(*qApp, theme);
            PlaylistOrganizationInputs inputs;
            inputs.playlistTitle = QStringLiteral("Trip");
            inputs.alreadyDownloaded = 3;
            PlaylistOrganizationDialog dialog(inputs);
            dialog.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            dialog.collectionChoice()->setCurrentIndex(1);
            // A new collection with a blank name is the shortest way to a refusal; continueWith()
            // then fills and shows the error label.
            dialog.collectionName()->setText(QStringLiteral("   "));
            awaitTask(dialog.continueWith());
            auto* error = dialog.findChild<QLabel*>(QStringLiteral("organization-error"));
            ASSERT_NE(error, nullptr);
            ASSERT_TRUE(error->isVisible());
            EXPECT_TRUE(hasColour(error->grab().toImage(), QColor::fromRgba(theme.scheme.error))) << name.toStdString();
            auto* note = dialog.findChild<QLabel*>(QStringLiteral("organization-duplicate-summary"));
            EXPECT_TRUE(hasColour(note->grab().toImage(), QColor::fromRgba(theme.scheme.outlineVariant)));
            // Both wrap with their lines the body style's line height apart (16 pixels by 1.5), not
            // the font's own spacing.
            for (QLabel* label : {error, note}) {
                auto* spaced = dynamic_cast<SpacedLabel*>(label);
                ASSERT_TRUE(spaced) << label->objectName().toStdString() << " is drawn with the font's own spacing";
                EXPECT_TRUE(spaced->wordWrap());
                EXPECT_EQ(spaced->lineHeight(), AppTypography::textTheme().bodyMedium.lineHeight);
                // 24 is the body size of 16 times the line height of 1.5. It is checked as a
                // number as well, so that a change of the font's own metrics cannot go unnoticed.
                EXPECT_EQ(spaced->pitch(), 24) << label->objectName().toStdString();
            }
            EXPECT_LE(dialog.collectionChoice()->width(), 520);
            EXPECT_TRUE(dialog.grab().save(shots + QStringLiteral("/playlist-organization-") + language + QLatin1Char('-') +
                                           name + QStringLiteral(".png")));
        }
    }
    AppTheme::install(*qApp, AppTheme::lightTheme());
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    Localization::instance().load(QStringLiteral("en"));

    // Installs the application-wide part that lets a click beside a dialog close it. It has to be
    // in place before the dialog opens.
    ModalDialogShell::install(*qApp);
    QWidget window;
    window.resize(900, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    PlaylistOrganizationDialog dialog(PlaylistOrganizationInputs{}, &window);
    // -1 is neither Rejected (0) nor Accepted (1), so a dialog that never finished cannot pass for
    // a cancelled one.
    int finished = -1;
    QObject::connect(&dialog, &QDialog::finished, [&](int r) { finished = r; });
    // open() returns at once, unlike exec(), so the test itself can go on to click while the
    // dialog is up.
    dialog.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Sent to the native window and not to a widget, so the click takes the route of a real one.
    // The point (6, 6) is in the corner of the 900 by 700 window, clear of the dialog.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(6, 6));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, 5000));
    EXPECT_EQ(finished, QDialog::Rejected);
    EXPECT_FALSE(dialog.scope());
}

// A title far longer than the row keeps to its one line, cut with an ellipsis, and leaves the
// duration, status, play and actions cells whole inside the row.
TEST_F(PlaylistWorkspaceTest, ALongTitleKeepsToOneLineAndLeavesTheRowsOtherCellsWhole)
{
    const QList<qint64> ids = playlistOf(QStringLiteral("user_long"), QStringLiteral("Long"), 1);
    // 40 blanks, each replaced by 18 characters, give a title of 720, which no row of a 1000 wide
    // window can show in one line.
    const QString title = QString(40, QLatin1Char(' ')).replace(QLatin1Char(' '), QStringLiteral("A very long title "));
    execute(QStringLiteral("UPDATE downloads SET title = '%1' WHERE id = %2").arg(title).arg(ids[0]));
    auto w = makeWorkspace();
    w->resize(1000, 700);
    PlaylistOverviewController& overview = *w->overview();
    w->openPlaylistItem(overview.state().items.first());
    idle(*w->detail());
    QWidget* row = nullptr;
    // The row's object name ends in a part this test does not know, so it is found by its prefix.
    // Hidden rows are passed over, and with a single item in the playlist only one visible row can
    // match.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QWidget* found : w->findChildren<QWidget*>())
            if (found->objectName().startsWith(QStringLiteral("playlist_detail_item_")) && found->isVisible())
                row = found;
        return row != nullptr;
    }, 10000));
    QCoreApplication::processEvents();
    for (const QString& cell : {QStringLiteral("playlist_detail_status"), QStringLiteral("playlist_detail_play"),
                                QStringLiteral("playlist_detail_actions")}) {
        auto* shown = row->findChild<QWidget*>(cell);
        ASSERT_NE(shown, nullptr) << cell.toStdString();
        // The cell's corner is translated into the row's coordinates first, since the cell may sit
        // inside further containers. contains() then fails if any edge of the cell sticks out of
        // the row.
        EXPECT_TRUE(row->rect().contains(QRect(shown->mapTo(row, QPoint(0, 0)), shown->size())))
            << cell.toStdString() << " at " << shown->mapTo(row, QPoint(0, 0)).x() << " in a row " << row->width() << " wide";
    }
    // It is enough that one label of the row ends with an ellipsis. Which one is left open; the
    // title is the only text here long enough to need it.
    bool cut = false;
    for (QLabel* label : row->findChildren<QLabel*>())
        cut = cut || label->text().endsWith(QChar(0x2026));
    EXPECT_TRUE(cut);
}

// Both searches fold case in every script: "über" finds the playlist "Über Musik", and in it
// "ärger" finds the entry titled "Ärger im Paradies".
TEST_F(PlaylistWorkspaceTest, SearchesFindTitlesWhoseCapitalsAreBeyondAToZ)
{
    const QList<qint64> ids = playlistOf(QStringLiteral("user_ueber"), QStringLiteral("Über Musik"), 2);
    // A second playlist that must not match. Without it a search that filters nothing would also
    // return exactly one result.
    playlistOf(QStringLiteral("user_other"), QStringLiteral("Other"), 1);
    execute(QStringLiteral("UPDATE downloads SET title = 'Ärger im Paradies' WHERE id = %1").arg(ids[1]));
    auto w = makeWorkspace();
    PlaylistOverviewController& overview = *w->overview();
    auto* field = w->findChild<QLineEdit*>(QStringLiteral("playlist_overview_search"));
    // Typed in lower case against a capital "Ü". SQLite's own LIKE and lower() fold only A to Z by
    // default, so a search that leaned on them would find nothing here.
    field->setText(QStringLiteral("über"));
    clock->advance(PlaylistLibraryWorkspace::kSearchDelay);
    idle(overview);
    ASSERT_EQ(overview.state().items.size(), 1);
    EXPECT_EQ(overview.state().items.first().title, QStringLiteral("Über Musik"));

    w->openPlaylistItem(overview.state().items.first());
    idle(*w->detail());
    auto* search = w->findChild<QLineEdit*>(QStringLiteral("playlist_detail_search"));
    search->setText(QStringLiteral("ärger"));
    clock->advance(PlaylistLibraryWorkspace::kSearchDelay);
    idle(*w->detail());
    EXPECT_EQ(order(*w->detail()), QList<qint64>{ids[1]});
}

// The real name dialog: Enter on a blank name keeps it open, a click beside it closes it with no
// name (nothing is created), and Enter on a name closes it with the name trimmed.
TEST_F(PlaylistWorkspaceTest, TheNameDialogClosesWithNoNameOnAClickBesideIt)
{
    ModalDialogShell::install(*qApp);
    // askName is left unset on purpose: the workspace then shows its own name dialog, the one
    // under test, where the other tests answer in its place.
    PlaylistWorkspaceServices s;
    s.database = database;
    s.downloads = downloads;
    s.playlists = downloads;
    s.clock = clock;
    s.showError = [this](QWidget*, QString m) { errors << m; };
    QWidget window;
    window.resize(1200, 800);
    auto* column = new QVBoxLayout(&window);
    // The layout and the workspace are children of the window and are deleted with it, so neither
    // is deleted by hand. The workspace sits inside a larger window so that clicks beside the
    // dialog have a window to land on.
    auto* w = new PlaylistLibraryWorkspace(std::move(s), &window);
    column->addWidget(w);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    idle(*w->overview());

    // The first three fields say what to do; the rest are filled in by the timer's code while the
    // dialog is open and are checked after it has closed.
    struct Round {
        const char* what;
        QString typed;
        bool clickBeside;
        bool closedByItself = false;
        bool blankKeptOpen = false;
        QString hint;
    };
    // Taken by value because the elements of a braced list are constant and the timer's code
    // writes its findings into the round.
    for (Round round : {Round{"a click beside", QString(), true}, Round{"Enter on a name", QStringLiteral("  Road trip  "), false}}) {
        // Scheduled before createPlaylist is called, because that call does not come back until
        // the dialog is closed. The event loop running meanwhile executes this code. It refers to
        // round, which stays valid since the call is awaited within the same pass.
        QTimer::singleShot(0, &window, [&] {
            // Closing may delete the dialog, so it is watched by a pointer that turns null, and
            // each later look at it checks for that first.
            QPointer<QDialog> dialog;
            if (!QTest::qWaitFor([&] {
                    dialog = window.findChild<QDialog*>(QStringLiteral("playlist_name_dialog"));
                    return dialog && dialog->isVisible();
                }, 5000))
                return;
            auto* field = dialog->findChild<QLineEdit*>();
            round.hint = field->placeholderText();
            // The field is still empty here, so this Enter must be refused in both rounds before
            // the round's own way of closing is tried.
            QTest::keyClick(field, Qt::Key_Return);
            round.blankKeptOpen = dialog && dialog->isVisible();
            if (round.clickBeside) {
                QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(6, 6));
            } else {
                QTest::keyClicks(field, round.typed);
                QTest::keyClick(field, Qt::Key_Return);
            }
            round.closedByItself = QTest::qWaitFor([&] { return !dialog || !dialog->isVisible(); }, 5000);
            // A dialog that did not close by itself is closed here, or awaiting createPlaylist
            // would have no end. The failure is already noted in closedByItself.
            if (dialog && dialog->isVisible())
                dialog->reject();
        });
        awaitTask(w->createPlaylist());
        EXPECT_EQ(round.hint, QStringLiteral("Playlist name")) << round.what;
        EXPECT_TRUE(round.blankKeptOpen) << round.what;
        EXPECT_TRUE(round.closedByItself) << round.what;
    }
    // group_concat joins the titles with commas, so this one value also proves that the first
    // round, closed by a click, created no playlist, and that the second stored the trimmed name.
    EXPECT_EQ(textValue(QStringLiteral("SELECT group_concat(title) FROM user_playlists")), QStringLiteral("Road trip"));
    ASSERT_TRUE(w->openPlaylist());
    EXPECT_EQ(w->openPlaylist()->title, QStringLiteral("Road trip"));
    EXPECT_TRUE(errors.isEmpty());
}

// A card keeps its title and metadata to one line each, cut with an ellipsis, in a card no wider
// than 285; the header's parts wrap onto a second line where the width runs out.
TEST_F(PlaylistWorkspaceTest, GridCardsKeepOneLineEachAndTheHeaderWraps)
{
    const QString longTitle = QString(12, QLatin1Char(' ')).replace(QLatin1Char(' '), QStringLiteral("Summer holiday "));
    playlistOf(QStringLiteral("user_long"), longTitle.trimmed(), 2);
    playlistOf(QStringLiteral("user_short"), QStringLiteral("Trip"), 1);
    auto w = makeWorkspace();
    QToolButton* grid = nullptr;
    // The button is found by its tool tip, which ties this search to the English texts loaded in
    // SetUp.
    for (QToolButton* button : w->findChildren<QToolButton*>())
        if (button->toolTip() == QStringLiteral("Grid view"))
            grid = button;
    ASSERT_NE(grid, nullptr);
    grid->click();
    // The cards are drawn anew with each render: the one looked at is the one shown now.
    QWidget* card = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        card = w->findChild<QWidget*>(QStringLiteral("playlist_overview_card_user_long"));
        return card && card->isVisible();
    }, 5000));
    auto* title = card->findChild<OneLineLabel*>(QStringLiteral("playlist_overview_card_title"));
    auto* meta = card->findChild<OneLineLabel*>(QStringLiteral("playlist_overview_card_meta"));
    ASSERT_NE(title, nullptr);
    ASSERT_NE(meta, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return title->text().endsWith(QChar(0x2026)); }, 5000)) << title->text().toStdString();
    // The long title has 12 times 15 characters less the last blank. It must be cut to fit and
    // must not stretch the card beyond its limit.
    EXPECT_LE(card->width(), 285);
    EXPECT_LE(title->height(), title->fontMetrics().lineSpacing() + 4);
    // fullText() is the text before any cut, so the check holds even where the card is too narrow
    // to show the whole line.
    EXPECT_TRUE(meta->fullText().startsWith(QStringLiteral("2 items")));
    EXPECT_NE(meta->palette().color(QPalette::WindowText), title->palette().color(QPalette::WindowText))
        << "the metadata line is muted";

    auto* header = w->findChild<QWidget*>(QStringLiteral("playlist_overview_header"));
    auto* create = w->findChild<QPushButton*>(QStringLiteral("playlist_new"));
    auto* search = w->findChild<QLineEdit*>(QStringLiteral("playlist_overview_search"));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(create->y(), search->y()) << "one line where the width allows";
    w->setMinimumWidth(0);
    w->resize(720, 800);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->width() == 720; }, 2000));
    // Both y values are counted within the header. A larger one for the button means that it has
    // moved to a line below the field.
    EXPECT_TRUE(QTest::qWaitFor([&] { return create->y() > search->y(); }, 2000)) << create->y() << " " << search->y();
    EXPECT_GE(create->geometry().right(), 0);
    EXPECT_LE(create->geometry().right(), header->width());

    const QString shots = tarvo::test::buildDir() + QStringLiteral("/screenshots/library_screens");
    QDir().mkpath(shots);
    for (const QString& language : {QStringLiteral("en"), QStringLiteral("ar")}) {
        Localization::instance().load(language);
        QGuiApplication::setLayoutDirection(language == QStringLiteral("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        Q_EMIT Localization::instance().languageChanged(language);
        for (const auto& [name, theme] : {std::pair{QStringLiteral("light"), AppTheme::lightTheme()},
                                          std::pair{QStringLiteral("dark"), AppTheme::darkTheme()}}) {
            AppTheme::install(*qApp, theme);
            auto shown = makeWorkspace();
            // The list first, its long title wrapped to two lines.
            shown->setMinimumWidth(0);
            shown->resize(1200, 800);
            ASSERT_TRUE(QTest::qWaitFor([&] { return shown->width() == 1200; }, 2000));
            QCoreApplication::processEvents();
            EXPECT_TRUE(shown->grab().save(shots + QStringLiteral("/playlist-overview-list-") + language + QLatin1Char('-') +
                                           name + QStringLiteral(".png")));
            // After a change of language the tool tip is no longer the English one, so the button
            // is looked up by the translated text in force.
            for (QToolButton* button : shown->findChildren<QToolButton*>())
                if (button->toolTip() == l10n(QStringLiteral("playlistWorkspace.gridView")))
                    button->click();
            for (int width : {1200, 720}) {
                shown->setMinimumWidth(0);
                shown->resize(width, 800);
                ASSERT_TRUE(QTest::qWaitFor([&] { return shown->width() == width; }, 2000));
                QCoreApplication::processEvents();
                EXPECT_TRUE(shown->grab().save(shots + QStringLiteral("/playlist-overview-grid-%1-").arg(width) + language +
                                               QLatin1Char('-') + name + QStringLiteral(".png")));
            }
        }
    }
    AppTheme::install(*qApp, AppTheme::lightTheme());
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    Localization::instance().load(QStringLiteral("en"));
}

// A page that fails to load keeps what was shown and says why; the next try goes on from there.
TEST_F(PlaylistWorkspaceTest, AFailedPageKeepsTheLoadedItemsAndTheNextTryGoesOn)
{
    // With this playlist and the 49 below there are exactly 50, a full page with nothing after it.
    // A check that only asks whether the page is full would wrongly offer a next one.
    playlistOf(QStringLiteral("user_long"), QStringLiteral("Long"), 250);
    for (int i = 0; i < 49; ++i)
        awaitFuture(db::upsertUserPlaylist(*database, QStringLiteral("user_%1").arg(i, 2, 10, QLatin1Char('0')),
                                           QStringLiteral("List %1").arg(i)));
    // The controllers are used without a workspace, so nothing else starts or repeats a load
    // between the steps.
    PlaylistOverviewController overview(database);
    awaitTask(overview.loadFirst());
    EXPECT_EQ(overview.state().items.size(), 50);
    EXPECT_FALSE(overview.state().hasNext) << "exactly fifty playlists are one page";

    PlaylistDetailController detail(database, QStringLiteral("user_long"));
    // Kept without being awaited, so the first load is still running when the next page is asked
    // for. That request must be turned away: 100 items afterwards, not 200, show that it added
    // nothing.
    QCoro::Task<> first = detail.reload();
    EXPECT_TRUE(detail.state().loading);
    QCoro::Task<> refused = detail.loadMore();
    awaitTask(std::move(refused));
    awaitTask(std::move(first));
    EXPECT_EQ(detail.state().items.size(), 100);
    EXPECT_TRUE(detail.state().hasMore);

    // Renames a table that the queries read, which makes them fail as a real database error would,
    // and renames it back without losing a row.
    const auto breakAssets = [&](bool broken) {
        execute(broken ? QStringLiteral("ALTER TABLE physical_assets RENAME TO physical_assets_away")
                       : QStringLiteral("ALTER TABLE physical_assets_away RENAME TO physical_assets"));
    };
    breakAssets(true);
    awaitTask(detail.loadMore());
    awaitTask(overview.refresh());
    // Repaired before the checks, so the state examined below is what the failed loads left behind
    // and the next try finds a working database.
    breakAssets(false);
    EXPECT_EQ(detail.state().items.size(), 100);
    EXPECT_TRUE(detail.state().error.has_value());
    EXPECT_TRUE(detail.state().hasMore);
    // The flags must come down after a failure too. A loadingMore left standing would turn away
    // the retry below, as the early request was turned away above.
    EXPECT_FALSE(detail.state().loadingMore);
    EXPECT_EQ(overview.state().items.size(), 50);
    EXPECT_TRUE(overview.state().error.has_value());
    EXPECT_FALSE(overview.state().loading);

    awaitTask(detail.loadMore());
    // The retry continues at item 100, not at 200 as it would if the failed page had been counted,
    // and its success clears the old error.
    EXPECT_EQ(detail.state().items.size(), 200);
    EXPECT_FALSE(detail.state().error.has_value());
    awaitTask(detail.loadMore());
    EXPECT_EQ(detail.state().items.size(), 250);
    EXPECT_FALSE(detail.state().hasMore);
    // Collects the positions to look for overlaps. 250 items with 250 different positions mean
    // that the three pages, 100, 100 and 50, meet without repeating a row.
    QStringList positions;
    for (const PlaylistDetailItem& item : detail.state().items)
        positions << QString::number(item.position);
    EXPECT_EQ(QSet<QString>(positions.begin(), positions.end()).size(), 250) << "no item is loaded twice";
}
