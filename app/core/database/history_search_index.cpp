#include "core/database/history_search_index.h"

#include "core/database/schema_migrator.h"
#include "core/database/sqlite_connection.h"
#include "core/database/transaction.h"

#include <QSet>

#include <algorithm>

namespace tarvo::db::history_search {

namespace {

const QString kIndex = QStringLiteral("download_search");
const QString kChanged = QStringLiteral("download_search_changed");
const QStringList kTriggers{QStringLiteral("trg_download_search_insert"), QStringLiteral("trg_download_search_update"),
                            QStringLiteral("trg_download_search_delete")};
// The executions' own searched text (title, source address, uploader) in an index of its own, by
// execution id: an execution has no integer key to share the downloads' index by.
const QString kExecutionIndex = QStringLiteral("execution_search");
const QString kExecutionChanged = QStringLiteral("execution_search_changed");
const QStringList kExecutionTriggers{QStringLiteral("trg_execution_search_insert"),
                                     QStringLiteral("trg_execution_search_update"),
                                     QStringLiteral("trg_execution_search_delete")};
// A trigram found in fewer documents than this is merged with the search's other rare ones; the
// others, found in as many or more, are left to the exact test: merging a trigram of nearly every
// document walks nearly every document.
constexpr int kRareTrigram = 512;

// The columns are joined by a control character, so that few trigrams span two of them; the exact
// test after the index drops a download matched only across a join.
QString joinedText(const QString& row)
{
    QStringList parts;
    for (const QString& column : searchedColumns())
        parts << QStringLiteral("COALESCE(%1.%2, '')").arg(row, column);
    return QStringLiteral("fold_case(") + parts.join(QStringLiteral(" || char(31) || ")) + QLatin1Char(')');
}

} // namespace

const QStringList& searchedColumns()
{
    static const QStringList columns{QStringLiteral("title"),      QStringLiteral("filename"),
                                     QStringLiteral("uploader"),   QStringLiteral("url"),
                                     QStringLiteral("source_url"), QStringLiteral("playlist_title")};
    return columns;
}

const QStringList& executionSearchedColumns()
{
    static const QStringList columns{QStringLiteral("title"), QStringLiteral("source_url"), QStringLiteral("uploader")};
    return columns;
}

namespace {

QString joinedExecutionText(const QString& row)
{
    QStringList parts;
    for (const QString& column : executionSearchedColumns())
        parts << QStringLiteral("COALESCE(%1.%2, '')").arg(row, column);
    return QStringLiteral("fold_case(") + parts.join(QStringLiteral(" || char(31) || ")) + QLatin1Char(')');
}

void ensureExecutions(SqliteConnection& connection)
{
    if (std::all_of(kExecutionTriggers.begin(), kExecutionTriggers.end(),
                    [&](const QString& name) { return connection.triggerExists(name); }))
        return;
    const QString changedColumns = SchemaMigrator::anyColumnChangedSql(executionSearchedColumns());
    const QString note = QStringLiteral("INSERT OR IGNORE INTO %1 (execution_id) VALUES (%2.id);").arg(kExecutionChanged);
    Transaction::run(connection, [&] {
        for (const QString& name : kExecutionTriggers)
            connection.execute(QStringLiteral("DROP TRIGGER IF EXISTS ") + name);
        connection.execute(QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS %1 USING fts5(execution_id UNINDEXED, "
                                          "text, tokenize = 'trigram case_sensitive 1', detail = none)")
                               .arg(kExecutionIndex));
        connection.execute(
            QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (execution_id TEXT PRIMARY KEY NOT NULL) WITHOUT ROWID")
                .arg(kExecutionChanged));
        const QString sessions = QStringLiteral("playlist_execution_sessions");
        connection.execute(QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2 BEGIN %3 END")
                               .arg(kExecutionTriggers[0], sessions, note.arg(QStringLiteral("NEW"))));
        connection.execute(QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE OF id, %2 ON %3 WHEN OLD.id IS NOT NEW.id OR "
                                          "%4 BEGIN %5 %6 END")
                               .arg(kExecutionTriggers[1], executionSearchedColumns().join(QStringLiteral(", ")),
                                    sessions, changedColumns,
                                    note.arg(QStringLiteral("OLD")), note.arg(QStringLiteral("NEW"))));
        connection.execute(QStringLiteral("CREATE TRIGGER %1 AFTER DELETE ON %2 BEGIN %3 END")
                               .arg(kExecutionTriggers[2], sessions, note.arg(QStringLiteral("OLD"))));
        // Whatever the index holds was kept by no trigger since some change: all is made again.
        connection.execute(QStringLiteral("DELETE FROM ") + kExecutionIndex);
        connection.execute(QStringLiteral("INSERT OR IGNORE INTO %1 (execution_id) SELECT id FROM %2")
                               .arg(kExecutionChanged, sessions));
    });
}

} // namespace

void ensure(SqliteConnection& connection)
{
    ensureExecutions(connection);
    if (std::all_of(kTriggers.begin(), kTriggers.end(), [&](const QString& name) { return connection.triggerExists(name); }))
        return;
    const QString changedColumns = SchemaMigrator::anyColumnChangedSql(searchedColumns());
    const QString note = QStringLiteral("INSERT OR IGNORE INTO %1 (download_id) VALUES (%2.id);").arg(kChanged);
    Transaction::run(connection, [&] {
        for (const QString& name : kTriggers)
            connection.execute(QStringLiteral("DROP TRIGGER IF EXISTS ") + name);
        // Only the presence of each trigram counts (the exact test follows), so the index keeps no
        // positions: a fraction of the size.
        connection.execute(QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS %1 USING fts5(text, tokenize = 'trigram "
                                          "case_sensitive 1', detail = none)")
                               .arg(kIndex));
        connection.execute(
            QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (download_id INTEGER PRIMARY KEY NOT NULL)").arg(kChanged));
        connection.execute(QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON downloads BEGIN %2 END")
                               .arg(kTriggers[0], note.arg(QStringLiteral("NEW"))));
        connection.execute(QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE OF %2 ON downloads WHEN %3 BEGIN %4 %5 END")
                               .arg(kTriggers[1], searchedColumns().join(QStringLiteral(", ")),
                                    changedColumns, note.arg(QStringLiteral("OLD")),
                                    note.arg(QStringLiteral("NEW"))));
        connection.execute(QStringLiteral("CREATE TRIGGER %1 AFTER DELETE ON downloads BEGIN %2 END")
                               .arg(kTriggers[2], note.arg(QStringLiteral("OLD"))));
        // Whatever the index holds was kept by no trigger since some change: all is made again.
        connection.execute(QStringLiteral("DELETE FROM ") + kIndex);
        connection.execute(QStringLiteral("INSERT OR IGNORE INTO %1 (download_id) SELECT id FROM downloads").arg(kChanged));
    });
}

namespace {

// Indexes the changed downloads at or below `last` (all of them without one).
void indexChanged(SqliteConnection& connection, const std::optional<qint64>& last)
{
    const QString upTo = last ? QStringLiteral(" WHERE download_id <= %1").arg(*last) : QString();
    connection.execute(
        QStringLiteral("DELETE FROM %1 WHERE rowid IN (SELECT download_id FROM %2%3)").arg(kIndex, kChanged, upTo));
    connection.execute(QStringLiteral("INSERT INTO %1 (rowid, text) SELECT d.id, %3 FROM %2 c JOIN downloads d ON d.id = "
                                      "c.download_id%4")
                           .arg(kIndex, kChanged, joinedText(QStringLiteral("d")),
                                last ? QStringLiteral(" WHERE c.download_id <= %1").arg(*last) : QString()));
    connection.execute(QStringLiteral("DELETE FROM %1%2").arg(kChanged, upTo));
}

// Indexes the executions changed since the last search. The index finds an execution's row by a
// column it does not index, so that a change costs a pass over the executions' rows: few, and their
// searched text seldom changes.
void indexChangedExecutions(SqliteConnection& connection)
{
    connection.execute(QStringLiteral("DELETE FROM %1 WHERE execution_id IN (SELECT execution_id FROM %2)")
                           .arg(kExecutionIndex, kExecutionChanged));
    connection.execute(QStringLiteral("INSERT INTO %1 (execution_id, text) SELECT s.id, %3 FROM %2 c JOIN "
                                      "playlist_execution_sessions s ON s.id = c.execution_id")
                           .arg(kExecutionIndex, kExecutionChanged, joinedExecutionText(QStringLiteral("s"))));
    connection.execute(QStringLiteral("DELETE FROM ") + kExecutionChanged);
}

void refreshExecutions(SqliteConnection& connection)
{
    if (connection.select(QStringLiteral("SELECT 1 AS found FROM %1 LIMIT 1").arg(kExecutionChanged)).empty())
        return;
    Transaction::run(connection, [&] { indexChangedExecutions(connection); });
}

} // namespace

void refresh(SqliteConnection& connection)
{
    refreshExecutions(connection);
    if (connection.select(QStringLiteral("SELECT 1 AS found FROM %1 LIMIT 1").arg(kChanged)).empty())
        return;
    Transaction::run(connection, [&] { indexChanged(connection, std::nullopt); });
}

bool refreshSome(SqliteConnection& connection, int limit)
{
    refreshExecutions(connection);
    const std::vector<ResultRow> last = connection.select(
        QStringLiteral("SELECT download_id FROM %1 ORDER BY download_id LIMIT 1 OFFSET ?").arg(kChanged), {qint64(limit - 1)});
    if (last.empty()) {
        refresh(connection);
        return false;
    }
    const qint64 upTo = std::get<qint64>(last.front().at(0));
    Transaction::run(connection, [&] { indexChanged(connection, upTo); });
    return !connection.select(QStringLiteral("SELECT 1 AS found FROM %1 LIMIT 1").arg(kChanged)).empty();
}

namespace {

// The quoted trigrams of the text, each once; none for fewer than three characters.
QStringList trigramTerms(const QString& foldedText)
{
    // The index's trigrams are of characters, not of UTF-16 units.
    const QList<uint> characters = foldedText.toUcs4();
    QStringList terms;
    QSet<QString> seen;
    for (qsizetype i = 0; i + 3 <= characters.size(); ++i) {
        const QString trigram = QString::fromUcs4(reinterpret_cast<const char32_t*>(characters.constData() + i), 3);
        if (seen.contains(trigram))
            continue;
        seen.insert(trigram);
        QString quoted = trigram;
        quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        terms << QLatin1Char('"') + quoted + QLatin1Char('"');
    }
    return terms;
}

} // namespace

std::optional<QString> matchQuery(const QString& foldedText)
{
    const QStringList terms = trigramTerms(foldedText);
    if (terms.isEmpty())
        return std::nullopt;
    return terms.join(QStringLiteral(" AND "));
}

std::optional<QString> narrowedMatchQuery(SqliteConnection& connection, const QString& foldedText, Index index)
{
    const QStringList terms = trigramTerms(foldedText);
    if (terms.isEmpty())
        return std::nullopt;
    // Every trigram is required, so any of them alone already finds a superset of the matches,
    // which the exact test then narrows: the rare ones are merged, and a common one, found in
    // nearly every document, would only cost the merge a long walk.
    // Each trigram's documents are counted up to the bound, all in one statement (its values change
    // with every search, which prepares it anew).
    const QString table = index == Index::downloads ? kIndex : kExecutionIndex;
    QStringList counts;
    SqliteConnection::Binds binds{qint64(kRareTrigram)};
    for (const QString& term : terms) {
        counts << QStringLiteral("(SELECT COUNT(*) FROM (SELECT 1 FROM %1 WHERE %1 MATCH ?%2 LIMIT ?1)) AS c%2")
                      .arg(table)
                      .arg(binds.size() + 1);
        binds.emplace_back(term);
    }
    const std::vector<ResultRow> found = connection.select(QStringLiteral("SELECT ") + counts.join(QStringLiteral(", ")), binds);
    QStringList rare;
    for (qsizetype i = 0; i < terms.size(); ++i)
        if (std::get<qint64>(found.front().at(int(i))) < kRareTrigram)
            rare << terms[i];
    return (rare.isEmpty() ? terms : rare).join(QStringLiteral(" AND "));
}

QString candidateIdsSql()
{
    return QStringLiteral("SELECT rowid FROM %1 WHERE %1 MATCH ?").arg(kIndex);
}

QString executionCandidateIdsSql()
{
    return QStringLiteral("SELECT execution_id FROM %1 WHERE %1 MATCH ?").arg(kExecutionIndex);
}

} // namespace tarvo::db::history_search
