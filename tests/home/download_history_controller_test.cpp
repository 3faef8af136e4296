/*
 * Drives the history controller over a real repository and database file, and checks when it loads
 * pages, when it patches the shown rows in place and when it only marks results as waiting. A test
 * typically writes rows, reads the resulting revision, hands it to the controller and moves the
 * fake clock so that delayed work falls due. Loads and patches end through the event loop, so a
 * test waits for a condition before it looks at the state. Counters in the callbacks tell a reload
 * from a patch. Where the order of answers matters, a test builds its own controller and answers
 * its loads by hand through promises.
 */
#include "core/database/app_database.h"
#include "core/database/schema_tables.h"
#include "core/database/table_writes.h"
#include "features/home/data/history/download_history_repository_impl.h"
#include "features/home/presentation/history/download_history_controller.h"
#include "support/await.h"
#include "support/fake_clock.h"
#include "support/temp_environment.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Rows are dated in whole minutes from this fixed UTC time, so their order by date does not depend
// on when the test runs.
const QDateTime kBase = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

// The controller over the real repository on a real file; page loads are counted on the way. Its
// timers (the search debounce, the revision delay) and the repository's revision probe run on a
// fake clock that only the test moves.
class DownloadHistoryControllerTest : public TempEnvTest {
protected:
    // Members are built in the order of their declaration, so the clock exists before the
    // repository and the controller receive it. The callbacks reach the fixture through this.
    DownloadHistoryControllerTest()
        : db(db::AppDatabase::Options{.path = env.path("app.db")}), repository(db, clock),
          controller(
              [this](const DownloadHistoryQuery& q, bool count) {
                  ++loads;
                  // A cursor marks a following page. Without one it is a first page, and its count
                  // flag is noted, so a test can tell whether a reload asked for the matching
                  // count again.
                  if (q.cursor)
                      ++nextLoads;
                  else
                      firstPageCounts << count;
                  return repository.loadPage(q, count);
              },
              [this](const QList<DownloadHistoryEntry>& entries) {
                  ++patches;
                  return repository.refreshVisibleEntries(entries);
              },
              clock)
    {
    }

    // Writes count rows titled "clip 0", "clip 1" and so on, one minute apart, and returns when
    // they are stored. The lambda copies its arguments because it is handed to the database to
    // run.
    void add(int count, const QString& status = "completed", const QString& title = "clip", int fromMinute = 0)
    {
        awaitFuture(db.run<void>([=](db::SqliteConnection& c) {
            for (int i = 0; i < count; ++i) {
                db::DownloadsCompanion d{.url = QString("https://site.test/%1/%2").arg(title).arg(i),
                                         .filename = "f.mp4", .savePath = "/media", .status = status};
                d.title = QString("%1 %2").arg(title).arg(i);
                // Minute fromMinute + i after the base: add(5) fills minutes 0 to 4, so a later
                // add(1, "completed", "new", 100) is the newest row by date.
                d.createdAt = kBase.addSecs(60 * (fromMinute + i));
                db::insertInto(c, d);
            }
        }));
    }

    // Waits for the statement to finish, so a revision read afterwards already includes the
    // change.
    void exec(const QString& text)
    {
        awaitFuture(db.run<void>([text](db::SqliteConnection& c) { c.execute(text); }));
    }

    DownloadHistoryRevision revision() { return awaitFuture(repository.readRevision()); }

    // Runs the event loop until the condition holds (or a generous limit passes).
    bool waitUntil(const std::function<bool()>& condition, int limitMs = 10000)
    {
        QElapsedTimer elapsed;
        elapsed.start();
        // The condition comes before the first wait, so one that already holds costs no time.
        // qWait keeps events running, which the loads need in order to finish.
        while (!condition() && elapsed.elapsed() < limitMs)
            QTest::qWait(10);
        // Asked once more, so a condition that came true during the last wait still counts.
        return condition();
    }

    // Looks at the two load flags of the fixture's own controller. A patch is not covered, which
    // is why tests of patches also wait for the revision they expect.
    bool idle()
    {
        return !controller.state().isInitialLoading && !controller.state().isLoadingMore;
    }

    void loadFirst(const DownloadHistoryQuery& query = {})
    {
        // The wait relies on updateQuery raising the loading flag before it returns. Were it
        // raised later, idle() would hold at once and the test would go on without rows.
        controller.updateQuery(query, false);
        ASSERT_TRUE(waitUntil([&] { return idle(); }));
    }

    // Moves the fake time and lets what fell due finish its loads.
    void advance(std::chrono::milliseconds step)
    {
        clock->advance(step);
        ASSERT_TRUE(waitUntil([&] { return idle(); }));
    }

    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    db::AppDatabase db;
    DownloadHistoryRepositoryImpl repository;
    DownloadHistoryController controller;
    // These counters are initialised after the controller, whose callbacks increase them. That
    // works because no load starts during construction.
    int loads = 0;
    int nextLoads = 0;
    int patches = 0;
    // includeMatchingCount of each first-page load, in order.
    QList<bool> firstPageCounts;
};

TEST_F(DownloadHistoryControllerTest, TheFirstQueryLoadsAtOnceAndTheSameQueryAgainDoesNothing)
{
    add(3);
    loadFirst(DownloadHistoryQuery{});
    EXPECT_EQ(loads, 1) << "even the default query of the initial state loads";
    EXPECT_EQ(controller.state().entries.size(), 3);
    EXPECT_EQ(controller.state().matchingCount, 3);
    controller.updateQuery(DownloadHistoryQuery{}, true);
    // A full second is longer than the search delay, so a load that had merely been put off would
    // show in the count.
    advance(std::chrono::seconds(1));
    EXPECT_EQ(loads, 1);
}

// The counterpart of the test before: with no rows shown, repeating the same query is taken as a
// request to try again. The clock is not moved, so the second load does not wait for the delay.
TEST_F(DownloadHistoryControllerTest, TheSameQueryOnAnEmptyIdleListLoadsAgain)
{
    loadFirst(DownloadHistoryQuery{});
    ASSERT_TRUE(controller.state().entries.isEmpty());
    controller.updateQuery(DownloadHistoryQuery{}, true);
    ASSERT_TRUE(waitUntil([&] { return loads == 2 && idle(); }));
}

TEST_F(DownloadHistoryControllerTest, TypingWaitsButOtherFiltersLoadAtOnce)
{
    using std::chrono::milliseconds;
    add(3);
    loadFirst();
    DownloadHistoryQuery typed;
    typed.search = "cl";
    controller.updateQuery(typed, true);
    advance(milliseconds(200));
    typed.search = "cli";
    controller.updateQuery(typed, true);
    // "cl" is typed at 0 ms and "cli" at 200 ms. The 274 ms step ends at 474 ms, one short of 200
    // + 275, so nothing has loaded yet.
    advance(milliseconds(274));
    EXPECT_EQ(loads, 1) << "the timer restarts at each change";
    advance(milliseconds(1));
    EXPECT_EQ(loads, 2) << "275 ms after the last change";
    EXPECT_EQ(controller.state().query.search, "cli");

    // Search and sort changed together: still debounced.
    DownloadHistoryQuery both = typed;
    both.search = "clip";
    both.sort = "nameAZ";
    controller.updateQuery(both, true);
    advance(milliseconds(100));
    EXPECT_EQ(loads, 2);
    // Another filter: loads at once and cancels the waiting search load.
    DownloadHistoryQuery sorted = typed;
    // Made from typed, so it differs from the loaded query in the sort alone. Against the waiting
    // "clip" query it would differ in the search too and, as in the case above, would wait. The
    // immediate load shows that the comparison is with the loaded query.
    sorted.sort = "dateOldest";
    controller.updateQuery(sorted, true);
    ASSERT_TRUE(waitUntil([&] { return loads == 3 && idle(); }));
    // Goes well past the 275 ms of the waiting search, which would have made a fourth load by now.
    advance(std::chrono::seconds(1));
    EXPECT_EQ(loads, 3) << "the waiting search load was cancelled";
    EXPECT_EQ(controller.state().query.sort, "dateOldest");
    EXPECT_EQ(controller.state().query.search, "cli");
    EXPECT_EQ(clock->pendingCalls(), 0);
}

TEST_F(DownloadHistoryControllerTest, AMembershipChangeWaitsWhileTheUserIsAwayFromTheTop)
{
    add(5);
    loadFirst();
    const QList<DownloadHistoryEntry> shown = controller.state().entries;
    // From here on the user counts as away from the top, so new rows must not move the list.
    controller.setInteractionContext(false, std::nullopt);
    // Minute 100 lies after the five rows at minutes 0 to 4: the new row belongs at the head of
    // the list, where inserting it would shift what is shown.
    add(1, "completed", "new", 100);
    controller.handleRevision(revision());
    advance(std::chrono::seconds(1));
    ASSERT_TRUE(waitUntil([&] { return controller.state().hasPendingResults; }));
    EXPECT_EQ(controller.state().entries, shown);
    EXPECT_EQ(loads, 1);

    // loadMore refuses while results are pending; back at the top they load.
    QCoro::Task<> more = controller.loadMore();
    EXPECT_EQ(loads, 1);
    // Returning to the top starts the load by itself, without any movement of the clock. It is a
    // first page, so the rows are now 5 + 1 = 6.
    controller.setInteractionContext(true, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !controller.state().hasPendingResults && idle() && loads == 2; }));
    EXPECT_EQ(controller.state().entries.size(), 6);
}

TEST_F(DownloadHistoryControllerTest, RevisionsWithinASecondAreAppliedOnceAsTheNewest)
{
    add(3, "downloading");
    // A status change does not move rows sorted by name, so a patch is enough and the load count
    // can stay at one.
    DownloadHistoryQuery byName;
    byName.sort = "nameAZ";
    loadFirst(byName);
    const QDateTime first = clock->now();
    // The revisions arrive at 0, 150, 300, 450 and 600 ms and the loop ends at 750 ms. The timer
    // was set by the first of them and is due at 1000 ms, which the 250 ms step after the checks
    // reaches exactly. The alternating status makes each write a real change.
    for (int i = 0; i < 5; ++i) {
        exec(QString("UPDATE downloads SET status = '%1' WHERE id = 1").arg(i % 2 ? "downloading" : "paused"));
        controller.handleRevision(revision());
        clock->advance(std::chrono::milliseconds(150));
    }
    EXPECT_EQ(clock->dueTimes(), QList<QDateTime>{first.addSecs(1)}) << "one timer, not restarted";
    EXPECT_EQ(patches, 0);
    advance(std::chrono::milliseconds(250));
    // The patch is counted when it is asked for; its rows land once its reading has come back.
    const DownloadHistoryRevision newest = revision();
    ASSERT_TRUE(waitUntil([&] { return patches == 1 && idle() && controller.state().revision == newest; }));
    EXPECT_EQ(clock->pendingCalls(), 0) << "nothing else is waiting";
    EXPECT_EQ(loads, 1) << "a lifecycle change under a name sort patches in place";
    EXPECT_EQ(controller.state().revision, revision()) << "the newest was applied";
}

// Under a status sort the change can alter both a row's content and its place. The content is
// patched at once, while the new order waits because the user is away from the top.
TEST_F(DownloadHistoryControllerTest, ALifecycleChangeUnderAStatusSortPatchesThenWaits)
{
    add(3, "downloading");
    DownloadHistoryQuery byStatus;
    byStatus.sort = "status";
    loadFirst(byStatus);
    controller.setInteractionContext(false, std::nullopt);
    exec("UPDATE downloads SET status = 'completed' WHERE id = 1");
    controller.handleRevision(revision());
    advance(std::chrono::seconds(1));
    ASSERT_TRUE(waitUntil([&] { return controller.state().hasPendingResults; }));
    EXPECT_EQ(patches, 1);
    int completed = 0;
    // The rows came in as downloading, so a sum of 1 can come only from the patched row.
    for (const DownloadHistoryEntry& e : controller.state().entries)
        completed += e.summary.completedCount;
    EXPECT_EQ(completed, 1) << "the rows were patched where they are";
    EXPECT_EQ(loads, 1);
}

// A status change affects neither the match with "clip" nor the order of this query, so the patch
// settles it: nothing is left waiting, even away from the top.
TEST_F(DownloadHistoryControllerTest, ALifecycleChangeUnderASearchByDateOnlyPatches)
{
    add(3, "downloading");
    DownloadHistoryQuery searched;
    searched.search = "clip";
    loadFirst(searched);
    controller.setInteractionContext(false, std::nullopt);
    // Kept to show that the revision really moved on, and that the equality below does not hold
    // merely because nothing changed.
    const DownloadHistoryRevision before = controller.state().revision;
    exec("UPDATE downloads SET status = 'completed' WHERE id = 1");
    controller.handleRevision(revision());
    advance(std::chrono::seconds(1));
    const DownloadHistoryRevision newest = revision();
    ASSERT_TRUE(waitUntil([&] { return patches == 1 && idle() && controller.state().revision == newest; }));
    EXPECT_FALSE(controller.state().hasPendingResults);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(controller.state().revision, revision());
    EXPECT_NE(controller.state().revision, before);
    int completed = 0;
    for (const DownloadHistoryEntry& e : controller.state().entries)
        completed += e.summary.completedCount;
    EXPECT_EQ(completed, 1);
}

// The repository refuses to refresh more than 200 rows; the failed patch reloads the first page
// and keeps the count.
TEST_F(DownloadHistoryControllerTest, MoreThanTwoHundredRowsReloadWithoutRecounting)
{
    add(250, "downloading");
    DownloadHistoryQuery byName;
    byName.sort = "nameAZ";
    loadFirst(byName);
    // Pages of 60 bring the rows to 120, 180, 240 and then 250, where no page follows.
    while (controller.state().hasMore) {
        QCoro::Task<> more = controller.loadMore();
        ASSERT_TRUE(waitUntil([&] { return idle(); }));
    }
    ASSERT_EQ(controller.state().entries.size(), 250);
    exec("UPDATE downloads SET status = 'completed' WHERE id = 1");
    controller.handleRevision(revision());
    advance(std::chrono::seconds(1));
    ASSERT_TRUE(waitUntil([&] { return firstPageCounts.size() == 2 && idle(); }));
    EXPECT_EQ(patches, 1);
    // The first load counted the matches, the reload did not. The count of 250 below is therefore
    // the one kept from before, while the list is back to a single page of 60.
    EXPECT_EQ(firstPageCounts, (QList<bool>{true, false}));
    EXPECT_EQ(controller.state().entries.size(), 60);
    EXPECT_EQ(controller.state().matchingCount, 250);
}

// The stream's first value only says where it started.
TEST_F(DownloadHistoryControllerTest, TheFirstStreamValueIsSkipped)
{
    add(3);
    loadFirst();
    controller.setInteractionContext(false, std::nullopt);
    // Written before the stream is opened, so its first value is already newer than the loaded
    // page. It still must not set off an update.
    add(1, "completed", "new", 100);
    std::unique_ptr<DownloadHistoryRevisionStream> stream = repository.watchRevision();
    int values = 0;
    // Connected while the test still owns the stream. After the move below the pointer here is
    // empty.
    QObject::connect(stream.get(), &DownloadHistoryRevisionStream::revision, [&] { ++values; });
    controller.followRevisions(std::move(stream));
    // One waiting call is the repository's probe, which is due after 250 ms.
    ASSERT_TRUE(waitUntil([&] { return clock->pendingCalls() == 1; }));
    clock->advance(std::chrono::milliseconds(250));
    ASSERT_TRUE(waitUntil([&] { return values == 1; }));
    EXPECT_EQ(clock->pendingCalls(), 0) << "the first value scheduled nothing";
    EXPECT_FALSE(controller.state().hasPendingResults);

    add(1, "completed", "later", 200);
    // The second write arms the probe again. Its value is the first one the controller acts on,
    // after its own delay of one second.
    ASSERT_TRUE(waitUntil([&] { return clock->pendingCalls() == 1; }));
    clock->advance(std::chrono::milliseconds(250));
    ASSERT_TRUE(waitUntil([&] { return values == 2; }));
    advance(std::chrono::seconds(1));
    ASSERT_TRUE(waitUntil([&] { return controller.state().hasPendingResults; }));
    EXPECT_EQ(controller.state().entries.size(), 3) << "held: the rows stay";
}

TEST_F(DownloadHistoryControllerTest, AFirstPageOlderThanAKnownRevisionLoadsOnceMore)
{
    add(5);
    // A page read before a write, answered after the controller heard of the write.
    const DownloadHistoryPage outdated = awaitFuture(repository.loadPage({}, true));
    add(1, "completed", "newest", 300);
    const DownloadHistoryRevision newer = revision();
    // The promise stands for a load under way: the test decides when it is answered and with which
    // page.
    auto held = std::make_shared<QPromise<DownloadHistoryPage>>();
    held->start();
    int calls = 0;
    DownloadHistoryController fresh(
        [&](const DownloadHistoryQuery& q, bool count) {
            // The first load gets the held future, later ones read the repository, so the second
            // attempt sees the sixth row.
            return calls++ == 0 ? held->future() : repository.loadPage(q, count);
        },
        [&](const QList<DownloadHistoryEntry>& entries) { return repository.refreshVisibleEntries(entries); }, clock);
    // A revision that arrives while nothing is shown is only remembered.
    fresh.updateQuery({}, false);
    // Comes before the page is answered, so the controller already knows a newer revision when the
    // outdated page lands. That is what triggers the second load.
    fresh.handleRevision(newer);
    EXPECT_EQ(clock->pendingCalls(), 0);
    held->addResult(outdated);
    held->finish();
    ASSERT_TRUE(waitUntil([&] { return calls == 2 && !fresh.state().isInitialLoading; }));
    EXPECT_EQ(fresh.state().entries.size(), 6);
    EXPECT_EQ(fresh.state().revision, newer);
    // Gives a third load the chance to start before the count is checked again.
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 2) << "once more, and only once";
}

// A write heard while a load is under way is applied once the load lands, even when the load was
// the catch-up itself: the retry of an outdated first page, or the reload after a deletion.
TEST_F(DownloadHistoryControllerTest, AWriteHeardDuringACatchUpLoadStillReachesTheRows)
{
    enum class Road { retryOfFirstPage, reloadAfterDeletion };
    // Both roads end alike: a load lands with a page that is older than the last write heard of.
    // Each starts from an emptied table with three downloading rows.
    for (const Road road : {Road::retryOfFirstPage, Road::reloadAfterDeletion}) {
        SCOPED_TRACE(road == Road::retryOfFirstPage ? "retry of the first page" : "reload after a deletion");
        exec("DELETE FROM downloads");
        add(3, "downloading");
        // Loads answer from this queue while it holds pages, then from the repository.
        QList<std::shared_ptr<QPromise<DownloadHistoryPage>>> held;
        DownloadHistoryController fresh(
            [&](const DownloadHistoryQuery& q, bool count) {
                // The held pages are used up in order, so an empty queue also tells the test that
                // the controller has asked for each of them.
                if (held.isEmpty())
                    return repository.loadPage(q, count);
                return held.takeFirst()->future();
            },
            [&](const QList<DownloadHistoryEntry>& entries) { return repository.refreshVisibleEntries(entries); },
            clock);
        // Has to be called before the step that starts the load, since otherwise the load goes to
        // the repository.
        auto hold = [&] {
            auto promise = std::make_shared<QPromise<DownloadHistoryPage>>();
            promise->start();
            held << promise;
            return promise;
        };
        auto answer = [](const std::shared_ptr<QPromise<DownloadHistoryPage>>& promise, const DownloadHistoryPage& page) {
            promise->addResult(page);
            promise->finish();
        };
        auto done = [&] { return !fresh.state().isInitialLoading && held.isEmpty(); };
        if (road == Road::retryOfFirstPage) {
            // This road needs three states: oldest, older with "clip 1" paused, and the last with
            // "clip 0" completed. Knowing of older makes the answer oldest outdated and starts the
            // retry. The last write is heard during that retry, which then lands with older and so
            // still lacks it.
            const DownloadHistoryPage oldest = awaitFuture(repository.loadPage({}, true));
            exec("UPDATE downloads SET status = 'paused' WHERE title = 'clip 1'");
            const DownloadHistoryPage older = awaitFuture(repository.loadPage({}, true));
            const auto first = hold();
            const auto retry = hold();
            fresh.updateQuery({}, false);
            fresh.handleRevision(older.revision);
            answer(first, oldest);
            ASSERT_TRUE(waitUntil([&] { return held.isEmpty(); })) << "the outdated first page is loaded again";
            exec("UPDATE downloads SET status = 'completed' WHERE title = 'clip 0'");
            fresh.handleRevision(revision());
            answer(retry, older);
        } else {
            fresh.updateQuery({}, false);
            ASSERT_TRUE(waitUntil([&] { return idle() && fresh.state().entries.size() == 3; }));
            exec("DELETE FROM downloads WHERE title = 'clip 2'");
            // Read after the deletion but before the next write, so the held reload brings two
            // rows of which none is completed.
            const DownloadHistoryPage afterDeletion = awaitFuture(repository.loadPage({}, true));
            const auto reload = hold();
            QCoro::Task<> refreshing = fresh.refreshAfterDeletion();
            exec("UPDATE downloads SET status = 'completed' WHERE title = 'clip 0'");
            // Heard while the reload is still unanswered. The page that answers it predates this
            // write, so the controller has to remember the revision beyond the landing.
            fresh.handleRevision(revision());
            answer(reload, afterDeletion);
        }
        ASSERT_TRUE(waitUntil(done));
        // Lets the one-second delay of a remembered revision fall due, so that the rows can catch
        // up.
        advance(std::chrono::seconds(1));
        const DownloadHistoryRevision newest = revision();
        ASSERT_TRUE(waitUntil([&] { return !fresh.state().isInitialLoading && fresh.state().revision == newest; }))
            << "the rows stayed at the revision the load carried";
        int completed = 0;
        for (const DownloadHistoryEntry& e : fresh.state().entries)
            completed += e.summary.completedCount;
        EXPECT_EQ(completed, 1) << "the finished download is shown finished";
    }
}

TEST_F(DownloadHistoryControllerTest, LoadMoreAppendsAndAStaleCursorAtTheTopReloads)
{
    add(130);
    DownloadHistoryQuery byName;
    byName.sort = "nameAZ";
    loadFirst(byName);
    ASSERT_EQ(controller.state().entries.size(), 60);
    QCoro::Task<> more = controller.loadMore();
    ASSERT_TRUE(waitUntil([&] { return idle() && controller.state().entries.size() == 120; }));

    // Renames the first row of the list, which moves it to the end of the name order and makes the
    // cursor of the second page stale.
    exec("UPDATE downloads SET title = 'zz' WHERE id = 1");
    QCoro::Task<> stale = controller.loadMore();
    // Four loads: two pages, the attempt with the stale cursor and the reload from the first page.
    // The interaction context was not changed, so the controller takes the user to be at the top
    // and reloads instead of waiting.
    ASSERT_TRUE(waitUntil([&] { return idle() && loads == 4; }))
        << loads << " loads, " << controller.state().entries.size() << " rows, pending "
        << controller.state().hasPendingResults << ", error " << controller.state().loadMoreError.value_or("").toStdString();
    EXPECT_EQ(controller.state().entries.size(), 60) << "reloaded from the first page";
    EXPECT_FALSE(controller.state().hasPendingResults);
}

TEST_F(DownloadHistoryControllerTest, RefreshAfterDeletionLoadsAsManyRowsAsWereShown)
{
    add(200);
    DownloadHistoryQuery oldest;
    oldest.sort = "dateOldest";
    loadFirst(oldest);
    // Two more pages bring the rows shown to 120 and then 180 of 200.
    for (int i = 0; i < 2; ++i) {
        QCoro::Task<> more = controller.loadMore();
        ASSERT_TRUE(waitUntil([&] { return idle() && controller.state().entries.size() == 60 * (i + 2); }));
    }
    exec("DELETE FROM downloads WHERE id IN (1, 2, 3)");
    loads = 0;
    // The three pages needed for 180 rows are loaded again. Of the 197 rows left, 17 are not
    // shown, so more pages follow. awaitTask returns when the whole refresh is over, so no
    // condition is needed.
    awaitTask(controller.refreshAfterDeletion());
    EXPECT_EQ(loads, 3);
    EXPECT_EQ(controller.state().entries.size(), 180);
    EXPECT_EQ(controller.state().matchingCount, 197);
    EXPECT_TRUE(controller.state().hasMore);
}

// 130 rows shown and three deleted: pages of 60 until no page follows.
TEST_F(DownloadHistoryControllerTest, RefreshAfterDeletionStopsWhenNoPageFollows)
{
    add(130);
    DownloadHistoryQuery oldest;
    oldest.sort = "dateOldest";
    loadFirst(oldest);
    while (controller.state().hasMore) {
        QCoro::Task<> more = controller.loadMore();
        ASSERT_TRUE(waitUntil([&] { return idle(); }));
    }
    ASSERT_EQ(controller.state().entries.size(), 130);
    exec("DELETE FROM downloads WHERE id IN (1, 2, 3)");
    loads = 0;
    awaitTask(controller.refreshAfterDeletion());
    // The 127 rows left come as 60, 60 and 7. The 130 rows shown before cannot be reached, so the
    // missing next page ends the refresh.
    EXPECT_EQ(loads, 3);
    EXPECT_EQ(controller.state().entries.size(), 127);
    EXPECT_EQ(controller.state().matchingCount, 127);
    EXPECT_FALSE(controller.state().hasMore);
    EXPECT_FALSE(controller.state().nextCursor);
}

TEST_F(DownloadHistoryControllerTest, AFailedFirstPageKeepsTheFailureAndNoRows)
{
    add(3);
    loadFirst();
    // Without a patch callback or a clock, since a controller that shows no rows has nothing to
    // patch.
    DownloadHistoryController failing(
        [](const DownloadHistoryQuery&, bool) {
            QPromise<DownloadHistoryPage> p;
            p.start();
            // The failure travels inside an already finished future and not as a throw from the
            // callback, so the controller meets it when it takes the result.
            p.setException(std::make_exception_ptr(std::runtime_error("disk gone")));
            p.finish();
            return p.future();
        },
        {});
    failing.updateQuery({}, false);
    // The error is set once the failed result has been handled, so it is waited for. Its text is
    // the what() of the exception.
    ASSERT_TRUE(waitUntil([&] { return failing.state().error.has_value(); }));
    EXPECT_EQ(*failing.state().error, "disk gone");
    EXPECT_TRUE(failing.state().entries.isEmpty());
    EXPECT_FALSE(failing.state().isInitialLoading);
}

} // namespace
