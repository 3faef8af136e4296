/*
 * Checks what SqliteConnection hands back from a query and what it keeps between queries, on a
 * small file with two downloads and one tag. The first tests follow values from select() into
 * ResultRow and on into the mapped Download and DownloadTag, with labels as the link between them.
 * The later ones run the same SQL text again after a failure, a schema change or a write from
 * another connection. The last asks SQLite itself, through the raw handle, which prepared
 * statements are still held.
 */
#include "core/database/schema_tables.h"
#include "core/database/sqlite_connection.h"

#include "support/temp_environment.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace tarvo;
using namespace tarvo::db;

namespace {

class ResultRowsTest : public test::TempEnvTest {
protected:
    void SetUp() override
    {
        db.open(env.path(QStringLiteral("rows.db")));
        for (const TableDef* t : schema::allSchemaEntities())
            db.executeScript(createTableSql(*t));
        // No ids are given, so the new table numbers the rows 1 and 2. The tag below and the tests
        // count on that.
        for (int i = 1; i <= 2; ++i)
            db.execute(QStringLiteral("INSERT INTO downloads (url, filename, save_path, status, title) "
                                      "VALUES (?1, 'f', '/s', 'queued', ?2)"),
                       {QStringLiteral("https://v.test/%1").arg(i), QStringLiteral("Title %1").arg(i)});
        db.execute(QStringLiteral("INSERT INTO download_tags (download_id, tag) VALUES (2, 'music')"));
    }

    SqliteConnection db;
};

TEST_F(ResultRowsTest, RepeatedLabelsReadTheLastColumnAndRowsCompareByLabel)
{
    // Both tables have "id"; the tag's comes last.
    const auto rows = db.select(QStringLiteral("SELECT d.id, d.title, t.id, t.tag FROM downloads d "
                                               "JOIN download_tags t ON t.download_id = d.id"));
    ASSERT_EQ(rows.size(), 1u);
    // The file's first tag has id 1 but belongs to download 2, so the two "id" columns hold
    // different values and the check can tell which one was read.
    const qint64 tagId = std::get<qint64>(db.selectValue(QStringLiteral("SELECT id FROM download_tags")));
    EXPECT_EQ(rows[0].value(QStringLiteral("id")), SqlValue(tagId));
    // Four columns were selected, but the two named "id" share one label, so the row counts three.
    EXPECT_EQ(rows[0].size(), 3);
    EXPECT_EQ(rows[0].find(QStringLiteral("missing")), nullptr);

    // The labels go in as tag, id, title, another order than in the query, so equality cannot
    // depend on position.
    ResultRow byHand;
    byHand.insert(QStringLiteral("tag"), QStringLiteral("music"));
    byHand.insert(QStringLiteral("id"), tagId);
    byHand.insert(QStringLiteral("title"), QStringLiteral("Title 2"));
    EXPECT_EQ(byHand, rows[0]);
    EXPECT_EQ(rows[0], byHand);
    byHand.insert(QStringLiteral("id"), qint64(2)); // the shadowed download id does not count
    EXPECT_NE(byHand, rows[0]);
    EXPECT_NE(ResultRow(), rows[0]);
    EXPECT_EQ(ResultRow(), ResultRow());
}

TEST_F(ResultRowsTest, OneRowMapsEachTableByItsOwnPrefix)
{
    // The same table twice under two prefixes, and another table bare, all from one result.
    QStringList columns;
    // For alias a and a column named title this gives a.title AS "a.title". Without the AS, SQLite
    // would by default label it just "title", and the two copies of the table could not be told
    // apart.
    for (const QString& alias : {QStringLiteral("a"), QStringLiteral("b")})
        for (const ColumnDef& c : Download::table().columns)
            columns << QStringLiteral("%1.%2 AS \"%1.%2\"").arg(alias, c.sqlNameQ());
    const auto rows = db.select(QStringLiteral("SELECT %1, t.* FROM downloads a JOIN downloads b ON b.id = a.id + 1 "
                                               "JOIN download_tags t ON t.download_id = b.id")
                                    .arg(columns.join(QStringLiteral(", "))));
    // With downloads 1 and 2, b.id = a.id + 1 leaves one pair, a = 1 and b = 2, and the single tag
    // belongs to 2.
    ASSERT_EQ(rows.size(), 1u);
    for (int pass = 0; pass < 2; ++pass) { // the second pass reads the stored column positions
        EXPECT_EQ(Download::map(rows[0], QStringLiteral("a")).title, QStringLiteral("Title 1"));
        EXPECT_EQ(Download::map(rows[0], QStringLiteral("b")).title, QStringLiteral("Title 2"));
        EXPECT_EQ(DownloadTag::map(rows[0]).tag, QStringLiteral("music"));
        // A prefix the result lacks leaves no NOT NULL column to read.
        EXPECT_THROW(Download::map(rows[0], QStringLiteral("c")), DatabaseException);
        // The bare labels come from t.* alone, which is not enough to fill a Download.
        EXPECT_THROW(Download::map(rows[0]), DatabaseException);
    }
}

TEST_F(ResultRowsTest, ChangingOneRowLeavesTheOtherRowsOfItsResultAlone)
{
    auto rows = db.select(QStringLiteral("SELECT * FROM downloads ORDER BY id"));
    ASSERT_EQ(rows.size(), 2u);
    // Mapping once before the change means that the later mapping of this row has to notice its
    // new contents, even if column positions were stored here.
    EXPECT_EQ(Download::map(rows[0]).title, QStringLiteral("Title 1"));
    rows[0].insert(QStringLiteral("title"), QStringLiteral("Changed"));
    // The first insert replaced a value under a label that was there; this one adds a label, so
    // only this row grows by one.
    rows[0].insert(QStringLiteral("extra"), qint64(7));
    EXPECT_EQ(Download::map(rows[0]).title, QStringLiteral("Changed"));
    EXPECT_EQ(rows[0].value(QStringLiteral("extra")), SqlValue(qint64(7)));
    EXPECT_EQ(rows[0].size(), rows[1].size() + 1);
    EXPECT_EQ(rows[1].find(QStringLiteral("extra")), nullptr);
    EXPECT_EQ(Download::map(rows[1]).title, QStringLiteral("Title 2"));
}

TEST_F(ResultRowsTest, ARepeatedStatementSeesFreshBindsSchemaAndLocks)
{
    // Answers 0 for a value and 1 for NULL. If the 1 bound in the first run were still there, the
    // second would answer 0.
    const QString isNullSql = QStringLiteral("SELECT ?1 IS NULL AS n");
    EXPECT_EQ(db.selectValue(isNullSql, {qint64(1)}), SqlValue(qint64(0)));
    EXPECT_EQ(db.selectValue(isNullSql, {SqlValue{}}), SqlValue(qint64(1))); // no bind left over from the last run

    // A failed run leaves the statement usable.
    const QString insertTag = QStringLiteral("INSERT INTO download_tags (download_id, tag) VALUES (?, 'x')");
    // By default SQLite does not enforce foreign keys until the connection turns them on. Without
    // this, the tag for download 99, which does not exist, would be accepted.
    db.executeScript(QStringLiteral("PRAGMA foreign_keys = ON"));
    EXPECT_THROW(db.execute(insertTag, {qint64(99)}), DatabaseException);
    EXPECT_EQ(db.execute(insertTag, {qint64(1)}), 1);

    // SQLite expands the * when it prepares the statement. After the ALTER the same text therefore
    // has to be prepared anew and its labels read again, or the new column would be missing.
    const QString all = QStringLiteral("SELECT * FROM download_tags");
    const auto before = db.select(all);
    db.executeScript(QStringLiteral("ALTER TABLE download_tags ADD COLUMN note TEXT DEFAULT 'n'"));
    const auto after = db.select(all);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after[0].size(), before[0].size() + 1);
    EXPECT_EQ(after[0].value(QStringLiteral("note")), SqlValue(QStringLiteral("n")));

    // A query stopped after its first row holds no lock that keeps another connection from writing.
    EXPECT_EQ(db.selectValue(QStringLiteral("SELECT id FROM downloads ORDER BY id")), SqlValue(qint64(1)));
    db.select(QStringLiteral("SELECT * FROM downloads"));
    // Outside WAL mode, a query left unfinished on the first connection would keep its shared
    // lock, and this connection could not commit its write.
    SqliteConnection other;
    other.open(env.path(QStringLiteral("rows.db")));
    EXPECT_NO_THROW(other.execute(QStringLiteral("UPDATE downloads SET title = 'from elsewhere'")));
    EXPECT_EQ(db.selectValue(QStringLiteral("SELECT title FROM downloads ORDER BY id")),
              SqlValue(QStringLiteral("from elsewhere")));
}

TEST_F(ResultRowsTest, ValuesThatDoNotMatchTheParametersFailTheStatementClearly)
{
    const QString insertTag = QStringLiteral("INSERT INTO download_tags (download_id, tag) VALUES (?1, ?2)");
    // The name goes into the failure messages, since all cases run through the same lines.
    struct Case {
        const char* name;
        SqliteConnection::Binds binds;
    };
    // SQLite itself treats a parameter without a value as NULL, so "too few" and "none" fail
    // clearly only if the number of values is checked. The last case has the right number, but its
    // 5000 characters exceed the limit of 4000 set below.
    const std::vector<Case> cases{
        {"too few", {qint64(1)}},
        {"none", {}},
        {"too many", {qint64(1), QStringLiteral("a"), QStringLiteral("b")}},
        {"longer than the connection's limit", {qint64(1), QString(5000, QLatin1Char('x'))}},
    };
    sqlite3_limit(db.handle(), SQLITE_LIMIT_LENGTH, 4000);
    const qint64 before = std::get<qint64>(db.selectValue(QStringLiteral("SELECT count(*) FROM download_tags")));
    for (const Case& k : cases) {
        try {
            db.execute(insertTag, k.binds);
            ADD_FAILURE() << k.name << ": accepted";
        } catch (const DatabaseException& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("INSERT INTO download_tags"))) << k.name;
            // The case with two values fails for its length, so its message need not speak of the
            // number of parameters.
            if (k.binds.size() != 2) {
                EXPECT_TRUE(e.message().contains(QStringLiteral("2 parameters")))
                    << k.name << ": " << e.message().toStdString();
            }
        }
    }
    EXPECT_EQ(std::get<qint64>(db.selectValue(QStringLiteral("SELECT count(*) FROM download_tags"))), before);
    EXPECT_EQ(db.execute(insertTag, {qint64(1), QStringLiteral("fine")}), 1) << "the statement stays usable";
}

} // namespace

namespace {

// One prepared statement: its SQL text and the heap memory SQLite reports for it.
struct KeptStatement {
    QString sql;
    qint64 bytes;
};

// Every statement the connection holds prepared once its runs are over: the ones it keeps.
std::vector<KeptStatement> keptStatements(sqlite3* handle)
{
    std::vector<KeptStatement> kept;
    // Passing nullptr gives the connection's first statement, and passing a statement gives the
    // one after it, until null ends the walk.
    for (sqlite3_stmt* s = sqlite3_next_stmt(handle, nullptr); s; s = sqlite3_next_stmt(handle, s))
        kept.push_back({QString::fromUtf8(sqlite3_sql(s)), sqlite3_stmt_status(s, SQLITE_STMTSTATUS_MEMUSED, 0)});
    return kept;
}

} // namespace

TEST_F(ResultRowsTest, KeptStatementsStayWithinTheirBudgetKeepTheRegularsAndNoSchemaChange)
{
    // Writes that carry big trigger programs, as the writes on the downloads table do.
    db.executeScript(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, a TEXT, b TEXT); CREATE TABLE log (x TEXT)"));
    QString body;
    // Each round adds two more terms to the trigger's expression. SQLite compiles the triggers
    // into the statement that fires them, so an UPDATE of t carries twelve such programs.
    for (int i = 0; i < 60; ++i)
        body += QStringLiteral(" || coalesce(NEW.a, '') || substr(OLD.b, %1, 3)").arg(i);
    // The first arg() fills both places of %1 with the trigger's number, and the second then puts
    // the body in for %2.
    for (int t = 0; t < 12; ++t)
        db.execute(QStringLiteral("CREATE TRIGGER trg_t_%1 AFTER UPDATE ON t BEGIN INSERT INTO log VALUES ('%1'%2); END")
                       .arg(t)
                       .arg(body));
    db.execute(QStringLiteral("CREATE INDEX idx_t_a ON t (a)"));
    constexpr int rows = 120;
    for (int id = 1; id <= rows; ++id)
        db.execute(QStringLiteral("INSERT INTO t (id, a, b) VALUES (?1, 'a', 'b')"), {qint64(id)});

    // The regulars run twice first, so they are the least recently used of all at the end.
    const QString page = QStringLiteral("SELECT * FROM t WHERE id > ?1 ORDER BY id LIMIT 10");
    const QString regularWrite = QStringLiteral("UPDATE t SET b = ?1 WHERE id = 1");
    // Two runs set these texts apart from those of the burst, which run once each. The last write
    // leaves b of row 1 at 'w1'.
    for (int run = 0; run < 2; ++run) {
        db.execute(regularWrite, {QStringLiteral("w%1").arg(run)});
        EXPECT_EQ(db.select(page, {qint64(0)}).size(), 10u);
    }
    // Then a burst of writes that each run once.
    for (int id = 1; id <= rows; ++id)
        db.execute(QStringLiteral("UPDATE t SET a = ?1 WHERE id = %1").arg(id), {QStringLiteral("v%1").arg(id)});

    const std::vector<KeptStatement> kept = keptStatements(db.handle());
    qint64 bytes = 0;
    qint64 onceBytes = 0;
    int once = 0;
    for (const KeptStatement& k : kept) {
        bytes += k.bytes;
        EXPECT_FALSE(k.sql.startsWith(QLatin1String("CREATE")) || k.sql.startsWith(QLatin1String("DROP"))) << qPrintable(k.sql);
        if (k.sql.startsWith(QLatin1String("UPDATE t SET a"))) {
            ++once;
            // Keeps the size of the last burst statement met. If none was kept it stays 0, and the
            // premise below fails instead of passing unnoticed.
            onceBytes = k.bytes;
        }
    }
    // The premise: the burst together would be far over the budget.
    ASSERT_GT(onceBytes * rows, SqliteConnection::kCachedStatementBytes);
    EXPECT_LE(bytes, SqliteConnection::kCachedStatementBytes);
    EXPECT_LT(once, rows);
    const auto holds = [&](const QString& sql) {
        return std::any_of(kept.begin(), kept.end(), [&](const KeptStatement& k) { return k.sql == sql; });
    };
    EXPECT_TRUE(holds(page));
    EXPECT_TRUE(holds(regularWrite));

    // What the statements did is whole, whichever of them were prepared anew.
    EXPECT_EQ(db.selectValue(QStringLiteral("SELECT count(*) FROM t WHERE a = 'v' || id")), SqlValue(qint64(rows)));
    EXPECT_EQ(db.selectValue(QStringLiteral("SELECT b FROM t WHERE id = 1")), SqlValue(QStringLiteral("w1")));
    // The triggers fire on the 120 writes of the burst and the 2 regular ones: 122 updates times
    // 12 triggers make 1464 log rows.
    EXPECT_EQ(db.selectValue(QStringLiteral("SELECT count(*) FROM log")), SqlValue(qint64((rows + 2) * 12)));
}
