#include "features/home/data/history/download_history_statements.h"

#include "core/database/schema_migrator.h"

#include <limits>
#include <stdexcept>

namespace tarvo::download_history_sql {

namespace {

// The first 60 rows are the page; the 61st only says that another page follows.
constexpr qint64 kPageRows = DownloadHistoryQuery::kPageSize + 1;
// Finished entries that the home screen's default history keeps.
constexpr int kBoundedTerminalEntries = 100;

const QString kVisible = QStringLiteral("d.is_vaulted = 0 AND d.history_visible = 1");

// The download entries of one side of the home history (unfinished or finished), read from their
// kept sort keys, which say whether any of an entry's visible downloads is still on its way: either
// side is a walk of the keys' index by date that stops with the page, however many entries are
// unfinished. Groups shown through an execution's row are left out (a single download never is).
QString keptDownloadCandidatesCte(const QString& name, bool terminal)
{
    return QStringLiteral("%1 AS NOT MATERIALIZED (SELECT k.entry_key, k.entry_key AS download_entry_key, k.entry_kind, "
                          "k.group_id, k.sort_date, NULL AS matched_count, k.is_terminal AS is_terminal FROM "
                          "download_history_sort_keys k WHERE k.is_terminal = %2 AND (k.entry_kind = 'download' OR "
                          "NOT %3))")
        .arg(name)
        .arg(terminal ? 1 : 0)
        .arg(shownByExecutionSql(QStringLiteral("k.entry_key")));
}

// The executions' kept rows that the filter (over `from`, see executionEntriesFromSql) keeps.
QString executionCandidatesCte(const QString& name, const QString& from, const QString& filter, bool withTerminal)
{
    return QStringLiteral("%1 AS NOT MATERIALIZED (SELECT e.entry_key, e.download_entry_key, 'execution' AS "
                          "entry_kind, e.execution_id AS group_id, e.sort_date, NULL AS matched_count%2 FROM %3 WHERE %4)")
        .arg(name, withTerminal ? QStringLiteral(", e.is_terminal AS is_terminal") : QString(), from, filter);
}

// One source after the cursor, in the page's order, cut to a page and one row.
QString branch(const QString& name, const QString& source, const QString& alias, const QString& condition,
               const DownloadHistoryQuery& query, const HistorySortOrder& order, Binds& binds)
{
    QString where = cursorWhere(query.cursor, order, binds, alias);
    if (!condition.isEmpty())
        where = condition + QStringLiteral(" AND ") + where;
    binds.emplace_back(kPageRows);
    return QStringLiteral("%1 AS (SELECT * FROM %2%3 WHERE %4 ORDER BY sort_date %5, entry_key %5 LIMIT ?)")
        .arg(name, source, alias.isEmpty() ? QString() : QLatin1Char(' ') + alias, where, order.direction);
}

// The executions that pass the filter, each with its date and, for another sort, the given
// ", <value> AS <column>".
QString filteredExecutionEntriesCte(const QString& groupId, const QString& sortColumn, const QString& filter)
{
    return QStringLiteral("execution_entries AS (SELECT 'execution:' || s.id AS entry_key, 'source:' || %1 AS "
                          "download_entry_key, 'execution' AS entry_kind, s.id AS group_id, s.created_at AS "
                          "sort_date%2, NULL AS matched_count FROM playlist_execution_sessions s WHERE %3 AND %4)")
        .arg(groupId, sortColumn, executionUsesHistoryRowSql(groupId), filter);
}

// The executions' kept rows that the query lists, each with its date and, for another sort, its
// kept value of that sort.
QString keptExecutionEntriesCte(const DownloadHistoryQuery& query, const HistorySortOrder& order, Binds& binds)
{
    const bool dateColumn = order.column == QLatin1String("sort_date");
    return QStringLiteral("execution_entries AS (SELECT e.entry_key, e.download_entry_key, 'execution' AS entry_kind, "
                          "e.execution_id AS group_id, e.sort_date%1, NULL AS matched_count FROM %2 WHERE %3)")
        .arg(dateColumn ? QString() : QStringLiteral(", e.%1 AS %1").arg(order.column), executionEntriesFromSql(query),
             executionWhere(query, binds, QStringLiteral("e.group_id")));
}

// The executions in the page's order after the cursor: a walk of the index of their kept value of
// the sort, over those listed, the filter tested on each until the page is full.
QString executionWalkCte(const DownloadHistoryQuery& query, const HistorySortOrder& order, Binds& binds)
{
    const QString filter = executionWhere(query, binds, QStringLiteral("e.group_id"));
    const QString cursor = cursorWhere(query.cursor, order, binds, QStringLiteral("e"));
    binds.emplace_back(kPageRows);
    const bool dateColumn = order.column == QLatin1String("sort_date");
    return QStringLiteral("execution_entries AS (SELECT e.entry_key, e.download_entry_key, 'execution' AS entry_kind, "
                          "e.execution_id AS group_id, e.sort_date%1, NULL AS matched_count FROM %2 WHERE %3 AND %4 "
                          "ORDER BY e.%5 %6, e.entry_key %6 LIMIT ?)")
        .arg(dateColumn ? QString() : QStringLiteral(", e.%1 AS %1").arg(order.column), executionEntriesFromSql(query),
             filter, cursor, order.column, order.direction);
}

// The download and execution entries merged and cut to a page after the cursor, in the page's
// order. Only a first page reports its count; a later page takes it from the count cache.
QString countedPageStatement(QStringList ctes, const DownloadHistoryQuery& query, const HistorySortOrder& order,
                             Binds& binds)
{
    ctes << QStringLiteral("history_candidates AS (SELECT * FROM download_entries UNION ALL SELECT * FROM "
                           "execution_entries)");
    const QString cursor = cursorWhere(query.cursor, order, binds);
    binds.emplace_back(kPageRows);
    return QStringLiteral("WITH ") + ctes.join(QStringLiteral(", ")) +
           QStringLiteral(" SELECT history_candidates.*, %1 AS matching_count_total FROM history_candidates WHERE %2 "
                          "ORDER BY %3 %4, entry_key %4 LIMIT ?")
               .arg(query.cursor ? QStringLiteral("NULL") : QStringLiteral("COUNT(*) OVER()"), cursor, order.column,
                    order.direction);
}

} // namespace

QString mainStatement(const DownloadHistoryQuery& query, Binds& binds)
{
    const HistorySortOrder order = sortOrder(query.sort);
    const bool filtered = query.hasDownloadFilters();
    const bool dateColumn = order.column == QLatin1String("sort_date");
    const QString groupId = executionGroupIdSql();
    const QString visible = QStringLiteral("vd.is_vaulted = 0 AND vd.history_visible = 1");

    QStringList ctes;
    if (filtered)
        ctes << QStringLiteral("matching_download_keys AS (SELECT %1 AS entry_key, COUNT(*) AS matched_count FROM "
                               "downloads d WHERE %2 GROUP BY entry_key)")
                    .arg(groupedDownloadKeySql(), downloadWhere(query, binds, QStringLiteral("d"), SearchRoute::scan));
    const QString sortColumn = QStringLiteral(", %1 AS %2");
    // A filtered query groups only the entries that have a matching download.
    ctes << QStringLiteral("all_download_candidates AS (SELECT %1 AS entry_key, MIN(%2) AS entry_kind, MIN(%3) AS "
                           "group_id, MIN(vd.created_at) AS sort_date%4 FROM downloads vd WHERE %5%6 GROUP BY 1)")
                .arg(groupedDownloadKeySql(), downloadEntryKindSql(), downloadGroupIdSql(),
                     dateColumn ? QString() : sortColumn.arg(downloadCandidateSortSql(order.column), order.column),
                     visible,
                     filtered ? QStringLiteral(" AND %1 IN (SELECT entry_key FROM matching_download_keys)")
                                    .arg(groupedDownloadKeySql())
                              : QString());
    ctes << QStringLiteral("download_entries AS (SELECT adc.entry_key, adc.entry_key AS download_entry_key, "
                           "adc.entry_kind, adc.group_id, adc.sort_date%1, %2 AS matched_count FROM "
                           "all_download_candidates adc %3WHERE NOT %4)")
                .arg(dateColumn ? QString() : QStringLiteral(", adc.") + order.column,
                     filtered ? QStringLiteral("mk.matched_count") : QStringLiteral("NULL"),
                     filtered ? QStringLiteral("JOIN matching_download_keys mk ON mk.entry_key = adc.entry_key ")
                              : QString(),
                     shownByExecutionScanSql(QStringLiteral("adc.entry_key")));
    // An execution's sort value over the downloads of its group, read by its key.
    const QString executionSort =
        dateColumn ? QString()
                   : sortColumn.arg(executionCandidateSortSql(order.column)
                                        .replace(QStringLiteral("adc.") + order.column,
                                                 QStringLiteral("(SELECT %1 FROM downloads vd WHERE %2 = 'source:' || "
                                                                "%3 AND %4)")
                                                     .arg(downloadCandidateSortSql(order.column),
                                                          groupedDownloadKeySql(), groupId, visible)),
                                    order.column);
    ctes << filteredExecutionEntriesCte(groupId, executionSort, executionWhere(query, binds, groupId, SearchRoute::scan));
    return countedPageStatement(ctes, query, order, binds);
}

QString filteredStatement(const DownloadHistoryQuery& query, Binds& binds)
{
    const HistorySortOrder order = sortOrder(query.sort);
    const bool dateColumn = order.column == QLatin1String("sort_date");
    QStringList ctes;
    // The matching downloads are found first, through the index their filter picks: asked for
    // groups directly, the planner walks a grouping index and reads every download. Each entry then
    // takes its identity and sort values from its kept sort keys instead of from all its downloads.
    ctes << QStringLiteral("matching_download_rows AS MATERIALIZED (SELECT %1 AS entry_key FROM downloads d WHERE %2)")
                .arg(groupedDownloadKeySql(), downloadWhere(query, binds, QStringLiteral("d")));
    ctes << QStringLiteral("matching_download_keys AS (SELECT entry_key, COUNT(*) AS matched_count FROM "
                           "matching_download_rows GROUP BY entry_key)");
    ctes << QStringLiteral("download_entries AS (SELECT k.entry_key, k.entry_key AS download_entry_key, k.entry_kind, "
                           "k.group_id, k.sort_date%1, mk.matched_count FROM matching_download_keys mk JOIN "
                           "download_history_sort_keys k ON k.entry_key = mk.entry_key WHERE NOT %2)")
                .arg(dateColumn ? QString() : QStringLiteral(", k.%1 AS %1").arg(order.column),
                     shownByExecutionSql(QStringLiteral("k.entry_key")));
    ctes << keptExecutionEntriesCte(query, order, binds);
    return countedPageStatement(ctes, query, order, binds);
}

QString keyedSortStatement(const DownloadHistoryQuery& query, Binds& binds)
{
    const HistorySortOrder order = sortOrder(query.sort);
    QStringList ctes;
    const QString downloadCursor = cursorWhere(query.cursor, order, binds, QStringLiteral("k"));
    binds.emplace_back(kPageRows);
    ctes << QStringLiteral("download_entries AS (SELECT k.entry_key, k.entry_key AS download_entry_key, k.entry_kind, "
                           "k.group_id, k.sort_date, k.%1 AS %1, NULL AS matched_count FROM "
                           "download_history_sort_keys k WHERE NOT %2 AND %3 ORDER BY k.%1 %4, k.entry_key %4 LIMIT ?)")
                .arg(order.column, shownByExecutionSql(QStringLiteral("k.entry_key")), downloadCursor, order.direction);
    ctes << executionWalkCte(query, order, binds);
    ctes << QStringLiteral("history_candidates AS (SELECT * FROM download_entries UNION ALL SELECT * FROM "
                           "execution_entries)");
    binds.emplace_back(kPageRows);
    return QStringLiteral("WITH ") + ctes.join(QStringLiteral(", ")) +
           QStringLiteral(" SELECT history_candidates.*, NULL AS matching_count_total FROM history_candidates ORDER "
                          "BY %1 %2, entry_key %2 LIMIT ?")
               .arg(order.column, order.direction);
}

QString fastDateStatement(const DownloadHistoryQuery& query, Binds& binds)
{
    if (query.usesBoundedHomeProjection())
        return boundedHomeStatement(query, binds);
    const HistorySortOrder order = sortOrder(query.sort);
    // Every entry of downloads is dated in its kept sort keys: a walk of their date index that
    // stops with the page.
    QStringList ctes{QStringLiteral("kept_download_candidates AS (SELECT k.entry_key, k.entry_key AS "
                                    "download_entry_key, k.entry_kind, k.group_id, k.sort_date, NULL AS matched_count "
                                    "FROM download_history_sort_keys k WHERE NOT %1)")
                         .arg(shownByExecutionSql(QStringLiteral("k.entry_key")))};
    ctes << branch(QStringLiteral("download_entries"), QStringLiteral("kept_download_candidates"), {}, {}, query,
                   order, binds);
    ctes << executionCandidatesCte(QStringLiteral("execution_candidates"), executionEntriesFromSql(query),
                                   executionWhere(query, binds, QStringLiteral("e.group_id")), false);
    ctes << branch(QStringLiteral("execution_entries"), QStringLiteral("execution_candidates"), {}, {}, query, order,
                   binds);
    ctes << QStringLiteral("history_candidates AS (SELECT * FROM download_entries UNION ALL SELECT * FROM "
                           "execution_entries)");
    binds.emplace_back(kPageRows);
    return QStringLiteral("WITH ") + ctes.join(QStringLiteral(", ")) +
           QStringLiteral(" SELECT history_candidates.*, NULL AS matching_count_total FROM history_candidates ORDER "
                          "BY sort_date %1, entry_key %1 LIMIT ?")
               .arg(order.direction);
}

QString statusDateStatement(const DownloadHistoryQuery& query, Binds& binds)
{
    const HistorySortOrder order = sortOrder(query.sort);
    const QStringList statuses = [&] {
        QStringList list(query.statuses.begin(), query.statuses.end());
        list.sort();
        return list;
    }();
    // Each status's entries after the cursor, walked by date in its kept rows and cut to a page: an
    // entry of the page is within the page of every status it has, so that its matching downloads
    // are all counted.
    QStringList perStatus;
    QStringList ctes;
    for (qsizetype i = 0; i < statuses.size(); ++i) {
        binds.emplace_back(statuses[i]);
        const QString cursor = cursorWhere(query.cursor, order, binds, QStringLiteral("se"));
        binds.emplace_back(kPageRows);
        const QString name = QStringLiteral("status_entries_%1").arg(i);
        ctes << QStringLiteral("%1 AS (SELECT se.entry_key, se.sort_date, se.matched_count FROM "
                               "download_history_status_entries se WHERE se.status = ? AND NOT %2 AND %3 ORDER BY "
                               "se.sort_date %4, se.entry_key %4 LIMIT ?)")
                    .arg(name, shownByExecutionSql(QStringLiteral("se.entry_key")), cursor, order.direction);
        perStatus << QStringLiteral("SELECT * FROM ") + name;
    }
    ctes << QStringLiteral("download_entries AS (SELECT k.entry_key, k.entry_key AS download_entry_key, k.entry_kind, "
                           "k.group_id, k.sort_date, m.matched_count FROM (SELECT entry_key, SUM(matched_count) AS "
                           "matched_count FROM (%1) GROUP BY entry_key) m JOIN download_history_sort_keys k ON "
                           "k.entry_key = m.entry_key)")
                .arg(perStatus.join(QStringLiteral(" UNION ALL ")));
    ctes << executionWalkCte(query, order, binds);
    ctes << QStringLiteral("history_candidates AS (SELECT * FROM download_entries UNION ALL SELECT * FROM "
                           "execution_entries)");
    QString count = QStringLiteral("NULL");
    if (!query.cursor) {
        // Only a first page counts: the entries of any of the statuses, each once (an entry has one
        // row per status), less those an execution's row stands for, which are all source groups:
        // only their few rows are probed, not every match.
        const QString marks = QStringList(statuses.size(), QStringLiteral("?")).join(QStringLiteral(", "));
        const QString entries = statuses.size() == 1 ? QStringLiteral("*") : QStringLiteral("DISTINCT se.entry_key");
        for (int pass = 0; pass < 2; ++pass)
            for (const QString& status : statuses)
                binds.emplace_back(status);
        count = QStringLiteral("(SELECT COUNT(%1) FROM download_history_status_entries se WHERE se.status IN (%2)) - "
                               "(SELECT COUNT(%1) FROM download_history_status_entries se WHERE se.status IN (%2) AND "
                               "se.entry_key >= 'source:' AND se.entry_key < 'source;' AND %3) + (SELECT COUNT(*) "
                               "FROM %4 WHERE %5)")
                    .arg(entries, marks, shownByExecutionSql(QStringLiteral("se.entry_key")),
                         executionEntriesFromSql(query), executionWhere(query, binds, QStringLiteral("e.group_id")));
    }
    binds.emplace_back(kPageRows);
    return QStringLiteral("WITH ") + ctes.join(QStringLiteral(", ")) +
           QStringLiteral(" SELECT history_candidates.*, %1 AS matching_count_total FROM history_candidates ORDER BY "
                          "sort_date %2, entry_key %2 LIMIT ?")
               .arg(count, order.direction);
}

namespace {

// The sources of the bounded home history: unfinished entries (all of them) and finished ones (the
// newest 100), each source read through its own index.
QStringList boundedSourceCtes()
{
    const QString entries = executionEntriesFromSql({});
    return {keptDownloadCandidatesCte(QStringLiteral("active_download_rows"), false),
            keptDownloadCandidatesCte(QStringLiteral("terminal_download_rows"), true),
            executionCandidatesCte(QStringLiteral("active_execution_rows"), entries,
                                   QStringLiteral("e.listed = 1 AND e.is_terminal = 0"), true),
            executionCandidatesCte(QStringLiteral("terminal_execution_rows"), entries,
                                   QStringLiteral("e.listed = 1 AND e.is_terminal = 1"), true)};
}

QString newestTerminal(const QString& name, const QString& source)
{
    return QStringLiteral("%1 AS (SELECT * FROM %2 ORDER BY sort_date DESC, entry_key DESC LIMIT %3)")
        .arg(name, source)
        .arg(kBoundedTerminalEntries);
}

QStringList newestTerminalCtes()
{
    return {newestTerminal(QStringLiteral("download_terminal_candidates"), QStringLiteral("terminal_download_rows")),
            newestTerminal(QStringLiteral("execution_terminal_candidates"), QStringLiteral("terminal_execution_rows"))};
}

} // namespace

QString boundedHomeStatement(const DownloadHistoryQuery& query, Binds& binds)
{
    const HistorySortOrder order{QStringLiteral("sort_date"), QStringLiteral("DESC"), HistorySortValueKind::date};
    QStringList ctes = boundedSourceCtes();
    // The finished entries kept are those at or after the 100th newest of them (all of them when
    // there are fewer): the newest of each source merged in their index order and counted to the
    // 100th, instead of ranking them all, so that each source is then a walk of its index after
    // the cursor, and the page a merge of those walks.
    ctes << QStringLiteral("terminal_cutoff AS (SELECT sort_date, entry_key FROM terminal_download_rows UNION ALL "
                           "SELECT sort_date, entry_key FROM terminal_execution_rows ORDER BY sort_date DESC, entry_key "
                           "DESC LIMIT 1 OFFSET %1)")
                .arg(kBoundedTerminalEntries - 1);
    const QString kept = QStringLiteral(
        "(NOT EXISTS (SELECT 1 FROM terminal_cutoff) OR %1.sort_date > (SELECT sort_date FROM terminal_cutoff) OR "
        "(%1.sort_date = (SELECT sort_date FROM terminal_cutoff) AND %1.entry_key >= (SELECT entry_key FROM "
        "terminal_cutoff)))");
    ctes << branch(QStringLiteral("active_download_candidates"), QStringLiteral("active_download_rows"),
                   QStringLiteral("dc"), {}, query, order, binds);
    ctes << branch(QStringLiteral("active_execution_candidates"), QStringLiteral("active_execution_rows"),
                   QStringLiteral("ec"), {}, query, order, binds);
    ctes << branch(QStringLiteral("terminal_download_candidates"), QStringLiteral("terminal_download_rows"),
                   QStringLiteral("tdc"), kept.arg(QStringLiteral("tdc")), query, order, binds);
    ctes << branch(QStringLiteral("terminal_execution_candidates"), QStringLiteral("terminal_execution_rows"),
                   QStringLiteral("tec"), kept.arg(QStringLiteral("tec")), query, order, binds);
    const QString columns =
        QStringLiteral("entry_key, download_entry_key, entry_kind, group_id, sort_date, matched_count, NULL AS "
                       "matching_count_total");
    QStringList sources;
    for (const char* name : {"active_download_candidates", "active_execution_candidates",
                             "terminal_download_candidates", "terminal_execution_candidates"})
        sources << QStringLiteral("SELECT %1 FROM %2").arg(columns, QLatin1String(name));
    binds.emplace_back(kPageRows);
    return QStringLiteral("WITH ") + ctes.join(QStringLiteral(", ")) + QLatin1Char(' ') +
           sources.join(QStringLiteral(" UNION ALL ")) + QStringLiteral(" ORDER BY sort_date DESC, entry_key DESC LIMIT ?");
}

QString pageStatement(const DownloadHistoryQuery& query, Binds& binds)
{
    const bool dateSort = query.sort == QLatin1String("dateNewest") || query.sort == QLatin1String("dateOldest");
    DownloadHistoryQuery unfiltered = query;
    unfiltered.statuses.clear();
    if (dateSort && !query.statuses.isEmpty() && !unfiltered.hasDownloadFilters())
        return statusDateStatement(query, binds);
    if (query.hasDownloadFilters())
        return filteredStatement(query, binds);
    if (dateSort)
        return fastDateStatement(query, binds);
    return sortOrder(query.sort).column == QLatin1String("sort_date") ? mainStatement(query, binds)
                                                                      : keyedSortStatement(query, binds);
}

QString countStatement(const DownloadHistoryQuery& query, Binds& binds)
{
    if (query.usesBoundedHomeProjection()) {
        // Every unfinished entry and at most 100 finished ones; each finished source is cut at 100,
        // which leaves their sum at 100 or more exactly when there are 100 or more.
        return QStringLiteral("WITH ") + boundedSourceCtes().join(QStringLiteral(", ")) + QStringLiteral(", ") +
               newestTerminalCtes().join(QStringLiteral(", ")) +
               QStringLiteral(" SELECT (SELECT COUNT(*) FROM active_download_rows) + (SELECT COUNT(*) FROM "
                              "active_execution_rows) + MIN((SELECT COUNT(*) FROM download_terminal_candidates) + "
                              "(SELECT COUNT(*) FROM execution_terminal_candidates), %1) AS entry_count")
                   .arg(kBoundedTerminalEntries);
    }
    if (!query.hasDownloadFilters()) {
        return QStringLiteral("WITH grouped_download_entries AS (SELECT %1 AS entry_key FROM downloads d WHERE %2 AND "
                              "%3 GROUP BY entry_key) SELECT (SELECT COUNT(*) FROM downloads d WHERE %2 AND %4) + "
                              "(SELECT COUNT(*) FROM grouped_download_entries gde WHERE NOT %5) + (SELECT COUNT(*) FROM "
                              "%6 WHERE e.listed = 1) AS entry_count")
            .arg(groupedDownloadKeySql(), kVisible, isGroupedDownloadSql(), isOrdinaryDownloadSql(),
                 shownByExecutionSql(QStringLiteral("gde.entry_key")), executionEntriesFromSql(query));
    }
    // Left out are the entries the page leaves out: those whose key is an execution's own group
    // (the execution row stands for them), so that the count equals the entries listed.
    const QString downloads = downloadWhere(query, binds, QStringLiteral("d"));
    const QString executions = executionWhere(query, binds, QStringLiteral("e.group_id"));
    return QStringLiteral("WITH download_entries AS (SELECT %1 AS entry_key FROM downloads d WHERE %2 GROUP BY "
                          "entry_key), execution_entries AS (SELECT e.entry_key FROM %3 WHERE %4) SELECT (SELECT "
                          "COUNT(*) FROM download_entries de WHERE NOT %5) + (SELECT COUNT(*) FROM execution_entries) "
                          "AS entry_count")
        .arg(groupedDownloadKeySql(), downloads, executionEntriesFromSql(query), executions,
             shownByExecutionSql(QStringLiteral("de.entry_key")));
}

QString candidateSummaryStatement(const QList<SummaryCandidate>& candidates, Binds& binds)
{
    QStringList tuples;
    for (const SummaryCandidate& candidate : candidates) {
        binds.emplace_back(candidate.entryKey);
        binds.emplace_back(candidate.downloadEntryKey);
        if (candidate.executionId) {
            tuples << QStringLiteral("(?, ?, ?)");
            binds.emplace_back(*candidate.executionId);
        } else {
            tuples << QStringLiteral("(?, ?, NULL)");
        }
    }
    // Each entry's summary is kept beside its sort keys (none for an entry without a visible
    // download); only what its downloads have fetched so far is summed, in its own index.
    QStringList summaryColumns{QStringLiteral("sc.entry_key AS entry_key"), QStringLiteral("sc.execution_id AS execution_id"),
                               QStringLiteral("k.representative_id AS representative_id"),
                               QStringLiteral("k.entry_title AS entry_title"),
                               QStringLiteral("COALESCE(k.output_count, 0) AS output_count"),
                               QStringLiteral("COALESCE(k.total_size, 0) AS sort_size"),
                               QStringLiteral("(SELECT COALESCE(SUM(d.downloaded_bytes), 0) FROM downloads d INDEXED BY "
                                              "idx_downloads_history_entry_progress WHERE d.is_vaulted = 0 AND "
                                              "d.history_visible = 1 AND %1 = sc.download_entry_key) AS downloaded_size")
                                   .arg(groupedDownloadKeySql())};
    for (const QString& column : db::SchemaMigrator::historySummaryColumns())
        if (column != QLatin1String("representative_id") && column != QLatin1String("entry_title") &&
            column != QLatin1String("output_count") && column != QLatin1String("total_size"))
            summaryColumns << QStringLiteral("COALESCE(k.%1, 0) AS %1").arg(column);
    const QString visibleItem = QStringLiteral("((linked_download.id IS NOT NULL AND linked_download.is_vaulted = 0 "
                                               "AND linked_download.history_visible = 1) OR NOT %1)")
                                    .arg(materializedItemSql(QStringLiteral("i")));
    // The visible items are read once, with only the columns the summaries show. An execution's
    // first item is its visible item at the lowest position (positions are unique within an
    // execution), found by that position from the same grouping: ranking every visible item with
    // all its columns took half of a page's summaries.
    const QString text =
        QStringLiteral("WITH selected_candidates(entry_key, download_entry_key, execution_id) AS (VALUES %1), "
                       "download_summaries AS (SELECT %2 FROM selected_candidates sc LEFT JOIN "
                       "download_history_entry_summaries k ON k.entry_key = sc.download_entry_key), "
                       "visible_execution_items AS MATERIALIZED (SELECT i.execution_id, i.position, i.state, "
                       "i.trigger_kind, i.probe_lease_owner_id, i.archive_fallback_state, i.scheduled_start_at, "
                       "i.title, i.author, i.thumbnail, i.canonical_url, i.source_platform, i.error_message FROM "
                       "playlist_execution_items i JOIN "
                       "selected_candidates sc ON sc.execution_id = i.execution_id LEFT JOIN downloads "
                       "linked_download ON linked_download.id = i.download_id WHERE %3), "
                       "execution_item_state_summaries AS (SELECT execution_id, MIN(position) AS first_position, "
                       "COUNT(*) AS execution_item_count, "
                       "SUM(CASE WHEN state = 'completed' THEN 1 ELSE 0 END) AS execution_completed_count, "
                       "SUM(CASE WHEN state IN ('failed', 'needs_attention') THEN 1 ELSE 0 END) AS "
                       "execution_failed_count, "
                       "SUM(CASE WHEN state = 'cancelled' THEN 1 ELSE 0 END) AS execution_cancelled_count, "
                       "SUM(CASE WHEN state IN ('enriching', 'extracting', 'queued', 'downloading', "
                       "'post_processing') THEN 1 ELSE 0 END) AS execution_active_count, "
                       "SUM(CASE WHEN state = 'missed' THEN 1 ELSE 0 END) AS execution_missed_count, "
                       "SUM(CASE WHEN trigger_kind = 'liveWatch' AND state = 'skeleton' AND probe_lease_owner_id IS "
                       "NULL AND COALESCE(archive_fallback_state, '') != 'startup_grace_retry' THEN 1 ELSE 0 END) AS "
                       "execution_waiting_live_count, "
                       "SUM(CASE WHEN trigger_kind = 'liveWatch' AND probe_lease_owner_id IS NOT NULL THEN 1 ELSE 0 "
                       "END) AS execution_checking_live_count, "
                       "SUM(CASE WHEN trigger_kind = 'liveWatch' AND archive_fallback_state = 'startup_grace_retry' "
                       "THEN 1 ELSE 0 END) AS execution_recovering_count, "
                       "MIN(CASE WHEN trigger_kind = 'liveWatch' THEN scheduled_start_at END) AS "
                       "execution_next_start_at FROM visible_execution_items GROUP BY execution_id) "
                       "SELECT ds.*, eiss.execution_item_count, eiss.execution_completed_count, "
                       "eiss.execution_failed_count, eiss.execution_cancelled_count, eiss.execution_active_count, "
                       "eiss.execution_missed_count, COALESCE(eiss.execution_waiting_live_count, 0) AS "
                       "execution_waiting_live_count, COALESCE(eiss.execution_checking_live_count, 0) AS "
                       "execution_checking_live_count, COALESCE(eiss.execution_recovering_count, 0) AS "
                       "execution_recovering_count, eiss.execution_next_start_at, eif.title AS "
                       "execution_first_title, eif.author AS execution_first_author, eif.thumbnail AS "
                       "execution_first_thumbnail, eif.canonical_url AS execution_first_url, eif.source_platform AS "
                       "execution_first_platform, CASE WHEN eif.state IN ('failed', 'needs_attention') THEN "
                       "eif.error_message END AS execution_first_failure_message, "
                       "history_revision.membership AS history_membership_revision, history_revision.lifecycle AS "
                       "history_lifecycle_revision, history_revision.metadata AS history_metadata_revision "
                       "FROM download_summaries ds CROSS JOIN download_history_revisions history_revision LEFT JOIN "
                       "execution_item_state_summaries eiss ON eiss.execution_id = ds.execution_id LEFT JOIN "
                       "visible_execution_items eif ON eif.execution_id = eiss.execution_id AND eif.position = "
                       "eiss.first_position")
            .arg(tuples.join(QStringLiteral(", ")), summaryColumns.join(QStringLiteral(", ")), visibleItem);
    return text;
}

QString memberPageStatement(const DownloadHistoryEntry& entry, const std::optional<DownloadHistoryMemberCursor>& cursor,
                            int pageRows, Binds& binds)
{
    QStringList predicates{QStringLiteral("d.is_vaulted = 0"), QStringLiteral("d.history_visible = 1")};
    std::optional<QString> missing;
    switch (entry.kind) {
    case DownloadHistoryEntryKind::download:
        if (!entry.representative)
            missing = QStringLiteral("a download entry without its download");
        else {
            predicates << QStringLiteral("d.id = ?");
            binds.emplace_back(entry.representative->id);
        }
        break;
    case DownloadHistoryEntryKind::sourceGroup:
    case DownloadHistoryEntryKind::tiktokPost:
    case DownloadHistoryEntryKind::imageGroup:
        if (!entry.groupId) {
            missing = QStringLiteral("a grouped entry without its group id");
            break;
        }
        if (entry.kind == DownloadHistoryEntryKind::sourceGroup) {
            predicates << QStringLiteral("d.playlist_id = ?");
        } else if (entry.kind == DownloadHistoryEntryKind::tiktokPost) {
            predicates << QStringLiteral("d.source_kind = 'tiktok_post'") << QStringLiteral("d.source_selection_id = ?");
        } else {
            predicates << QStringLiteral("d.download_method = 'gallerydl'") << QStringLiteral("d.url = ?")
                       << imageFilenameSql(QStringLiteral("d.filename"));
        }
        binds.emplace_back(*entry.groupId);
        break;
    case DownloadHistoryEntryKind::execution:
        if (!entry.execution)
            missing = QStringLiteral("an execution entry without its execution");
        else {
            predicates << QStringLiteral("d.playlist_id = ?");
            binds.emplace_back(entry.execution->downloadGroupId());
        }
        break;
    }
    if (missing)
        throw std::invalid_argument(("entry: " + *missing).toStdString());
    if (cursor) {
        predicates << QStringLiteral("(CASE WHEN d.playlist_index IS NULL THEN 1 ELSE 0 END, "
                                     "COALESCE(d.playlist_index, 2147483647), d.created_at, d.id) > (?, ?, ?, ?)");
        binds.emplace_back(qint64(cursor->indexMissing ? 1 : 0));
        binds.emplace_back(qint64(cursor->playlistIndex.value_or(2147483647)));
        binds.push_back(timestampValue(cursor->createdAt));
        binds.emplace_back(cursor->id);
    }
    binds.emplace_back(qint64(pageRows));
    return QStringLiteral("SELECT d.id, d.playlist_index, d.created_at FROM downloads d WHERE ") +
           predicates.join(QStringLiteral(" AND ")) +
           QStringLiteral(" ORDER BY CASE WHEN d.playlist_index IS NULL THEN 1 ELSE 0 END, "
                                        "d.playlist_index, d.created_at, d.id LIMIT ?");
}

} // namespace tarvo::download_history_sql
