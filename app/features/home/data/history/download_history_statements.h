#pragma once

#include "features/home/data/history/download_history_sql.h"
#include "features/home/domain/history/download_history_entry.h"

namespace tarvo::download_history_sql {

// The ranking statements of a page: identities and sort values of at most 61 entries after the
// query's cursor, with the columns entry_key, download_entry_key, entry_kind, group_id, sort_date,
// the sort column (when it is not sort_date), matched_count and matching_count_total.
// The general statement answers every query and counts its matches in a window.
QString mainStatement(const DownloadHistoryQuery& query, Binds& binds);
// For a date sort without download filters: each source (groups, single downloads, executions)
// ranked and cut on its own, then merged; the same rows as the general statement.
QString fastDateStatement(const DownloadHistoryQuery& query, Binds& binds);
// For a query with download filters: the matching downloads found through their filter's index,
// each entry's values read from its kept sort keys; the same rows as the general statement.
QString filteredStatement(const DownloadHistoryQuery& query, Binds& binds);
// For a date sort filtered by statuses alone: each status's entries walked by date in their kept
// rows, and the executions in their date index; the same rows as the general statement.
QString statusDateStatement(const DownloadHistoryQuery& query, Binds& binds);
// The home screen's default history: every unfinished entry and the 100 newest finished ones.
QString boundedHomeStatement(const DownloadHistoryQuery& query, Binds& binds);
// For a sort other than by date without download filters: the download entries walked in the
// sort's index of the per-entry sort keys and the executions ranked on their own, then merged; the
// same rows as the general statement.
QString keyedSortStatement(const DownloadHistoryQuery& query, Binds& binds);
// The statement for this query: the filtered, date or keyed statements where they apply, else the
// general one.
QString pageStatement(const DownloadHistoryQuery& query, Binds& binds);

// Counts the entries matching the query (one row, column entry_count).
QString countStatement(const DownloadHistoryQuery& query, Binds& binds);

// A page entry whose summary is read: its key, the key its downloads are grouped under, and for an
// execution its id.
struct SummaryCandidate {
    QString entryKey;
    QString downloadEntryKey;
    std::optional<QString> executionId;
};
// Counts, sizes, execution item summaries and the history revision of at most 200 candidates, one
// row per candidate (column entry_key), in one statement.
QString candidateSummaryStatement(const QList<SummaryCandidate>& candidates, Binds& binds);

// Ids, playlist indexes and dates of at most pageRows members of the entry after the cursor, in
// member order. Throws std::invalid_argument when the entry lacks what selects its members.
QString memberPageStatement(const DownloadHistoryEntry& entry, const std::optional<DownloadHistoryMemberCursor>& cursor,
                            int pageRows, Binds& binds);

} // namespace tarvo::download_history_sql
