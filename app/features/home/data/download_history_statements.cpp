/*
 * Builds the SQL text and bind values for a page of the download history and for its entry count.
 * Rows come from grouped downloads, ordinary downloads and playlist executions, and an execution's
 * row takes the place of its own download group. pageStatement chooses between the general
 * statement and the faster date-ordered ones; countStatement applies the same row rules without a
 * cursor, so a change to what is listed belongs in both. The placeholders are plain question
 * marks: values must be appended to binds in the order in which their marks stand in the finished
 * text.
 */
#include "features/home/data/download_history_statements.h"

namespace tarvo::download_history_sql {

namespace {

// The first 60 rows are the page; the 61st only says that another page follows.
constexpr qint64 kPageRows = DownloadHistoryQuery::kPageSize + 1;
// Finished entries that the home screen's default history keeps.
constexpr int kBoundedTerminalEntries = 100;

const QString kVisible = QStringLiteral("d.is_vaulted = 0 AND d.history_visible = 1");

// Pairs each execution that has a history row of its own with the key of its download group. That
// key is later compared with groupedDownloadKeySql() by equality, so the 'source:' prefix must
// match the form used there; otherwise a group and its execution would both be listed.
QString executionGroupKeysCte()
{
    // Materialized: read once per statement. Left to the planner, the join against every group
    // re-ran the per-execution tests for each group (seconds on a large history).
    return QStringLiteral("execution_group_keys AS MATERIALIZED (SELECT s.id AS execution_id, %1 AS group_id, "
                          "'source:' || %1 AS entry_key FROM playlist_execution_sessions s WHERE %2)")
        .arg(executionGroupIdSql(), executionUsesHistoryRowSql(executionGroupIdSql()));
}

QString groupedCandidatesCte(bool withTerminal)
{
    // A group sorts by its oldest visible download, so a newer one joining it does not move it. It
    // is terminal only when no member is still open: completed, failed and an unlisted status give
    // MAX(0, 0, 1) = 1 and so is_terminal 0. The LEFT JOIN with IS NULL then drops the groups an
    // execution stands for, which needs execution_group_keys in the same WITH.
    return QStringLiteral("grouped_download_candidates AS (SELECT %1 AS entry_key, %1 AS download_entry_key, %2 AS "
                          "entry_kind, %3 AS group_id, MIN(d.created_at) AS sort_date, NULL AS matched_count%4 FROM "
                          "downloads d WHERE %5 AND %6 GROUP BY entry_key), "
                          "admitted_grouped_candidates AS (SELECT gdc.* FROM grouped_download_candidates gdc LEFT JOIN "
                          "execution_group_keys eg ON eg.entry_key = gdc.entry_key WHERE eg.entry_key IS NULL)")
        .arg(groupedDownloadKeySql(), downloadEntryKindSql(), downloadGroupIdSql(),
             withTerminal ? QStringLiteral(", CASE WHEN MAX(CASE WHEN d.status NOT IN ('completed', 'failed', "
                                           "'cancelled') THEN 1 ELSE 0 END) = 0 THEN 1 ELSE 0 END AS is_terminal")
                          : QString(),
             kVisible, isGroupedDownloadSql());
}

QString ordinaryCandidatesCte(bool withTerminal)
{
    // The home statement reads the terminal variant twice, for active and for finished rows.
    // SQLite would by default compute such a shared CTE in full first; NOT MATERIALIZED lets it
    // work each read's own condition into the scan of downloads.
    return QStringLiteral("ordinary_candidates AS %1(SELECT 'download:' || printf('%020d', d.id) AS entry_key, "
                          "'download:' || printf('%020d', d.id) AS download_entry_key, 'download' AS entry_kind, NULL "
                          "AS group_id, d.created_at AS sort_date, NULL AS matched_count%2 FROM downloads d WHERE %3 "
                          "AND %4)")
        .arg(withTerminal ? QStringLiteral("NOT MATERIALIZED ") : QString(),
             withTerminal ? QStringLiteral(", CASE WHEN d.status IN ('completed', 'failed', 'cancelled') THEN 1 ELSE 0 "
                                           "END AS is_terminal")
                          : QString(),
             kVisible, isOrdinaryDownloadSql());
}

QString executionCandidatesCte(const QString& filter, bool withTerminal)
{
    // The row has the execution's own key, while download_entry_key keeps the key of its download
    // group. Binds needed by the filter must already have been appended by the caller. One arg()
    // call fills all markers at once, so a percent sign inside an inserted fragment is not taken
    // for another marker.
    return QStringLiteral("execution_candidates AS (SELECT 'execution:' || s.id AS entry_key, eg.entry_key AS "
                          "download_entry_key, 'execution' AS entry_kind, s.id AS group_id, s.created_at AS sort_date, "
                          "NULL AS matched_count%1 FROM playlist_execution_sessions s JOIN execution_group_keys eg ON "
                          "eg.execution_id = s.id WHERE %2 AND %3)")
        .arg(withTerminal ? QStringLiteral(", CASE WHEN s.state IN ('completed', 'completed_with_errors', "
                                           "'needs_attention', 'cancelled', 'failed') THEN 1 ELSE 0 END AS is_terminal")
                          : QString(),
             executionUsesHistoryRowSql(executionGroupIdSql()), filter);
}

// One source after the cursor, in the page's order, cut to a page and one row.
QString branch(const QString& name, const QString& source, const QString& alias, const QString& condition,
               const DownloadHistoryQuery& query, const HistorySortOrder& order, Binds& binds)
{
    // Cursor values go in first and the limit after them, as their marks stand in the text below.
    // The result follows WHERE directly, so it has to be a condition even when the query has no
    // cursor.
    QString where = cursorWhere(query.cursor, order, binds, alias);
    if (!condition.isEmpty())
        where = condition + QStringLiteral(" AND ") + where;
    binds.emplace_back(kPageRows);
    // Cutting each source early loses nothing: a row among the first 61 of the merged list is also
    // among the first 61 of its own source. Three sources thus hand at most 183 rows to the final
    // sort.
    return QStringLiteral("%1 AS (SELECT * FROM %2%3 WHERE %4 ORDER BY sort_date %5, entry_key %5 LIMIT ?)")
        .arg(name, source, alias.isEmpty() ? QString() : QLatin1Char(' ') + alias, where, order.direction);
}

} // namespace

QString mainStatement(const DownloadHistoryQuery& query, Binds& binds)
{
    const HistorySortOrder order = sortOrder(query.sort);
    const bool filtered = query.hasDownloadFilters();
    const bool dateColumn = order.column == QLatin1String("sort_date");
    const QString groupId = executionGroupIdSql();
    const QString usesRow = executionUsesHistoryRowSql(groupId);

    QStringList ctes;
    ctes << QStringLiteral("visible_downloads AS (SELECT d.*, %1 AS entry_key, %2 AS entry_kind, %3 AS group_id "
                           "FROM downloads d WHERE %4)")
                .arg(groupedDownloadKeySql(), downloadEntryKindSql(), downloadGroupIdSql(), kVisible);
    ctes << executionGroupKeysCte();
    // Filters decide which entries appear, but date and sort value still come from all visible
    // downloads of the entry. A group of five with two matches gets matched_count 2 and the
    // earliest created_at of all five.
    if (filtered)
        ctes << QStringLiteral("matching_download_keys AS (SELECT %1 AS entry_key, COUNT(*) AS matched_count FROM "
                               "downloads d WHERE %2 GROUP BY entry_key)")
                    .arg(groupedDownloadKeySql(), downloadWhere(query, binds, QStringLiteral("d")));
    const QString sortColumn = QStringLiteral(", %1 AS %2");
    ctes << QStringLiteral("all_download_candidates AS (SELECT vd.entry_key, MIN(vd.entry_kind) AS entry_kind, "
                           "MIN(vd.group_id) AS group_id, MIN(vd.created_at) AS sort_date%1 FROM visible_downloads vd "
                           "GROUP BY vd.entry_key)")
                .arg(dateColumn ? QString() : sortColumn.arg(downloadCandidateSortSql(order.column), order.column));
    // With filters, the inner JOIN keeps only entries with a matching download. A group owned by
    // an execution is removed even when that execution fails its own filter, so it does not come
    // back as a plain group row.
    ctes << QStringLiteral("download_entries AS (SELECT adc.entry_key, adc.entry_key AS download_entry_key, "
                           "adc.entry_kind, adc.group_id, adc.sort_date%1, %2 AS matched_count FROM "
                           "all_download_candidates adc %3LEFT JOIN execution_group_keys eg ON eg.entry_key = "
                           "adc.entry_key WHERE eg.entry_key IS NULL)")
                .arg(dateColumn ? QString() : QStringLiteral(", adc.") + order.column,
                     filtered ? QStringLiteral("mk.matched_count") : QStringLiteral("NULL"),
                     filtered ? QStringLiteral("JOIN matching_download_keys mk ON mk.entry_key = adc.entry_key ")
                              : QString());
    const QString executionFilter = executionWhere(query, binds, groupId);
    // The LEFT JOIN keeps an execution whose group has no visible download; the group's columns
    // are then NULL in the sort expression. all_download_candidates has one row per key, so the
    // join cannot double an execution.
    ctes << QStringLiteral("execution_entries AS (SELECT 'execution:' || s.id AS entry_key, eg.entry_key AS "
                           "download_entry_key, 'execution' AS entry_kind, s.id AS group_id, s.created_at AS "
                           "sort_date%1, NULL AS matched_count FROM playlist_execution_sessions s JOIN "
                           "execution_group_keys eg ON eg.execution_id = s.id LEFT JOIN all_download_candidates adc "
                           "ON adc.entry_key = eg.entry_key WHERE %2 AND %3)")
                .arg(dateColumn ? QString() : sortColumn.arg(executionCandidateSortSql(order.column), order.column),
                     usesRow, executionFilter);
    // UNION ALL pairs columns by position and not by name, so both halves must list the same
    // columns in the same order, with the optional sort column before matched_count.
    ctes << QStringLiteral("history_candidates AS (SELECT * FROM download_entries UNION ALL SELECT * FROM "
                           "execution_entries)");
    const QString cursor = cursorWhere(query.cursor, order, binds);
    binds.emplace_back(kPageRows);
    // The window count is taken after WHERE but before LIMIT: if 200 entries pass the cursor, each
    // of the 61 returned rows carries 200. An empty result carries no count. entry_key breaks ties
    // between equal sort values, so that the cursor has a fixed order to continue from.
    return QStringLiteral("WITH ") + ctes.join(QStringLiteral(", ")) +
           QStringLiteral(" SELECT history_candidates.*, COUNT(*) OVER() AS matching_count_total FROM "
                          "history_candidates WHERE %1 ORDER BY %2 %3, entry_key %3 LIMIT ?")
               .arg(cursor, order.column, order.direction);
}

QString fastDateStatement(const DownloadHistoryQuery& query, Binds& binds)
{
    if (query.usesBoundedHomeProjection())
        return boundedHomeStatement(query, binds);
    const HistorySortOrder order = sortOrder(query.sort);
    QStringList ctes{executionGroupKeysCte(), groupedCandidatesCte(false)};
    ctes << branch(QStringLiteral("grouped_entries"), QStringLiteral("admitted_grouped_candidates"),
                   QStringLiteral("agc"), {}, query, order, binds);
    ctes << ordinaryCandidatesCte(false);
    ctes << branch(QStringLiteral("ordinary_entries"), QStringLiteral("ordinary_candidates"), {}, {}, query, order,
                   binds);
    // The filter's values enter binds here, before the next branch adds its cursor and limit,
    // because this CTE stands before that branch in the text.
    ctes << executionCandidatesCte(executionWhere(query, binds, executionGroupIdSql()), false);
    ctes << branch(QStringLiteral("execution_entries"), QStringLiteral("execution_candidates"), {}, {}, query, order,
                   binds);
    ctes << QStringLiteral("history_candidates AS (SELECT * FROM grouped_entries UNION ALL SELECT * FROM "
                           "ordinary_entries UNION ALL SELECT * FROM execution_entries)");
    binds.emplace_back(kPageRows);
    // A window count would be wrong here, since the branches are already cut to 61 rows each. The
    // NULL keeps the column in place, and the total has to come from countStatement.
    return QStringLiteral("WITH ") + ctes.join(QStringLiteral(", ")) +
           QStringLiteral(" SELECT history_candidates.*, NULL AS matching_count_total FROM history_candidates ORDER "
                          "BY sort_date %1, entry_key %1 LIMIT ?")
               .arg(order.direction);
}

// Lists the active entries without a cap and the newest 100 terminal ones, merged newest first and
// still paged by cursor. The order is fixed here; query.sort is not read.
QString boundedHomeStatement(const DownloadHistoryQuery& query, Binds& binds)
{
    const HistorySortOrder order{QStringLiteral("sort_date"), QStringLiteral("DESC"), HistorySortValueKind::date};
    const QString active = QStringLiteral("is_terminal = 0");
    QStringList ctes{executionGroupKeysCte(), groupedCandidatesCte(true), ordinaryCandidatesCte(true),
                     executionCandidatesCte(executionHasVisibleHistorySql(executionGroupIdSql()), true),
                     QStringLiteral("materialized_execution_candidates AS MATERIALIZED (SELECT * FROM "
                                    "execution_candidates)")};
    ctes << branch(QStringLiteral("active_grouped_candidates"), QStringLiteral("admitted_grouped_candidates"),
                   QStringLiteral("agc"), active, query, order, binds);
    ctes << branch(QStringLiteral("active_ordinary_candidates"), QStringLiteral("ordinary_candidates"),
                   QStringLiteral("oc"), active, query, order, binds);
    ctes << branch(QStringLiteral("active_execution_candidates"), QStringLiteral("materialized_execution_candidates"),
                   QStringLiteral("ec"), active, query, order, binds);
    ctes << QStringLiteral("active_candidates AS (SELECT * FROM active_grouped_candidates UNION ALL SELECT * FROM "
                           "active_ordinary_candidates UNION ALL SELECT * FROM active_execution_candidates)");
    // The cursor must stay out of these CTEs: the cap of 100 has to be counted from the newest
    // finished entry on every page. With the cursor inside, each page would start a new 100 and
    // the list would run past the cap.
    const QString terminal = QStringLiteral("%1 AS (SELECT * FROM %2 WHERE is_terminal = 1 ORDER BY sort_date DESC, "
                                            "entry_key DESC LIMIT %3)");
    ctes << terminal.arg(QStringLiteral("grouped_terminal_candidates"), QStringLiteral("admitted_grouped_candidates"))
                .arg(kBoundedTerminalEntries);
    ctes << terminal.arg(QStringLiteral("ordinary_terminal_candidates"), QStringLiteral("ordinary_candidates"))
                .arg(kBoundedTerminalEntries);
    ctes << terminal
                .arg(QStringLiteral("execution_terminal_candidates"),
                     QStringLiteral("materialized_execution_candidates"))
                .arg(kBoundedTerminalEntries);
    ctes << QStringLiteral("terminal_pool AS (SELECT * FROM grouped_terminal_candidates UNION ALL SELECT * FROM "
                           "ordinary_terminal_candidates UNION ALL SELECT * FROM execution_terminal_candidates)");
    // Each source gave up to 100 rows, so the pool can hold 300, and the rank across them picks
    // the newest 100. With 100 downloads, 20 groups and 10 executions in the pool, 30 of the 130
    // fall out.
    ctes << QStringLiteral("ranked_terminal_candidates AS (SELECT terminal_pool.*, ROW_NUMBER() OVER (ORDER BY "
                           "sort_date DESC, entry_key DESC) AS terminal_rank FROM terminal_pool)");
    const QString columns =
        QStringLiteral("entry_key, download_entry_key, entry_kind, group_id, sort_date, matched_count, is_terminal");
    ctes << QStringLiteral("bounded_candidates AS (SELECT %1 FROM active_candidates UNION ALL SELECT %1 FROM "
                           "ranked_terminal_candidates WHERE terminal_rank <= %2)")
                .arg(columns)
                .arg(kBoundedTerminalEntries);
    // Active rows have already passed the cursor in their branches; the finished ones meet it here
    // for the first time, after the cap.
    const QString cursor = cursorWhere(query.cursor, order, binds);
    binds.emplace_back(kPageRows);
    return QStringLiteral("WITH ") + ctes.join(QStringLiteral(", ")) +
           QStringLiteral(" SELECT entry_key, download_entry_key, entry_kind, group_id, sort_date, matched_count, "
                          "NULL AS matching_count_total FROM bounded_candidates WHERE %1 ORDER BY sort_date DESC, "
                          "entry_key DESC LIMIT ?")
               .arg(cursor);
}

QString pageStatement(const DownloadHistoryQuery& query, Binds& binds)
{
    const bool dateSort = query.sort == QLatin1String("dateNewest") || query.sort == QLatin1String("dateOldest");
    // Filters need matched_count, and other sorts need a value of their own; the fast CTEs carry
    // neither.
    if (dateSort && !query.hasDownloadFilters())
        return fastDateStatement(query, binds);
    return mainStatement(query, binds);
}

QString countStatement(const DownloadHistoryQuery& query, Binds& binds)
{
    const QString groupId = executionGroupIdSql();
    if (query.usesBoundedHomeProjection()) {
        // Adds the active entries to the finished ones capped at 100: 7 active and 340 finished
        // give 107. SUM over no rows is NULL, and SQLite's two-argument MIN returns NULL if either
        // argument is, hence the COALESCE. This branch adds no binds.
        return QStringLiteral("WITH ") + executionGroupKeysCte() + QStringLiteral(", ") + groupedCandidatesCte(true) +
               QStringLiteral(", ") + ordinaryCandidatesCte(true) + QStringLiteral(", ") +
               executionCandidatesCte(executionHasVisibleHistorySql(groupId), true) +
               QStringLiteral(", logical_candidates AS (SELECT is_terminal FROM admitted_grouped_candidates UNION ALL "
                              "SELECT is_terminal FROM ordinary_candidates UNION ALL SELECT is_terminal FROM "
                              "execution_candidates) SELECT COALESCE(SUM(CASE WHEN is_terminal = 0 THEN 1 ELSE 0 END), "
                              "0) + MIN(COALESCE(SUM(CASE WHEN is_terminal = 1 THEN 1 ELSE 0 END), 0), %1) AS "
                              "entry_count FROM logical_candidates")
                   .arg(kBoundedTerminalEntries);
    }
    if (!query.hasDownloadFilters()) {
        // Three counts are added: 40 ordinary downloads, 6 groups of which 2 belong to executions,
        // and 3 executions give 40 + 4 + 3 = 47.
        return QStringLiteral("WITH %1, grouped_download_entries AS (SELECT %2 AS entry_key FROM downloads d WHERE %3 "
                              "AND %4 GROUP BY entry_key) SELECT (SELECT COUNT(*) FROM downloads d WHERE %3 AND %5) + "
                              "(SELECT COUNT(*) FROM grouped_download_entries gde LEFT JOIN execution_group_keys eg ON "
                              "eg.entry_key = gde.entry_key WHERE eg.entry_key IS NULL) + (SELECT COUNT(*) FROM "
                              "playlist_execution_sessions s WHERE %6 AND %7) AS entry_count")
            .arg(executionGroupKeysCte(), groupedDownloadKeySql(), kVisible, isGroupedDownloadSql(),
                 isOrdinaryDownloadSql(), executionUsesHistoryRowSql(groupId), executionHasVisibleHistorySql(groupId));
    }
    // Left out are the entries the page leaves out: those whose key is an execution's own group
    // (the execution row stands for them), so that the count equals the entries listed.
    const QString downloads = downloadWhere(query, binds, QStringLiteral("d"));
    // Both filters are built before the arg() call because C++ does not fix the order in which
    // call arguments are evaluated; inside it they could fill binds the wrong way round. Downloads
    // come first, as in the text.
    const QString executions = executionWhere(query, binds, groupId);
    return QStringLiteral("WITH %1, eligible_downloads AS (SELECT d.* FROM downloads d WHERE %2), download_entries AS "
                          "(SELECT %3 AS entry_key FROM eligible_downloads GROUP BY entry_key), execution_entries AS "
                          "(SELECT 'execution:' || s.id AS entry_key FROM playlist_execution_sessions s WHERE %4 AND "
                          "%5) SELECT (SELECT COUNT(*) FROM download_entries de LEFT JOIN execution_group_keys eg ON "
                          "eg.entry_key = de.entry_key WHERE eg.entry_key IS NULL) + (SELECT COUNT(*) FROM "
                          "execution_entries) AS entry_count")
        .arg(executionGroupKeysCte(), downloads, groupedDownloadKeySql(), executionUsesHistoryRowSql(groupId),
             executions);
}

} // namespace tarvo::download_history_sql
