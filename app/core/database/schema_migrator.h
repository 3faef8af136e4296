#pragma once

#include "core/database/sqlite_connection.h"
#include "core/database/table_family.h"

#include <functional>

namespace tarvo::db {

// Brings a database file to the current schema: creates a new file whole, or walks an older file
// through the upgrade steps of each schema version. Every step runs in its own transaction that
// also records the step's version, so a failure leaves the file at the last completed step and a
// later run goes on from there.
class SchemaMigrator {
public:
    static constexpr int kSchemaVersion = 46;

    struct Hooks {
        // Called after each committed upgrade step (tests stop an upgrade here by throwing).
        std::function<void(int version)> afterStep;
    };

    explicit SchemaMigrator(SqliteConnection& connection, Hooks hooks = {});

    // Reads user_version and runs the creation or upgrade path, then the pre-open pragmas. A file
    // of a newer schema is first copied to "<name>.v<N>.bak" beside it, then opened as the current
    // version. A negative version throws DatabaseException(InvalidData), leaving the file untouched.
    void migrate();

    void createSchema();
    void upgrade(int from, int to);
    void runPreOpenPragmas();

    // Pieces also used on their own.
    void ensureHistoryRevisionInfrastructure();
    void ensureVaultCapacityLockRow();
    void rebuildDownloadHistoryIndexes();
    // Drops the indexes and triggers an older build made from a looser entry key and makes the
    // schema's own again (the history's kept tables are made again by their own checks at open).
    void renewLooseHistoryKeyObjects();

    // "(OLD.c IS NOT NEW.c OR ...)" over the columns, for a trigger's WHEN.
    static QString anyColumnChangedSql(const QStringList& columns);
    // CREATE TRIGGER IF NOT EXISTS name AFTER event ON table [WHEN when] BEGIN body END.
    static QString afterTriggerSql(const QString& name, const char* event, const QString& table, const QString& when,
                                   const QString& body);
    // The download history's entry key of a downloads row; its indexes and queries share it.
    static QString historyEntryKeySql();
    // Beside the key, over the same tests in the same order: the entry's kind ('source_group',
    // 'tiktok_post', 'image_group', else 'download'), its group id (NULL for a single download), and
    // 1 when the row belongs to a group, else 0 (a test yielding NULL counts as not grouped).
    static QString historyEntryKindSql();
    static QString historyGroupIdSql();
    static QString historyGroupedSql();
    // The status test of a download still on its way (neither completed, failed nor cancelled).
    static QString historyActiveStatusSql();
    // The download group id of an execution session: the playlist id it writes into its downloads,
    // over the session columns prefixed with `prefix` ("s." in a statement, nothing in the index).
    static QString historyExecutionGroupIdSql(const QString& prefix = {});
    // The indexes the history pages seek by. They are made at open beside the schema rather than by
    // a migration, so the file keeps a version older builds still read.
    static QStringList historyLookupIndexSql();
    // A history entry's sort value over the visible downloads of its group under alias vd, for
    // sort_name, sort_size, sort_status, sort_duration, sort_views, sort_uploader (else sort_date);
    // the rank of a download status expression for the status sort.
    static QString historySortAggregateSql(const QString& column);
    static QString historyDownloadStatusRankSql(const QString& expression);
    // The rank of an execution state expression for the status sort, beside a download's.
    static QString historyExecutionStatusRankSql(const QString& expression);
    // The sort values of every history entry with a visible download, one row per entry key in the
    // table download_history_sort_keys, with an index per sort value, so that any sort order is a
    // walk of an index, and whether the entry is finished (none of its visible downloads still on
    // its way), so that the home history walks its unfinished and finished entries by date. Triggers on downloads keep each entry's row up to date as its downloads
    // change. Made at open beside the schema like the lookup indexes; the table is filled anew
    // when its triggers were missing (a new file, or one whose downloads table was rebuilt).
    static void ensureHistorySortKeys(SqliteConnection& connection);
    // Gives the history's UPDATE triggers on downloads the list of the columns whose change they
    // wait for, where the file holds them without one (made by any build before this one, or just
    // now by the steps above). Made at open after those steps.
    static void listHistoryUpdateTriggerColumns(SqliteConnection& connection);
    // The entry summary's columns kept beside the sort keys, one row per entry key in the table
    // download_history_entry_summaries (representative_id, entry_title, output_count, total_size
    // and the counts of each kind of status, file type and pausable download), made by the same
    // triggers from the entry's visible downloads.
    static QStringList historySummaryColumns();

    static bool isAlreadyAppliedDdlError(const QString& errorText);
    // "sourceKind" -> "source_kind".
    static QString camelToSnake(const QString& name);

private:
    void keepCopyOfNewerFile(int version);
    void runStep(int version, const std::function<void()>& body);
    void step(int version);
    void stepUpToV27(int version);
    void stepFromV28(int version);
    // "v<version>.<name>", the label a step's failure is logged under.
    static QString stepLabel(int version, const char* name);
    // The current time in seconds, as SQL, for rows that a step fills in.
    static QString nowSecondsSql();
    void v28PreStep();
    void safeCreateTable(const QString& label, const TableDef& table);
    void safeAddColumn(const QString& label, const TableDef& table, std::string_view column);
    void exec(const QString& sql);
    bool hasColumns(const QString& table, const QStringList& columns);

    void indexSetV17();
    void indexSetV22();
    void indexSetV23();
    void indexSetV26();
    void indexSetV27();
    void indexSetV33();
    void indexSetV35();
    void indexSetV36();
    void indexSetV40();
    void indexSetV41();

    void backfillV27SourceIdentity();
    void migrateV28();
    void migrateV30VaultPrivacy();
    void migrateV31MediaAnnotations();
    void migrateV34LibraryTimestampStorage();
    void migrateV35SourceExecutions();
    void baselineV37SourceExecutionNotifications();
    void addAcceptedItemLimitV46();

    SqliteConnection& m_db;
    Hooks m_hooks;
};

} // namespace tarvo::db
