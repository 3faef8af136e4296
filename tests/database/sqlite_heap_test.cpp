#include "core/database/sqlite_connection.h"
#include "core/database/sqlite_heap.h"

#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace tarvo::db;

namespace {

// Every program of the library runs SQLite on its own heap from before its first line.
TEST(SqliteHeap, IsInPlaceAndCannotBeChangedOnceSqliteRuns)
{
    sqlite3_initialize();
    EXPECT_FALSE(useOwnSqliteHeap());
    void* p = sqlite3_malloc(100);
    EXPECT_GT(sqliteHeapUse().slabs, 0);
    sqlite3_free(p);
}

// Blocks keep their bytes as they grow and shrink across sizes: within a slab block, from one
// block size to the next, out of the slabs into a mapping of its own, and back.
TEST(SqliteHeap, ResizedBlocksKeepTheirBytes)
{
    const int steps[][2] = {{1, 10},       {10, 100},      {100, 17},     {17, 4000},   {4000, 16000},
                            {16000, 16400}, {16400, 40000}, {40000, 1 << 20}, {1 << 20, 70000}, {70000, 300},
                            {300, 1}};
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << step[0] << " -> " << step[1]);
        auto* p = static_cast<unsigned char*>(sqlite3_malloc(step[0]));
        ASSERT_NE(p, nullptr);
        ASSERT_GE(sqlite3_msize(p), sqlite3_uint64(step[0]));
        for (int i = 0; i < step[0]; ++i)
            p[i] = static_cast<unsigned char>(i * 7 + 3);
        auto* q = static_cast<unsigned char*>(sqlite3_realloc(p, step[1]));
        ASSERT_NE(q, nullptr);
        ASSERT_GE(sqlite3_msize(q), sqlite3_uint64(step[1]));
        for (int i = 0; i < std::min(step[0], step[1]); ++i)
            ASSERT_EQ(q[i], static_cast<unsigned char>(i * 7 + 3)) << "byte " << i;
        sqlite3_free(q);
    }
}

// Many blocks of many sizes, freed in another order than they were taken: none overlaps another,
// and once all are freed and the spares given back, every slab and mapping is gone again.
TEST(SqliteHeap, FreedBlocksGiveTheirPagesBack)
{
    releaseSqliteHeapSpares();
    const SqliteHeapUse before = sqliteHeapUse();
    std::vector<std::pair<unsigned char*, int>> blocks;
    for (int i = 0; i < 20000; ++i) {
        const int size = 1 + (i * 7919) % (i % 50 == 0 ? 60000 : 3000);
        auto* p = static_cast<unsigned char*>(sqlite3_malloc(size));
        ASSERT_NE(p, nullptr);
        std::memset(p, i & 0xff, size_t(size));
        blocks.emplace_back(p, size);
    }
    EXPECT_GT(sqliteHeapUse().mappedBytes, before.mappedBytes + 20'000'000);
    for (size_t k = 0; k < blocks.size(); ++k) {
        // Every other block first, then the rest: slabs empty only at the end.
        const size_t i = k < blocks.size() / 2 ? 2 * k : 2 * (k - blocks.size() / 2) + 1;
        auto [p, size] = blocks[i];
        for (int b = 0; b < size; b += 97)
            ASSERT_EQ(p[b], static_cast<unsigned char>(i & 0xff)) << "block " << i << " was written over";
        sqlite3_free(p);
    }
    releaseSqliteHeapSpares();
    const SqliteHeapUse after = sqliteHeapUse();
    EXPECT_EQ(after.mappedBytes, before.mappedBytes);
    EXPECT_EQ(after.slabs, before.slabs);
    EXPECT_EQ(after.largeBlocks, before.largeBlocks);
}

// A connection with a schema and statements, once closed, leaves none of its memory behind.
TEST(SqliteHeap, AClosedConnectionLeavesNothingMapped)
{
    QTemporaryDir dir;
    releaseSqliteHeapSpares();
    const SqliteHeapUse before = sqliteHeapUse();
    {
        SqliteConnection c;
        c.open(dir.filePath(QStringLiteral("heap.db")));
        c.executeScript(QStringLiteral(
            "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, size INTEGER);"
            "CREATE TABLE totals(n INTEGER, bytes INTEGER); INSERT INTO totals VALUES (0, 0);"
            "CREATE TRIGGER t_in AFTER INSERT ON t BEGIN UPDATE totals SET n = n + 1, bytes = bytes + new.size; END;"));
        c.execute(QStringLiteral("BEGIN"));
        for (int i = 0; i < 2000; ++i)
            c.execute(QStringLiteral("INSERT INTO t(name, size) VALUES (?, ?)"),
                      {QStringLiteral("name %1").arg(i).repeated(20), qint64(i)});
        c.execute(QStringLiteral("COMMIT"));
        EXPECT_EQ(std::get<qint64>(c.selectValue(QStringLiteral("SELECT n FROM totals"))), 2000);
        EXPECT_EQ(std::get<qint64>(c.selectValue(QStringLiteral("SELECT sum(size) FROM t"))), 1999 * 1000);
        EXPECT_GT(sqliteHeapUse().mappedBytes, before.mappedBytes);
    }
    releaseSqliteHeapSpares();
    EXPECT_LE(sqliteHeapUse().mappedBytes, before.mappedBytes);
}

} // namespace
