/*
 * Turns a DownloadHistoryQuery into SQL fragments for the history statements, with user values
 * bound through Binds rather than written into the text. downloadWhere and executionWhere build
 * the filters, while sortOrder and cursorWhere supply the ordering and the keyset paging
 * condition. Both filters take their search pattern from searchPattern and, on the indexed route,
 * their index lookup from matchFor. That lookup consults a thread-local pointer which a live
 * NarrowedMatches sets, so an object made earlier on the same thread changes what later builders
 * bind. Column names, aliases and key expressions are spliced in as they stand and must come from
 * code.
 */
#include "features/home/data/history/download_history_sql.h"

#include "core/database/history_execution_entries.h"
#include "core/database/history_search_index.h"
#include "core/database/schema_migrator.h"

#include <algorithm>

namespace tarvo::download_history_sql {

namespace {

// SQLite's LIKE has no escape character unless one is named, so without this clause the
// backslashes that escapeLike adds would be matched as ordinary text.
const QString kEscape = QStringLiteral(" ESCAPE '\\'");

// extensionSql writes the entries of these lists straight into a quoted LIKE pattern, so an entry
// must hold no quote, "%" or "_".
const QStringList kVideoExtensions{".mp4", ".mkv", ".webm", ".avi", ".mov", ".flv", ".m4v"};
const QStringList kAudioExtensions{".mp3", ".m4a", ".aac", ".wav", ".flac", ".ogg", ".opus"};
const QStringList kImageExtensions{".jpg", ".jpeg", ".png", ".gif", ".webp", ".bmp", ".avif"};

// Gives null for a scope without a list: downloadWhere then adds no file name test, and
// executionWhere dereferences the result only after checking for "audio" or "image".
const QStringList* extensionsOfScope(const QString& scope)
{
    if (scope == QLatin1String("video"))
        return &kVideoExtensions;
    if (scope == QLatin1String("audio"))
        return &kAudioExtensions;
    if (scope == QLatin1String("image"))
        return &kImageExtensions;
    return nullptr;
}

// Three gives "?, ?, ?" and zero gives an empty string; the callers here test for an empty set
// before they write an IN list.
QString placeholders(qsizetype count)
{
    QStringList marks;
    for (qsizetype i = 0; i < count; ++i)
        marks << QStringLiteral("?");
    return marks.join(QStringLiteral(", "));
}

// QSet iterates in no fixed order, so sorting makes equal queries produce the same text and the
// same order of bound values.
QStringList sorted(const QSet<QString>& set)
{
    QStringList list(set.begin(), set.end());
    list.sort();
    return list;
}

QList<qint64> sorted(const QSet<qint64>& set)
{
    QList<qint64> list(set.begin(), set.end());
    std::sort(list.begin(), list.end());
    return list;
}

void bindIds(Binds& binds, const QList<qint64>& ids)
{
    for (qint64 id : ids)
        binds.emplace_back(id);
}

// Folds case in every script; SQLite's LOWER folds ASCII only.
QString folded(const QString& expression) { return QStringLiteral("fold_case(") + expression + QLatin1Char(')'); }

// Binds the same pattern once per expression, so three expressions append three values. The
// pattern arrives already folded, hence only the column side is folded here. The result is a bare
// OR chain, which callers must enclose in parentheses before joining it with AND.
QString searchTests(const QStringList& expressions, const QString& pattern, Binds& binds)
{
    QStringList tests;
    for (const QString& e : expressions) {
        tests << folded(e) + QStringLiteral(" LIKE ?") + kEscape;
        binds.emplace_back(pattern);
    }
    return tests.join(QStringLiteral(" OR "));
}

// The innermost NarrowedMatches alive on this thread, or null. It is not owned: the object's
// constructor sets it and its destructor puts the previous one back.
thread_local const NarrowedMatches* t_narrowed = nullptr;

// The match query an index lookup of the search binds: the narrowed one in scope, else every
// trigram.
std::optional<QString> matchFor(const QString& search, db::history_search::Index index)
{
    // Must trim and fold exactly as the NarrowedMatches constructor does, or the comparison below
    // would miss a narrowed query made for the same search.
    const QString folded = search.trimmed().toCaseFolded();
    // A search other than the narrowed one falls through to the full match query. For the same
    // search the narrowed value is returned even when it holds nothing, without falling back.
    if (t_narrowed && t_narrowed->folded == folded)
        return index == db::history_search::Index::downloads ? t_narrowed->downloads : t_narrowed->executions;
    return db::history_search::matchQuery(folded);
}

// "id IN (the index's candidates)" for a search the index can narrow (three characters or more),
// else nothing.
QString indexedCandidates(const QString& idColumn, const QString& search, Binds& binds)
{
    const auto match = matchFor(search, db::history_search::Index::downloads);
    if (!match)
        return {};
    // Bound only when text is returned, so an empty result leaves the binds untouched and callers
    // can simply leave the piece out.
    binds.emplace_back(*match);
    return idColumn + QStringLiteral(" IN (") + db::history_search::candidateIdsSql() + QLatin1Char(')');
}

// A blank platform counts as no platform. The FROM and the filters of the executions both decide
// through this function, so the sessions are joined whenever their platform is tested.
std::optional<QString> trimmedPlatform(const DownloadHistoryQuery& query)
{
    if (!query.platform)
        return std::nullopt;
    const QString trimmed = query.platform->trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
}


QString visibleDownloadSql(const QString& alias)
{
    return alias + QStringLiteral(".is_vaulted = 0 AND ") + alias + QStringLiteral(".history_visible = 1");
}

} // namespace

// Members are initialised in the order the class declares them, so folded is ready when the two
// narrowed queries read it. The thread's pointer changes only in the body, after both queries have
// succeeded; if one throws, the pointer is unchanged, which matters because the destructor would
// not run.
NarrowedMatches::NarrowedMatches(db::SqliteConnection& connection, const QString& search)
    : folded(search.trimmed().toCaseFolded()),
      downloads(db::history_search::narrowedMatchQuery(connection, folded, db::history_search::Index::downloads)),
      executions(db::history_search::narrowedMatchQuery(connection, folded, db::history_search::Index::executions)),
      m_outer(t_narrowed)
{
    t_narrowed = this;
}

// Objects must end in the reverse order of their creation, on the thread that made them. With A
// made before B, ending B makes A current again, and ending A restores what was there before it.
NarrowedMatches::~NarrowedMatches() { t_narrowed = m_outer; }

QString materializedItemSql(const QString& alias) { return db::history_executions::materializedItemSql(alias); }

QString imageFilenameSql(const QString& column)
{
    // The column must be qualified, as in "d.filename"; extensionSql would take a name without a
    // dot for an alias and append ".filename".
    return extensionSql(column, kImageExtensions);
}

QString groupedDownloadKeySql() { return db::SchemaMigrator::historyEntryKeySql(); }
QString downloadEntryKindSql() { return db::SchemaMigrator::historyEntryKindSql(); }
QString isGroupedDownloadSql() { return db::SchemaMigrator::historyGroupedSql() + QStringLiteral(" = 1"); }
QString isOrdinaryDownloadSql() { return db::SchemaMigrator::historyGroupedSql() + QStringLiteral(" = 0"); }
QString downloadGroupIdSql() { return db::SchemaMigrator::historyGroupIdSql(); }

QString executionGroupIdSql() { return db::SchemaMigrator::historyExecutionGroupIdSql(QStringLiteral("s.")); }

QString isActiveDownloadSql(const QString& alias)
{
    // The alias and its dot go directly before the status text, so that text has to begin with the
    // column name.
    return alias + QLatin1Char('.') + db::SchemaMigrator::historyActiveStatusSql();
}

QString shownByExecutionSql(const QString& entryKey)
{
    // The entry key is an SQL expression such as "k.entry_key", not a value, which is why it is
    // spliced in rather than bound.
    return QStringLiteral("EXISTS (SELECT 1 FROM %1 xe WHERE xe.download_entry_key = %2 AND xe.uses_row = 1)")
        .arg(QLatin1String(db::history_executions::kTable), entryKey);
}

QString shownByExecutionScanSql(const QString& entryKey)
{
    // SUBSTR counts from 1 and "source:" has seven characters, so the group id starts at the
    // eighth: "source:abc" gives "abc". Keys with another prefix fail the first test and are never
    // shown through an execution.
    return QStringLiteral("EXISTS (SELECT 1 FROM playlist_execution_sessions s WHERE SUBSTR(%1, 1, 7) = 'source:' AND "
                          "%2 = SUBSTR(%1, 8) AND %3)")
        .arg(entryKey, executionGroupIdSql(), executionUsesHistoryRowSql(executionGroupIdSql()));
}

QString executionUsesHistoryRowSql(const QString& g) { return db::history_executions::usesHistoryRowSql(g); }

QString executionEntriesFromSql(const DownloadHistoryQuery& query)
{
    const QString entries = QLatin1String(db::history_executions::kTable) + QStringLiteral(" e");
    // A search the executions' index can narrow tests their text in its own subquery.
    const bool searchReadsSessions =
        searchPattern(query.search) && !db::history_search::matchQuery(query.search.trimmed().toCaseFolded());
    // The join is made only for filters that name s: a platform, or a search without a match
    // query, such as one of two characters. This has to stay in step with executionWhere, since a
    // new condition there on a column of s would otherwise name a table that the FROM lacks.
    if (!searchReadsSessions && !trimmedPlatform(query))
        return entries;
    return entries + QStringLiteral(" JOIN playlist_execution_sessions s ON s.id = e.execution_id");
}

// The integer division drops the milliseconds, so 1700000000999 becomes 1700000000. Filter bounds
// and cursor dates both pass through here and therefore compare in whole seconds.
db::SqlValue timestampValue(const QDateTime& time) { return qint64(time.toMSecsSinceEpoch() / 1000); }

QString escapeLike(const QString& text)
{
    QString out = text;
    // Backslashes must be doubled first. Done last, this step would also double those added for
    // "%" and "_", turning "\%" into "\\%", a literal backslash followed by a live wildcard. In
    // the right order "50%_a" becomes "50\%\_a".
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    out.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    out.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return out;
}

std::optional<QString> searchPattern(const QString& search)
{
    // Text is folded before it is escaped, and blank text gives no pattern, which makes both
    // filter builders skip the search. " 50% " becomes "%50\%%", where only the outer percent
    // signs are wildcards.
    const QString text = search.trimmed().toCaseFolded();
    if (text.isEmpty())
        return std::nullopt;
    return QLatin1Char('%') + escapeLike(text) + QLatin1Char('%');
}

// The list must not be empty, as "()" is not a valid test. The parentheses let callers join the
// result with AND.
QString extensionSql(const QString& aliasOrColumn, const QStringList& extensions)
{
    const QString column =
        aliasOrColumn.contains(QLatin1Char('.')) ? aliasOrColumn : aliasOrColumn + QStringLiteral(".filename");
    QStringList tests;
    // In '%%2' the first percent sign stays as the wildcard and "%2" is replaced, which gives
    // '%.mp4' for ".mp4".
    for (const QString& extension : extensions)
        tests << QStringLiteral("LOWER(%1) LIKE '%%2'").arg(column, extension);
    return QLatin1Char('(') + tests.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

// Each condition is added to parts together with its values, so a new filter must bind at the same
// point where it adds its text. The two visibility tests keep the result from being empty, and
// since every OR group is enclosed, it can be joined to other conditions with AND.
QString downloadWhere(const DownloadHistoryQuery& query, Binds& binds, const QString& a, SearchRoute route)
{
    QStringList parts{a + QStringLiteral(".is_vaulted = 0"), a + QStringLiteral(".history_visible = 1")};
    if (const auto pattern = searchPattern(query.search)) {
        // The candidates only narrow the rows; the exact LIKE tests below still decide. The match
        // query is bound before the patterns because its text comes first.
        if (route == SearchRoute::indexed)
            if (const QString index = indexedCandidates(a + QStringLiteral(".id"), query.search, binds); !index.isEmpty())
                parts << index;
        QStringList columns;
        for (const QString& column : db::history_search::searchedColumns())
            columns << QStringLiteral("COALESCE(%1.%2, '')").arg(a, column);
        parts << QLatin1Char('(') + searchTests(columns, *pattern, binds) + QLatin1Char(')');
    }
    if (const auto platform = trimmedPlatform(query)) {
        parts << a + QStringLiteral(".platform = ?");
        binds.emplace_back(*platform);
    }
    if (!query.statuses.isEmpty()) {
        const QStringList statuses = sorted(query.statuses);
        parts << a + QStringLiteral(".status IN (") + placeholders(statuses.size()) + QLatin1Char(')');
        for (const QString& s : statuses)
            binds.emplace_back(s);
    }
    // The range includes its start and excludes its end, so two adjacent ranges never share a row.
    if (query.createdFrom) {
        parts << a + QStringLiteral(".created_at >= ?");
        binds.push_back(timestampValue(*query.createdFrom));
    }
    if (query.createdBefore) {
        parts << a + QStringLiteral(".created_at < ?");
        binds.push_back(timestampValue(*query.createdBefore));
    }
    if (const QStringList* extensions = extensionsOfScope(query.scope))
        parts << extensionSql(a, *extensions);
    // "watching" looks only at the ids with progress and ignores is_watched, while "unwatched"
    // needs the flag unset and no progress. With ids {7, 3}, "watching" gives "id IN (?, ?)" bound
    // to 3 and 7. Other values, such as "all", add no test.
    const QList<qint64> withProgress = sorted(query.downloadIdsWithProgress);
    if (query.watchFilter == QLatin1String("watched")) {
        parts << a + QStringLiteral(".is_watched = 1");
    } else if (query.watchFilter == QLatin1String("watching")) {
        if (withProgress.isEmpty()) {
            // With no progress recorded nothing is being watched, so the filter must match no row;
            // leaving the condition out would list every download instead.
            parts << QStringLiteral("0 = 1");
        } else {
            parts << a + QStringLiteral(".id IN (") + placeholders(withProgress.size()) + QLatin1Char(')');
            bindIds(binds, withProgress);
        }
    } else if (query.watchFilter == QLatin1String("unwatched")) {
        parts << a + QStringLiteral(".is_watched = 0");
        if (!withProgress.isEmpty()) {
            parts << a + QStringLiteral(".id NOT IN (") + placeholders(withProgress.size()) + QLatin1Char(')');
            bindIds(binds, withProgress);
        }
    }
    // One EXISTS per tag means a download must carry all of the tags. Each is trimmed and
    // lowercased before an exact comparison with the stored tag.
    for (const QString& tag : sorted(query.tags)) {
        parts << QStringLiteral("EXISTS (SELECT 1 FROM download_tags dt WHERE dt.download_id = %1.id AND dt.tag = ?)")
                     .arg(a);
        binds.emplace_back(tag.trimmed().toLower());
    }
    return parts.join(QStringLiteral(" AND "));
}

QString executionHasVisibleHistorySql(const QString& g) { return db::history_executions::hasVisibleHistorySql(g); }

// Several statuses can lead to one state, which is added once: "downloading", "failed", "merging"
// give active, completed_with_errors, needs_attention, failed. An unknown status adds nothing, so
// the result can be empty and the caller has to check before writing an IN list.
QStringList executionStatesForStatuses(const QStringList& statuses)
{
    QStringList states;
    const auto add = [&](std::initializer_list<const char*> names) {
        for (const char* n : names)
            if (!states.contains(QLatin1String(n)))
                states << QLatin1String(n);
    };
    for (const QString& s : statuses) {
        if (s == QLatin1String("pending") || s == QLatin1String("queued"))
            add({"enumerating", "preparing", "queueing"});
        else if (s == QLatin1String("downloading") || s == QLatin1String("postProcessing")
                 || s == QLatin1String("merging") || s == QLatin1String("remuxing")
                 || s == QLatin1String("converting"))
            add({"active"});
        else if (s == QLatin1String("completed"))
            add({"completed"});
        else if (s == QLatin1String("failed"))
            add({"completed_with_errors", "needs_attention", "failed"});
        else if (s == QLatin1String("cancelled"))
            add({"cancelled"});
    }
    return states;
}

// Conditions on an execution's downloads are subqueries tied to it by g, and one visible download
// that passes is enough. The scope and status tests are separate subqueries, so different
// downloads may satisfy them; only the last block, for tags and the watch filter, asks a single
// download to pass everything.
QString executionWhere(const DownloadHistoryQuery& query, Binds& binds, const QString& g, SearchRoute route)
{
    // The indexed route reads the executions' kept rows e (and their sessions s where a filter reads
    // the sessions' own columns): whether an execution is listed, its state and its downloads'
    // statuses are kept there, so that no filter probes another table per execution.
    const bool kept = route == SearchRoute::indexed;
    QStringList parts;
    if (kept)
        parts << QStringLiteral("e.listed = 1");
    if (const auto pattern = searchPattern(query.search)) {
        const auto ownMatch = route == SearchRoute::indexed
                                  ? matchFor(query.search, db::history_search::Index::executions)
                                  : std::nullopt;
        QString own;
        if (ownMatch) {
            // The executions whose own text holds the search, found through their index and then
            // tested exactly, instead of testing every execution's text.
            binds.emplace_back(*ownMatch);
            const QString tests = searchTests({QStringLiteral("ts.title"), QStringLiteral("ts.source_url"),
                                               QStringLiteral("COALESCE(ts.uploader, '')")},
                                              *pattern, binds);
            own = QStringLiteral("e.execution_id IN (SELECT ts.id FROM playlist_execution_sessions ts WHERE ts.id IN "
                                 "(%1) AND (%2))")
                      .arg(db::history_search::executionCandidateIdsSql(), tests);
        } else {
            own = searchTests({QStringLiteral("s.title"), QStringLiteral("s.source_url"),
                               QStringLiteral("COALESCE(s.uploader, '')")},
                              *pattern, binds);
        }
        QString index;
        // The values must follow the text: own match query, three own patterns, this match query,
        // three output patterns. That makes eight for an indexed search that both indexes can
        // narrow, and six on the scan route, which has no match queries.
        if (route == SearchRoute::indexed)
            index = indexedCandidates(QStringLiteral("ed.id"), query.search, binds);
        const QString outputs = searchTests({QStringLiteral("COALESCE(ed.title, '')"), QStringLiteral("ed.filename"),
                                             QStringLiteral("COALESCE(ed.uploader, '')")},
                                            *pattern, binds);
        // Reached on the scan route, or when the search gives no match query for the downloads;
        // each execution then looks through its own group.
        if (index.isEmpty()) {
            parts << QStringLiteral("(%1 OR EXISTS (SELECT 1 FROM downloads ed WHERE ed.playlist_id = %2 AND "
                                    "ed.is_vaulted = 0 AND ed.history_visible = 1 AND (%3)))")
                         .arg(own, g, outputs);
        } else {
            // The groups of the few matching downloads, found once, instead of a probe of the
            // downloads per execution; and the search before the visibility test, which probes.
            parts << QStringLiteral("(%1 OR %2 IN (SELECT ed.playlist_id FROM downloads ed WHERE %3 AND "
                                    "ed.is_vaulted = 0 AND ed.history_visible = 1 AND (%4)))")
                         .arg(own, g, index, outputs);
        }
    }
    if (!kept)
        parts << executionHasVisibleHistorySql(g);
    if (const auto platform = trimmedPlatform(query)) {
        parts << QStringLiteral("s.source_platform = ?");
        binds.emplace_back(*platform);
    }
    // The kept sort date stands in for the session's creation time, so a date filter alone needs
    // no join.
    const QString created = kept ? QStringLiteral("e.sort_date") : QStringLiteral("s.created_at");
    if (query.createdFrom) {
        parts << created + QStringLiteral(" >= ?");
        binds.push_back(timestampValue(*query.createdFrom));
    }
    if (query.createdBefore) {
        parts << created + QStringLiteral(" < ?");
        binds.push_back(timestampValue(*query.createdBefore));
    }
    // Both names have an extension list, so the dereference below cannot meet null. A "video"
    // scope adds no condition at this point.
    if (query.scope == QLatin1String("audio") || query.scope == QLatin1String("image"))
        parts << QStringLiteral("EXISTS (SELECT 1 FROM downloads md WHERE md.playlist_id = %1 AND md.is_vaulted = 0 "
                                "AND md.history_visible = 1 AND %2)")
                     .arg(g, extensionSql(QStringLiteral("md"), *extensionsOfScope(query.scope)));
    if (!query.statuses.isEmpty()) {
        const QStringList statuses = sorted(query.statuses);
        // Either alternative lists the execution: its own state stands for one of the statuses, or
        // one of its visible downloads has one. A completed execution with a failed download is
        // thus found under "failed" too.
        QStringList alternatives;
        const QStringList states = executionStatesForStatuses(statuses);
        if (!states.isEmpty()) {
            alternatives << (kept ? QStringLiteral("e.state IN (") : QStringLiteral("s.state IN (")) +
                                placeholders(states.size()) + QLatin1Char(')');
            for (const QString& state : states)
                binds.emplace_back(state);
        }
        // A status of no bit of its own is looked for among the downloads themselves.
        std::optional<qint64> mask = 0;
        // Collects the bits of all the statuses, so bits 1 and 4 give a mask of 5. One status
        // without a bit empties the mask for good, because a partial mask would silently drop that
        // status from the filter; the downloads are then tested directly.
        for (const QString& s : statuses) {
            const auto bit = db::history_executions::statusBit(s);
            mask = mask && bit ? std::optional(*mask | *bit) : std::nullopt;
        }
        if (kept && mask) {
            alternatives << QStringLiteral("(e.status_mask & ?) != 0");
            binds.emplace_back(*mask);
        } else {
            alternatives << QStringLiteral("EXISTS (SELECT 1 FROM downloads sd WHERE sd.playlist_id = %1 AND "
                                           "%2 AND sd.status IN (%3))")
                                .arg(g, visibleDownloadSql(QStringLiteral("sd")), placeholders(statuses.size()));
            for (const QString& s : statuses)
                binds.emplace_back(s);
        }
        parts << QLatin1Char('(') + alternatives.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    }
    // The inner filter repeats the whole query on one download, including search, platform, dates
    // and statuses, in addition to the conditions above. Its values are bound last, as its text
    // is.
    if (!query.tags.isEmpty() || query.watchFilter != QLatin1String("all")) {
        const QString inner = downloadWhere(query, binds, QStringLiteral("fd"), route);
        parts << QStringLiteral("EXISTS (SELECT 1 FROM downloads fd WHERE fd.playlist_id = %1 AND %2)").arg(g, inner);
    }
    return parts.join(QStringLiteral(" AND "));
}

HistorySortOrder sortOrder(const QString& sort)
{
    using K = HistorySortValueKind;
    // The requested name is only compared with this list, so the column and direction that callers
    // splice into ORDER BY are always fixed text. A name not listed falls through to newest first.
    static const QList<std::pair<QString, HistorySortOrder>> orders{
        {QStringLiteral("dateOldest"), {QStringLiteral("sort_date"), QStringLiteral("ASC"), K::date}},
        {QStringLiteral("nameAZ"), {QStringLiteral("sort_name"), QStringLiteral("ASC"), K::text}},
        {QStringLiteral("nameZA"), {QStringLiteral("sort_name"), QStringLiteral("DESC"), K::text}},
        {QStringLiteral("sizeLargest"), {QStringLiteral("sort_size"), QStringLiteral("DESC"), K::number}},
        {QStringLiteral("sizeSmallest"), {QStringLiteral("sort_size"), QStringLiteral("ASC"), K::number}},
        {QStringLiteral("status"), {QStringLiteral("sort_status"), QStringLiteral("ASC"), K::number}},
        {QStringLiteral("durationLongest"), {QStringLiteral("sort_duration"), QStringLiteral("DESC"), K::number}},
        {QStringLiteral("durationShortest"), {QStringLiteral("sort_duration"), QStringLiteral("ASC"), K::number}},
        {QStringLiteral("viewsHighest"), {QStringLiteral("sort_views"), QStringLiteral("DESC"), K::number}},
        {QStringLiteral("uploaderAZ"), {QStringLiteral("sort_uploader"), QStringLiteral("ASC"), K::text}},
    };
    for (const auto& [name, sortBy] : orders)
        if (name == sort)
            return sortBy;
    return {QStringLiteral("sort_date"), QStringLiteral("DESC"), K::date};
}

QString downloadStatusRankSql(const QString& e) { return db::SchemaMigrator::historyDownloadStatusRankSql(e); }

QString executionStatusRankSql(const QString& e) { return db::SchemaMigrator::historyExecutionStatusRankSql(e); }

QString downloadCandidateSortSql(const QString& column) { return db::SchemaMigrator::historySortAggregateSql(column); }

QString executionCandidateSortSql(const QString& column) { return db::history_executions::candidateSortSql(column); }

// For a descending size sort after the entry with size 500 and key "b", the result is "(sort_size
// <= ? AND (sort_size < ? OR (sort_size = ? AND entry_key < ?)))". A row of 500 with key "a" still
// follows, while "c" was on an earlier page. The statement's ORDER BY must sort entry_key in the
// same direction as the column, or rows with equal values would be repeated or lost between pages.
QString cursorWhere(const std::optional<DownloadHistoryCursor>& cursor, const HistorySortOrder& sortBy, Binds& binds,
                    const QString& alias)
{
    if (!cursor)
        return QStringLiteral("1 = 1");
    const bool descending = sortBy.direction == QLatin1String("DESC");
    const QString op = descending ? QStringLiteral("<") : QStringLiteral(">");
    const QString col = alias.isEmpty() ? sortBy.column : alias + QLatin1Char('.') + sortBy.column;
    const QString key = alias.isEmpty() ? QStringLiteral("entry_key") : alias + QStringLiteral(".entry_key");
    // Starts as null and stays so when the cursor lacks the field that this kind of sort needs.
    db::SqlValue value;
    switch (sortBy.valueKind) {
    case HistorySortValueKind::date:
        if (cursor->sortDate)
            value = timestampValue(*cursor->sortDate);
        break;
    case HistorySortValueKind::text:
        if (cursor->sortText)
            value = *cursor->sortText;
        break;
    case HistorySortValueKind::number:
        if (cursor->sortNumber)
            value = *cursor->sortNumber;
        break;
    }
    // A cursor without the value of its sort continues nowhere rather than from the start.
    if (db::isNull(value))
        return QStringLiteral("0 = 1");
    // The column is compared three times in the text below, so its value is bound three times,
    // followed by the key that settles ties.
    for (int i = 0; i < 3; ++i)
        binds.push_back(value);
    binds.emplace_back(cursor->entryKey);
    return QStringLiteral("(%1 %2= ? AND (%1 %2 ? OR (%1 = ? AND %3 %2 ?)))").arg(col, op, key);
}

} // namespace tarvo::download_history_sql
