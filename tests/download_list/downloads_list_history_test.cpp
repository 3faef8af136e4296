/*
 * Runs a downloads list against a real history controller and repository over a database file in
 * the temporary environment. Rows are written straight to the downloads table; the tests then wait
 * for the list to show them and never ask for a reload themselves. A write travels from the
 * database through the repository's revision watch to the controller, whose entries the bound list
 * shows. All of this arrives asynchronously, so the tests poll with a time limit, and they let the
 * watch settle before a write that has to be noticed.
 */
#include "core/database/app_database.h"
#include "core/database/schema_tables.h"
#include "core/database/table_writes.h"
#include "core/l10n/localization.h"
#include "features/home/data/history/download_history_repository_impl.h"
#include "features/home/presentation/history/download_history_controller.h"
#include "features/home/presentation/list/downloads_list.h"
#include "features/home/presentation/history/downloads_list_history_binding.h"
#include "features/home/presentation/list/downloads_list_model.h"
#include "support/await.h"
#include "support/temp_environment.h"

#include <QElapsedTimer>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

const QDateTime kBase = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

// Waits with QTest::qWait, which keeps the event loop running so that queued results and timers
// can reach the list; a plain sleep would block them. The condition runs many times, so it must
// have no side effects.
bool waitUntil(const std::function<bool()>& condition, int limitMs = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < limitMs)
        QTest::qWait(10);
    // Asked once more, so a condition that came true during the last pause still counts.
    return condition();
}

// The list over the real history controller, repository and revision watch on a real file.
class DownloadsListHistoryTest : public TempEnvTest {
protected:
    DownloadsListHistoryTest() : db(db::AppDatabase::Options{.path = env.path("app.db")}), repository(db), controller(repository)
    {
        controller.followRevisions(repository.watchRevision());
        list.resize(1200, 600);
    }

    // Row i gets the number fromMinute + i in its address, file name and title, and is created
    // that many minutes after kBase: add(1, "queued", 10) writes clip 10, dated 12:10. A higher
    // number is therefore a newer row.
    void add(int count, const QString& status = "completed", int fromMinute = 0)
    {
        awaitFuture(db.run<void>([=](db::SqliteConnection& c) {
            for (int i = 0; i < count; ++i) {
                db::DownloadsCompanion d{.url = QString("https://site.test/clip/%1").arg(fromMinute + i),
                                         .filename = QString("clip%1.mp4").arg(fromMinute + i), .savePath = "/media",
                                         .status = status};
                d.title = QString("clip %1").arg(fromMinute + i);
                d.createdAt = kBase.addSecs(60 * (fromMinute + i));
                db::insertInto(c, d);
            }
        }));
    }

    void exec(const QString& text)
    {
        awaitFuture(db.run<void>([text](db::SqliteConnection& c) { c.execute(text); }));
    }

    QString label(int row) const { return list.model()->data(list.model()->index(row)).toString(); }

    // Declaration order matters: each member is built on the one before it, and the list, declared
    // last, is destroyed first.
    db::AppDatabase db;
    DownloadHistoryRepositoryImpl repository;
    DownloadHistoryController controller;
    DownloadsList list;
};

TEST_F(DownloadsListHistoryTest, RowsFollowTheHistoryAndItsRevisions)
{
    add(2, "downloading");
    bindDownloadsListToHistory(list, controller);
    ASSERT_TRUE(waitUntil([&] { return list.model()->rowCount() == 2; })) << list.model()->rowCount();
    // Newest first.
    EXPECT_TRUE(label(0).startsWith(QStringLiteral("clip 1, "))) << label(0).toStdString();

    // The revision stream's first value only says where it started; a write before it would be
    // taken for that start.
    QTest::qWait(600);
    exec("UPDATE downloads SET status = 'completed'");

    const QString completed = Localization::instance().tr(QStringLiteral("downloadStatus.completed"));
    EXPECT_TRUE(waitUntil([&] { return label(0).endsWith(completed) && label(1).endsWith(completed); }))
        << label(0).toStdString();

    add(1, "queued", 10);
    EXPECT_TRUE(waitUntil([&] { return list.model()->rowCount() == 3; })) << list.model()->rowCount();
}

TEST_F(DownloadsListHistoryTest, NearingTheEndLoadsTheNextPageOnce)
{
    // 130 rows leave 70 beyond the first page of 60, so there is more to load.
    add(130);
    bindDownloadsListToHistory(list, controller);
    list.show();
    ASSERT_TRUE(waitUntil([&] { return list.model()->rowCount() == 60; })) << list.model()->rowCount();
    QScrollBar* bar = list.view()->verticalScrollBar();
    // Stops 700 pixels short of the end, since coming near it must be enough to load.
    bar->setValue(bar->maximum() - 700);
    // The home history is bounded: its second page is its last.
    EXPECT_TRUE(waitUntil([&] { return list.model()->rowCount() > 60; })) << list.model()->rowCount();
    // Rows and state are compared only once loading has ended.
    EXPECT_TRUE(waitUntil([&] { return !controller.state().isLoadingMore; }));
    EXPECT_EQ(list.model()->rowCount(), controller.state().entries.size());
    EXPECT_FALSE(controller.state().hasMore);
}

TEST_F(DownloadsListHistoryTest, AnEmptyHistoryShowsTheFirstDownloadWhenItArrives)
{
    bindDownloadsListToHistory(list, controller, repository.watchRevision());
    ASSERT_TRUE(waitUntil([&] { return !controller.state().isInitialLoading; }));
    // Gives the revision stream time to deliver its starting value before the write below.
    QTest::qWait(600);
    EXPECT_EQ(list.model()->rowCount(), 0);
    add(1, "queued");
    EXPECT_TRUE(waitUntil([&] { return list.model()->rowCount() == 1; })) << list.model()->rowCount();
}

} // namespace
