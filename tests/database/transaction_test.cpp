/*
 * Exercises nested units of work on one SQLite connection and reads the table back to see which
 * writes survived. Each test gets a fresh database with a single table; units open either through
 * a callback that commits when it returns and rolls back when it throws, or as a scoped object
 * that needs an explicit commit.
 */
#include "core/database/transaction.h"

#include "support/temp_environment.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace tarvo;
using namespace tarvo::db;

namespace {

class TransactionTest : public test::TempEnvTest {
protected:
    void SetUp() override
    {
        db.open(env.path(QStringLiteral("units.db")));
        db.executeScript(QStringLiteral("CREATE TABLE notes (text TEXT NOT NULL)"));
    }
    void note(const char* text) { db.execute(QStringLiteral("INSERT INTO notes (text) VALUES (?)"), {QString::fromLatin1(text)}); }
    // Rows come back in rowid order, which here is the order of insertion, so comparing lists also
    // checks the sequence of the surviving writes.
    QStringList notes()
    {
        QStringList out;
        for (const ResultRow& row : db.select(QStringLiteral("SELECT text FROM notes ORDER BY rowid")))
            out << std::get<QString>(row.value(QStringLiteral("text")));
        return out;
    }

    SqliteConnection db;
};

TEST_F(TransactionTest, AUnitNestsThroughSavepointsAndAFailingInnerUnitUndoesOnlyItsOwnWrites)
{
    Transaction::run(db, [&] {
        note("outer");
        EXPECT_THROW(Transaction::run(db,
                                      [&] {
                                          note("inner, undone");
                                          throw std::runtime_error("inner fails");
                                      }),
                     std::runtime_error);
        Transaction::run(db, [&] {
            Transaction inner(db);
            EXPECT_TRUE(inner.isNested());
            note("kept");
            // Without this call the scope's end would roll the savepoint back and "kept" would be
            // missing from the list below.
            inner.commit();
        });
    });
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(notes(), (QStringList{"outer", "kept"}));

    // A failing outer unit undoes everything, its committed inner units too.
    EXPECT_THROW(Transaction::run(db,
                                  [&] {
                                      Transaction::run(db, [&] { note("inner of a failed unit"); });
                                      throw std::runtime_error("outer fails");
                                  }),
                 std::runtime_error);
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(notes(), (QStringList{"outer", "kept"}));

    // Not committed: the scope's end rolls the unit back; a value comes out of run.
    {
        Transaction forgotten(db);
        EXPECT_FALSE(forgotten.isNested());
        note("never committed");
    }
    // The count is 2, "outer" and "kept", so the row of the uncommitted scope is gone.
    EXPECT_EQ(Transaction::run(db, [&] { return notes().size(); }), 2);
}

} // namespace
