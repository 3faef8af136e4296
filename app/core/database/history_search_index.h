#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tarvo::db {

class SqliteConnection;

// The history's search looks for a text anywhere in six columns of every download. Scanning them
// all costs a full read of the table per page, so each download's searched text is also kept,
// folded, in a trigram index: a search first takes the downloads whose text holds every trigram of
// the asked text, then tests those few exactly. The triggers only note which downloads changed
// (plain SQL, so that any writer of the file keeps them); the folding, which is this program's
// own, happens when a search next runs.
namespace history_search {

// The downloads' searched columns, in the order the index joins them.
const QStringList& searchedColumns();

// Creates the indexes (of the downloads and of the executions' own text), their lists of changed
// rows and the triggers that fill those lists, when missing; a new index starts with every row
// listed.
void ensure(SqliteConnection& connection);

// Indexes the downloads changed since the last search (inside the caller's transaction).
void refresh(SqliteConnection& connection);
// Indexes at most `limit` of them, in a transaction of its own; answers whether more are left.
// Filling a new index of a large history a batch at a time lets the database's other work run
// between the batches.
bool refreshSome(SqliteConnection& connection, int limit);

// The index's query for an already folded search text: its trigrams, every one required; nothing
// for a text of fewer than three characters, which the index cannot narrow.
std::optional<QString> matchQuery(const QString& foldedText);

// The ids of the downloads the match query (one "?") may find; a superset of the exact matches.
QString candidateIdsSql();
// The ids of the executions whose own searched text (executionSearchedColumns) the match query (one
// "?") may find; a superset of the exact matches.
QString executionCandidateIdsSql();
const QStringList& executionSearchedColumns();

enum class Index { downloads, executions };
// The match query of only the trigrams that few documents of the index hold, when there are any,
// else of every trigram: any of the required trigrams finds a superset of the matches, and a
// trigram of nearly every document makes the merge walk nearly every document.
std::optional<QString> narrowedMatchQuery(SqliteConnection& connection, const QString& foldedText, Index index);

} // namespace history_search
} // namespace tarvo::db
