/*
 * Covers inserting download rows together with their media item and asset, the look-ups by id,
 * source and browser intent, the visible lists, and the watch that reports changes. Rows go in
 * through insertDownload, which must write the download and its identity as one unit or leave
 * nothing behind. Results are then read through the query functions, or with plain SQL where a
 * table has no getter here. Several expectations use ids or row counts that follow from the insert
 * order, so adding or moving an insert changes them.
 */
#include <gtest/gtest.h>
#include "core/database/queries/download_rows.h"

#include "database_queries/download_query_fixture.h"

using namespace tarvo;
using namespace tarvo::db;
using test::awaitFuture;

namespace {

class DownloadRowsTest : public test::DownloadQueryTest {};

TEST_F(DownloadRowsTest, InsertWritesTheDownloadWithItsMediaIdentity)
{
    DownloadsCompanion values = download(QStringLiteral("https://v.test/1"), QStringLiteral("downloading"));
    // Reappears as size_bytes 4096 in the asset row.
    values.totalBytes = qint64(4096);
    const qint64 id = awaitFuture(insertDownload(*db, values));
    const auto row = awaitFuture(getDownloadById(*db, id));
    ASSERT_TRUE(row);
    // The generated ids are built from the row id: download 1 gets media_download_1 and
    // asset_download_1.
    EXPECT_EQ(row->mediaItemId, QStringLiteral("media_download_%1").arg(id));
    // The columns are joined into one string so a single comparison covers the row. A NULL in one
    // of them would make the whole result NULL and fail the check.
    EXPECT_EQ(text("SELECT media_item_id || '|' || path || '|' || filename || '|' || size_bytes || '|' || availability "
                   "FROM physical_assets WHERE id = ?",
                   {QStringLiteral("asset_download_%1").arg(id)}),
              QStringLiteral("media_download_%1|/media/clips|clip.mp4|4096|pending").arg(id));

    // A media item id given by the caller is kept; the asset id still comes from the download.
    DownloadsCompanion own = download(QStringLiteral("https://v.test/2"), QStringLiteral("completed"));
    own.mediaItemId = std::optional<QString>(QStringLiteral("media_library_7"));
    const qint64 second = awaitFuture(insertDownload(*db, own));
    EXPECT_EQ(awaitFuture(getDownloadById(*db, second))->mediaItemId, QStringLiteral("media_library_7"));
    // A completed download starts with an available asset, while the "downloading" one above
    // starts as pending.
    EXPECT_EQ(text("SELECT media_item_id || '|' || availability FROM physical_assets WHERE id = ?",
                   {QStringLiteral("asset_download_%1").arg(second)}),
              QStringLiteral("media_library_7|available"));
}

TEST_F(DownloadRowsTest, AFailedInsertLeavesNeitherTheDownloadNorItsMediaIdentity)
{
    DownloadsCompanion withIntent = download(QStringLiteral("https://v.test/a"));
    withIntent.browserIntentId = std::optional<QString>(QStringLiteral("intent-1"));
    // This row stays for the whole test and is the one download that the counts below expect.
    awaitFuture(insertDownload(*db, withIntent));

    // An existing asset of the media item under another id makes the identity step itself fail,
    // after the download row was written.
    exec(QStringLiteral("INSERT INTO media_items (id) VALUES ('media_taken')"));
    exec(QStringLiteral("INSERT INTO physical_assets (id, media_item_id, path, filename) "
                        "VALUES ('asset_other', 'media_taken', '/x', 'y')"));
    // A valid download whose media item already has an asset named asset_other. The asset step
    // wants to add asset_download_<id> for the same item and fails.
    DownloadsCompanion takenItem = download(QStringLiteral("https://v.test/b"));
    takenItem.mediaItemId = std::optional<QString>(QStringLiteral("media_taken"));

    DownloadsCompanion noUrl = download(QStringLiteral("unused"));
    // Absent means the column is not supplied at all, which is different from an empty URL.
    noUrl.url = Value<QString>::absent();

    // The three cases fail for different reasons, so the rollback is checked for more than one way
    // of failing.
    struct Case {
        const char* name;
        DownloadsCompanion values;
    } cases[] = {{"integrity check: no url", noUrl},
                 {"unique browser intent id", withIntent},
                 {"asset of the media item exists under another id", takenItem}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(awaitFuture(insertDownload(*db, c.values)), DatabaseException);
        // The counts are the same after every case: one download, plus two media items and two
        // assets, one of each from the first insert and one from the manual setup. A row left
        // behind by one case would also show up in the cases after it.
        EXPECT_EQ(count(QStringLiteral("downloads")), 1);
        EXPECT_EQ(count(QStringLiteral("media_items")), 2);
        EXPECT_EQ(count(QStringLiteral("physical_assets")), 2);
    }

    // Inside a caller's transaction a failed insert undoes only itself.
    const qint64 kept = awaitFuture(db->transaction<qint64>([&](SqliteConnection& c) {
        // The overload taking the connection works inside the caller's transaction and does not
        // start separate work on the database.
        const qint64 id = insertDownload(c, download(QStringLiteral("https://v.test/c")));
        // EXPECT_THROW catches the exception here, so the outer function returns normally and its
        // transaction commits with the first insert intact.
        EXPECT_THROW(insertDownload(c, takenItem), DatabaseException);
        return id;
    }));
    EXPECT_TRUE(awaitFuture(getDownloadById(*db, kept)));
    EXPECT_EQ(count(QStringLiteral("downloads")), 2);
    // The three are the item of the first insert, media_taken and the item of the kept download.
    EXPECT_EQ(count(QStringLiteral("media_items")), 3);
}

TEST_F(DownloadRowsTest, LookupsFindHiddenAndVaultedRowsWhileTheListsShowOnlyVisibleOnes)
{
    // Creation times count up from a fixed moment, so the order of the lists does not depend on
    // when the rows are written.
    auto at = [](qint64 seconds) { return QDateTime::fromSecsSinceEpoch(1'700'000'000 + seconds); };
    auto make = [&](const QString& url, const QString& status, qint64 created, bool vaulted = false,
                    bool visible = true) {
        DownloadsCompanion v = download(url, status);
        v.createdAt = at(created);
        v.isVaulted = vaulted;
        v.historyVisible = visible;
        return awaitFuture(insertDownload(*db, v));
    };
    // The table is empty before this, so ids run from 1 in insert order: completed 1, failed 2,
    // cancelled 3, vaulted 4, hidden 5, newest 6.
    const qint64 oldCompleted = make(QStringLiteral("https://v.test/same"), QStringLiteral("completed"), 10);
    make(QStringLiteral("https://v.test/same"), QStringLiteral("failed"), 20);
    make(QStringLiteral("https://v.test/gone"), QStringLiteral("cancelled"), 30);
    const qint64 vaulted = make(QStringLiteral("https://v.test/vault"), QStringLiteral("completed"), 40, true);
    DownloadsCompanion fromPage = download(QStringLiteral("https://cdn.test/file"), QStringLiteral("queued"));
    fromPage.sourceUrl = QStringLiteral("https://page.test/post");
    fromPage.createdAt = at(50);
    fromPage.browserIntentId = std::optional<QString>(QStringLiteral("intent-9"));
    fromPage.historyVisible = false;
    const qint64 hidden = awaitFuture(insertDownload(*db, fromPage));
    const qint64 newest = make(QStringLiteral("https://v.test/new"), QStringLiteral("queued"), 60);

    // Source reference: exact text on url or source_url, failed and cancelled skipped, any visibility.
    EXPECT_EQ(awaitFuture(getDownloadBySourceReference(*db, QStringLiteral("https://v.test/same")))->id, oldCompleted);
    EXPECT_FALSE(awaitFuture(getDownloadBySourceReference(*db, QStringLiteral("https://v.test/gone"))));
    // One extra slash is enough to miss, as the reference is not normalised.
    EXPECT_FALSE(awaitFuture(getDownloadBySourceReference(*db, QStringLiteral("https://v.test/same/"))));
    EXPECT_EQ(awaitFuture(getDownloadBySourceReference(*db, QStringLiteral("https://page.test/post")))->id, hidden);
    EXPECT_EQ(awaitFuture(getDownloadBySourceReference(*db, QStringLiteral("https://v.test/vault")))->id, vaulted);
    // A reference is a value, never SQL.
    EXPECT_FALSE(awaitFuture(getDownloadBySourceReference(*db, QStringLiteral("x' OR '1'='1"))));

    EXPECT_EQ(awaitFuture(getDownloadById(*db, hidden))->id, hidden);
    EXPECT_EQ(awaitFuture(getDownloadByBrowserIntentId(*db, QStringLiteral("intent-9")))->id, hidden);
    EXPECT_FALSE(awaitFuture(getDownloadByBrowserIntentId(*db, QStringLiteral("intent-0"))));
    EXPECT_FALSE(awaitFuture(getDownloadById(*db, 999)));

    std::vector<qint64> listed;
    for (const Download& d : awaitFuture(getAllDownloads(*db)))
        listed.push_back(d.id);
    // 3 and 2 are the cancelled and the failed row. The status does not keep a row off this list,
    // but being vaulted (4) or hidden (5) does.
    EXPECT_EQ(listed, (std::vector<qint64>{newest, 3, 2, oldCompleted})) << "visible rows, newest first";
    // The hidden row is queued too, so a result of one shows that this list also filters by
    // visibility.
    const Downloads queued = awaitFuture(getDownloadsByStatus(*db, QStringLiteral("queued")));
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued.front().id, newest);

    // Ids and statuses: duplicates count once, an empty side gives nothing, visibility is not tested.
    EXPECT_TRUE(awaitFuture(getDownloadsByIdsAndStatuses(*db, {oldCompleted, hidden}, {})).empty());
    EXPECT_TRUE(awaitFuture(getDownloadsByIdsAndStatuses(*db, {}, {QStringLiteral("queued")})).empty());
    // Five ids with one repeated and three statuses with one repeated must give four rows, each
    // once. The hidden and the vaulted row are among them.
    const Downloads picked = awaitFuture(getDownloadsByIdsAndStatuses(
        *db, {hidden, hidden, vaulted, oldCompleted, newest},
        {QStringLiteral("queued"), QStringLiteral("completed"), QStringLiteral("queued")}));
    std::vector<qint64> pickedIds;
    for (const Download& d : picked)
        pickedIds.push_back(d.id);
    // Sorted because the order of this result is not part of the check.
    std::sort(pickedIds.begin(), pickedIds.end());
    EXPECT_EQ(pickedIds, (std::vector<qint64>{oldCompleted, vaulted, hidden, newest}));
}

TEST_F(DownloadRowsTest, AWatchOfVisibleDownloadsDeliversAfterEachCommittedChange)
{
    std::unique_ptr<WatchQuery> watch =
        visibleDownloads().where(QStringLiteral("status = ?"), {QStringLiteral("queued")}).watch(*db);
    // Connected before start() so that the first delivery cannot be missed.
    QSignalSpy spy(watch.get(), &WatchQuery::changed);
    watch->start();
    ASSERT_TRUE(waitForCount(spy, 1));
    // The watch first delivers the current result, even when it is empty. In spy.at(0).at(0) the
    // first index picks the signal and the second its argument.
    EXPECT_TRUE(spy.at(0).at(0).value<Downloads>().empty());

    const qint64 id = awaitFuture(insertDownload(*db, download(QStringLiteral("https://v.test/w"), QStringLiteral("queued"))));
    ASSERT_TRUE(waitForCount(spy, 2));
    const Downloads seen = spy.at(1).at(0).value<Downloads>();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen.front().id, id);

    // Plain SQL, not one of the query functions, changes the row, and the watch still notices. The
    // row stays queued but is no longer visible, so it drops out of the result.
    exec(QStringLiteral("UPDATE downloads SET history_visible = 0 WHERE id = ?"), {id});
    ASSERT_TRUE(waitForCount(spy, 3));
    EXPECT_TRUE(spy.at(2).at(0).value<Downloads>().empty());
}

} // namespace
