#pragma once

#include "core/database/sqlite_connection.h"
#include "features/home/domain/history/download_history_query.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tarvo {

enum class HistorySortValueKind { date, text, number };

// The column a sort orders by (an alias of the candidate statements) and its direction.
struct HistorySortOrder {
    QString column;
    QString direction; // "ASC" or "DESC"
    HistorySortValueKind valueKind;

    bool operator==(const HistorySortOrder&) const = default;
};

// The SQL pieces the history statements share. Each builder returns its text and appends the
// values of its "?" marks to `binds` in the order the marks occur; callers splice the texts in the
// order they called the builders, so that the values line up.
namespace download_history_sql {

using Binds = db::SqliteConnection::Binds;

// A download's entry key, kind and group id over the downloads columns unqualified (the one
// downloads table in the statement's FROM), in the text its expression indexes were made with.
QString groupedDownloadKeySql();
QString downloadEntryKindSql();
QString downloadGroupIdSql();
// The download belongs to a group / stands alone (a test yielding NULL counts as alone); the same
// text as the partial indexes over grouped and single downloads.
QString isGroupedDownloadSql();
QString isOrdinaryDownloadSql();
// An execution item (under alias) that has produced, or is producing, a download.
QString materializedItemSql(const QString& alias);
// The image file name test of a gallery group over a file name column.
QString imageFilenameSql(const QString& column);
// The download group id of the execution s: the playlist id it writes into its downloads.
QString executionGroupIdSql();
// Whether the execution s is shown as its own history row rather than through its downloads.
QString executionUsesHistoryRowSql(const QString& groupIdSql);
// Whether the downloads under this entry key are shown through an execution's own row instead:
// through the executions' kept rows, or by the exact test on the sessions (the reference).
QString shownByExecutionSql(const QString& entryKey);
QString shownByExecutionScanSql(const QString& entryKey);
// The FROM of the executions' kept rows e, joined to their sessions s when the query's filters read
// the sessions' own columns; executionWhere's indexed route is written over it.
QString executionEntriesFromSql(const DownloadHistoryQuery& query);
// The download under alias is still on its way (the text of the active-download indexes).
QString isActiveDownloadSql(const QString& alias);

// While one is alive on a thread, the statements built there for its search bind the match queries
// of only the search's rare trigrams in each index (see history_search::narrowedMatchQuery), read
// through the connection when it is made, instead of every trigram.
class NarrowedMatches {
public:
    NarrowedMatches(db::SqliteConnection& connection, const QString& search);
    ~NarrowedMatches();
    NarrowedMatches(const NarrowedMatches&) = delete;
    NarrowedMatches& operator=(const NarrowedMatches&) = delete;

    const QString folded;
    const std::optional<QString> downloads;
    const std::optional<QString> executions;

private:
    const NarrowedMatches* m_outer;
};

// The search text as a LIKE pattern (case-folded in every script, "\" escaping "%" and "_"), or
// nothing for a blank text.
std::optional<QString> searchPattern(const QString& search);
QString escapeLike(const QString& text);
// "(LOWER(x.filename) LIKE '%.mp4' OR ...)"; a column with a "." is used as it is, else
// alias.filename.
QString extensionSql(const QString& aliasOrColumn, const QStringList& extensions);

// How a query finds its rows: through the search index and the executions' kept rows, then the
// exact test on the few they give; or by the exact tests on every download and execution (the
// reference the kept indexes and tables are held to).
enum class SearchRoute { indexed, scan };

// The filters over the downloads table under `alias`, visibility included.
QString downloadWhere(const DownloadHistoryQuery& query, Binds& binds, const QString& alias,
                      SearchRoute route = SearchRoute::indexed);
// The executions the query lists: with the indexed route over executionEntriesFromSql (e.listed
// and the filters, groupIdSql being e.group_id), with the scan over the executions table s alone
// (its exact tests, the reference); groupIdSql is the execution's download group id.
QString executionWhere(const DownloadHistoryQuery& query, Binds& binds, const QString& groupIdSql,
                       SearchRoute route = SearchRoute::indexed);
// Execution states that stand for download statuses, in the order the statuses give them.
QStringList executionStatesForStatuses(const QStringList& statuses);
// An execution shown as its own row has something visible, or has produced nothing yet.
QString executionHasVisibleHistorySql(const QString& groupIdSql);

HistorySortOrder sortOrder(const QString& sort);
// The sort column's expression over a group's visible downloads vd, or over one execution s
// (with adc, the group's candidate row).
QString downloadCandidateSortSql(const QString& column);
QString executionCandidateSortSql(const QString& column);
QString downloadStatusRankSql(const QString& expression);
QString executionStatusRankSql(const QString& expression);

// Continues after the cursor in the given sort order ("1 = 1" without one). Besides the keyset OR it
// bounds the column on its own ("col <= ?" descending, ">=" ascending) so that SQLite can seek an
// index on the column rather than test every row.
QString cursorWhere(const std::optional<DownloadHistoryCursor>& cursor, const HistorySortOrder& sortBy, Binds& binds,
                    const QString& alias = {});
// A timestamp as created_at stores it.
db::SqlValue timestampValue(const QDateTime& time);

} // namespace download_history_sql

} // namespace tarvo
