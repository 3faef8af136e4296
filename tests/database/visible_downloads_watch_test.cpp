// The download list watch reads again only the rows a job touched; after any sequence of writes
// its list is the one a full read in the list's order gives.
#include "core/database/app_database.h"
#include "core/database/queries/download_rows.h"

#include "support/await.h"
#include "support/temp_environment.h"

#include <QRandomGenerator>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::db;
using tarvo::test::awaitFuture;

namespace {

class VisibleDownloadsWatchTest : public test::TempEnvTest {
protected:
    // Builds the expected list independently of the watch. "queue_position IS NULL" sorts as 0 for
    // queued rows and 1 for the others, so rows with a position come first, in ascending order;
    // ties go to the newest created_at and then to the highest id, which makes the order total and
    // the comparison exact.
    Downloads fullRead()
    {
        return awaitFuture(db.run<Downloads>([](SqliteConnection& c) {
            return visibleDownloads()
                .orderBy(QStringLiteral("queue_position IS NULL"))
                .orderBy(QStringLiteral("queue_position ASC"))
                .orderBy(QStringLiteral("created_at DESC"))
                .orderBy(QStringLiteral("id DESC"))
                .get(c);
        }));
    }
    // Waits for the job to finish, so a failing statement surfaces here and the write is done
    // before the caller goes on. The statement and its binds are captured by value because the job
    // runs apart from this call.
    void write(const QString& sql, SqliteConnection::Binds binds = {})
    {
        awaitFuture(db.run<void>([sql, binds](SqliteConnection& c) { c.execute(sql, binds); }));
    }
    // Until the watch caught up with everything written so far: a job sent now runs after them,
    // and its change notice comes after theirs.
    bool caughtUp(VisibleDownloadsWatch& watch)
    {
        // The ids are compared first, so the second full read and the comparison of whole rows
        // happen just when membership and order already agree. qWaitFor keeps the event loop
        // turning, which lets change notices arrive, and gives false after ten seconds.
        return QTest::qWaitFor([&] { return ids(watch.current()) == ids(fullRead()) && watch.current() == fullRead(); },
                               10000);
    }
    static QList<qint64> ids(const Downloads& rows)
    {
        QList<qint64> out;
        for (const Download& d : rows)
            out << d.id;
        return out;
    }

    AppDatabase db{AppDatabase::Options{.path = env.path(QStringLiteral("watch.db"))}};
};

TEST_F(VisibleDownloadsWatchTest, AfterRandomWritesTheListIsTheFullReadAndOnlyTouchedRowsWereRead)
{
    // The modulo values create ties on purpose: rows 3 and 36 both get queue position 3, and
    // created_at, offset by 3 and 2, then puts row 3 first. Rows whose number is not a multiple of
    // 3 have no position.
    write(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
                         "INSERT INTO downloads (url, filename, save_path, status, created_at, updated_at, queue_position, "
                         "download_method) SELECT 'https://v.test/' || i, 'c' || i || '.mp4', '/m', 'queued', "
                         "1700000000 + (i % 17), 1700000000, CASE WHEN i % 3 = 0 THEN i % 11 END, 'ytdlp' FROM n"));
    VisibleDownloadsWatch watch(db);
    // Each entry is what one notice said: no value for a full read, otherwise the set of ids that
    // were read again. The connection is made before start() so the first notice is recorded too.
    QList<std::optional<QSet<qint64>>> told;
    QObject::connect(&watch, &VisibleDownloadsWatch::changed,
                     [&](const Downloads&, const std::optional<QSet<qint64>>& changed) { told << changed; });
    watch.start();
    ASSERT_TRUE(caughtUp(watch));
    ASSERT_EQ(told.size(), 1);
    EXPECT_FALSE(told[0]) << "the first list is a full read";

    // A fixed seed gives the same sequence of writes on each run, so a failing step can be
    // reproduced.
    QRandomGenerator random(20261217);
    // Each step: the write and the ids it touches.
    const QStringList writes{
        QStringLiteral("UPDATE downloads SET status = 'paused' WHERE id = ?"),
        QStringLiteral("UPDATE downloads SET queue_position = ? % 7 WHERE id = ?"),
        QStringLiteral("UPDATE downloads SET queue_position = NULL WHERE id = ?"),
        QStringLiteral("UPDATE downloads SET created_at = 1700000000 + ? % 23 WHERE id = ?"),
        QStringLiteral("UPDATE downloads SET is_vaulted = 1 WHERE id = ?"),
        QStringLiteral("UPDATE downloads SET history_visible = 0 WHERE id = ?"),
        QStringLiteral("UPDATE downloads SET history_visible = 1, is_vaulted = 0 WHERE id = ?"),
        QStringLiteral("DELETE FROM downloads WHERE id = ?"),
        QStringLiteral("INSERT INTO downloads (url, filename, save_path, status, created_at, updated_at, queue_position, "
                       "download_method) VALUES ('https://v.test/new', 'n.mp4', '/m', 'queued', 1700000000 + ? % 19, "
                       "1700000000, NULL, 'ytdlp')"),
        QStringLiteral("UPDATE downloads SET downloaded_bytes = downloaded_bytes + 1 WHERE id = ?"),
    };
    for (int step = 0; step < 150; ++step) {
        // Ids run from 1 to 220 while 200 rows were inserted, so some writes hit rows that an
        // earlier step added or no row at all.
        const qint64 id = 1 + random.bounded(220);
        const QString& sql = writes[random.bounded(int(writes.size()))];
        SqliteConnection::Binds binds;
        // The same number fills each placeholder, as a value and as a key. With id 10, "? % 7"
        // sets queue position 3 on row 10.
        for (int marks = int(sql.count(QLatin1Char('?'))); marks > 0; --marks)
            binds.push_back(id);
        told.clear();
        write(sql, binds);
        ASSERT_TRUE(caughtUp(watch)) << step << " " << sql.toStdString();
        // The loop may see no notice, since a write can miss every row, and a set may be empty,
        // hence at most one id rather than exactly one.
        for (const std::optional<QSet<qint64>>& changed : told) {
            ASSERT_TRUE(changed) << "a change of one row is not a full read";
            EXPECT_LE(changed->size(), 1) << sql.toStdString();
        }
    }
}

TEST_F(VisibleDownloadsWatchTest, AJobTouchingTooManyRowsReadsTheWholeList)
{
    write(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
                         "INSERT INTO downloads (url, filename, save_path, status, created_at, updated_at, download_method) "
                         "SELECT 'https://v.test/' || i, 'c' || i || '.mp4', '/m', 'queued', 1700000000 + i, "
                         "1700000000, 'ytdlp' FROM n"));
    VisibleDownloadsWatch watch(db);
    QList<std::optional<QSet<qint64>>> told;
    QObject::connect(&watch, &VisibleDownloadsWatch::changed,
                     [&](const Downloads&, const std::optional<QSet<qint64>>& changed) { told << changed; });
    watch.start();
    ASSERT_TRUE(caughtUp(watch));
    // Drops the notice of the first list, itself a full read, which would otherwise satisfy the
    // check at the end.
    told.clear();
    write(QStringLiteral("UPDATE downloads SET status = 'paused' WHERE id > 10"));
    ASSERT_TRUE(caughtUp(watch));
    ASSERT_FALSE(told.isEmpty());
    EXPECT_FALSE(told.last()) << "4990 rows are more than a job tells row by row";
}

TEST_F(VisibleDownloadsWatchTest, ARolledBackJobLeavesTheListAsItWas)
{
    write(QStringLiteral("INSERT INTO downloads (url, filename, save_path, status, download_method) "
                         "VALUES ('https://v.test/a', 'a.mp4', '/m', 'queued', 'ytdlp')"));
    VisibleDownloadsWatch watch(db);
    watch.start();
    ASSERT_TRUE(caughtUp(watch));
    // The spy starts after the first list has arrived, so the expected count is zero.
    QSignalSpy changed(&watch, &VisibleDownloadsWatch::changed);
    // The exception leaves the job after its UPDATE ran, so the change existed inside the
    // transaction before being undone.
    EXPECT_ANY_THROW(awaitFuture(db.transaction<void>([](SqliteConnection& c) {
        c.execute(QStringLiteral("UPDATE downloads SET status = 'paused'"));
        throw std::runtime_error("no");
    })));
    // A job that commits on another table follows; touched rows carried over from the undone job
    // would show up with it.
    write(QStringLiteral("UPDATE app_settings SET value = value"));
    // The absence of a signal cannot be awaited, so the event loop runs for a fixed time instead.
    QTest::qWait(200);
    EXPECT_EQ(changed.count(), 0);
    ASSERT_EQ(watch.current().size(), 1u);
    EXPECT_EQ(watch.current()[0].status, QStringLiteral("queued"));
}

} // namespace
