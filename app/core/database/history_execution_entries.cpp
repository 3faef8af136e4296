/*
 * Keeps a derived table with one row per playlist execution session, holding the flags, status
 * mask and sort values that history queries need. The code mostly builds SQL text: small fragments
 * written over the session alias s are put together by rowsSql into one INSERT ... SELECT. That
 * same statement fills the table when ensure builds it and refreshes single rows from triggers on
 * sessions, items and downloads, so both ways give the same values. A refresh deletes the affected
 * rows and computes them anew instead of adjusting them.
 */
#include "core/database/history_execution_entries.h"

#include "core/database/schema_migrator.h"
#include "core/database/sqlite_connection.h"
#include "core/database/transaction.h"

#include <algorithm>

namespace tarvo::db::history_executions {

namespace {

const QString kEntries = QString::fromLatin1(kTable);

// triggerStatements takes these names by position, so the order here must match the order there.
// ensure looks for each name but does not compare trigger bodies; a changed body under an old name
// does not by itself cause a rebuild.
const QStringList kExecutionTriggers{
    QStringLiteral("trg_history_execution_entries_session_insert"),
    QStringLiteral("trg_history_execution_entries_session_delete"),
    QStringLiteral("trg_history_execution_entries_session_update"),
    QStringLiteral("trg_history_execution_entries_item_insert"),
    QStringLiteral("trg_history_execution_entries_item_delete"),
    QStringLiteral("trg_history_execution_entries_item_update"),
    QStringLiteral("trg_history_execution_entries_download_insert"),
    QStringLiteral("trg_history_execution_entries_download_delete"),
    QStringLiteral("trg_history_execution_entries_download_update"),
};

// The download statuses in the order of their bits; any other status shares the last bit.
const QStringList kStatusBits{
    QStringLiteral("pending"),   QStringLiteral("queued"),         QStringLiteral("downloading"),
    QStringLiteral("postProcessing"), QStringLiteral("merging"),   QStringLiteral("remuxing"),
    QStringLiteral("converting"), QStringLiteral("paused"),        QStringLiteral("completed"),
    QStringLiteral("failed"),    QStringLiteral("cancelled"),      QStringLiteral("waitingForNetwork"),
};

// What a session's row is made of: its identity, group, projection, state and sort inputs.
const QStringList kSessionInputs{QStringLiteral("id"),          QStringLiteral("source_kind"),
                                 QStringLiteral("source_playlist_id"), QStringLiteral("history_projection"),
                                 QStringLiteral("state"),       QStringLiteral("created_at"),
                                 QStringLiteral("title"),       QStringLiteral("uploader")};
// An update of an item that leaves these four columns alone does not refresh the execution's row.
// A column that materializedItemSql starts to read has to be added here, or the row would go
// stale.
const QStringList kItemInputs{QStringLiteral("execution_id"), QStringLiteral("download_id"),
                              QStringLiteral("download_ids_json"), QStringLiteral("state")};
// A download's part in its execution's row: whether it exists under the group, is visible, its
// status and the values its group's sorts sum or pick.
const QStringList kDownloadInputs{
    QStringLiteral("playlist_id"), QStringLiteral("is_vaulted"),  QStringLiteral("history_visible"),
    QStringLiteral("status"),      QStringLiteral("total_bytes"), QStringLiteral("duration"),
    QStringLiteral("view_count"),  QStringLiteral("uploader"),    QStringLiteral("id"),
    QStringLiteral("url"),         QStringLiteral("filename"),    QStringLiteral("source_kind"),
    QStringLiteral("source_selection_id"), QStringLiteral("download_method")};

// The order is that of the values in rowsSql, which are matched to these names by position. ensure
// also compares this list with the columns of the existing table, so adding, renaming or
// reordering a name makes it rebuild; the CREATE TABLE there must list the same names in the same
// order, or every call would rebuild.
const QStringList kColumns{QStringLiteral("entry_key"),     QStringLiteral("execution_id"),
                           QStringLiteral("group_id"),      QStringLiteral("download_entry_key"),
                           QStringLiteral("uses_row"),      QStringLiteral("listed"),
                           QStringLiteral("is_terminal"),   QStringLiteral("state"),
                           QStringLiteral("status_mask"),   QStringLiteral("sort_date"),
                           QStringLiteral("sort_name"),     QStringLiteral("sort_size"),
                           QStringLiteral("sort_status"),   QStringLiteral("sort_duration"),
                           QStringLiteral("sort_views"),    QStringLiteral("sort_uploader")};

QString anyChanged(const QStringList& columns) { return SchemaMigrator::anyColumnChangedSql(columns); }

QString executionTrigger(const QString& name, const char* event, const QString& table, const QString& when,
                         const QString& body)
{
    return SchemaMigrator::afterTriggerSql(name, event, table, when, body);
}

// The text refers to the alias s, so it works only inside a query that has
// playlist_execution_sessions in scope under that name.
QString groupOfSession() { return SchemaMigrator::historyExecutionGroupIdSql(QStringLiteral("s.")); }

// A sort value over the visible downloads of the execution's group, as the group's own entry
// would have it (none when the group is not a source entry).
QString groupAggregate(const QString& column)
{
    // A subquery tied to the outer session row. The last condition compares the entry key computed
    // for a download with the group's 'source:' key, so downloads that are filed under a key of
    // their own add nothing to the group's value.
    return QStringLiteral("(SELECT %1 FROM downloads vd WHERE vd.playlist_id = %2 AND vd.is_vaulted = 0 AND "
                          "vd.history_visible = 1 AND %3 = 'source:' || %2)")
        .arg(SchemaMigrator::historySortAggregateSql(column), groupOfSession(), SchemaMigrator::historyEntryKeySql());
}

// Packs the statuses of the group's visible downloads into one integer. Each status becomes a
// different power of two, so SUM(DISTINCT ...) works like a bitwise OR: two completed downloads
// and one failed give 256 + 512 = 768, not 1024. A status outside the list, or a NULL one, gives
// 4096, and a group without visible downloads gives 0.
QString statusMaskSql()
{
    QStringList cases;
    for (qsizetype i = 0; i < kStatusBits.size(); ++i)
        cases << QStringLiteral("WHEN '%1' THEN %2").arg(kStatusBits[i]).arg(qint64(1) << i);
    return QStringLiteral("(SELECT COALESCE(SUM(DISTINCT CASE sd.status %1 ELSE %2 END), 0) FROM downloads sd WHERE "
                          "sd.playlist_id = %3 AND sd.is_vaulted = 0 AND sd.history_visible = 1)")
        .arg(cases.join(QLatin1Char(' ')))
        .arg(qint64(1) << kStatusBits.size())
        .arg(groupOfSession());
}

// The rows of the sessions the condition (over s) keeps.
QString rowsSql(const QString& condition)
{
    // A plain INSERT with entry_key as primary key: a session that still has its row makes the
    // statement fail, which is why refreshes delete first. The condition is SQL text over s, not a
    // value.
    const QString g = groupOfSession();
    QString sort = candidateSortSql(QStringLiteral("sort_uploader"));
    // candidateSortSql writes its sums against an alias adc that this SELECT does not have, so
    // each "adc." name is replaced by a subquery over the group. The replacement goes by exact
    // text; if a name is spelled differently there, the statement refers to an unknown alias.
    // listed is narrower than uses_row, as it also demands visible history. A NULL state falls to
    // the ELSE and counts as not terminal.
    const QStringList values{
        QStringLiteral("'execution:' || s.id"),
        QStringLiteral("s.id"),
        g,
        QStringLiteral("'source:' || ") + g,
        QStringLiteral("CASE WHEN %1 THEN 1 ELSE 0 END").arg(usesHistoryRowSql(g)),
        QStringLiteral("CASE WHEN %1 AND %2 THEN 1 ELSE 0 END").arg(usesHistoryRowSql(g), hasVisibleHistorySql(g)),
        QStringLiteral("CASE WHEN s.state IN ('completed', 'completed_with_errors', 'needs_attention', 'cancelled', "
                       "'failed') THEN 1 ELSE 0 END"),
        QStringLiteral("s.state"),
        statusMaskSql(),
        QStringLiteral("s.created_at"),
        candidateSortSql(QStringLiteral("sort_name")),
        candidateSortSql(QStringLiteral("sort_size"))
            .replace(QStringLiteral("adc.sort_size"), groupAggregate(QStringLiteral("sort_size"))),
        candidateSortSql(QStringLiteral("sort_status")),
        candidateSortSql(QStringLiteral("sort_duration"))
            .replace(QStringLiteral("adc.sort_duration"), groupAggregate(QStringLiteral("sort_duration"))),
        candidateSortSql(QStringLiteral("sort_views"))
            .replace(QStringLiteral("adc.sort_views"), groupAggregate(QStringLiteral("sort_views"))),
        sort.replace(QStringLiteral("adc.sort_uploader"), groupAggregate(QStringLiteral("sort_uploader"))),
    };
    return QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM playlist_execution_sessions s WHERE %4")
        .arg(kEntries, kColumns.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")), condition);
}

// id is an SQL expression such as NEW.execution_id. When the session no longer exists, the SELECT
// finds nothing and only the deletion remains.
QString refreshExecutionSql(const QString& id)
{
    return QStringLiteral("DELETE FROM %1 WHERE execution_id = %2; %3;")
        .arg(kEntries, id, rowsSql(QStringLiteral("s.id = ") + id));
}

// The deletion goes by the stored group_id and the insertion by the group computed from the
// session, so both must agree or the insertion meets a row that was not deleted. A NULL group
// equals nothing, and both statements then do nothing.
QString refreshGroupSql(const QString& group)
{
    return QStringLiteral("DELETE FROM %1 WHERE group_id = %2; %3;")
        .arg(kEntries, group, rowsSql(groupOfSession() + QStringLiteral(" = ") + group));
}

// The bodies read the changed rows back from their tables, so they rely on running after the
// change. Session and item changes touch the rows of the executions concerned, while a download
// change refreshes all executions of its group, since the mask, sums and visibility are taken over
// that group.
QStringList triggerStatements()
{
    const QString sessions = QStringLiteral("playlist_execution_sessions");
    const QString items = QStringLiteral("playlist_execution_items");
    const QString downloads = QStringLiteral("downloads");
    const QString oldGroup = QStringLiteral("OLD.playlist_id");
    const QString newGroup = QStringLiteral("NEW.playlist_id");
    // An update can move a row between owners, so the old owner is refreshed first and the new one
    // only when it differs. A download going from group A to B refreshes both; a status change
    // within A stops after the first pair. IS NOT also covers NULL: from no group to B, the first
    // pair matches nothing and the second refreshes B.
    return {
        executionTrigger(kExecutionTriggers[0], "INSERT", sessions, {}, rowsSql(QStringLiteral("s.id = NEW.id")) + ';'),
        executionTrigger(kExecutionTriggers[1], "DELETE", sessions, {},
                         QStringLiteral("DELETE FROM %1 WHERE execution_id = OLD.id;").arg(kEntries)),
        executionTrigger(kExecutionTriggers[2], "UPDATE", sessions, anyChanged(kSessionInputs),
                         QStringLiteral("DELETE FROM %1 WHERE execution_id = OLD.id; %2;")
                             .arg(kEntries, rowsSql(QStringLiteral("s.id = NEW.id")))),
        executionTrigger(kExecutionTriggers[3], "INSERT", items, {}, refreshExecutionSql(QStringLiteral("NEW.execution_id"))),
        executionTrigger(kExecutionTriggers[4], "DELETE", items, {}, refreshExecutionSql(QStringLiteral("OLD.execution_id"))),
        executionTrigger(kExecutionTriggers[5], "UPDATE", items, anyChanged(kItemInputs),
                         refreshExecutionSql(QStringLiteral("OLD.execution_id")) + QLatin1Char(' ') +
                             QStringLiteral("DELETE FROM %1 WHERE execution_id = NEW.execution_id AND "
                                            "NEW.execution_id IS NOT OLD.execution_id; %2;")
                                 .arg(kEntries, rowsSql(QStringLiteral("s.id = NEW.execution_id AND NEW.execution_id "
                                                                       "IS NOT OLD.execution_id")))),
        executionTrigger(kExecutionTriggers[6], "INSERT", downloads, QStringLiteral("NEW.playlist_id IS NOT NULL"),
                         refreshGroupSql(newGroup)),
        executionTrigger(kExecutionTriggers[7], "DELETE", downloads, QStringLiteral("OLD.playlist_id IS NOT NULL"),
                         refreshGroupSql(oldGroup)),
        executionTrigger(kExecutionTriggers[8], "UPDATE", downloads,
                         QStringLiteral("(OLD.playlist_id IS NOT NULL OR NEW.playlist_id IS NOT NULL) AND ") +
                             anyChanged(kDownloadInputs),
                         refreshGroupSql(oldGroup) + QLatin1Char(' ') +
                             QStringLiteral("DELETE FROM %1 WHERE group_id = %2 AND %2 IS NOT %3; %4;")
                                 .arg(kEntries, newGroup, oldGroup,
                                      rowsSql(groupOfSession() + QStringLiteral(" = ") + newGroup +
                                              QStringLiteral(" AND ") + newGroup + QStringLiteral(" IS NOT ") +
                                              oldGroup))),
    };
}

} // namespace

// Tells whether an item got as far as a download: it names one, lists some, or has a state that
// implies one. A list of ' [] ' is trimmed and counts as empty, '[7]' does not; an item in
// 'queued' counts even without an id.
QString materializedItemSql(const QString& alias)
{
    return QStringLiteral("(%1.download_id IS NOT NULL OR (%1.download_ids_json IS NOT NULL AND "
                          "TRIM(%1.download_ids_json) NOT IN ('', '[]')) OR %1.state IN ('queued', "
                          "'downloading', 'post_processing', 'completed'))")
        .arg(alias);
}

// Decides whether an execution is shown by its own row. Any projection other than 'item' is. An
// 'item' execution is only when it ended with trouble and left neither a materialized item nor a
// download, for example one that failed before its first download. Hidden and vaulted downloads
// count as well here, so the first download inserted into the group turns the flag off.
QString usesHistoryRowSql(const QString& g)
{
    return QStringLiteral(
               "(s.history_projection != 'item' OR (s.state IN ('failed', 'completed_with_errors', 'needs_attention') "
               "AND NOT EXISTS (SELECT 1 FROM playlist_execution_items history_item WHERE history_item.execution_id = "
               "s.id AND %1) AND NOT EXISTS (SELECT 1 FROM downloads ha WHERE ha.playlist_id = %2)))")
        .arg(materializedItemSql(QStringLiteral("history_item")), g);
}

// True when the group has a visible download, or when there was nothing to hide. With one vaulted
// and one visible download the first part holds; with both vaulted neither does, because downloads
// exist. A materialized item whose group has no downloads also makes it false.
QString hasVisibleHistorySql(const QString& g)
{
    return QStringLiteral(
               "(EXISTS (SELECT 1 FROM downloads hv WHERE hv.playlist_id = %1 AND hv.is_vaulted = 0 AND "
               "hv.history_visible = 1) OR (NOT EXISTS (SELECT 1 FROM downloads ha WHERE ha.playlist_id = %1) AND "
               "NOT EXISTS (SELECT 1 FROM playlist_execution_items history_item WHERE history_item.execution_id = s.id "
               "AND %2)))")
        .arg(g, materializedItemSql(QStringLiteral("history_item")));
}

// The result may name two aliases, s for the session and adc for the group's sums. A caller has to
// provide adc or replace those names as rowsSql does.
QString candidateSortSql(const QString& column)
{
    // An execution without a title still sorts (a NULL would fall out of the keyset comparison).
    if (column == QLatin1String("sort_name"))
        return QStringLiteral("LOWER(COALESCE(s.title, ''))");
    if (column == QLatin1String("sort_size"))
        return QStringLiteral("COALESCE(adc.sort_size, 0)");
    if (column == QLatin1String("sort_status"))
        return SchemaMigrator::historyExecutionStatusRankSql(QStringLiteral("s.state"));
    if (column == QLatin1String("sort_duration"))
        return QStringLiteral("COALESCE(adc.sort_duration, 0)");
    if (column == QLatin1String("sort_views"))
        return QStringLiteral("COALESCE(adc.sort_views, 0)");
    // The execution's own uploader wins, then the group's, then an empty text, so the value is not
    // NULL.
    if (column == QLatin1String("sort_uploader"))
        return QStringLiteral("LOWER(COALESCE(s.uploader, adc.sort_uploader, ''))");
    // Reached for sort_date and for any name not handled above, so an unknown column sorts by date
    // instead of failing.
    return QStringLiteral("s.created_at");
}

// ensure creates one index per name and cuts off the first five characters for the index name, so
// each name must begin with "sort_".
const QStringList& sortColumns()
{
    static const QStringList columns{QStringLiteral("sort_date"),     QStringLiteral("sort_name"),
                                     QStringLiteral("sort_size"),     QStringLiteral("sort_status"),
                                     QStringLiteral("sort_duration"), QStringLiteral("sort_views"),
                                     QStringLiteral("sort_uploader")};
    return columns;
}

// Gives the bit to test against status_mask: "completed" stands at index 8 and gives 256. An
// unknown status gives no value rather than the shared bit 4096, which stands for any unlisted
// status and could not single one out.
std::optional<qint64> statusBit(const QString& status)
{
    const qsizetype i = kStatusBits.indexOf(status);
    if (i < 0)
        return std::nullopt;
    return qint64(1) << i;
}

// Leaves a matching table as it is and otherwise rebuilds it from the source tables. Nothing is
// lost by dropping it, as every value is computed from sessions, items and downloads.
void ensure(SqliteConnection& connection)
{
    const bool current = connection.tableExists(kEntries) && connection.columnNames(kEntries) == kColumns &&
                         std::all_of(kExecutionTriggers.begin(), kExecutionTriggers.end(),
                                     [&](const QString& name) { return connection.triggerExists(name); });
    // The home history walks the listed executions, unfinished and finished apart, by date in the
    // index alone; it also holds what the filters and counts read of a listed execution, so that a
    // pass over them never looks up their rows.
    const QString homeIndex =
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_%1_home ON %1 (is_terminal, sort_date, entry_key, "
                       "download_entry_key, execution_id, group_id, state, status_mask, listed) WHERE listed = 1")
            .arg(kEntries);
    // A table that otherwise matches may still lack this index, so it is created here without a
    // rebuild. IF NOT EXISTS goes by name, so an index already there under that name keeps its
    // definition.
    if (current) {
        connection.execute(homeIndex);
        return;
    }
    // One transaction, so that a failure part way brings back the former table and triggers
    // instead of leaving a table that nothing keeps up to date.
    Transaction::run(connection, [&] {
        // The triggers belong to the source tables, so dropping the entries table would not remove
        // them. One left behind would make writes to its table fail for want of the entries table.
        for (const QString& name : kExecutionTriggers)
            connection.execute(QStringLiteral("DROP TRIGGER IF EXISTS ") + name);
        // This drops the table's indexes too, which is why the ones below can be created without
        // IF NOT EXISTS.
        connection.execute(QStringLiteral("DROP TABLE IF EXISTS ") + kEntries);
        connection.execute(QStringLiteral("CREATE TABLE %1 (entry_key TEXT PRIMARY KEY NOT NULL, execution_id TEXT NOT "
                                          "NULL, group_id TEXT NOT NULL, download_entry_key TEXT NOT NULL, uses_row "
                                          "INTEGER NOT NULL, listed INTEGER NOT NULL, is_terminal INTEGER NOT NULL, "
                                          "state TEXT, status_mask INTEGER NOT NULL, sort_date INTEGER, sort_name TEXT, "
                                          "sort_size INTEGER, sort_status INTEGER, sort_duration INTEGER, sort_views "
                                          "INTEGER, sort_uploader TEXT) WITHOUT ROWID")
                               .arg(kEntries));
        // This index and the next serve the deletions in the triggers, which look rows up by
        // execution or by group; without them each refresh would scan the table.
        connection.execute(QStringLiteral("CREATE INDEX idx_%1_execution ON %1 (execution_id)").arg(kEntries));
        connection.execute(QStringLiteral("CREATE INDEX idx_%1_group ON %1 (group_id)").arg(kEntries));
        // Whether a group of downloads is shown through its execution's row.
        connection.execute(
            QStringLiteral("CREATE INDEX idx_%1_shown ON %1 (download_entry_key) WHERE uses_row = 1").arg(kEntries));
        // entry_key settles the order among equal sort values. The indexes hold listed rows only,
        // so a query must itself ask for listed = 1 to use them. For sort_size the index name ends
        // in "_size".
        for (const QString& c : sortColumns())
            connection.execute(QStringLiteral("CREATE INDEX idx_%1_%2 ON %1 (%3, entry_key) WHERE listed = 1")
                                   .arg(kEntries, c.mid(5), c));
        connection.execute(homeIndex);
        for (const QString& statement : triggerStatements())
            connection.execute(statement);
        // The condition holds for every session, so this fills the whole table with the statement
        // the triggers use for single rows.
        connection.execute(rowsSql(QStringLiteral("1 = 1")));
    });
}

} // namespace tarvo::db::history_executions
