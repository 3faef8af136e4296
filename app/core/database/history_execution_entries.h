#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tarvo::db {

class SqliteConnection;

// Whether an execution is a row of the download history, and where it sorts, depends on its items
// and on the downloads it wrote: asked per execution, every page probed those tables once for each
// of the executions. Each execution's answers are therefore kept in the table
// download_history_execution_entries, one row per execution, by triggers on the sessions, their
// items and the downloads (plain SQL, so that any writer of the file keeps it), with an index per
// sort value over the listed ones: a page of executions is a walk of an index.
namespace history_executions {

inline constexpr const char* kTable = "download_history_execution_entries";

// An execution item (under alias) that has produced, or is producing, a download.
QString materializedItemSql(const QString& alias);
// Whether the execution s is shown as its own history row rather than through its downloads;
// g is its download group id.
QString usesHistoryRowSql(const QString& g);
// An execution shown as its own row has something visible, or has produced nothing yet.
QString hasVisibleHistorySql(const QString& g);
// The execution s's value of a sort column, with adc the candidate row of its downloads' group.
QString candidateSortSql(const QString& column);

// The kept sort columns, each indexed over the listed executions as (column, entry_key).
const QStringList& sortColumns();

// The bit of a download status in status_mask (the statuses of an execution's visible
// downloads), or nothing for a status of no bit of its own.
std::optional<qint64> statusBit(const QString& status);

// Creates the table, its indexes and triggers when missing, and fills it anew from the sessions
// when any trigger was missing (a new file, or one whose tables were rebuilt) or its columns are
// not these.
void ensure(SqliteConnection& connection);

} // namespace history_executions
} // namespace tarvo::db
