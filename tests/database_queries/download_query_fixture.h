/*
 * Gives the download query tests a database file in a temporary folder and short helpers that send
 * SQL through db->run and wait for the answer. Because each helper blocks until its work is done,
 * consecutive statements in a test see each other's effects. The database is open from
 * construction on, and restart() replaces the object behind `db`, so references to the old one
 * must not be kept.
 */
#pragma once

#include "core/database/app_database.h"
#include "core/database/schema_tables.h"
#include "core/database/table_writes.h"

#include "database/database_test_support.h"
#include "support/temp_environment.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace tarvo::test {

// A real database file in the test's folder, opened through the application's database.
class DownloadQueryTest : public TempEnvTest {
protected:
    DownloadQueryTest() { open(); }

    void open() { db = std::make_unique<db::AppDatabase>(db::AppDatabase::Options{.path = env.path("app.db")}); }
    // Closes the database as a quit would and opens the same file again.
    void restart()
    {
        // The old database has to go first. open() builds the new object before assigning it, so
        // without this reset two databases would have the same file open at once.
        db.reset();
        open();
    }

    qint64 exec(const QString& sql, const db::SqliteConnection::Binds& binds = {})
    {
        return awaitFuture(db->run<qint64>([=](db::SqliteConnection& c) { return c.execute(sql, binds); }));
    }
    db::SqlValue value(const QString& sql, const db::SqliteConnection::Binds& binds = {})
    {
        return awaitFuture(db->run<db::SqlValue>([=](db::SqliteConnection& c) { return c.selectValue(sql, binds); }));
    }
    qint64 count(const QString& table)
    {
        // A placeholder cannot stand for a table name, so the name is joined into the SQL text.
        return std::get<qint64>(value(QStringLiteral("SELECT count(*) FROM ") + table));
    }
    QString text(const QString& sql, const db::SqliteConnection::Binds& binds = {})
    {
        return test::text(value(sql, binds));
    }

    // Fills in the common fields only and writes nothing. Tests change the returned values before
    // they insert them.
    static db::DownloadsCompanion download(const QString& url, const QString& status = QStringLiteral("pending"))
    {
        return db::DownloadsCompanion{.url = url,
                                      .filename = QStringLiteral("clip.mp4"),
                                      .savePath = QStringLiteral("/media/clips"),
                                      .status = status};
    }
    // A row written directly, without a media identity.
    qint64 rawDownload(db::DownloadsCompanion values)
    {
        return awaitFuture(db->run<qint64>([=](db::SqliteConnection& c) { return db::insertInto(c, values); }));
    }

    // Waits until the spy holds at least `n` signals.
    static bool waitForCount(QSignalSpy& spy, int n)
    {
        // Waits in steps of 100 ms, at most about ten seconds in total. The count is tested first,
        // so signals that have already arrived need no wait.
        for (int i = 0; i < 100 && spy.count() < n; ++i)
            spy.wait(100);
        return spy.count() >= n;
    }

    std::unique_ptr<db::AppDatabase> db;
};

// Returns the message of a thrown Exception, or "<no error>" when `f` returns normally, so a test
// can compare one string. Exceptions of other types pass through.
template <class F> QString stateErrorOf(F&& f)
{
    try {
        f();
    } catch (const Exception& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

} // namespace tarvo::test
