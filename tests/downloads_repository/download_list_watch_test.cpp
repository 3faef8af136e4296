// The repository's download list maps only the rows a change read again and keeps every other
// record; after any sequence of writes it is the whole visible list, mapped, in the queue's order,
// and the places it names for a change are those of the changed records, none of which moved.
#include <gtest/gtest.h>
#include "downloads_repository/repository_fixture.h"

#include "core/database/queries/download_rows.h"
#include "features/downloads/domain/entities/download_mapper.h"

#include <QRandomGenerator>

using namespace tarvo;
using namespace tarvo::test;

namespace {

using DownloadListWatchTest = RepositoryTest;

// Each write is followed by a wait until the watched list equals one read afresh from the table,
// so an update that is missed or lands in the wrong place shows up at the step that caused it. The
// handler on changed separately checks what the watch says about its own places.
TEST_F(DownloadListWatchTest, AfterRandomWritesTheListIsTheWholeMappedListInQueueOrder)
{
    // The rows are full of ties: seven created_at values for 60 rows, and positions 0 to 4 each
    // shared by three of the 15 rows that have one. Rows 0, 20 and 40 all get position 0, so the
    // later sort keys must decide between them.
    for (int i = 0; i < 60; ++i) {
        const DownloadEntity d = create(download_method::ytdlp, QStringLiteral("c%1.mp4").arg(i));
        setColumn(d.id, QStringLiteral("status"), QStringLiteral("queued"));
        setColumn(d.id, QStringLiteral("created_at"), 1700000000 + i % 7);
        if (i % 4 == 0)
            setColumn(d.id, QStringLiteral("queue_position"), i % 5);
    }
    // The reference list is queried again at each call. IS NULL yields 0 for a row with a queue
    // position, so those rows come before the ones without.
    const auto fullList = [&] {
        return DownloadMapper::toDomainList(awaitFuture(database->run<db::Downloads>([](db::SqliteConnection& c) {
            return db::visibleDownloads()
                .orderBy(QStringLiteral("queue_position IS NULL"))
                .orderBy(QStringLiteral("queue_position ASC"))
                .orderBy(QStringLiteral("created_at DESC"))
                .orderBy(QStringLiteral("id DESC"))
                .get(c);
        })));
    };
    std::unique_ptr<DownloadListWatch> watch = repository->watchAllDownloads();
    DownloadList before;
    int namedPlaces = 0;
    QObject::connect(watch.get(), &DownloadListWatch::changed, [&](const DownloadList& after) {
        if (const auto& places = watch->lastChangedPlaces()) {
            ++namedPlaces;
            const QSet<qint64>& ids = *watch->lastChangedIds();
            EXPECT_EQ(places->size(), ids.size());
            for (qsizetype i : *places)
                EXPECT_TRUE(ids.contains(after.at(i).id)) << "place " << i;
            // A failed ASSERT leaves only this lambda, not the test, but it keeps before[i] from
            // being read past its end.
            ASSERT_EQ(after.size(), before.size()) << "no record came or went";
            for (qsizetype i = 0; i < after.size(); ++i)
                EXPECT_EQ(after[i].id, before[i].id) << "no record moved";
            for (qsizetype i = 0; i < after.size(); ++i) {
                if (!places->contains(i)) {
                    EXPECT_EQ(after[i], before[i]) << "a record outside the places changed";
                }
            }
        }
        before = after;
    });
    watch->start();
    ASSERT_TRUE(waitUntil([&] { return watch->current() == fullList(); }));

    // The seed is fixed, so a failing step comes back on the next run.
    QRandomGenerator random(20261218);
    // Changes that keep a row in its place, that move it, and that add or remove one.
    const QStringList writes{
        QStringLiteral("UPDATE downloads SET status = 'paused' WHERE id = ?"),
        QStringLiteral("UPDATE downloads SET title = 'renamed ' || id WHERE id = ?"),
        QStringLiteral("UPDATE downloads SET downloaded_bytes = downloaded_bytes + 7 WHERE id = ?"),
        QStringLiteral("UPDATE downloads SET queue_position = ? % 6 WHERE id = ?"),
        QStringLiteral("UPDATE downloads SET queue_position = NULL WHERE id = ?"),
        QStringLiteral("UPDATE downloads SET created_at = 1700000000 + ? % 9 WHERE id = ?"),
        QStringLiteral("UPDATE downloads SET history_visible = 0 WHERE id = ?"),
        QStringLiteral("UPDATE downloads SET history_visible = 1 WHERE id = ?"),
        QStringLiteral("DELETE FROM downloads WHERE id = ?"),
        QStringLiteral("UPDATE downloads SET status = 'failed' WHERE id IN (?, ? + 1, ? + 2)"),
    };
    for (int step = 0; step < 120; ++step) {
        // Ids run from 1 to 64 while 60 rows exist at first, so a write may also match no row.
        const qint64 id = 1 + random.bounded(64);
        const QString& sql = writes[random.bounded(int(writes.size()))];
        db::SqliteConnection::Binds binds;
        // The one id is bound to every mark: with id 10 the last statement fails rows 10, 11 and
        // 12.
        for (int marks = int(sql.count(QLatin1Char('?'))); marks > 0; --marks)
            binds.push_back(id);
        awaitFuture(database->run<void>([sql, binds](db::SqliteConnection& c) { c.execute(sql, binds); }));
        if (step % 10 == 9)
            create(download_method::ytdlp, QStringLiteral("late%1.mp4").arg(step));
        ASSERT_TRUE(waitUntil([&] { return watch->current() == fullList(); })) << step << " " << sql.toStdString();
    }
    // Without this count the place checks in the handler could pass by never running.
    EXPECT_GT(namedPlaces, 0) << "changes in place were named as such";
}

} // namespace
