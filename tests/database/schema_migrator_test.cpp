/*
 * Runs SchemaMigrator on new files, on files of older versions, on one from a later version and on
 * files damaged between two steps. Most tests load a numbered script, open the file, migrate it
 * and then compare its version, its rows and its schema snapshot with what a new file has. Hooks
 * let a test act after a given step, to throw or to change the file before the next step runs.
 * Several tests also read the log, since a step that finds its work done or skips an index shows
 * it only there. The current version, 46, is written out in the checks, so a new step changes them
 * too.
 */
#include "core/database/schema_migrator.h"

#include "database/database_test_support.h"
#include "support/temp_environment.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::db;
using tarvo::test::text;

namespace {

class SchemaMigratorTest : public test::TempEnvTest {
protected:
    // The reference for upgraded files is itself made by migrate(), from an empty file. What it
    // contains is checked separately, by the test for new files.
    QStringList freshSnapshot()
    {
        SqliteConnection c;
        c.open(env.path(QStringLiteral("fresh.db")));
        SchemaMigrator(c).migrate();
        return test::schemaSnapshot(c);
    }

    qint64 number(SqliteConnection& c, const QString& sql)
    {
        // Anything but an integer gives -1, and so does a query without rows: the foreign key
        // check below relies on that, as it returns a row for each dangling reference. A count is
        // at least 0, so -1 cannot be mistaken for one.
        const SqlValue v = c.selectValue(sql);
        return std::holds_alternative<qint64>(v) ? std::get<qint64>(v) : -1;
    }

    // Turns a value of any type into text, so that a query can join several columns with || and
    // compare them in one go. A single NULL makes the whole joined text NULL, which is why some
    // queries wrap their columns in ifnull or coalesce.
    QString value(SqliteConnection& c, const QString& sql) { return text(c.selectValue(sql)); }
};

// The names stand in the order of ORDER BY name, because the test compares the whole list. A new
// index has to be put in its alphabetical place. The indexes SQLite makes for UNIQUE constraints
// are not listed: they have no SQL text, and the query leaves them out.
const QStringList kCreationIndexes{
    QStringLiteral("idx_download_tags_download_id"), QStringLiteral("idx_downloads_browser_intent_id"),
    QStringLiteral("idx_downloads_created_at"), QStringLiteral("idx_downloads_history_entry_summary"),
    QStringLiteral("idx_downloads_history_group_entry_created"), QStringLiteral("idx_downloads_history_ordinary_created"),
    QStringLiteral("idx_downloads_is_vaulted"), QStringLiteral("idx_downloads_source_identity"),
    QStringLiteral("idx_downloads_status"), QStringLiteral("idx_downloads_url"),
    QStringLiteral("idx_library_assignments_collection"), QStringLiteral("idx_library_collections_child_name"),
    QStringLiteral("idx_library_collections_parent_position"), QStringLiteral("idx_library_collections_root_name"),
    QStringLiteral("idx_library_operations_target_collection"), QStringLiteral("idx_library_operations_target_download"),
    QStringLiteral("idx_playlist_execution_items_live_due"), QStringLiteral("idx_playlist_execution_items_live_history"),
    QStringLiteral("idx_playlist_execution_items_order"), QStringLiteral("idx_playlist_execution_items_runtime_owner"),
    QStringLiteral("idx_playlist_execution_items_state_order"), QStringLiteral("idx_playlist_executions_batch_submission"),
    QStringLiteral("idx_playlist_executions_state_updated"), QStringLiteral("idx_playlist_executions_submission"),
    QStringLiteral("idx_subscribed_channels_due"), QStringLiteral("idx_subscription_items_admission"),
    QStringLiteral("idx_subscription_items_channel_feed"), QStringLiteral("idx_subscription_items_download"),
    QStringLiteral("idx_subscription_items_unread"), QStringLiteral("idx_vault_capacity_reservations_download_id"),
    QStringLiteral("idx_vault_capacity_reservations_lease_id"), QStringLiteral("idx_vault_capacity_reservations_phase"),
    QStringLiteral("idx_vault_items_status"), QStringLiteral("idx_vault_objects_item_id"),
    QStringLiteral("idx_vault_operations_phase")};

TEST_F(SchemaMigratorTest, NewFileGetsEveryTableIndexTriggerAndSeedRow)
{
    SqliteConnection c;
    c.open(env.path(QStringLiteral("new.db")));
    SchemaMigrator(c).migrate();
    // The numbers in this test are fixed on purpose: the other tests compare one migrated file
    // with another and would not notice a table or trigger that is missing from both.
    EXPECT_EQ(c.userVersion(), 46);
    EXPECT_EQ(number(c, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                                       "'sqlite_%'")),
              26);
    QStringList indexes;
    for (const auto& r : c.select(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT "
                                                 "NULL ORDER BY name")))
        indexes << text(r.value(QStringLiteral("name")));
    EXPECT_EQ(indexes, kCreationIndexes);
    EXPECT_EQ(number(c, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'trigger'")), 12);
    EXPECT_EQ(value(c, QStringLiteral("SELECT id || ',' || membership || ',' || lifecycle || ',' || metadata FROM "
                                      "download_history_revisions")),
              QStringLiteral("1,0,0,0"));
    EXPECT_EQ(value(c, QStringLiteral("SELECT id || ',' || revision FROM vault_capacity_locks")), QStringLiteral("1,0"));
    // Foreign keys and the busy timeout are settings of the connection and are not stored in the
    // file. They show that migrate() prepares the connection as well as the schema. WAL mode, in
    // contrast, stays with the file.
    EXPECT_EQ(number(c, QStringLiteral("PRAGMA foreign_keys")), 1);
    EXPECT_EQ(value(c, QStringLiteral("PRAGMA journal_mode")), QStringLiteral("wal"));
    EXPECT_EQ(number(c, QStringLiteral("PRAGMA busy_timeout")), 5000);

    // Opening again changes nothing.
    const QStringList before = test::schemaSnapshot(c);
    // With the file already at 46, a second run must neither fail on what exists nor alter it.
    SchemaMigrator(c).migrate();
    EXPECT_EQ(test::schemaSnapshot(c), before);
}

TEST_F(SchemaMigratorTest, EveryOlderFixtureUpgradesToTheSchemaOfANewFile)
{
    const QStringList fresh = freshSnapshot();
    // The list includes 46, a file with nothing left to upgrade, which must come through unchanged
    // in the same way.
    for (int version : {1, 19, 27, 33, 39, 41, 44, 45, 46}) {
        SCOPED_TRACE(version);
        SqliteConnection c;
        c.open(test::loadFixture(env.path(QStringLiteral("v%1.db").arg(version)), version));
        // The version comes from the script itself. If it were wrong, other steps would run than
        // the case is meant for, so the test stops here.
        ASSERT_EQ(c.userVersion(), version);
        SchemaMigrator(c).migrate();
        EXPECT_EQ(c.userVersion(), 46);
        const QStringList upgraded = test::schemaSnapshot(c);
        // The lines are looked up in both directions, so their order does not matter here, and a
        // failure names the very line that is missing or left over.
        for (const QString& line : fresh)
            EXPECT_TRUE(upgraded.contains(line)) << "missing after upgrade: " << line.toStdString();
        for (const QString& line : upgraded)
            EXPECT_TRUE(fresh.contains(line)) << "not in a new file: " << line.toStdString();
        // These tables hold a single row with id 1. An upgrade has to add it where it is missing
        // and must not lose it where it is there.
        EXPECT_EQ(number(c, QStringLiteral("SELECT count(*) FROM vault_capacity_locks WHERE id = 1")), 1);
        EXPECT_EQ(number(c, QStringLiteral("SELECT count(*) FROM download_history_revisions WHERE id = 1")), 1);
        EXPECT_EQ(number(c, QStringLiteral("PRAGMA foreign_key_check")), -1) << "no dangling references";
        if (version == 44) {
            EXPECT_EQ(value(c, QStringLiteral("SELECT membership || ',' || lifecycle || ',' || metadata FROM "
                                              "download_history_revisions")),
                      QStringLiteral("7,6,7")) // as the file had them (its old triggers counted its rows)
                << "counters survive the new triggers";
        }
        // The query spells out a missing limit as 'none'. Without coalesce, id || '=' || NULL
        // would be NULL, and group_concat leaves NULLs out, so e-1 would vanish from the result.
        if (version >= 45) {
            // A limit kept as a count (0 meaning none) becomes the limit's own column; one already
            // there, even a limit of no items at all, stays as it is.
            EXPECT_EQ(value(c, QStringLiteral("SELECT group_concat(id || '=' || coalesce(accepted_item_limit, 'none'), ' ') "
                                              "FROM (SELECT * FROM playlist_execution_sessions ORDER BY id)")),
                      version == 45 ? QStringLiteral("e-1=none e-2=5") : QStringLiteral("e-1=none e-2=0"));
        }
    }
}

TEST_F(SchemaMigratorTest, AnUpgradeStoppedAfterAnyStepFinishesWhenRunAgain)
{
    const QStringList fresh = freshSnapshot();
    // The file starts at version 1, so the first step there is to stop after is 2. Each stop gets
    // a file of its own, loaded afresh, and no stop is made at 43.
    for (int stop = 2; stop <= 46; ++stop) {
        if (stop == 43)
            continue;
        SCOPED_TRACE(stop);
        const QString path = test::loadFixture(env.path(QStringLiteral("stop%1.db").arg(stop)), 1);
        {
            // The block ends the first connection before the second one opens the path, so that
            // the second run knows only what the file holds, as after a restart of the program.
            SqliteConnection c;
            c.open(path);
            // The exception leaves migrate() from inside the hook. The check below expects the
            // version to be the step's own number, so a step's work and its version must be stored
            // before the hook is called.
            SchemaMigrator::Hooks hooks{[stop](int version) {
                if (version == stop)
                    throw std::runtime_error("stopped");
            }};
            EXPECT_THROW(SchemaMigrator(c, hooks).migrate(), std::runtime_error);
            EXPECT_EQ(c.userVersion(), stop);
        }
        SqliteConnection c;
        c.open(path);
        SchemaMigrator(c).migrate();
        EXPECT_EQ(c.userVersion(), 46);
        // Here the lists must be equal as a whole, order included.
        EXPECT_EQ(test::schemaSnapshot(c), fresh);
        // Both downloads of the file must carry the value for older rows, wherever the upgrade was
        // interrupted. A step that ran twice or was left out could change it.
        EXPECT_EQ(value(c, QStringLiteral("SELECT group_concat(download_method) FROM downloads")),
                  QStringLiteral("api,api"));
    }
}

TEST_F(SchemaMigratorTest, AFailedStepLeavesTheLastCompletedVersionAndARerunFinishes)
{
    const QString path = test::loadFixture(env.path(QStringLiteral("fail.db")), 1);
    SqliteConnection c;
    c.open(path);
    // The trigger aborts each UPDATE of a row in downloads, while adding a column does not fire
    // it. The upgrade therefore passes the steps that only alter the table and fails at the first
    // one that writes to its rows, which is step 4.
    c.executeScript(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON downloads BEGIN SELECT RAISE(ABORT, "
                                   "'refused by test'); END"));
    try {
        SchemaMigrator(c).migrate();
        FAIL() << "upgrade passed";
    } catch (const DatabaseException& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("refused by test")));
    }
    // The version still names step 3, the last one that was completed, so the next run begins with
    // step 4.
    EXPECT_EQ(c.userVersion(), 3);
    EXPECT_FALSE(c.hasColumn(QStringLiteral("downloads"), QStringLiteral("title"))) << "step 4 rolled back whole";
    // This column came with a step before the failed one. It must still be there, since the
    // rollback covers the failed step and not the whole upgrade.
    EXPECT_TRUE(c.hasColumn(QStringLiteral("downloads"), QStringLiteral("history_visible")));
    // The trigger has to go before the second run. It would refuse the same step again, and it
    // would also show up as an extra line in the snapshot.
    c.executeScript(QStringLiteral("DROP TRIGGER refuse"));
    SchemaMigrator(c).migrate();
    EXPECT_EQ(c.userVersion(), 46);
    EXPECT_EQ(test::schemaSnapshot(c), freshSnapshot());
}

TEST_F(SchemaMigratorTest, ANewerFileOpensAsTheCurrentVersionAfterKeepingACopy)
{
    const QString path = env.path(QStringLiteral("tarvo.db"));
    {
        SqliteConnection c;
        c.open(path);
        SchemaMigrator(c).migrate();
        // Makes a file such as a later version could leave behind: a table and a column that
        // version 46 does not know, both with data, and the number 47.
        c.executeScript(QStringLiteral(
            "INSERT INTO downloads (url, filename, save_path, status) VALUES ('https://example.test/a', 'a.mp4', "
            "'/tmp', 'completed'); CREATE TABLE future_things (x); INSERT INTO future_things VALUES ('kept'); "
            "ALTER TABLE downloads ADD COLUMN future_column TEXT; UPDATE downloads SET future_column = 'f'; "
            "PRAGMA user_version = 47;"));
    }
    SqliteConnection c;
    c.open(path);
    SchemaMigrator(c).migrate();
    // The number goes down to 46, but nothing is removed: the unknown column and table below still
    // have their values.
    EXPECT_EQ(c.userVersion(), 46);
    EXPECT_EQ(value(c, QStringLiteral("SELECT url || '|' || future_column FROM downloads")),
              QStringLiteral("https://example.test/a|f"));
    EXPECT_EQ(value(c, QStringLiteral("SELECT x FROM future_things")), QStringLiteral("kept"));
    EXPECT_EQ(number(c, QStringLiteral("PRAGMA foreign_keys")), 1) << "the pre-open pragmas ran";

    // The name of the copy carries the version the file had. The copy itself still says 47, so it
    // must have been taken before the number was lowered.
    const QString backup = env.path(QStringLiteral("tarvo.v47.bak"));
    ASSERT_TRUE(QFileInfo::exists(backup));
    SqliteConnection copy;
    copy.open(backup);
    EXPECT_EQ(copy.userVersion(), 47);
    EXPECT_EQ(value(copy, QStringLiteral("SELECT future_column FROM downloads")), QStringLiteral("f"));
    EXPECT_EQ(value(copy, QStringLiteral("SELECT x FROM future_things")), QStringLiteral("kept"));
    EXPECT_EQ(test::todaysLog().count(QStringLiteral("tarvo.v47.bak")), 1);

    // Opening again finds the current version: no second copy, no second warning.
    c.close();
    // With the first copy removed, a file found under this name after the next opening could only
    // be a new one. The connection is closed first so that the path is opened again from the
    // start.
    QFile::remove(backup);
    c.open(path);
    SchemaMigrator(c).migrate();
    EXPECT_FALSE(QFileInfo::exists(backup));
}

TEST_F(SchemaMigratorTest, ANegativeVersionIsRefusedAndLeftUntouched)
{
    SqliteConnection c;
    c.open(test::loadFixture(env.path(QStringLiteral("v41.db")), 41));
    // SQLite stores user_version as a signed number, so a file can really hold -3.
    c.executeScript(QStringLiteral("PRAGMA user_version = -3;"));
    // Taken after the version was changed, so the comparison at the end covers what migrate() does
    // and nothing else.
    const QStringList before = test::schemaSnapshot(c);
    try {
        SchemaMigrator(c).migrate();
        FAIL() << "a negative version was taken";
    } catch (const DatabaseException& e) {
        // The kind sets the refusal apart from an error of SQLite, and the message has to name the
        // number that was found.
        EXPECT_EQ(e.kind(), DatabaseException::Kind::InvalidData);
        EXPECT_TRUE(e.message().contains(QStringLiteral("-3"))) << e.message().toStdString();
    }
    EXPECT_EQ(c.userVersion(), -3);
    EXPECT_EQ(test::schemaSnapshot(c), before);
}

TEST_F(SchemaMigratorTest, ExistingColumnsAreLoggedAsAlreadyApplied)
{
    SqliteConnection c;
    c.open(test::loadFixture(env.path(QStringLiteral("v19.db")), 19));
    SchemaMigrator(c).migrate();
    const QString log = test::todaysLog();
    // user_playlists is created whole by step 20, so step 29 finds its column.
    EXPECT_EQ(log.count(QStringLiteral("DB migration v29.userPlaylistsRevision: addColumn already applied; continuing "
                                       "safely")),
              1);
    EXPECT_FALSE(log.contains(QStringLiteral("DB migration v40.subscribedChannels.isPaused")));
    // A column that already exists must be logged in other words than a real failure, so "failed"
    // may not occur anywhere in the log of a good upgrade.
    EXPECT_FALSE(log.contains(QStringLiteral("failed")));
    // A file from before step 4 gets 'api' for its older rows; later rows keep the default.
    EXPECT_EQ(value(c, QStringLiteral("SELECT group_concat(download_method, ',') FROM (SELECT download_method FROM "
                                      "downloads ORDER BY id)")),
              QStringLiteral("unknown,unknown,unknown"));
}

TEST_F(SchemaMigratorTest, DataCarryingStepsHandleTheirEdgeCases)
{
    SqliteConnection c;
    c.open(test::loadFixture(env.path(QStringLiteral("v27.db")), 27));
    // The selection part of row 7 ends in "g", which is no hex digit, so no source may be derived
    // from it. Row 8 has the same kind of id with capital letters, which must be accepted.
    c.executeScript(QStringLiteral(
        "INSERT INTO downloads (id, url, filename, save_path, status, playlist_id) VALUES (7, 'u7', 'g.mp4', '/m', "
        "'completed', 'yt_PLq__sel_0123456789abcdeg');"
        "INSERT INTO downloads (id, url, filename, save_path, status, playlist_id) VALUES (8, 'u8', 'h.mp4', '/m', "
        "'queued', 'yt_PLr__sel_0123456789ABCDEF');"
        // Step 27 runs again on this file, so its backfill meets these rows too.
        "PRAGMA user_version = 26;"));
    // Read right before and after the upgrade, in whole seconds, to enclose a time that the
    // upgrade takes from the clock.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    SchemaMigrator(c).migrate();
    const qint64 after = QDateTime::currentSecsSinceEpoch();

    // Each case is one query and its result as text. The same list is run twice, after the first
    // upgrade and after the repeated one, so its results may not depend on the clock.
    struct Case {
        const char* what;
        QString sql;
        QString expected;
    };
    // A playlist id is split at "__sel_": yt_PLabc__sel_0123456789abcdef gives the source
    // yt_PLabc, while the whole id becomes the selection. Of the eight downloads, number 5 is
    // vaulted and gets no media item, which leaves seven. Assets exist for 1, 4 and 7, the
    // completed ones among those seven, each with the download's save path and size 0.
    const std::vector<Case> cases{
        // step 27: source identity from playlist ids
        {"hex selection", QStringLiteral("SELECT source_kind || '|' || source_id || '|' || source_selection_id FROM downloads WHERE id = 3"),
         QStringLiteral("youtube_playlist|yt_PLabc|yt_PLabc__sel_0123456789abcdef")},
        {"upper-case hex selection", QStringLiteral("SELECT source_kind || '|' || source_id FROM downloads WHERE id = 8"),
         QStringLiteral("youtube_playlist|yt_PLr")},
        {"not hex", QStringLiteral("SELECT source_kind FROM downloads WHERE id = 7"), QStringLiteral("NULL")},
        {"batch", QStringLiteral("SELECT source_kind || '|' || source_selection_id FROM downloads WHERE id = 4"),
         QStringLiteral("batch|batch_7")},
        {"kind already set", QStringLiteral("SELECT source_kind || '|' || ifnull(source_selection_id, '-') FROM downloads WHERE id = 6"),
         QStringLiteral("tiktok_post|-")},
        // step 28: media identities for non-vaulted downloads, assets for completed ones
        {"media ids", QStringLiteral("SELECT group_concat(ifnull(media_item_id, '-'), ',') FROM (SELECT media_item_id FROM downloads ORDER BY id)"),
         QStringLiteral("media_download_1,media_download_2,media_download_3,media_download_4,-,media_download_6,media_download_7,media_download_8")},
        {"media items", QStringLiteral("SELECT count(*) FROM media_items"), QStringLiteral("7")},
        {"assets", QStringLiteral("SELECT group_concat(id || ':' || size_bytes || ':' || availability || ':' || path, ',') FROM (SELECT * FROM physical_assets ORDER BY id)"),
         QStringLiteral("asset_download_1:0:available:/media,asset_download_4:0:available:/media,asset_download_7:0:available:/m")},
        {"playlist items re-keyed", QStringLiteral("SELECT group_concat(playlist_id || ':' || media_item_id || ':' || download_id || ':' || position, ',') FROM user_playlist_items"),
         QStringLiteral("user_1:media_download_1:1:0")},
        {"assignments re-keyed", QStringLiteral("SELECT media_item_id || ':' || download_id || ':' || collection_id FROM library_collection_assignments"),
         QStringLiteral("media_download_4:4:col_1")},
        {"old tables gone", QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name LIKE '%_v27'"), QStringLiteral("0")},
        // step 30: nothing of the library refers to a vaulted download
        {"vaulted stripped", QStringLiteral("SELECT ifnull(media_item_id, 'null') || '|' || ifnull(source_kind, 'null') FROM downloads WHERE id = 5"),
         QStringLiteral("null|null")},
        // step 31: notes and tags
        {"notes", QStringLiteral("SELECT group_concat(media_item_id || '=' || note, ',') FROM (SELECT * FROM media_annotations ORDER BY media_item_id)"),
         QStringLiteral("media_download_1=first note,media_download_6=keep me")},
        {"tags", QStringLiteral("SELECT group_concat(media_item_id || '=' || tag, ',') FROM media_tags"),
         QStringLiteral("media_download_1=music")},
        // step 34: text times
        {"iso text", QStringLiteral("SELECT created_at FROM library_collections"), QStringLiteral("1714557600")},
        {"empty text and iso with zone", QStringLiteral("SELECT assigned_at || '|' || updated_at FROM library_collection_assignments"),
         QStringLiteral("0|1714557600")},
        {"digits", QStringLiteral("SELECT created_at FROM library_file_operations"), QStringLiteral("900")},
        {"blank", QStringLiteral("SELECT updated_at FROM library_file_operations"), QStringLiteral("0")},
    };
    for (const Case& k : cases)
        EXPECT_EQ(value(c, k.sql), k.expected) << k.what;

    // Text that is no date becomes the time of the upgrade. That value is not known beforehand, so
    // it is checked against the two clock readings and kept out of the list of cases.
    const qint64 notADate = number(c, QStringLiteral("SELECT updated_at FROM library_collections"));
    EXPECT_GE(notADate, before);
    EXPECT_LE(notADate, after);

    // Steps 27 and 28 and the others again: nothing more is added or changed.
    c.executeScript(QStringLiteral("PRAGMA user_version = 26"));
    SchemaMigrator(c).migrate();
    // The counts are those of the first run. A backfill that did not recognise its own rows would
    // raise them.
    EXPECT_EQ(value(c, QStringLiteral("SELECT count(*) FROM media_items")), QStringLiteral("7"));
    EXPECT_EQ(value(c, QStringLiteral("SELECT count(*) FROM physical_assets")), QStringLiteral("3"));
    EXPECT_EQ(value(c, QStringLiteral("SELECT count(*) FROM user_playlist_items")), QStringLiteral("1"));
    for (const Case& k : cases)
        EXPECT_EQ(value(c, k.sql), k.expected) << "again: " << k.what;
}

TEST_F(SchemaMigratorTest, SourceExecutionStepsBackfillAndBaseline)
{
    SqliteConnection c;
    c.open(test::loadFixture(env.path(QStringLiteral("v33.db")), 33));
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    SchemaMigrator(c).migrate();
    // The three sessions differ in their count: 3, 4 and 0. The counts stay as they are, and the
    // limits taken from them become 3, 4 and NULL. The notification baseline is expected for
    // e-explicit and e-none, while e-whole must stay without one.
    const std::vector<std::pair<QString, QString>> cases{
        {QStringLiteral("SELECT accepted_item_count FROM playlist_execution_sessions WHERE id = 'e-explicit'"), QStringLiteral("3")},
        {QStringLiteral("SELECT accepted_item_count FROM playlist_execution_sessions WHERE id = 'e-whole'"), QStringLiteral("4")},
        {QStringLiteral("SELECT accepted_item_count FROM playlist_execution_sessions WHERE id = 'e-none'"), QStringLiteral("0")},
        // The limit that accepted_item_count stood for moves to its own column; 0 stood for none.
        {QStringLiteral("SELECT accepted_item_limit FROM playlist_execution_sessions WHERE id = 'e-explicit'"), QStringLiteral("3")},
        {QStringLiteral("SELECT accepted_item_limit FROM playlist_execution_sessions WHERE id = 'e-whole'"), QStringLiteral("4")},
        {QStringLiteral("SELECT accepted_item_limit FROM playlist_execution_sessions WHERE id = 'e-none'"), QStringLiteral("NULL")},
        {QStringLiteral("SELECT canonical_source_id || '|' || canonical_source_url FROM playlist_execution_sessions WHERE id = 'e-explicit'"),
         QStringLiteral("PLx|https://example.test/list?PLx")},
        {QStringLiteral("SELECT canonical_media_id || '|' || raw_url FROM playlist_execution_items"),
         QStringLiteral("a|https://example.test/watch?v=a")},
        {QStringLiteral("SELECT notification_state_json FROM playlist_execution_sessions WHERE id = 'e-explicit'"),
         QStringLiteral("{\"legacyBaseline\":true,\"delivery\":\"delivered\"}")},
        {QStringLiteral("SELECT notification_state_json FROM playlist_execution_sessions WHERE id = 'e-none'"),
         QStringLiteral("{\"legacyBaseline\":true,\"delivery\":\"delivered\"}")},
        {QStringLiteral("SELECT notification_state_json FROM playlist_execution_sessions WHERE id = 'e-whole'"), QStringLiteral("NULL")},
        {QStringLiteral("SELECT created_at FROM media_items WHERE id = 'media_download_1'"), QStringLiteral("1714557600")},
        {QStringLiteral("SELECT updated_at FROM physical_assets"), QStringLiteral("1714557600")},
        {QStringLiteral("SELECT created_at FROM media_tags"), QStringLiteral("1714557600")},
    };
    for (const auto& [sql, expected] : cases)
        EXPECT_EQ(value(c, sql), expected) << sql.toStdString();
    // An asset's creation time is that of the upgrade, unlike its updated_at above, which comes
    // from the data. A lower bound is enough to tell the two apart.
    EXPECT_GE(number(c, QStringLiteral("SELECT created_at FROM physical_assets")), before);
    // Sessions made by step 33's full definition get no column from step 35.
    EXPECT_FALSE(test::todaysLog().contains(QStringLiteral("v35.playlistExecutionSessions")));
}

TEST_F(SchemaMigratorTest, HistoryCountersCountWhatTheHistoryShows)
{
    SqliteConnection c;
    c.open(env.path(QStringLiteral("history.db")));
    SchemaMigrator(c).migrate();
    // Reads the three counters in the order membership, lifecycle, metadata. "1,2,1" thus means
    // one change of membership, two of lifecycle and one of metadata.
    auto counters = [&] {
        return value(c, QStringLiteral("SELECT membership || ',' || lifecycle || ',' || metadata FROM "
                                       "download_history_revisions"));
    };
    struct Case {
        const char* what;
        const char* sql;
        const char* expected;
    };
    // The cases build on one another: each expected value is the total after all statements so
    // far, so their order matters and a new case shifts those after it. Setting status and title
    // together takes 1,1,0 to 1,2,1, one step for each kind. A new filename takes 1,2,1 to 2,2,2,
    // as it counts for membership and metadata. Vaulted rows leave the counters alone, but the act
    // of vaulting removes a row from the history and raises membership from 2 to 3.
    const Case cases[] = {
        {"visible insert", "INSERT INTO downloads (id, url, filename, save_path, status) VALUES (1, 'u', 'f', '/', 'queued')", "1,0,0"},
        {"vaulted insert", "INSERT INTO downloads (id, url, filename, save_path, status, is_vaulted) VALUES (2, 'u', 'f', '/', 'queued', 1)", "1,0,0"},
        {"progress only", "UPDATE downloads SET downloaded_bytes = 5, speed = 9 WHERE id = 1", "1,0,0"},
        {"status", "UPDATE downloads SET status = 'downloading' WHERE id = 1", "1,1,0"},
        {"status and title", "UPDATE downloads SET status = 'completed', title = 'T' WHERE id = 1", "1,2,1"},
        {"filename", "UPDATE downloads SET filename = 'g' WHERE id = 1", "2,2,2"},
        {"title of vaulted", "UPDATE downloads SET title = 'x' WHERE id = 2", "2,2,2"},
        {"tag of visible", "INSERT INTO download_tags (download_id, tag) VALUES (1, 'a')", "2,2,3"},
        {"tag of vaulted", "INSERT INTO download_tags (download_id, tag) VALUES (2, 'a')", "2,2,3"},
        {"vaulting", "UPDATE downloads SET is_vaulted = 1 WHERE id = 1", "3,2,3"},
        {"item session insert", "INSERT INTO playlist_execution_sessions (id, source_url, title, state, selection_mode, default_preset_json, history_projection) VALUES ('s', 'u', 't', 'running', 'explicit', '{}', 'item')", "3,2,3"},
        {"item session fails", "UPDATE playlist_execution_sessions SET state = 'failed' WHERE id = 's'", "4,3,3"},
        {"item of history session", "INSERT INTO playlist_execution_items (execution_id, video_id, canonical_url, position, state) VALUES ('s', 'v', 'u', 0, 'skeleton')", "5,3,3"},
        {"item state", "UPDATE playlist_execution_items SET state = 'queued'", "5,4,3"},
    };
    for (const Case& k : cases) {
        c.execute(QLatin1String(k.sql));
        // Checked after each statement, so a trigger that counts too much or too little is
        // reported at the case that fired it.
        EXPECT_EQ(counters(), QLatin1String(k.expected)) << k.what;
    }
    // Setting up the triggers and the counter row a second time must neither reset the counters
    // nor add triggers beside the twelve there are.
    SchemaMigrator(c).ensureHistoryRevisionInfrastructure();
    EXPECT_EQ(counters(), QStringLiteral("5,4,3"));
    EXPECT_EQ(number(c, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'trigger'")), 12);
}

TEST_F(SchemaMigratorTest, HistoryEntryKeyGroupsDownloads)
{
    SqliteConnection c;
    c.open(env.path(QStringLiteral("keys.db")));
    SchemaMigrator(c).migrate();
    // One row for each form of key: a playlist id, a gallery download, which is grouped by its
    // URL, a plain download, a playlist id with another beginning, and a tiktok post.
    c.executeScript(QStringLiteral(
        "INSERT INTO downloads (id, url, filename, save_path, status, playlist_id) VALUES (1, 'u1', 'a.mp4', '/', 'q', 'yt_abc');"
        "INSERT INTO downloads (id, url, filename, save_path, status, download_method) VALUES (2, 'https://g/p', 'Photo.PNG', '/', 'q', 'gallerydl');"
        "INSERT INTO downloads (id, url, filename, save_path, status) VALUES (42, 'u42', 'v.mp4', '/', 'q');"
        "INSERT INTO downloads (id, url, filename, save_path, status, playlist_id) VALUES (43, 'u43', 'v.mp4', '/', 'q', 'YTx1');"
        "INSERT INTO downloads (id, url, filename, save_path, status, source_kind, source_selection_id) VALUES (44, 'u44', 'v.mp4', '/', 'q', 'tiktok_post', 'tiktok_post_9');"));
    // The plain key pads the id with zeros, so that keys sorted as text come in the order of their
    // numbers. Without the padding, "10" would sort before "9".
    QStringList keys;
    for (const auto& r : c.select(QStringLiteral("SELECT %1 AS k FROM downloads ORDER BY id")
                                      .arg(SchemaMigrator::historyEntryKeySql())))
        keys << text(r.value(QStringLiteral("k")));
    // "YTx1" does not begin with "yt_": it is a download of its own.
    EXPECT_EQ(keys, (QStringList{QStringLiteral("source:yt_abc"), QStringLiteral("gallery:https://g/p"),
                                 QStringLiteral("download:00000000000000000042"), QStringLiteral("download:00000000000000000043"),
                                 QStringLiteral("tiktok:tiktok_post_9")}));
    // The history's query can use the index it was made for.
    const auto plan = c.select(QStringLiteral("EXPLAIN QUERY PLAN SELECT id FROM downloads WHERE is_vaulted = 0 AND "
                                              "history_visible = 1 ORDER BY %1, created_at, id")
                                   .arg(SchemaMigrator::historyEntryKeySql()));
    // SQLite uses an index on an expression only if the query contains the same expression. That
    // is why the query takes its text from historyEntryKeySql(): another spelling of the same key
    // could make it sort the rows itself. The index may be named in any row of the plan, so the
    // rows are joined first.
    QString detail;
    for (const auto& r : plan)
        detail += text(r.value(QStringLiteral("detail")));
    EXPECT_TRUE(detail.contains(QStringLiteral("idx_downloads_history_entry_summary"))) << detail.toStdString();
}

// Between two steps the file is changed so that the next one meets a failure: the index sets that
// tolerate one log it and go on, a step's own add or create logs it under its label and stops.
TEST_F(SchemaMigratorTest, EachFailureOfAStepIsToleratedOrStopsTheUpgradeWithItsLine)
{
    struct Case {
        // The change is made when this step is done, so the step after it is the first to meet it.
        int after;
        const char* change;
        // Has to appear exactly once in what the case adds to the log.
        const char* line;
        int stoppedAt; // 0: the upgrade finishes
    };
    // In SQLite, tables and indexes share their names, so the table made after step 22 stands in
    // the way of the index of step 23. A page limit below the file's present size is raised to
    // that size, so a limit of 1 means that the file cannot grow at all. Where the upgrade stops,
    // stoppedAt equals the step before the failed one.
    const Case cases[] = {
        {16, "DROP TABLE download_tags", "[AppDatabase] index creation skipped (non-fatal): ", 0},
        {22, "CREATE TABLE idx_vault_operations_phase (x)", "[AppDatabase] v23 index creation skipped (non-fatal): ",
         0},
        {25, "DROP TABLE vault_objects; DROP TABLE vault_items",
         "[AppDatabase] v26 vault_items index skipped: table is not present", 0},
        // A table in a view's place takes no column.
        {2, "ALTER TABLE downloads RENAME TO downloads_kept; CREATE VIEW downloads AS SELECT * FROM downloads_kept",
         "DB migration v3.platform: addColumn failed", 2},
        // A full disk: the file may not grow by the page a new table needs.
        {4, "PRAGMA max_page_count = 1", "DB migration v5.subscribedChannels: createTable failed", 4},
    };
    // Gives each case its own file, as the changes would otherwise add up.
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.line);
        SqliteConnection c;
        c.open(test::loadFixture(env.path(QStringLiteral("tolerance%1.db").arg(++n)), 1));
        // All cases write to the same log, so each looks only at the text added after this length.
        const qsizetype logBefore = test::todaysLog().size();
        // The change runs on the migrator's own connection. The page limit needs this, since it
        // applies to the connection that set it. The lambda refers to c and k, which both outlive
        // the call of migrate().
        SchemaMigrator::Hooks hooks{[&](int version) {
            if (version == k.after)
                c.executeScript(QLatin1String(k.change));
        }};
        bool failed = false;
        try {
            SchemaMigrator(c, hooks).migrate();
        } catch (const DatabaseException&) {
            failed = true;
        }
        const QString log = test::todaysLog().mid(logBefore);
        EXPECT_EQ(log.count(QLatin1String(k.line)), 1) << log.toStdString();
        EXPECT_EQ(failed, k.stoppedAt != 0);
        // A tolerated failure still ends at 46. One that stops the upgrade leaves the number of
        // the last step that was completed.
        EXPECT_EQ(c.userVersion(), k.stoppedAt != 0 ? k.stoppedAt : 46);
        if (k.stoppedAt == 0) {
            // A skipped index is reported as skipped. The word "failed" is kept for steps that
            // stop the upgrade.
            EXPECT_FALSE(log.contains(QStringLiteral("failed"))) << log.toStdString();
        }
    }
}

TEST_F(SchemaMigratorTest, AFileWithoutFollowedSourcesStillGetsTheDiscoveredItemsTable)
{
    SqliteConnection c;
    c.open(test::loadFixture(env.path(QStringLiteral("no-sources.db")), 39));
    // Step 40 changes this table. With the table gone, the step has to pass over that part and
    // still do the rest of its work.
    c.executeScript(QStringLiteral("DROP TABLE subscribed_channels"));
    const qsizetype logBefore = test::todaysLog().size();
    SchemaMigrator(c).migrate();
    EXPECT_EQ(c.userVersion(), 46);
    // The upgrade must not bring the table back either.
    EXPECT_FALSE(c.tableExists(QStringLiteral("subscribed_channels")));
    EXPECT_TRUE(c.tableExists(QStringLiteral("subscription_discovered_items")));
    // The pattern would also match idx_subscribed_channels_due, so the exact list shows that this
    // index was left out together with its table, while the four of the new table were made.
    EXPECT_EQ(value(c, QStringLiteral("SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master WHERE type = "
                                      "'index' AND name LIKE 'idx_subscri%' ORDER BY name)")),
              QStringLiteral("idx_subscription_items_admission idx_subscription_items_channel_feed "
                             "idx_subscription_items_download idx_subscription_items_unread"));
    // Not even a failed or already applied column of the missing table may be logged, so the step
    // must not have tried to add one.
    EXPECT_FALSE(test::todaysLog().mid(logBefore).contains(QStringLiteral("v40.subscribedChannels.")));
}

// These helpers work on text alone, so the test needs neither a database nor the temporary
// environment.
TEST(SchemaMigratorHelpersTest, AlreadyAppliedErrorsAndNames)
{
    EXPECT_TRUE(SchemaMigrator::isAlreadyAppliedDdlError(QStringLiteral("duplicate column name: title")));
    EXPECT_TRUE(SchemaMigrator::isAlreadyAppliedDdlError(QStringLiteral("Table \"x\" already exists")));
    EXPECT_TRUE(SchemaMigrator::isAlreadyAppliedDdlError(QStringLiteral("index idx_a already exists")));
    // An error taken for "already applied" lets the upgrade go on. A full disk must not count as
    // one, or a step would pass without having done its work.
    EXPECT_FALSE(SchemaMigrator::isAlreadyAppliedDdlError(QStringLiteral("database or disk is full")));
    // The words "already exists" must stand together on one line; with a line break between them
    // the message is not recognised.
    EXPECT_FALSE(SchemaMigrator::isAlreadyAppliedDdlError(QStringLiteral("tables already\nexists")));
    EXPECT_EQ(SchemaMigrator::camelToSnake(QStringLiteral("consecutiveUnchangedProbeCount")),
              QStringLiteral("consecutive_unchanged_probe_count"));
    // A digit does not begin a new word: the underscore comes before the capital N alone, which
    // gives v2_name and not v_2_name.
    EXPECT_EQ(SchemaMigrator::camelToSnake(QStringLiteral("v2Name")), QStringLiteral("v2_name"));
}

} // namespace
