/*
 * Checks the database layer's table definitions, row types and value sets against real SQLite
 * files and against fixed expected texts. Most of the database tests share a fixture that creates
 * the tables straight from their definitions, and one test runs the migrator on a second file
 * instead. Values travel from a companion through insertInto or updateWhere into SQLite, then come
 * back through a select and the row type's map. The tests at the end need no database: they look
 * at declared references, text and JSON forms, equality, hashing, row copies and the stored names
 * of download states.
 */
#include "core/database/playlist_execution_item_copy.h"
#include "core/database/queries/download_rows.h"
#include "core/database/schema_migrator.h"
#include "core/database/schema_tables.h"
#include "core/database/sqlite_connection.h"
#include "core/database/table_writes.h"
#include "features/downloads/domain/entities/download_status.h"
#include "features/youtube_playlist/domain/entities/playlist_execution_rows.h"

#include "database/expected_schema.h"
#include "support/temp_environment.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>

using namespace tarvo;
using namespace tarvo::db;

namespace {

QString text(const SqlValue& v) { return sqlValueDebugText(v); }

// Whole seconds, the same unit as the stored date-times, so that a column default can be compared
// with the clock without rounding.
qint64 nowSeconds() { return QDateTime::currentSecsSinceEpoch(); }

// A database made from the table definitions alone, on a real file, with foreign keys on.
class SchemaTest : public test::TempEnvTest {
protected:
    // Builds the schema afresh for each test that uses the fixture, so tests don't see one
    // another's rows. The migrator takes no part here: what these tests see comes from
    // createTableSql alone.
    void SetUp() override
    {
        db.open(env.path(QStringLiteral("schema.db")));
        db.executeScript(QStringLiteral("PRAGMA foreign_keys = ON"));
        // Tables are created in the order of allSchemaEntities. SQLite accepts a reference to a
        // table that doesn't exist yet, so the order matters for the comparison with the expected
        // list rather than for the foreign keys.
        for (const TableDef* t : schema::allSchemaEntities())
            db.executeScript(createTableSql(*t));
    }

    // Adds a download with only the values the insert demands and returns its id. Other columns
    // are left absent so that their SQL defaults apply. Calling it repeatedly with the same url is
    // fine, as url isn't unique.
    qint64 insertDownload(const QString& url = QStringLiteral("https://example.test/v"))
    {
        return insertInto(db, DownloadsCompanion{.url = url,
                                                 .filename = QStringLiteral("v.mp4"),
                                                 .savePath = QStringLiteral("/tmp"),
                                                 .status = toDbString(DownloadStatus::queued)});
    }

    // Reads one row back through the same map function the program uses. Row needs a static
    // table() and map(). The condition is pasted into the SQL as it stands, while its question
    // marks are filled from binds in order.
    template <class Row> Row readOne(const QString& where, const SqliteConnection::Binds& binds = {})
    {
        // Both placeholders are filled by a single arg call, so a percent sign followed by a digit
        // inside the condition isn't taken for a second placeholder.
        const auto rows = db.select(QStringLiteral("SELECT * FROM %1 WHERE %2").arg(Row::table().name(), where),
                                    binds);
        // A fatal ASSERT_EQ can't be used in a function that returns a value. A wrong row count is
        // recorded as a failure and the function carries on with the first row, so a condition
        // should match exactly one row.
        EXPECT_EQ(rows.size(), 1u);
        return Row::map(rows.at(0));
    }

    // Counts the rows that match a condition. The default condition 1 is true for every row, so
    // leaving it out counts the whole table. There are no binds here: a caller puts its values
    // into the condition text.
    qint64 count(const QString& table, const QString& where = QStringLiteral("1"))
    {
        // SQLite's count(*) gives an integer even for an empty table, so the variant holds a
        // qint64 here and std::get doesn't throw.
        return std::get<qint64>(db.selectValue(QStringLiteral("SELECT count(*) FROM %1 WHERE %2").arg(table, where)));
    }

    // The connection shared by a test and the helpers above. As a member of the derived class it
    // is destroyed before the members of TempEnvTest.
    SqliteConnection db;
};

// Compares what SQLite itself reports about the created tables with a separate description of
// them. A changed column, default, key or reference in the definitions fails here until the
// expected schema is changed as well.
TEST_F(SchemaTest, EveryTableHasExactlyTheDescribedColumnsKeysAndForeignKeys)
{
    const auto& expected = test::expectedTables();
    // Both sizes are asserted fatally because the loop uses one index for both lists. Adding a
    // table means raising the two numbers and extending the expected list.
    ASSERT_EQ(expected.size(), 26u);
    ASSERT_EQ(schema::allSchemaEntities().size(), 26u);
    for (size_t t = 0; t < expected.size(); ++t) {
        const auto& table = expected[t];
        const QString name = QString::fromLatin1(table.name);
        // Adds the table name, and further down the column name, to each failure message raised
        // within the scope. Without it a mismatch inside the loops wouldn't say where it belongs.
        SCOPED_TRACE(name.toStdString());
        // Compares by position, so two tables that trade places fail here even if each is defined
        // correctly.
        EXPECT_EQ(schema::allSchemaEntities()[t]->name(), name) << "creation order";

        const auto info = db.select(QStringLiteral("PRAGMA table_info('%1')").arg(name));
        ASSERT_EQ(info.size(), table.columns.size());
        for (size_t i = 0; i < info.size(); ++i) {
            const auto& c = table.columns[i];
            SCOPED_TRACE(c.name);
            EXPECT_EQ(text(info[i].value(QStringLiteral("name"))), QLatin1String(c.name));
            EXPECT_EQ(text(info[i].value(QStringLiteral("type"))), QLatin1String(c.type));
            EXPECT_EQ(std::get<qint64>(info[i].value(QStringLiteral("notnull"))), c.notNull);
            const SqlValue dflt = info[i].value(QStringLiteral("dflt_value"));
            // No default is compared as a null QString. Qt treats null and empty strings as equal,
            // so the expected side may use either form.
            EXPECT_EQ(isNull(dflt) ? QString() : text(dflt), QString::fromUtf8(c.dflt));
            // pk is 0 for a column outside the primary key, otherwise its place in the key counted
            // from 1. For the key (execution_id, video_id) the two columns give 1 and 2, so the
            // order within a composite key is checked too.
            EXPECT_EQ(std::get<qint64>(info[i].value(QStringLiteral("pk"))), c.pk);
        }

        const auto fks = db.select(QStringLiteral("PRAGMA foreign_key_list('%1')").arg(name));
        ASSERT_EQ(fks.size(), table.foreignKeys.size());
        for (const auto& e : table.foreignKeys) {
            const bool found = std::any_of(fks.begin(), fks.end(), [&](const ResultRow& r) {
                return text(r.value(QStringLiteral("from"))) == QLatin1String(e.from)
                       && text(r.value(QStringLiteral("table"))) == QLatin1String(e.table)
                       && text(r.value(QStringLiteral("to"))) == QLatin1String("id")
                       && text(r.value(QStringLiteral("on_delete"))) == QLatin1String(e.onDelete);
            });
            EXPECT_TRUE(found) << e.from << " -> " << e.table << " " << e.onDelete;
        }
    }
}

// Looks first at the generated SQL text, then provokes the constraints one at a time on live rows.
// The text checks pin clauses that table_info doesn't show, such as CHECK and UNIQUE.
TEST_F(SchemaTest, BooleansAndTableLevelConstraintsAreEnforced)
{
    // A two-column key has to be a clause of its own after the columns. The table's extra
    // constraint follows it, and endsWith makes sure nothing else comes after.
    const QString items = createTableSql(PlaylistExecutionItemRow::table());
    EXPECT_TRUE(items.endsWith(
        QStringLiteral(", PRIMARY KEY (\"execution_id\", \"video_id\"), UNIQUE (execution_id, position));")));
    // downloads gets no key clause at table level, whereas download_history_revisions gets one for
    // its single id, as checked below. The number of key columns alone therefore doesn't decide
    // the form.
    EXPECT_FALSE(createTableSql(Download::table()).contains(QStringLiteral(", PRIMARY KEY (")));
    // SQLite has no boolean type, so the CHECK limits the integer to 0 and 1. A CHECK that
    // evaluates to NULL passes in SQLite, so NOT NULL is still needed to keep NULL out.
    EXPECT_TRUE(createTableSql(Download::table())
                    .contains(QStringLiteral("\"is_vaulted\" INTEGER NOT NULL DEFAULT 0 CHECK (\"is_vaulted\" IN (0, 1))")));
    // CURRENT_TIMESTAMP is UTC text, strftime turns it into epoch seconds as text and the CAST
    // makes that an integer. For example, 2024-05-01 10:00:00 becomes 1714557600. The text must
    // match exactly, spaces included.
    EXPECT_TRUE(createTableSql(Download::table())
                    .contains(QStringLiteral("\"created_at\" INTEGER NOT NULL DEFAULT (CAST(strftime('%s', "
                                             "CURRENT_TIMESTAMP) AS INTEGER))")));
    // Together with the primary key, CHECK (id = 1) limits this table to one row: another id
    // breaks the CHECK and a repeated 1 breaks the key.
    EXPECT_TRUE(createTableSql(DownloadHistoryRevisionRow::table())
                    .endsWith(QStringLiteral(", PRIMARY KEY (\"id\"), CHECK (id = 1));")));

    // The updates below need an existing row, since an UPDATE that matches nothing checks no
    // constraint and wouldn't throw.
    const qint64 id = insertDownload();
    // Column names can't be bound, so they are pasted in, while the id is bound. The value 2 is
    // the smallest integer above the allowed pair.
    for (const char* column : {"is_watched", "is_vaulted", "history_visible"})
        EXPECT_THROW(db.execute(QStringLiteral("UPDATE downloads SET %1 = 2 WHERE id = ?").arg(QLatin1String(column)),
                                {id}),
                     DatabaseException)
            << column;
    // The id 2 breaks the CHECK even though the table may be empty, so the refusal doesn't depend
    // on an existing row.
    EXPECT_THROW(db.execute(QStringLiteral("INSERT INTO download_history_revisions (id) VALUES (2)")),
                 DatabaseException);
    // An operation may not name both a download and a collection. The next insert shows that
    // naming neither is refused too, and the accepted inserts in later tests name exactly one.
    EXPECT_THROW(db.execute(QStringLiteral("INSERT INTO library_file_operations (id, kind, phase, download_id, "
                                           "collection_id) VALUES ('o', 'k', 'prepared', 1, 'c')")),
                 DatabaseException);
    EXPECT_THROW(db.execute(QStringLiteral("INSERT INTO library_file_operations (id, kind, phase) VALUES ('o', "
                                           "'k', 'prepared')")),
                 DatabaseException);

    // Unique keys: media_item_id of downloads, handoff_id, command and job ids, discovered pairs.
    db.execute(QStringLiteral("UPDATE downloads SET media_item_id = 'm1' WHERE id = ?"), {id});
    // This row and the next both leave media_item_id NULL. SQLite treats NULLs in a UNIQUE column
    // as distinct, so only the attempt to reuse m1 collides.
    const qint64 other = insertDownload();
    insertDownload(); // a third row with a NULL media item id is fine
    EXPECT_THROW(db.execute(QStringLiteral("UPDATE downloads SET media_item_id = 'm1' WHERE id = ?"), {other}),
                 DatabaseException);
    // Gives each of the two downloads its own link. The third insert uses a new command id, c3, so
    // its refusal can only come from the repeated download id.
    insertInto(db, DownloadEngineLinksCompanion{.downloadId = id, .commandId = QStringLiteral("c1")});
    insertInto(db, DownloadEngineLinksCompanion{.downloadId = other, .commandId = QStringLiteral("c2")});
    EXPECT_THROW(insertInto(db, DownloadEngineLinksCompanion{.downloadId = id, .commandId = QStringLiteral("c3")}),
                 DatabaseException);
    // Both links start without an engine job id. The first may take j, and giving the same j to
    // the second link is what has to fail.
    db.execute(QStringLiteral("UPDATE download_engine_links SET engine_job_id = 'j' WHERE download_id = ?"), {id});
    EXPECT_THROW(
        db.execute(QStringLiteral("UPDATE download_engine_links SET engine_job_id = 'j' WHERE download_id = ?"), {other}),
        DatabaseException);
    // insertInto returns the new row's id, which the discovered item needs as its parent. With
    // foreign keys on, the channel has to exist first.
    const qint64 channel = insertInto(db, SubscribedChannelsCompanion{.channelId = QStringLiteral("UC1"),
                                                                      .channelName = QStringLiteral("One"),
                                                                      .webpageUrl = QStringLiteral("https://c")});
    // Kept in a variable so that exactly the same values can be sent twice. The repeated pair of
    // subscription and remote media id is what the second insert trips over.
    SubscriptionDiscoveredItemsCompanion item{.subscriptionId = channel,
                                              .remoteMediaId = QStringLiteral("v1"),
                                              .sourceUrl = QStringLiteral("https://v"),
                                              .title = QStringLiteral("t")};
    insertInto(db, item);
    // Written as try and catch rather than EXPECT_THROW because the error code matters too: a
    // failure for another reason, such as a bad statement, would carry a different code.
    try {
        insertInto(db, item);
        FAIL() << "duplicate discovered item accepted";
    } catch (const DatabaseException& e) {
        // SQLite's extended codes keep the general code in their low byte. A unique violation is
        // 2067, which is 8 * 256 + 19, so its primary code is 19.
        EXPECT_EQ(e.primaryCode(), 19); // SQLITE_CONSTRAINT
    }
}

// Inserts one row of many tables with little more than the required values and reads it back. This
// covers both the DEFAULT clauses and the mapping of untouched nullable columns to empty
// optionals.
TEST_F(SchemaTest, InsertsWithOnlyRequiredValuesTakeTheColumnDefaults)
{
    // Taken before the first insert, then used as the lower limit for creation times throughout
    // the test. Later rows are only compared with this limit, so a slow run doesn't break them.
    const qint64 before = nowSeconds();
    const qint64 id = insertDownload();
    const Download d = readOne<Download>(QStringLiteral("id = ?"), {id});
    // The upper limit for the first row. The SQL default and this clock both drop the fraction of
    // a second, so before <= created <= after holds even if a second ticks over during the insert.
    const qint64 after = nowSeconds();
    EXPECT_GT(d.id, 0);
    // The number columns that default to 0 are added up to keep the check short. A failure gives
    // the sum, not the column, so look at each of the five.
    EXPECT_EQ(d.totalBytes + d.downloadedBytes + d.speed + d.retryCount + d.priority, 0);
    EXPECT_EQ(d.platform, QStringLiteral("unknown"));
    EXPECT_EQ(d.downloadMethod, QStringLiteral("unknown"));
    // QString() equals an empty string in Qt comparisons, so this passes for an empty note from
    // the database.
    EXPECT_EQ(d.userNote, QString());
    EXPECT_EQ(d.sourceUrl, QString());
    EXPECT_FALSE(d.isWatched);
    EXPECT_FALSE(d.isVaulted);
    EXPECT_TRUE(d.historyVisible);
    // An optional counts as true when it holds a value, so the whole expression is false only if
    // every listed column came back as NULL.
    EXPECT_FALSE(d.thumbnail || d.title || d.scheduledAt || d.mediaItemId);
    for (const QDateTime& t : {d.createdAt, d.updatedAt}) {
        EXPECT_GE(t.toSecsSinceEpoch(), before);
        EXPECT_LE(t.toSecsSinceEpoch(), after);
    }

    // The session comes before its item because the item's execution_id refers to it. The id is a
    // text the caller supplies, so it has to be among the given values.
    insertInto(db, PlaylistExecutionSessionsCompanion{.id = QStringLiteral("e1"),
                                                      .sourceUrl = QStringLiteral("https://p"),
                                                      .title = QStringLiteral("P"),
                                                      .state = QStringLiteral("enumerating"),
                                                      .selectionMode = QStringLiteral("explicit"),
                                                      .defaultPresetJson = QStringLiteral("{}")});
    const auto s = readOne<PlaylistExecutionSessionRow>(QStringLiteral("id = 'e1'"));
    EXPECT_EQ(s.sourceKind, QStringLiteral("fixed_collection"));
    EXPECT_EQ(s.sourcePlatform, QStringLiteral("youtube"));
    EXPECT_EQ(s.historyProjection, QStringLiteral("group"));
    EXPECT_EQ(s.requestedAction, QStringLiteral("run"));
    EXPECT_EQ(s.controlIntent, QStringLiteral("run"));
    EXPECT_EQ(s.organizationState, QStringLiteral("pending"));
    EXPECT_EQ(s.acceptedItemCount + s.enumerationWarningCount, 0);
    EXPECT_FALSE(s.createFolder || s.createPlayerPlaylist);
    EXPECT_GE(s.createdAt.toSecsSinceEpoch(), before);

    // A position of 0 is a given value, not an absent one. Leaving position out would be refused,
    // as it is required.
    insertInto(db, PlaylistExecutionItemsCompanion{.executionId = QStringLiteral("e1"),
                                                   .videoId = QStringLiteral("v"),
                                                   .canonicalUrl = QStringLiteral("https://v"),
                                                   .position = 0,
                                                   .state = QStringLiteral("skeleton")});
    const auto i = readOne<PlaylistExecutionItemRow>(QStringLiteral("video_id = 'v'"));
    EXPECT_EQ(i.sourcePlatform, QStringLiteral("youtube"));
    EXPECT_EQ(i.attemptCount + i.abnormalDeathCount + i.consecutiveProbeFailures + i.consecutiveUnchangedProbeCount, 0);
    EXPECT_FALSE(i.downloadId || i.triggerKind || i.errorMessage);

    // The returned id serves twice: to read the channel back and as the parent of the discovered
    // item further down.
    const qint64 channel = insertInto(db, SubscribedChannelsCompanion{.channelId = QStringLiteral("UC1"),
                                                                      .channelName = QStringLiteral("One"),
                                                                      .webpageUrl = QStringLiteral("https://c")});
    const auto c = readOne<SubscribedChannel>(QStringLiteral("id = ?"), {channel});
    EXPECT_FALSE(c.hasNewVideos || c.isPaused);
    EXPECT_EQ(c.watchMode, QStringLiteral("notifyOnly"));
    EXPECT_EQ(c.autoDownloadLookbackHours, 24);
    EXPECT_EQ(c.consecutiveFailureCount, 0);
    EXPECT_GE(c.subscribedAt.toSecsSinceEpoch(), before);

    insertInto(db, SubscriptionDiscoveredItemsCompanion{.subscriptionId = channel,
                                                        .remoteMediaId = QStringLiteral("r"),
                                                        .sourceUrl = QStringLiteral("https://r"),
                                                        .title = QStringLiteral("R")});
    const auto di = readOne<SubscriptionDiscoveredItem>(QStringLiteral("remote_media_id = 'r'"));
    EXPECT_EQ(di.readState, QStringLiteral("unread"));
    EXPECT_EQ(di.admissionState, QStringLiteral("notRequested"));

    insertInto(db, BrowserIntentJournalEntriesCompanion{.intentId = QStringLiteral("i"),
                                                        .handoffId = QStringLiteral("h"),
                                                        .handoffVersion = 2,
                                                        .envelopeJson = QStringLiteral("{}"),
                                                        .state = QStringLiteral("processing")});
    const auto j = readOne<BrowserIntentJournalEntry>(QStringLiteral("intent_id = 'i'"));
    EXPECT_EQ(j.attempts, 1);
    EXPECT_GE(j.createdAt.toSecsSinceEpoch(), before);

    // Unlike the other tables here, conversion_jobs has no default for its creation time, so
    // createdAt has to be given even in a minimal insert.
    insertInto(db, ConversionJobsCompanion{.id = QStringLiteral("j"),
                                           .inputPath = QStringLiteral("/a.mp4"),
                                           .outputPath = QStringLiteral("/b.mp3"),
                                           .inputFilename = QStringLiteral("a.mp4"),
                                           .outputFilename = QStringLiteral("b.mp3"),
                                           .status = QStringLiteral("queued"),
                                           .configJson = QStringLiteral("{}"),
                                           .createdAt = QDateTime::currentDateTime()});
    const auto job = readOne<ConversionJob>(QStringLiteral("id = 'j'"));
    EXPECT_EQ(job.progress, 0.0);
    EXPECT_EQ(job.inputSize, 0);
    EXPECT_FALSE(job.outputSize || job.durationMs || job.downloadId);

    insertInto(db, VaultItemsCompanion{.id = QStringLiteral("vi"), .encryptedMetadata = QByteArray("\x01\x02", 2)});
    const auto vi = readOne<VaultItem>(QStringLiteral("id = 'vi'"));
    EXPECT_EQ(vi.status, QStringLiteral("active"));
    EXPECT_EQ(vi.totalSizeBytes + vi.objectCount, 0);
    EXPECT_FALSE(vi.lastOpenedAt);
    // No vault item x exists, yet the insert passes with foreign keys on: vault_item_id is a plain
    // value here, not an enforced reference.
    insertInto(db, VaultCapacityReservationsCompanion{.id = QStringLiteral("r"),
                                                      .commandId = QStringLiteral("c"),
                                                      .vaultItemId = QStringLiteral("x"),
                                                      .kind = QStringLiteral("move")});
    EXPECT_EQ(readOne<VaultCapacityReservation>(QStringLiteral("id = 'r'")).phase, QStringLiteral("reserved"));
    insertInto(db, LibraryFileOperationsCompanion{.id = QStringLiteral("o"),
                                                  .kind = QStringLiteral("moveDownload"),
                                                  .downloadId = 1,
                                                  .phase = QStringLiteral("prepared")});
    const auto op = readOne<LibraryFileOperationRow>(QStringLiteral("id = 'o'"));
    // Both defaults are evaluated within one INSERT, and SQLite keeps the current time fixed
    // during a single statement step. The two columns can't fall into different seconds.
    EXPECT_EQ(op.createdAt, op.updatedAt);
    EXPECT_FALSE(op.collectionId || op.oldPath);
}

// Incomplete values are to be refused with a readable message before SQLite gets to see them. The
// message names all faulty fields at once, in column order and by member name, for example
// savePath and not save_path.
TEST_F(SchemaTest, IntegrityCheckReportsMissingAndNullValuesInColumnOrder)
{
    // One refused write: the call itself, run later by the loop, and the message lines expected
    // after the heading.
    struct Case {
        std::function<void()> write;
        QStringList expectedLines;
    };
    // The two texts tell the cases apart: a value that wasn't given at all, and a value that was
    // given as NULL where the column doesn't allow it.
    const QString required = QStringLiteral("This value was required, but isn't present");
    const QString notNullable =
        QStringLiteral("This column is not nullable and doesn't have a default value. Null fields thus can't be inserted.");
    // The lambdas capture the fixture by reference and do nothing until the loop calls them. The
    // first case gives only platform, which has a default, so the four required columns of
    // downloads are reported and platform isn't.
    const std::vector<Case> cases{
        {[&] { insertInto(db, DownloadsCompanion{.platform = QStringLiteral("youtube")}); },
         {QStringLiteral("• url: ") + required, QStringLiteral("• filename: ") + required,
          QStringLiteral("• savePath: ") + required, QStringLiteral("• status: ") + required}},
        {[&] { insertInto(db, ConversionJobsCompanion{.id = QStringLiteral("j")}); },
         {QStringLiteral("• inputPath: ") + required, QStringLiteral("• outputPath: ") + required,
          QStringLiteral("• inputFilename: ") + required, QStringLiteral("• outputFilename: ") + required,
          QStringLiteral("• status: ") + required, QStringLiteral("• configJson: ") + required,
          QStringLiteral("• createdAt: ") + required}},
        {[&] { insertInto(db, DownloadEngineLinksCompanion{.downloadId = 1}); },
         {QStringLiteral("• commandId: ") + required}},
        {[&] { insertInto(db, LibraryFileOperationsCompanion{.id = QStringLiteral("o"), .kind = QStringLiteral("k"),
                                                             .downloadId = 1}); },
         {QStringLiteral("• phase: ") + required}},
        // A present null for a NOT NULL column (a companion's type cannot hold one; a raw value set can).
        {[&] {
             // Calls the check directly with a raw map. With true as the last argument, as for an
             // insert, the absent columns are reported along with the null status, and the lines
             // still follow column order.
             validateIntegrity(Download::table(), {{QStringLiteral("status"), SqlValue{}}},
                               QStringLiteral("DownloadsCompanion(...)"), true);
         },
         {QStringLiteral("• url: ") + required, QStringLiteral("• filename: ") + required,
          QStringLiteral("• savePath: ") + required, QStringLiteral("• status: ") + notNullable}},
        {[&] {
             // The same map with false, as for an update: absent columns simply stay unchanged, so
             // only the null status is reported.
             validateIntegrity(Download::table(), {{QStringLiteral("status"), SqlValue{}}},
                               QStringLiteral("DownloadsCompanion(...)"), false);
         },
         {QStringLiteral("• status: ") + notNullable}},
    };
    // Every table's own required values, each reported when absent and nothing else.
    auto missing = [&](std::initializer_list<const char*> fields) {
        // Builds the lines in the order of the names passed in. missing({"id"}) gives a single
        // line, a bullet with id followed by the text for an absent value.
        QStringList lines;
        for (const char* f : fields)
            lines << QStringLiteral("• ") + QLatin1String(f) + QStringLiteral(": ") + required;
        return lines;
    };
    // Empty companions show which columns a caller has to supply. Columns that are nullable,
    // generated or have a default don't appear: media_tags reports mediaItemId and tag but not
    // createdAt. A new required column has to be added to the list of its table.
    const std::vector<Case> emptyInserts{
        {[&] { insertInto(db, SubscribedChannelsCompanion{}); }, missing({"channelId", "channelName", "webpageUrl"})},
        {[&] { insertInto(db, SubscriptionDiscoveredItemsCompanion{}); },
         missing({"subscriptionId", "remoteMediaId", "sourceUrl", "title"})},
        {[&] { insertInto(db, DownloadTagsCompanion{}); }, missing({"downloadId", "tag"})},
        {[&] { insertInto(db, PlaylistExecutionSessionsCompanion{}); },
         missing({"id", "sourceUrl", "title", "state", "selectionMode", "defaultPresetJson"})},
        {[&] { insertInto(db, PlaylistExecutionItemsCompanion{}); },
         missing({"executionId", "videoId", "canonicalUrl", "position", "state"})},
        {[&] { insertInto(db, BrowserIntentJournalEntriesCompanion{}); },
         missing({"intentId", "handoffId", "handoffVersion", "envelopeJson", "state"})},
        {[&] { insertInto(db, MediaItemsCompanion{}); }, missing({"id"})},
        {[&] { insertInto(db, PhysicalAssetsCompanion{}); }, missing({"id", "mediaItemId", "path", "filename"})},
        {[&] { insertInto(db, MediaAnnotationsCompanion{}); }, missing({"mediaItemId"})},
        {[&] { insertInto(db, MediaTagsCompanion{}); }, missing({"mediaItemId", "tag"})},
        {[&] { insertInto(db, LibraryMediaMetadataCompanion{}); },
         missing({"mediaItemId", "normalizedPath", "sizeBytes", "modifiedMillis", "mediaType"})},
        {[&] { insertInto(db, LibraryCollectionsCompanion{}); }, missing({"id", "name", "nameKey"})},
        {[&] { insertInto(db, LibraryCollectionAssignmentsCompanion{}); }, missing({"mediaItemId", "collectionId"})},
        {[&] { insertInto(db, LibraryFileOperationsCompanion{}); }, missing({"id", "kind", "phase"})},
        {[&] { insertInto(db, UserPlaylistsCompanion{}); }, missing({"id", "title"})},
        {[&] { insertInto(db, UserPlaylistItemsCompanion{}); }, missing({"playlistId", "mediaItemId", "position"})},
    };
    // Both groups go into one list so that the same loop judges them by the same rules.
    std::vector<Case> all = cases;
    all.insert(all.end(), emptyInserts.begin(), emptyInserts.end());
    for (const auto& c : all) {
        try {
            c.write();
            // Non-fatal, so one accepted write doesn't hide the results of the remaining cases.
            // The expected lines tell which case it was.
            ADD_FAILURE() << "write passed: " << c.expectedLines.join(QLatin1Char('|')).toStdString();
        } catch (const DatabaseException& e) {
            // The kind tells a refusal by the value check from one by SQLite. A NOT NULL failure
            // in the database would also throw a DatabaseException, but it isn't what this test
            // wants.
            EXPECT_EQ(e.kind(), DatabaseException::Kind::InvalidData) << e.message().toStdString();
            QStringList lines = e.message().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            // takeFirst must not be called on an empty list, so an empty message ends the test
            // here.
            ASSERT_FALSE(lines.isEmpty());
            // Checks the heading and removes it in one step. What remains must be equal to the
            // expected lines, so an additional, missing or reordered line fails.
            EXPECT_TRUE(lines.takeFirst().startsWith(QStringLiteral("Sorry, ")));
            EXPECT_EQ(lines, c.expectedLines);
        }
    }
    // The first write in this test that gets through. The updates below have no real condition and
    // still report one changed row, which also shows that the refused writes left nothing behind.
    insertDownload();

    // The same incomplete value set passes as an update; an empty one sends nothing.
    EXPECT_EQ(updateWhere(db, DownloadsCompanion{.title = QStringLiteral("T")}, QStringLiteral("1")), 1);
    // A return of 0 here comes from having no columns to set, not from having no matching row: the
    // same condition matched one row just before.
    EXPECT_EQ(updateWhere(db, DownloadsCompanion{}, QStringLiteral("1")), 0);
    // A present null of a nullable column is written as NULL.
    EXPECT_EQ(updateWhere(db, DownloadsCompanion{.title = std::nullopt}, QStringLiteral("1")), 1);
    // The title was T after the first update. Reading NULL now shows that std::nullopt was taken
    // as a given null rather than as an absent value, which would have left T in place.
    EXPECT_TRUE(isNull(db.selectValue(QStringLiteral("SELECT title FROM downloads"))));
}

// Feeds hand-made and altered rows to the map functions, to reach values the tables' own
// constraints wouldn't let in, then checks what happens to times on their way into the database
// and out to JSON.
TEST_F(SchemaTest, RowMappingReadsStoredValuesByTheColumnRules)
{
    // The labels carry the prefix d, as a query joining several tables would label them. map with
    // the prefix d looks each column up as d. plus its name.
    ResultRow row;
    row.insert(QStringLiteral("d.id"), qint64(3));
    row.insert(QStringLiteral("d.download_id"), 12.9); // a real is truncated
    row.insert(QStringLiteral("d.tag"), QStringLiteral("music"));
    row.insert(QStringLiteral("d.created_at"), QStringLiteral("1714557600")); // text is parsed
    const DownloadTag tag = DownloadTag::map(row, QStringLiteral("d"));
    // The real 12.9 becomes 12: the fraction is cut off, not rounded to 13.
    EXPECT_EQ(tag.downloadId, 12);
    // The text of digits was read as epoch seconds, so a time stored as text still maps. Text that
    // isn't a number is refused, as the loop below shows.
    EXPECT_EQ(tag.createdAt.toSecsSinceEpoch(), 1714557600);
    EXPECT_EQ(tag.createdAt.timeSpec(), Qt::LocalTime);
    // The bare label does not serve a prefixed lookup.
    EXPECT_THROW(DownloadTag::map(row), DatabaseException);

    // Names one column and the unusable value that takes the place of its good one.
    struct Bad {
        const char* column;
        SqlValue value;
    };
    for (const Bad& bad : {Bad{"tag", SqlValue{}}, Bad{"download_id", QStringLiteral("twelve")}}) {
        // Starts from a complete valid row each time, so the single replaced column is the only
        // possible cause of the exception.
        ResultRow r;
        r.insert(QStringLiteral("id"), qint64(1));
        r.insert(QStringLiteral("download_id"), qint64(1));
        r.insert(QStringLiteral("tag"), QStringLiteral("t"));
        r.insert(QStringLiteral("created_at"), qint64(0));
        // Replaces the value stored under the same label above. The two cases are a NULL in a
        // column that requires a value and a text that doesn't parse as an integer.
        r.insert(QLatin1String(bad.column), bad.value);
        EXPECT_THROW(DownloadTag::map(r), DatabaseException) << bad.column;
    }

    const qint64 id = insertDownload();
    db.execute(QStringLiteral("UPDATE downloads SET is_watched = 1 WHERE id = ?"), {id});
    const auto stored = db.select(QStringLiteral("SELECT *, 2 AS is_vaulted FROM downloads"));
    ResultRow twoAsTrue = stored.at(0);
    // The CHECK keeps 2 out of the table, so the value is placed in the row by hand. This also
    // settles which of the two columns labelled is_vaulted in the query counts. Mapping accepts a
    // nonzero number as true.
    twoAsTrue.insert(QStringLiteral("is_vaulted"), qint64(2));
    EXPECT_TRUE(Download::map(twoAsTrue).isVaulted);
    // A fresh copy of the stored row, so the changed is_vaulted above has no part in this failure.
    ResultRow nullStatus = stored.at(0);
    nullStatus.insert(QStringLiteral("status"), SqlValue{});
    EXPECT_THROW(Download::map(nullStatus), DatabaseException);

    // Date-times lose their sub-second part; JSON then shows whole seconds in milliseconds.
    struct TimeCase {
        // The time handed to the update, in milliseconds since the epoch.
        qint64 writtenMs;
        // The whole seconds expected in the column afterwards.
        qint64 stored;
    };
    // The cut goes towards zero: 1999 ms gives 1, and -1500 ms gives -1 where rounding down would
    // give -2. The third case drops 123 ms from a present-day time.
    for (const TimeCase& c : {TimeCase{1999, 1}, TimeCase{-1500, -1}, TimeCase{1714557600123, 1714557600}}) {
        DownloadsCompanion update{.scheduledAt = QDateTime::fromMSecsSinceEpoch(c.writtenMs)};
        updateWhere(db, update, QStringLiteral("id = ?"), {id});
        EXPECT_EQ(std::get<qint64>(db.selectValue(QStringLiteral("SELECT scheduled_at FROM downloads"))), c.stored);
        const Download d = readOne<Download>(QStringLiteral("id = ?"), {id});
        // JSON uses milliseconds while the column holds seconds, so a stored -1 appears as -1000
        // and the lost half second doesn't come back.
        EXPECT_EQ(d.toJson().value(QStringLiteral("scheduledAt")).toInteger(), c.stored * 1000);
    }
    // This record never went through the database, so its milliseconds survive in JSON. The
    // fraction is lost when a value is written, not when it is converted to JSON.
    EXPECT_EQ(DownloadTag{.createdAt = QDateTime::fromMSecsSinceEpoch(-1500)}.toJson().value(QStringLiteral("createdAt")).toInteger(),
              -1500);
}

// Links one download to many dependent tables, deletes the parents step by step and counts what is
// left. The expected result depends on each table's delete action, so the order of the deletes
// matters.
TEST_F(SchemaTest, DeletesFollowTheForeignKeyRules)
{
    // The shared parent. Its id is put into each dependent row below, so a single delete exercises
    // all of these references.
    const qint64 d = insertDownload();
    // The parents are inserted before the rows that name them, because an enforced foreign key
    // refuses a reference to a missing row. Collection c2 is a child of c, which the RESTRICT
    // check needs later.
    db.execute(QStringLiteral("INSERT INTO media_items (id) VALUES ('m')"));
    db.execute(QStringLiteral("INSERT INTO user_playlists (id, title) VALUES ('p', 'P')"));
    db.execute(QStringLiteral("INSERT INTO library_collections (id, name, name_key) VALUES ('c', 'C', 'c')"));
    db.execute(QStringLiteral("INSERT INTO library_collections (id, parent_id, name, name_key) VALUES ('c2', 'c', 'D', 'd')"));
    // The tag, the engine link and the capacity reservation can't outlive their download: these
    // three rows are expected to vanish with it.
    insertInto(db, DownloadTagsCompanion{.downloadId = d, .tag = QStringLiteral("music")});
    insertInto(db, DownloadEngineLinksCompanion{.downloadId = d, .commandId = QStringLiteral("cmd")});
    insertInto(db, VaultCapacityReservationsCompanion{.id = QStringLiteral("r"), .commandId = QStringLiteral("c"),
                                                      .vaultItemId = QStringLiteral("x"), .downloadId = d,
                                                      .kind = QStringLiteral("move")});
    const qint64 channel = insertInto(db, SubscribedChannelsCompanion{.channelId = QStringLiteral("UC"),
                                                                      .channelName = QStringLiteral("n"),
                                                                      .webpageUrl = QStringLiteral("w")});
    // The first of the rows that should survive the delete of the download with an empty
    // download_id. It also hangs on the channel, whose own delete removes it later.
    insertInto(db, SubscriptionDiscoveredItemsCompanion{.subscriptionId = channel, .remoteMediaId = QStringLiteral("r"),
                                                        .sourceUrl = QStringLiteral("s"), .title = QStringLiteral("t"),
                                                        .downloadId = d});
    insertInto(db, PlaylistExecutionSessionsCompanion{.id = QStringLiteral("e"), .sourceUrl = QStringLiteral("s"),
                                                      .title = QStringLiteral("t"), .state = QStringLiteral("active"),
                                                      .selectionMode = QStringLiteral("explicit"),
                                                      .defaultPresetJson = QStringLiteral("{}")});
    // The item names the download twice: in download_id, which is a real reference, and inside a
    // JSON text, which SQLite doesn't know as one. Only the first changes when the download goes.
    insertInto(db, PlaylistExecutionItemsCompanion{.executionId = QStringLiteral("e"), .videoId = QStringLiteral("v"),
                                                   .canonicalUrl = QStringLiteral("u"), .position = 0,
                                                   .state = QStringLiteral("queued"), .downloadId = d,
                                                   .downloadIdsJson = QStringLiteral("[1]")});
    insertInto(db, BrowserIntentJournalEntriesCompanion{.intentId = QStringLiteral("i"), .handoffId = QStringLiteral("h"),
                                                        .handoffVersion = 1, .envelopeJson = QStringLiteral("{}"),
                                                        .state = QStringLiteral("queued"), .downloadId = d});
    insertInto(db, UserPlaylistItemsCompanion{.playlistId = QStringLiteral("p"), .mediaItemId = QStringLiteral("m"),
                                              .downloadId = d, .position = 0});
    insertInto(db, LibraryCollectionAssignmentsCompanion{.mediaItemId = QStringLiteral("m"), .downloadId = d,
                                                         .collectionId = QStringLiteral("c2")});
    insertInto(db, VaultItemsCompanion{.id = QStringLiteral("v"), .downloadId = d, .encryptedMetadata = QByteArray("x")});
    // A conversion job stores the download id without a foreign key, so it serves as the
    // counterexample to the rows above.
    insertInto(db, ConversionJobsCompanion{.id = QStringLiteral("j"), .inputPath = QStringLiteral("a"),
                                           .outputPath = QStringLiteral("b"), .inputFilename = QStringLiteral("a"),
                                           .outputFilename = QStringLiteral("b"), .status = QStringLiteral("queued"),
                                           .configJson = QStringLiteral("{}"), .downloadId = d,
                                           .createdAt = QDateTime::currentDateTime()});
    // A reference to a missing parent is refused.
    EXPECT_THROW(insertInto(db, DownloadTagsCompanion{.downloadId = 999, .tag = QStringLiteral("x")}), DatabaseException);

    // One statement sets off the cascades and the SET NULL actions together. The checks that
    // follow group the tables by what should have happened to them.
    db.execute(QStringLiteral("DELETE FROM downloads WHERE id = ?"), {d});
    for (const char* table : {"download_tags", "download_engine_links", "vault_capacity_reservations"})
        EXPECT_EQ(count(QLatin1String(table)), 0) << table;
    // SET NULL keeps the row. Counting the rows whose download_id is NULL proves both that the row
    // is still there and that its link was cleared.
    for (const char* table : {"subscription_discovered_items", "playlist_execution_items",
                              "browser_intent_journal_entries", "user_playlist_items",
                              "library_collection_assignments", "vault_items"})
        EXPECT_EQ(count(QLatin1String(table), QStringLiteral("download_id IS NULL")), 1) << table;
    EXPECT_EQ(count(QStringLiteral("playlist_execution_items"), QStringLiteral("download_ids_json = '[1]'")), 1);
    // The job still holds the id of a download that no longer exists. The id is formatted into the
    // condition because count takes no binds.
    EXPECT_EQ(count(QStringLiteral("conversion_jobs"), QStringLiteral("download_id = %1").arg(d)), 1);

    // RESTRICT: a collection with a child cannot go; a childless one takes its assignments along.
    EXPECT_THROW(db.execute(QStringLiteral("DELETE FROM library_collections WHERE id = 'c'")), DatabaseException);
    // Has no children, so RESTRICT doesn't apply. The assignment had lost its download earlier but
    // was still bound to this collection.
    db.execute(QStringLiteral("DELETE FROM library_collections WHERE id = 'c2'"));
    EXPECT_EQ(count(QStringLiteral("library_collection_assignments")), 0);

    // The items lost their download link earlier but were still owned by the session. Ownership
    // through CASCADE and the loose link through SET NULL work independently on the same row.
    db.execute(QStringLiteral("DELETE FROM playlist_execution_sessions"));
    EXPECT_EQ(count(QStringLiteral("playlist_execution_items")), 0);
    db.execute(QStringLiteral("DELETE FROM subscribed_channels"));
    EXPECT_EQ(count(QStringLiteral("subscription_discovered_items")), 0);
    // Adds the remaining dependents of media item m. The playlist item from the start of the test
    // is still there and has to go with them.
    db.execute(QStringLiteral("INSERT INTO physical_assets (id, media_item_id, path, filename) VALUES ('a', 'm', '/', 'f')"));
    db.execute(QStringLiteral("INSERT INTO media_annotations (media_item_id, note) VALUES ('m', 'n')"));
    db.execute(QStringLiteral("INSERT INTO media_tags (media_item_id, tag) VALUES ('m', 't')"));
    db.execute(QStringLiteral("DELETE FROM media_items"));
    for (const char* table : {"physical_assets", "media_annotations", "media_tags", "user_playlist_items"})
        EXPECT_EQ(count(QLatin1String(table)), 0) << table;
    db.execute(QStringLiteral("DELETE FROM vault_items"));
    EXPECT_EQ(count(QStringLiteral("vault_items")), 0);
}

// The edge cases of each table on a file the migrator made, so the indexes and triggers it adds
// beside the table definitions take part. Each step runs in order on the same file; a step is
// either refused by SQLite's constraints or followed by a query whose text answer is given.
TEST_F(SchemaTest, EachTablesConstraintsDefaultsAndReferencesHoldOnAMigratedFile)
{
    // A second connection on its own file, because SetUp has already created tables in schema.db.
    // The fixture's db takes no part in the steps.
    SqliteConnection m;
    m.open(env.path(QStringLiteral("migrated.db")));
    SchemaMigrator(m).migrate();
    // One step of the running story. sql may hold several statements parted by semicolons. A
    // successful step needs a check that returns a single value, while a refused step leaves both
    // check and expected null.
    struct Step {
        // Shown with each failure of the step, as the only hint which of the many entries it was.
        const char* what;
        const char* sql;
        const char* check; // nullptr: the statement is refused
        // The check's answer as one text, often several columns joined. After download 12 is
        // deleted, queuednullnull[12,15,0]1200 reads as: journal state queued with a null link,
        // playlist item with a null link and the untouched list, conversion job still at 12, 0
        // engine links and 0 tags.
        const char* expected;
    };
    // COALESCE(..., 'nulls') gives nulls only if every listed column is NULL. The first answer,
    // 00notifyOnly240nulls1, is two flags of 0, the mode, 24 hours, 0 failures, nulls, and 1 for a
    // time no more than 5 seconds old. Later steps use rows of earlier ones, such as downloads 12
    // and 13 or media item m1, so inserting, moving or removing a step can change the counts
    // expected after it.
    const Step steps[] = {
        // Followed sources and what their checks found.
        {"source with the three required values", "INSERT INTO subscribed_channels (channel_id, channel_name, webpage_url) VALUES ('UC1', 'One', 'https://c/1')",
         "SELECT has_new_videos || is_paused || watch_mode || auto_download_lookback_hours || consecutive_failure_count || "
         "COALESCE(channel_handle, thumbnail, subscriber_count, video_count, description, last_checked, latest_video_id, "
         "latest_video_title, latest_video_date, auto_download_options_json, auto_download_enabled_at, "
         "last_successful_check, next_check_at, last_check_error_code, 'nulls') || (subscribed_at >= strftime('%s', 'now') - 5) "
         "FROM subscribed_channels WHERE channel_id = 'UC1'",
         "00notifyOnly240nulls1"},
        {"a source followed twice", "INSERT INTO subscribed_channels (channel_id, channel_name, webpage_url) VALUES ('UC1', 'Again', 'https://c/1')", nullptr, nullptr},
        {"second source", "INSERT INTO subscribed_channels (channel_id, channel_name, webpage_url) VALUES ('tiktok:2', 'Two', 'https://c/2')",
         "SELECT count(*) FROM subscribed_channels", "2"},
        {"item with the four required values", "INSERT INTO subscription_discovered_items (subscription_id, remote_media_id, source_url, title) SELECT id, 'v1', 'https://v/1', 'T' FROM subscribed_channels WHERE channel_id = 'UC1'",
         "SELECT read_state || admission_state || (discovered_at = updated_at) || COALESCE(thumbnail_url, published_at, seen_at, in_app_notified_at, os_notified_at, download_id, last_admission_error_code, 'nulls') FROM subscription_discovered_items",
         "unreadnotRequested1nulls"},
        {"the same item twice under one source", "INSERT INTO subscription_discovered_items (subscription_id, remote_media_id, source_url, title) SELECT id, 'v1', 'https://v/1', 'T' FROM subscribed_channels WHERE channel_id = 'UC1'", nullptr, nullptr},
        {"the same item under another source", "INSERT INTO subscription_discovered_items (subscription_id, remote_media_id, source_url, title) SELECT id, 'v1', 'https://v/1', 'T' FROM subscribed_channels WHERE channel_id = 'tiktok:2'",
         "SELECT count(*) FROM subscription_discovered_items", "2"},
        {"an item of no source", "INSERT INTO subscription_discovered_items (subscription_id, remote_media_id, source_url, title) VALUES (999, 'v9', 'https://v/9', 'T')", nullptr, nullptr},
        {"unfollowing takes the items along", "DELETE FROM subscribed_channels WHERE channel_id = 'tiktok:2'",
         "SELECT count(*) FROM subscription_discovered_items", "1"},

        // Downloads, their tags, engine links and the settings pairs.
        {"visible download", "INSERT INTO downloads (id, url, filename, save_path, status) VALUES (12, 'u', 'f.mp4', '/d', 'queued')",
         "SELECT membership || ',' || lifecycle || ',' || metadata FROM download_history_revisions", "1,0,0"},
        {"hidden download", "INSERT INTO downloads (id, url, filename, save_path, status, history_visible) VALUES (13, 'u', 'g.mp4', '/d', 'queued', 0)",
         "SELECT membership || ',' || lifecycle || ',' || metadata FROM download_history_revisions", "1,0,0"},
        {"tag of the hidden download", "INSERT INTO download_tags (download_id, tag) VALUES (13, 'a')",
         "SELECT membership || ',' || lifecycle || ',' || metadata FROM download_history_revisions", "1,0,0"},
        {"a tag twice on one download", "INSERT INTO download_tags (download_id, tag) VALUES (12, 'a'), (12, 'a')",
         "SELECT membership || ',' || lifecycle || ',' || metadata FROM download_history_revisions", "1,0,2"},
        {"hiding the visible download", "UPDATE downloads SET history_visible = 0 WHERE id = 12",
         "SELECT membership || ',' || lifecycle || ',' || metadata FROM download_history_revisions", "2,0,2"},
        {"a second revision row", "INSERT INTO download_history_revisions (id) VALUES (1)", nullptr, nullptr},
        {"engine link with its two given values", "INSERT INTO download_engine_links (download_id, command_id) VALUES (12, 'c1')",
         "SELECT COALESCE(engine_job_id, 'null') || engine_revision || last_event_sequence || (bound_at = updated_at) FROM download_engine_links", "null001"},
        {"a second link of one download", "INSERT INTO download_engine_links (download_id, command_id) VALUES (12, 'c2')", nullptr, nullptr},
        {"a settings key written again", "INSERT INTO app_settings (key, value) VALUES ('k', 'a') ON CONFLICT (key) DO UPDATE SET value = excluded.value; "
                                          "INSERT INTO app_settings (key, value) VALUES ('k', 'b') ON CONFLICT (key) DO UPDATE SET value = excluded.value",
         "SELECT group_concat(value) FROM app_settings", "b"},

        // Executions and their items.
        {"execution with the six required values", "INSERT INTO playlist_execution_sessions (id, source_url, title, state, selection_mode, default_preset_json, submission_id) VALUES ('e1', 'u', 't', 'preparing', 'explicit', '{}', 's1')",
         "SELECT COALESCE(terminal_at, runtime_owner_id, error_summary, notification_state_json, 'nulls') FROM playlist_execution_sessions", "nulls"},
        {"a submission id held by another execution", "INSERT INTO playlist_execution_sessions (id, source_url, title, state, selection_mode, default_preset_json, submission_id) VALUES ('e2', 'u', 't', 'preparing', 'explicit', '{}', 's1')", nullptr, nullptr},
        {"executions without a submission id", "INSERT INTO playlist_execution_sessions (id, source_url, title, state, selection_mode, default_preset_json) VALUES ('e2', 'u', 't', 'preparing', 'explicit', '{}'), ('e3', 'u', 't', 'preparing', 'explicit', '{}')",
         "SELECT count(*) FROM playlist_execution_sessions", "3"},
        {"create_folder of 2", "UPDATE playlist_execution_sessions SET create_folder = 2 WHERE id = 'e1'", nullptr, nullptr},
        {"create_player_playlist of 2", "UPDATE playlist_execution_sessions SET create_player_playlist = 2 WHERE id = 'e1'", nullptr, nullptr},
        {"item with the five required values", "INSERT INTO playlist_execution_items (execution_id, video_id, canonical_url, position, state, download_id, download_ids_json) VALUES ('e1', 'v', 'https://v', 0, 'queued', 12, '[12,15,0]')",
         "SELECT COALESCE(canonical_media_id, raw_url, title, author, thumbnail, flat_metadata_json, requested_preset_json, runtime_owner_id, runtime_attempt_id, runtime_claimed_at, "
         "trigger_kind, live_status, scheduled_start_at, next_probe_at, last_probe_at, probe_lease_owner_id, probe_lease_expires_at, watch_deadline_at, archive_deadline_at, "
         "archive_fallback_state, error_message, 'nulls') FROM playlist_execution_items", "nulls"},
        {"an item of no execution", "INSERT INTO playlist_execution_items (execution_id, video_id, canonical_url, position, state) VALUES ('nope', 'v', 'https://v', 0, 'skeleton')", nullptr, nullptr},
        {"the same media twice in one execution", "INSERT INTO playlist_execution_items (execution_id, video_id, canonical_url, position, state) VALUES ('e1', 'v', 'https://v', 1, 'skeleton')", nullptr, nullptr},
        {"the same media in another execution", "INSERT INTO playlist_execution_items (execution_id, video_id, canonical_url, position, state) VALUES ('e2', 'v', 'https://v', 0, 'skeleton')",
         "SELECT count(*) FROM playlist_execution_items", "2"},

        // The journal of browser hand-offs.
        {"journal entry with the five required values", "INSERT INTO browser_intent_journal_entries (intent_id, handoff_id, handoff_version, envelope_json, state, download_id) VALUES ('i1', 'h1', 2, '{}', 'queued', 12)",
         "SELECT attempts || COALESCE(last_error, 'null') || (created_at = updated_at) FROM browser_intent_journal_entries", "1null1"},
        {"another intent under a known hand-off", "INSERT INTO browser_intent_journal_entries (intent_id, handoff_id, handoff_version, envelope_json, state) VALUES ('i2', 'h1', 2, '{}', 'processing')", nullptr, nullptr},
        {"a known intent again", "INSERT INTO browser_intent_journal_entries (intent_id, handoff_id, handoff_version, envelope_json, state) VALUES ('i1', 'h2', 2, '{}', 'processing')", nullptr, nullptr},
        {"conversion job of the download", "INSERT INTO conversion_jobs (id, input_path, output_path, input_filename, output_filename, status, config_json, download_id, created_at) VALUES ('j', '/d/f.mp4', '/d/f.mp3', 'f.mp4', 'f.mp3', 'completed', '{}', 12, 1)",
         "SELECT progress || ',' || input_size || COALESCE(output_size, duration_ms, preset_name, error_message, started_at, completed_at, 'nulls') FROM conversion_jobs", "0.0,0nulls"},
        {"deleting the download", "DELETE FROM downloads WHERE id = 12",
         "SELECT (SELECT state || COALESCE(download_id, 'null') FROM browser_intent_journal_entries) || (SELECT COALESCE(download_id, 'null') || download_ids_json FROM playlist_execution_items WHERE execution_id = 'e1') || "
         "(SELECT download_id FROM conversion_jobs) || (SELECT count(*) FROM download_engine_links) || (SELECT count(*) FROM download_tags WHERE download_id = 12)",
         "queuednullnull[12,15,0]1200"},
        {"deleting an execution takes its items along", "DELETE FROM playlist_execution_sessions WHERE id = 'e1'",
         "SELECT group_concat(execution_id) FROM playlist_execution_items", "e2"},

        // Media identity, notes, tags and probed metadata.
        {"media item and its asset with the four required values", "INSERT INTO media_items (id) VALUES ('m1'); INSERT INTO physical_assets (id, media_item_id, path, filename) VALUES ('a1', 'm1', '/d', 'f.mp4')",
         "SELECT size_bytes || availability || (created_at = updated_at) FROM physical_assets", "0available1"},
        {"a second asset of one media item", "INSERT INTO physical_assets (id, media_item_id, path, filename) VALUES ('a2', 'm1', '/d', 'g.mp4')", nullptr, nullptr},
        {"an upsert of the same asset id", "INSERT INTO physical_assets (id, media_item_id, path, filename) VALUES ('a1', 'm1', '/e', 'h.mp4') ON CONFLICT (id) DO UPDATE SET path = excluded.path, filename = excluded.filename",
         "SELECT group_concat(path || '/' || filename) FROM physical_assets", "/e/h.mp4"},
        {"an asset of no media item", "INSERT INTO physical_assets (id, media_item_id, path, filename) VALUES ('a3', 'nope', '/d', 'f.mp4')", nullptr, nullptr},
        {"a note with only its media item", "INSERT INTO media_annotations (media_item_id) VALUES ('m1')",
         "SELECT '[' || note || ']' || (updated_at >= strftime('%s', 'now') - 5) FROM media_annotations", "[]1"},
        {"a second note of one media item", "INSERT INTO media_annotations (media_item_id, note) VALUES ('m1', 'x')", nullptr, nullptr},
        {"a tag and the same tag ignored", "INSERT INTO media_tags (media_item_id, tag, created_at) VALUES ('m1', 'rock', 7); INSERT OR IGNORE INTO media_tags (media_item_id, tag) VALUES ('m1', 'rock')",
         "SELECT group_concat(tag || created_at) FROM media_tags", "rock7"},
        {"the same tag inserted plainly", "INSERT INTO media_tags (media_item_id, tag) VALUES ('m1', 'rock')", nullptr, nullptr},
        {"probed metadata with the five required values", "INSERT INTO library_media_metadata (media_item_id, normalized_path, size_bytes, modified_millis, media_type, frame_rate, width) VALUES ('m1', '/d/f.mp4', 5, 1714557600123, 'Video', 29.97, 1920)",
         "SELECT modified_millis || typeof(frame_rate) FROM library_media_metadata", "1714557600123real"},

        // Collections, their assignments and the journal of their folders.
        {"top-level collection", "INSERT INTO library_collections (id, name, name_key) VALUES ('col_a', 'Music', 'music')",
         "SELECT sibling_position || (created_at = updated_at) FROM library_collections", "01"},
        {"a second top-level collection of the same key", "INSERT INTO library_collections (id, name, name_key) VALUES ('col_b', 'MUSIC', 'music')", nullptr, nullptr},
        {"the same key under a parent", "INSERT INTO library_collections (id, parent_id, name, name_key) VALUES ('col_c', 'col_a', 'Music', 'music')",
         "SELECT count(*) FROM library_collections", "2"},
        {"a second child of the same key", "INSERT INTO library_collections (id, parent_id, name, name_key) VALUES ('col_d', 'col_a', 'music', 'music')", nullptr, nullptr},
        {"an assignment", "INSERT INTO library_collection_assignments (media_item_id, collection_id) VALUES ('m1', 'col_c')",
         "SELECT collection_id FROM library_collection_assignments", "col_c"},
        {"a second plain assignment of one media item", "INSERT INTO library_collection_assignments (media_item_id, collection_id) VALUES ('m1', 'col_a')", nullptr, nullptr},
        {"an assignment moved on conflict", "INSERT INTO library_collection_assignments (media_item_id, collection_id, assigned_at, updated_at) VALUES ('m1', 'col_a', 9, 9) "
                                             "ON CONFLICT (media_item_id) DO UPDATE SET collection_id = excluded.collection_id, assigned_at = excluded.assigned_at, updated_at = excluded.updated_at",
         "SELECT collection_id || assigned_at || updated_at FROM library_collection_assignments", "col_a99"},
        {"journal entry naming a collection", "INSERT INTO library_file_operations (id, kind, collection_id, phase) VALUES ('o1', 'createCollection', 'col_c', 'prepared')",
         "SELECT COALESCE(download_id, old_path, new_path, 'nulls') FROM library_file_operations", "nulls"},
        {"journal entry naming a download", "INSERT INTO library_file_operations (id, kind, download_id, phase) VALUES ('o2', 'moveDownload', 13, 'prepared')",
         "SELECT count(*) FROM library_file_operations", "2"},

        // The user's playlists.
        {"playlist with its id, title and time", "INSERT INTO user_playlists (id, title, updated_at) VALUES ('user_1', 'P', strftime('%s', 'now'))",
         "SELECT revision || (created_at = updated_at) FROM user_playlists", "01"},
        {"an item of the playlist", "INSERT INTO user_playlist_items (playlist_id, media_item_id, download_id, position) VALUES ('user_1', 'm1', 13, 0)",
         "SELECT position || (added_at >= strftime('%s', 'now') - 5) FROM user_playlist_items", "01"},
        {"the same media appended again", "INSERT INTO user_playlist_items (playlist_id, media_item_id, position) VALUES ('user_1', 'm1', 1)", nullptr, nullptr},
        {"the same media in another playlist", "INSERT INTO user_playlists (id, title) VALUES ('user_2', 'Q'); INSERT INTO user_playlist_items (playlist_id, media_item_id, position) VALUES ('user_2', 'm1', 4)",
         "SELECT group_concat(playlist_id || ':' || position) FROM user_playlist_items", "user_1:0,user_2:4"},
        {"deleting a download keeps what named it", "DELETE FROM downloads WHERE id = 13",
         "SELECT (SELECT count(*) FROM library_file_operations WHERE download_id = 13) || (SELECT COALESCE(download_id, 'null') FROM user_playlist_items WHERE playlist_id = 'user_1')", "1null"},
        {"a collection still a parent", "DELETE FROM library_collections WHERE id = 'col_a'", nullptr, nullptr},
        {"deleting a childless collection", "DELETE FROM library_collections WHERE id = 'col_c'",
         "SELECT count(*) FROM library_file_operations WHERE collection_id = 'col_c'", "1"},
        {"deleting a playlist takes its items along", "DELETE FROM user_playlists WHERE id = 'user_2'",
         "SELECT count(*) FROM user_playlist_items", "1"},
        {"deleting the media item takes everything on it along", "DELETE FROM media_items WHERE id = 'm1'",
         "SELECT (SELECT count(*) FROM physical_assets) + (SELECT count(*) FROM media_annotations) + (SELECT count(*) FROM media_tags) + "
         "(SELECT count(*) FROM library_media_metadata) + (SELECT count(*) FROM library_collection_assignments) + (SELECT count(*) FROM user_playlist_items)", "0"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (!step.check) {
            // A refused step must leave the rows as they were, because the next step starts from
            // them. The step is caught here so that the run goes on.
            try {
                m.executeScript(QLatin1String(step.sql));
                ADD_FAILURE() << "accepted";
            } catch (const DatabaseException& e) {
                // Only a constraint violation counts as the expected refusal. A mistyped statement
                // would give SQLite's general error code 1 and fail the step instead of passing
                // unnoticed.
                EXPECT_EQ(e.primaryCode(), 19) << e.message().toStdString(); // SQLITE_CONSTRAINT
            }
            // A refused step has no check query to run.
            continue;
        }
        // Deliberately outside a try: an unexpected refusal ends the test, since the steps after
        // it would fail for lack of its rows.
        m.executeScript(QLatin1String(step.sql));
        // The answer is compared as text whatever its SQL type, so counts and joined strings use
        // the same field.
        EXPECT_EQ(text(m.selectValue(QLatin1String(step.check))), QLatin1String(step.expected));
    }

    // A stored link list that is not JSON leaves the item's own download alone.
    EXPECT_EQ(decodePlaylistExecutionDownloadIds(12, QStringLiteral("[12,15,0]")), (QList<qint64>{12, 15}));
    // In the line above, the item's own id 12 and the list [12,15,0] merge into 12 and 15: the
    // repeated 12 appears once and 0 is dropped. Here nothing can be parsed, so only the id passed
    // as the first argument remains.
    EXPECT_EQ(decodePlaylistExecutionDownloadIds(12, QStringLiteral("{not json")), (QList<qint64>{12}));
}

// Works on the declared references alone, without a database. The expected lists should agree with
// what the delete tests observe in SQLite, so a changed delete action has to be followed up in
// both places.
TEST(SchemaReferencesTest, DeletePropagationFollowsTheDeclaredReferences)
{
    // Sorts both sides where the expected list has several names, so the order in which tables are
    // found isn't fixed by this test.
    auto sorted = [](QStringList l) {
        l.sort();
        return l;
    };
    // A table counts as changed whether its rows are removed or merely lose their link, so CASCADE
    // and SET NULL both appear. conversion_jobs and library_file_operations are left out although
    // they have a download_id, as a delete doesn't touch their rows.
    EXPECT_EQ(sorted(schema::tablesChangedByDeleteFrom(QStringLiteral("downloads"))),
              sorted({QStringLiteral("download_tags"), QStringLiteral("download_engine_links"),
                      QStringLiteral("vault_capacity_reservations"), QStringLiteral("subscription_discovered_items"),
                      QStringLiteral("user_playlist_items"), QStringLiteral("library_collection_assignments"),
                      QStringLiteral("playlist_execution_items"), QStringLiteral("browser_intent_journal_entries"),
                      QStringLiteral("vault_items")}));
    EXPECT_EQ(schema::tablesChangedByDeleteFrom(QStringLiteral("playlist_execution_sessions")),
              QStringList{QStringLiteral("playlist_execution_items")});
    EXPECT_EQ(schema::tablesChangedByDeleteFrom(QStringLiteral("subscribed_channels")),
              QStringList{QStringLiteral("subscription_discovered_items")});
    // A cascade into vault_items' objects is not reached through a SET NULL.
    EXPECT_FALSE(schema::tablesChangedByDeleteFrom(QStringLiteral("downloads")).contains(QStringLiteral("vault_objects")));
    // The parent link between collections is RESTRICT: it blocks a delete and changes no row, so
    // library_collections isn't listed as affected by itself.
    EXPECT_EQ(sorted(schema::tablesChangedByDeleteFrom(QStringLiteral("library_collections"))),
              QStringList{QStringLiteral("library_collection_assignments")});
}

// Pins the exact outward forms of the row types and value sets. Column order and member names are
// part of them, so reordering or renaming a column shows up here even where the SQL would still
// work.
TEST(SchemaRecordsTest, TextJsonEqualityAndHashForms)
{
    // A fixed local time, so the printed 10:00:00.000 is the same in any time zone. Its epoch
    // value does depend on the zone, so the JSON checks compute it from this variable rather than
    // use a constant.
    const QDateTime at(QDate(2024, 5, 1), QTime(10, 0), Qt::LocalTime);
    const DownloadTag tag{.id = 3, .downloadId = 12, .tag = QStringLiteral("music"), .createdAt = at};
    EXPECT_EQ(tag.toString(), QStringLiteral("DownloadTag(id: 3, downloadId: 12, tag: music, createdAt: 2024-05-01 "
                                             "10:00:00.000)"));
    // The text tells an absent value from a given one: only downloadId was set, so only it appears
    // as Value(12).
    EXPECT_EQ(DownloadTagsCompanion{.downloadId = 12}.toString(),
              QStringLiteral("DownloadTagsCompanion(id: Value.absent(), downloadId: Value(12), tag: Value.absent(), "
                             "createdAt: Value.absent())"));
    // The companion of conversion_jobs, whose id is a caller-supplied text, ends in a rowid
    // member. The one of download_tags above has its id and no rowid.
    EXPECT_TRUE(ConversionJobsCompanion{}.toString().endsWith(
        QStringLiteral("completedAt: Value.absent(), rowid: Value.absent())")));
    // Only given values become columns. The null title is kept as an SQL NULL and the untouched
    // members are missing altogether, which is how an update knows what to leave alone.
    EXPECT_EQ(PlaylistExecutionItemsCompanion{.title = std::nullopt}.toColumns(),
              (ColumnMap{{QStringLiteral("title"), SqlValue{}}}));

    const DownloadEngineLink link{.downloadId = 4, .commandId = QStringLiteral("c"), .boundAt = at, .updatedAt = at};
    // The keys stand in column order. A QJsonObject would sort them by name and put boundAt first,
    // so the text can't simply be taken from one. An empty optional is written as null rather than
    // left out.
    EXPECT_EQ(link.toJsonText(),
              QByteArray(R"({"downloadId":4,"commandId":"c","engineJobId":null,"engineRevision":0,)"
                         R"("lastEventSequence":0,"boundAt":)")
                  + QByteArray::number(at.toMSecsSinceEpoch()) + R"(,"updatedAt":)"
                  + QByteArray::number(at.toMSecsSinceEpoch()) + "}");
    // Collects the member names from the table definition, which ties this list to the definition
    // itself and not to a particular row.
    QStringList channelKeys;
    for (const auto& c : SubscribedChannel::table().columns)
        channelKeys << c.memberNameQ();
    EXPECT_EQ(channelKeys.join(QLatin1Char(',')),
              QStringLiteral("id,channelId,channelName,channelHandle,thumbnail,subscriberCount,videoCount,webpageUrl,"
                             "description,subscribedAt,lastChecked,latestVideoId,latestVideoTitle,latestVideoDate,"
                             "hasNewVideos,isPaused,watchMode,autoDownloadLookbackHours,autoDownloadOptionsJson,"
                             "autoDownloadEnabledAt,lastSuccessfulCheck,nextCheckAt,consecutiveFailureCount,"
                             "lastCheckErrorCode"));
    // The JSON keys of the rows, in column order.
    auto jsonKeys = [](const std::vector<std::pair<QString, QJsonValue>>& entries) {
        // Works on a list of pairs because that keeps the order of the entries, which a JSON
        // object would lose.
        QStringList keys;
        for (const auto& [key, value] : entries)
            keys << key;
        return keys.join(QLatin1Char(','));
    };
    // A default-constructed row is enough, as the keys don't depend on the values: empty optionals
    // still get their entry.
    EXPECT_EQ(jsonKeys(rowJsonEntries(SubscriptionDiscoveredItem{})),
              QStringLiteral("id,subscriptionId,remoteMediaId,sourceUrl,title,thumbnailUrl,publishedAt,discoveredAt,"
                             "readState,admissionState,seenAt,inAppNotifiedAt,osNotifiedAt,downloadId,"
                             "lastAdmissionErrorCode,updatedAt"));
    EXPECT_EQ(jsonKeys(rowJsonEntries(BrowserIntentJournalEntry{})),
              QStringLiteral("intentId,handoffId,handoffVersion,envelopeJson,state,attempts,downloadId,lastError,"
                             "createdAt,updatedAt"));
    EXPECT_EQ(jsonKeys(rowJsonEntries(ConversionJob{})),
              QStringLiteral("id,inputPath,outputPath,inputFilename,outputFilename,status,progress,inputSize,outputSize,"
                             "durationMs,presetName,configJson,downloadId,errorMessage,createdAt,startedAt,completedAt"));
    EXPECT_EQ(jsonKeys(rowJsonEntries(PhysicalAssetRow{})),
              QStringLiteral("id,mediaItemId,path,filename,sizeBytes,availability,createdAt,updatedAt"));
    EXPECT_EQ(jsonKeys(rowJsonEntries(MediaTagRow{})), QStringLiteral("mediaItemId,tag,createdAt"));
    EXPECT_EQ(jsonKeys(rowJsonEntries(MediaAnnotationRow{})), QStringLiteral("mediaItemId,note,updatedAt"));
    // modifiedMillis is a plain integer, not a date-time column. It keeps its last three digits,
    // 123, which a date-time would lose when stored.
    const LibraryMediaMetadataRow probed{.mediaItemId = QStringLiteral("m"), .modifiedMillis = 1714557600123,
                                         .frameRate = 29.97, .probedAt = at};
    EXPECT_EQ(jsonKeys(rowJsonEntries(probed)),
              QStringLiteral("mediaItemId,normalizedPath,sizeBytes,modifiedMillis,mediaType,container,width,height,"
                             "durationMillis,frameRate,videoCodec,audioCodec,bitrate,probeError,probedAt"));
    EXPECT_EQ(probed.toJson().value(QStringLiteral("frameRate")).toDouble(), 29.97);
    EXPECT_EQ(probed.toJson().value(QStringLiteral("modifiedMillis")).toInteger(), 1714557600123);
    EXPECT_EQ(probed.toJson().value(QStringLiteral("probedAt")).toInteger(), at.toMSecsSinceEpoch());
    // An unset frame rate has to be JSON null and not 0, so that unknown can be told from a
    // measured value.
    EXPECT_EQ(LibraryMediaMetadataRow{}.toJson().value(QStringLiteral("frameRate")), QJsonValue(QJsonValue::Null));
    // A boolean must come out as JSON true and not as the number 1 that SQLite stores.
    EXPECT_EQ(VaultOperation{.commitStarted = true}.toJson().value(QStringLiteral("commitStarted")), QJsonValue(true));

    // Progress compares as a real number.
    ConversionJob a{.id = QStringLiteral("j"), .progress = 0.0};
    ConversionJob b = a;
    // 0.0 and -0.0 compare equal but differ in their bits. Equal rows need equal hashes or they
    // would be lost in a QHash or QSet, so the hash can't be taken from the raw bits.
    b.progress = -0.0;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.progress = 0.5;
    EXPECT_NE(a, b);
    // NaN differs from itself under the usual floating-point rules, so two rows that agree in
    // everything else are unequal once progress is NaN.
    a.progress = b.progress = std::nan("");
    EXPECT_NE(a, b);

    // Blobs compare and hash by content; JSON and text show the byte values.
    VaultItem x{.id = QStringLiteral("v"), .encryptedMetadata = QByteArray("\x01\xff", 2), .createdAt = at,
                .vaultedAt = at};
    // The copy shares its blob with x until it is given its own on the next line. Without that,
    // the comparison might only prove that the same buffer equals itself.
    VaultItem y = x;
    y.encryptedMetadata = QByteArray("\x01\xff", 2); // another buffer, same bytes
    EXPECT_EQ(x, y);
    EXPECT_EQ(qHash(x), qHash(y));
    // Bytes are shown as unsigned numbers: 0xff gives 255, not the -1 a signed char would yield.
    EXPECT_EQ(x.toJson().value(QStringLiteral("encryptedMetadata")).toArray(), (QJsonArray{1, 255}));
    EXPECT_TRUE(x.toString().contains(QStringLiteral("encryptedMetadata: [1, 255]")));
    EXPECT_EQ(x.toJson().value(QStringLiteral("lastOpenedAt")), QJsonValue(QJsonValue::Null));
    // Changes the second byte from 0xff to 0x01 in y alone, because QByteArray copies shared data
    // before a write. One differing byte is enough to make the rows unequal.
    y.encryptedMetadata[1] = '\x01';
    EXPECT_NE(x, y);

    // The upsert alias names the candidate row.
    EXPECT_EQ(schema::appSettings().createAlias(QStringLiteral("excluded")).columnRef("value"),
              QStringLiteral("\"excluded\".\"value\""));
    // Without an alias, a table goes by its own name.
    EXPECT_EQ(schema::downloadHistoryRevisions().aliasedName(), QStringLiteral("download_history_revisions"));
}

// copyWith has to tell a field that isn't mentioned, which keeps its value, from a nullable field
// that is mentioned with an empty value, which is cleared. Releasing a claimed item depends on the
// second form.
TEST(SchemaRecordsTest, AnExecutionItemCopyChangesOnlyTheGivenValuesAndCanClearTheClaim)
{
    // A row with a complete claim of owner, attempt and time, plus an attempt count and an error
    // message that the later copy must carry over untouched.
    PlaylistExecutionItemRow held;
    held.executionId = QStringLiteral("e");
    held.videoId = QStringLiteral("v");
    held.state = QStringLiteral("enriching");
    held.attemptCount = 2;
    held.runtimeOwnerId = QStringLiteral("app-1");
    held.runtimeAttemptId = QStringLiteral("a-1");
    held.runtimeClaimedAt = QDateTime::fromSecsSinceEpoch(100);
    held.errorMessage = QStringLiteral("kept");
    held.updatedAt = QDateTime::fromSecsSinceEpoch(100);

    // An empty set of changes gives an equal row, so nothing is stamped on its own, updatedAt
    // included.
    EXPECT_EQ(copyWith(held, {}), held);
    // The three claim fields are named with an explicitly empty optional. Leaving them out would
    // keep app-1, a-1 and the old time, and the item would still look claimed.
    const PlaylistExecutionItemRow released = copyWith(held, {.state = QStringLiteral("queued"),
                                                              .runtimeOwnerId = std::optional<QString>(),
                                                              .runtimeAttemptId = std::optional<QString>(),
                                                              .runtimeClaimedAt = std::optional<QDateTime>(),
                                                              .updatedAt = QDateTime::fromSecsSinceEpoch(200)});
    // Built from the held row by direct assignment rather than by copyWith. Comparing whole rows
    // then also covers the fields that weren't mentioned, such as attemptCount 2 and the message
    // kept.
    PlaylistExecutionItemRow expected = held;
    expected.state = QStringLiteral("queued");
    expected.runtimeOwnerId.reset();
    expected.runtimeAttemptId.reset();
    expected.runtimeClaimedAt.reset();
    expected.updatedAt = QDateTime::fromSecsSinceEpoch(200);
    EXPECT_EQ(released, expected);
    // A plain value replaces the old one: 2 becomes 3.
    EXPECT_EQ(copyWith(held, {.attemptCount = 3}).attemptCount, 3);
}

// These names are stored in the database, so they have to survive the way there and back. A text
// the table doesn't know reads as pending and raises no error.
TEST(DownloadStatusTest, StoredNamesRoundTripAndUnknownReadsPending)
{
    // Walks the conversion table itself, so a newly added state is covered without a change here.
    for (const auto& entry : download_status_detail::kTable) {
        // The string is built with an explicit length, so it doesn't rely on a terminating zero
        // after the name.
        EXPECT_EQ(toDbString(entry.value), QLatin1String(entry.name.data(), qsizetype(entry.name.size())));
        EXPECT_EQ(downloadStatusFromDbString(toDbString(entry.value)), entry.value);
    }
    // The loop compares the table with itself and would accept a renamed entry. This fixed text
    // catches a rename that would make rows already stored read as pending.
    EXPECT_EQ(toDbString(DownloadStatus::postProcessing), QStringLiteral("postProcessing"));
    // Matching is case-sensitive: completed is a known name, Completed isn't.
    EXPECT_EQ(downloadStatusFromDbString(QStringLiteral("Completed")), DownloadStatus::pending);
    EXPECT_EQ(downloadStatusFromDbString(QString()), DownloadStatus::pending);
    // The names the database's own queries read are the feature's.
    EXPECT_EQ(db::stored_status::completed(), toDbString(DownloadStatus::completed));
    // The queries use their own functions for these names. If the two sides drifted apart, a query
    // would look for a text that the download code doesn't write and would quietly miss those
    // rows.
    EXPECT_EQ(db::stored_status::failed(), toDbString(DownloadStatus::failed));
    EXPECT_EQ(db::stored_status::cancelled(), toDbString(DownloadStatus::cancelled));
}

} // namespace
