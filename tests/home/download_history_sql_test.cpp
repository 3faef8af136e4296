/*
 * Checks the SQL that the history generates: the rows its filters keep, the order of its binds,
 * paging by cursor, and the indexes the planner chooses. Tests fill a temporary database through
 * add, build statement text together with its binds, and run both inside a job on the database,
 * waiting for the result. The filter tests compare row ids between two search routes. The plan
 * tests put EXPLAIN QUERY PLAN in front of a statement and compare the wording of SQLite's detail
 * column, so they depend on exact index and alias names.
 */
#include "core/database/app_database.h"
#include "core/database/history_search_index.h"
#include "core/database/schema_tables.h"
#include "core/database/table_writes.h"
#include "features/home/data/history/download_history_sql.h"
#include "features/home/data/history/download_history_statements.h"
#include "support/await.h"
#include "support/temp_environment.h"


#include <gtest/gtest.h>

#include <QRegularExpression>

#include <functional>

using namespace tarvo;
using namespace tarvo::test;
namespace sql = tarvo::download_history_sql;

namespace {

// Fixed and in UTC, so results depend on neither the clock nor the local time zone, and on a whole
// second, since dates are compared as epoch seconds.
const QDateTime kBase = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

// The filters run as the history runs them: on a real database file, on its worker.
class DownloadHistorySqlTest : public TempEnvTest {
protected:
    DownloadHistorySqlTest() : db(db::AppDatabase::Options{.path = env.path("app.db")}) {}

    // The defaults describe a visible, finished, unwatched video, so a test states only what sets
    // its row apart.
    struct Row {
        QString title;
        QString filename = "clip.mp4";
        QString status = "completed";
        QString platform = "youtube";
        int minutes = 0; // created this many minutes after kBase
        qint64 bytes = 0;
        bool watched = false;
        bool vaulted = false;
        bool hidden = false;
        QStringList tags;
        QString uploader;
    };

    // Inserts a download with its tags and returns the new id, which the tests use as the expected
    // result.
    qint64 add(const Row& r)
    {
        // The serial keeps URLs distinct when rows share a file name: the first two default rows
        // end in clip.mp4/1 and clip.mp4/2.
        db::DownloadsCompanion d{.url = "https://site.test/" + r.filename + "/" + QString::number(++m_serial),
                                 .filename = r.filename,
                                 .savePath = "/media",
                                 .status = r.status};
        d.platform = r.platform;
        d.totalBytes = r.bytes;
        d.createdAt = kBase.addSecs(r.minutes * 60);
        // An empty title is left unset instead of being written as an empty string; the uploader
        // is treated the same way.
        if (!r.title.isEmpty())
            d.title = r.title;
        if (!r.uploader.isEmpty())
            d.uploader = r.uploader;
        d.isWatched = r.watched;
        d.isVaulted = r.vaulted;
        d.historyVisible = !r.hidden;
        const QStringList tags = r.tags;
        // The download and its tags go in as one job, because the tags need the id that the insert
        // returns.
        return awaitFuture(db.run<qint64>([d, tags](db::SqliteConnection& c) {
            const qint64 id = db::insertInto(c, d);
            for (const QString& tag : tags)
                c.execute("INSERT INTO download_tags (download_id, tag, created_at) VALUES (?, ?, 0)", {id, tag});
            return id;
        }));
    }

    // The rows the filters keep, through the search index as the repository reads them (the index
    // brought up to date first) and by the scan of every row: both must agree.
    QList<qint64> matching(const DownloadHistoryQuery& query)
    {
        const auto through = [&](sql::SearchRoute route) {
            sql::Binds binds;
            // downloadWhere fills binds while it writes the text, so the two belong together and
            // must come from the same call.
            const QString where = sql::downloadWhere(query, binds, "d", route);
            // Sorting by id makes the result comparable as a list; expected ids are therefore
            // written in the order the rows were added.
            const QString text = "SELECT d.id FROM downloads d WHERE " + where + " ORDER BY d.id";
            return awaitFuture(db.run<QList<qint64>>([text, binds](db::SqliteConnection& c) {
                db::history_search::refresh(c);
                QList<qint64> ids;
                for (const db::ResultRow& row : c.select(text, binds))
                    ids << std::get<qint64>(row.at(0));
                return ids;
            }));
        };
        const QList<qint64> indexed = through(sql::SearchRoute::indexed);
        // Not fatal: a disagreement is reported with the search text, and the caller still
        // compares the indexed result.
        EXPECT_EQ(indexed, through(sql::SearchRoute::scan)) << query.search.toStdString();
        return indexed;
    }

    db::AppDatabase db;
    int m_serial = 0;
};

TEST_F(DownloadHistorySqlTest, DownloadFiltersKeepExactlyTheirRows)
{
    // This row and the next tell a literal percent sign from a wildcard: an unescaped 50% would
    // also find "500 off".
    const qint64 percent = add({.title = "50% off", .uploader = "Shop"});
    const qint64 fifty = add({.title = "500 off"});
    // Paired with "axb" below, which an unescaped a_b would match too. The upper-case MP3 makes
    // the audio scope prove that it ignores case.
    const qint64 underscore = add({.title = "a_b", .filename = "song.MP3", .status = "failed", .minutes = 10});
    const qint64 axb = add({.title = "axb", .filename = "photo.jpeg", .platform = "instagram", .minutes = 20});
    // SQLite's built-in LOWER folds ASCII letters only, so finding this row by "ärger" needs
    // folding of another kind.
    const qint64 umlaut = add({.title = "ÄRGER im Büro", .watched = true, .tags = {"music"}});
    // The search for this title ends in the final form ς, while plain lowercasing of Σ gives σ;
    // the two match only if both forms fold together.
    const qint64 greek = add({.title = "ΣΊΣΥΦΟΣ", .filename = "tune.m4a", .status = "paused", .tags = {"music", "live"}});
    add({.title = "vaulted 50% off", .vaulted = true});
    add({.title = "hidden 50% off", .hidden = true});
    // The vaulted and hidden rows are left out on purpose. Both contain "50% off", so they would
    // show up in the percent case if a search could reach them.
    const QList<qint64> visible{percent, fifty, underscore, axb, umlaut, greek};

    // set changes a default query, so a case names just the filters it is about.
    struct Case {
        const char* name;
        std::function<void(DownloadHistoryQuery&)> set;
        QList<qint64> ids;
    };
    // The date cases sit on the boundaries. From 600 seconds keeps the row made at minute 10
    // exactly, so the start is inclusive; before 1200 seconds drops the one made at minute 20
    // exactly, so the end is exclusive.
    const Case cases[] = {
        {"nothing", [](auto&) {}, visible},
        {"blank search", [](auto& q) { q.search = "  \t "; }, visible},
        {"percent is literal", [](auto& q) { q.search = "50%"; }, {percent}},
        {"underscore is literal", [](auto& q) { q.search = "a_b"; }, {underscore}},
        {"uploader", [](auto& q) { q.search = " shop "; }, {percent}},
        {"case in every script", [](auto& q) { q.search = "ärger IM"; }, {umlaut}},
        {"final sigma folds", [](auto& q) { q.search = "σίσυφος"; }, {greek}},
        {"file name", [](auto& q) { q.search = "SONG.mp3"; }, {underscore}},
        {"platform trimmed", [](auto& q) { q.platform = " instagram "; }, {axb}},
        {"blank platform", [](auto& q) { q.platform = "  "; }, visible},
        {"statuses", [](auto& q) { q.statuses = {"failed", "paused"}; }, {underscore, greek}},
        {"created from", [](auto& q) { q.createdFrom = kBase.addSecs(600); }, {underscore, axb}},
        {"created before", [](auto& q) { q.createdBefore = kBase.addSecs(1200); }, {percent, fifty, underscore, umlaut, greek}},
        {"audio", [](auto& q) { q.scope = "audio"; }, {underscore, greek}},
        {"image", [](auto& q) { q.scope = "image"; }, {axb}},
        {"video", [](auto& q) { q.scope = "video"; }, {percent, fifty, umlaut}},
        {"watched", [](auto& q) { q.watchFilter = "watched"; }, {umlaut}},
        {"watching without positions", [](auto& q) { q.watchFilter = "watching"; }, {}},
        {"watching", [=](auto& q) {
             // Playback positions are not in the downloads table; the query carries the ids that
             // have one. Without such ids, "watching" must keep nothing instead of dropping the
             // filter.
             q.watchFilter = "watching";
             q.downloadIdsWithProgress = {fifty, axb};
         }, {fifty, axb}},
        {"unwatched without positions", [](auto& q) { q.watchFilter = "unwatched"; },
         {percent, fifty, underscore, axb, greek}},
        {"unwatched", [=](auto& q) {
             // Drops the row flagged as watched and the one with a position, which leaves four of
             // the six.
             q.watchFilter = "unwatched";
             q.downloadIdsWithProgress = {fifty};
         }, {percent, underscore, axb, greek}},
        {"tag written loosely", [](auto& q) { q.tags = {" MUSIC "}; }, {umlaut, greek}},
        {"every tag", [](auto& q) { q.tags = {"music", "live"}; }, {greek}},
        {"together", [](auto& q) {
             // Filters combine with AND, and a search of a single letter has to work alongside the
             // others.
             q.search = "Σ";
             q.scope = "audio";
             q.statuses = {"paused"};
             q.tags = {"live"};
         }, {greek}},
    };
    for (const Case& c : cases) {
        DownloadHistoryQuery query;
        c.set(query);
        EXPECT_EQ(matching(query), c.ids) << c.name;
    }
}

TEST(DownloadHistorySql, PiecesBindInPlaceholderOrder)
{
    // The backslash is escaped as well as the two wildcards, because it is the escape character
    // itself.
    EXPECT_EQ(sql::escapeLike(R"(a\b%c_d)"), R"(a\\b\%c\_d)");
    // A bare alias gets .filename appended, while a name that already holds a dot is used as the
    // column.
    EXPECT_EQ(sql::extensionSql("x", {".a", ".b"}), "(LOWER(x.filename) LIKE '%.a' OR LOWER(x.filename) LIKE '%.b')");
    EXPECT_EQ(sql::extensionSql("md.name", {".a"}), "(LOWER(md.name) LIKE '%.a')");

    // Sets one value for each kind of bind, all distinguishable, so a swapped pair shows up in the
    // comparison below.
    DownloadHistoryQuery query;
    query.search = "x";
    query.platform = "p";
    query.statuses = {"queued"};
    query.createdFrom = kBase;
    query.watchFilter = "watching";
    query.downloadIdsWithProgress = {7};
    query.tags = {"t"};
    sql::Binds binds;
    const QString where = sql::downloadWhere(query, binds, "d");
    // Counting question marks works because the generated text has none inside a literal.
    EXPECT_EQ(qsizetype(binds.size()), where.count(QLatin1Char('?')));
    // The search pattern is bound six times, then platform, status, creation date in epoch
    // seconds, progress id and tag. Moving a clause in the generated text means moving its bind
    // too.
    const sql::Binds expected{QString("%x%"), QString("%x%"), QString("%x%"), QString("%x%"), QString("%x%"),
                              QString("%x%"), QString("p"),   QString("queued"), qint64(kBase.toSecsSinceEpoch()),
                              qint64(7),      QString("t")};
    EXPECT_EQ(binds, expected);

    sql::Binds executionBinds;
    const QString executionWhere = sql::executionWhere(query, executionBinds, "g");
    EXPECT_EQ(qsizetype(executionBinds.size()), executionWhere.count(QLatin1Char('?')));

    // Download statuses on the left, the execution states they select on the right. Lists are
    // compared in order, so a state named twice or out of place fails; paused and
    // waitingForNetwork select no execution at all.
    const std::pair<QStringList, QStringList> states[] = {
        {{"paused", "waitingForNetwork"}, {}},
        {{"queued", "pending"}, {"enumerating", "preparing", "queueing"}},
        {{"failed", "merging", "downloading"}, {"completed_with_errors", "needs_attention", "failed", "active"}},
        {{"completed", "cancelled"}, {"completed", "cancelled"}},
    };
    for (const auto& [statuses, expectedStates] : states)
        EXPECT_EQ(sql::executionStatesForStatuses(statuses), expectedStates) << statuses.join(",").toStdString();

    EXPECT_EQ(sql::sortOrder("nameZA"), (HistorySortOrder{"sort_name", "DESC", HistorySortValueKind::text}));
    EXPECT_EQ(sql::sortOrder("sizeSmallest"), (HistorySortOrder{"sort_size", "ASC", HistorySortValueKind::number}));
    EXPECT_EQ(sql::sortOrder("dateOldest"), (HistorySortOrder{"sort_date", "ASC", HistorySortValueKind::date}));
    // An unknown sort name falls back to newest first.
    EXPECT_EQ(sql::sortOrder("bogus"), (HistorySortOrder{"sort_date", "DESC", HistorySortValueKind::date}));
}

// An execution's downloads are found by playlist id through an index made at open, while the file
// keeps its schema version.
TEST_F(DownloadHistorySqlTest, PlaylistLookupsSeekAnIndexMadeAtOpen)
{
    // Binds exactly one value, so the text passed in must hold exactly one placeholder.
    const auto plan = [this](const QString& text) {
        return awaitFuture(db.run<QString>([text](db::SqliteConnection& c) {
            QStringList details;
            for (const db::ResultRow& row : c.select("EXPLAIN QUERY PLAN " + text, {QString("batch_1")}))
                details << std::get<QString>(row.value("detail"));
            return details.join(" | ");
        }));
    };
    add({.title = "one"});
    // Pins the schema version: raising it means changing this number as well.
    EXPECT_EQ(awaitFuture(db.run<int>([](db::SqliteConnection& c) { return c.userVersion(); })), 46);
    const QString lookup = plan("SELECT 1 FROM downloads hv WHERE hv.playlist_id = ? AND hv.is_vaulted = 0 AND "
                                "hv.history_visible = 1");
    // Only playlist_id appears in the seek; the other two conditions are tested on the rows it
    // finds.
    EXPECT_TRUE(lookup.contains("USING INDEX idx_downloads_playlist_id (playlist_id=?)")) << lookup.toStdString();
    EXPECT_FALSE(lookup.contains("SCAN")) << lookup.toStdString();
}

// Paging with the cursor predicate visits every row once, in the full statement's order, for each
// kind of sort value and each direction, across ties that fall on page boundaries.
TEST_F(DownloadHistorySqlTest, CursorsWalkEveryRowOnceInOrder)
{
    const char* names[] = {"beta", "Alpha", "beta", "gamma", "beta", "alpha", "delta", "beta"};
    // Makes runs of equal values at least as long as most pages: "beta" fills 12 of the 24 rows,
    // "Alpha" and "alpha" fold to one name for 6 more, and the sizes are three values of 8 rows
    // each. Pages of 5 must therefore break inside a tie.
    for (int i = 0; i < 24; ++i)
        add({.title = names[i % 8], .minutes = (i * 7) % 5, .bytes = (i % 3) * 1000});

    // The id is padded to 20 digits so that keys sort as text in the order of their numbers;
    // unpadded, download:10 would come before download:9.
    const QString candidates =
        "WITH history_candidates AS (SELECT 'download:' || printf('%020d', id) AS entry_key, "
        "LOWER(COALESCE(title, filename)) AS sort_name, created_at AS sort_date, total_bytes AS sort_size "
        "FROM downloads) ";
    // Returns whole rows, since the walk also needs the sort value of the last one to build its
    // cursor.
    const auto keysOf = [this](const QString& text, const sql::Binds& binds) {
        return awaitFuture(db.run<QList<db::ResultRow>>([text, binds](db::SqliteConnection& c) {
            QList<db::ResultRow> rows;
            for (db::ResultRow& row : c.select(text, binds))
                rows << row;
            return rows;
        }));
    };
    for (const char* sort : {"nameAZ", "nameZA", "dateNewest", "dateOldest", "sizeLargest", "sizeSmallest"}) {
        const HistorySortOrder sortBy = sql::sortOrder(sort);
        // The key breaks ties and runs in the same direction as the sort column, which gives a
        // total order that one cursor comparison can continue.
        const QString order = " ORDER BY " + sortBy.column + " " + sortBy.direction + ", entry_key " + sortBy.direction;
        QStringList all;
        for (const db::ResultRow& row : keysOf(candidates + "SELECT * FROM history_candidates" + order, {}))
            all << std::get<QString>(row.at(0));
        // Stops here if the reference is short, since two equally incomplete lists would compare
        // as equal.
        ASSERT_EQ(all.size(), 24);

        QStringList walked;
        std::optional<DownloadHistoryCursor> cursor;
        // 24 rows take five pages and a sixth, empty one that ends the loop. The bound of 30 ends
        // the test when a cursor fails to advance; the repeated rows then make the lists differ.
        for (int page = 0; page < 30; ++page) {
            sql::Binds binds;
            const QString where = sql::cursorWhere(cursor, sortBy, binds, "history_candidates");
            // Goes in after cursorWhere has added its binds, because the LIMIT placeholder comes
            // last in the text.
            binds.emplace_back(qint64(5));
            const QList<db::ResultRow> rows = keysOf(
                candidates + "SELECT * FROM history_candidates WHERE " + where + order + " LIMIT ?", binds);
            if (rows.isEmpty())
                break;
            const db::ResultRow& last = rows.last();
            // Built anew for each page, so only the field for the current kind of sort value is
            // set.
            cursor = DownloadHistoryCursor{.entryKey = std::get<QString>(last.value("entry_key"))};
            const db::SqlValue value = last.value(sortBy.column);
            // std::get throws when the stored type differs, so each branch must ask for the type
            // its column holds: integer seconds, text or an integer size.
            switch (sortBy.valueKind) {
            case HistorySortValueKind::date:
                cursor->sortDate = QDateTime::fromSecsSinceEpoch(std::get<qint64>(value), Qt::UTC);
                break;
            case HistorySortValueKind::text:
                cursor->sortText = std::get<QString>(value);
                break;
            case HistorySortValueKind::number:
                cursor->sortNumber = std::get<qint64>(value);
                break;
            }
            for (const db::ResultRow& row : rows)
                walked << std::get<QString>(row.at(0));
        }
        EXPECT_EQ(walked, all) << sort;
    }

    // Without a cursor the predicate is always true and adds no bind, which lets the first page
    // use the same statement shape as the rest.
    sql::Binds none;
    EXPECT_EQ(sql::cursorWhere(std::nullopt, sql::sortOrder("nameAZ"), none), "1 = 1");
    EXPECT_TRUE(none.empty());
}

// The page, count, summary and member statements read downloads, tags and execution items through
// indexes only (no table scan), and a later page seeks its cursor in each date walk instead of
// walking from the start. Checked on the planner's view of an unanalyzed file, as the history first meets it.
TEST_F(DownloadHistorySqlTest, HistoryStatementsSeekTheirIndexes)
{
    add({.title = "one"});
    const auto plan = [this](const QString& text, const sql::Binds& binds) {
        return awaitFuture(db.run<QStringList>([text, binds](db::SqliteConnection& c) {
            QStringList details;
            for (const db::ResultRow& row : c.select("EXPLAIN QUERY PLAN " + text, binds))
                details << std::get<QString>(row.value("detail"));
            return details;
        }));
    };
    // The aliases the statement gives the tables that must never be scanned whole.
    const auto guardedAliases = [](const QString& text) {
        QSet<QString> aliases;
        // Captures the alias after the table name, past an optional INDEXED BY clause: both
        // "downloads d" and "downloads INDEXED BY some_index d" give d. Statements have to alias
        // these tables for the checks below to see them.
        static const QRegularExpression table(
            QStringLiteral("\\b(?:downloads|download_tags|playlist_execution_items|download_history_sort_keys|"
                           "download_history_execution_entries|download_history_status_entries) (?:INDEXED BY \\w+ )?(\\w+)"));
        for (auto it = table.globalMatch(text); it.hasNext();)
            aliases.insert(it.next().captured(1));
        return aliases;
    };
    // No download 50 exists, and none is needed: EXPLAIN QUERY PLAN describes the statement
    // without running it.
    DownloadHistoryCursor cursor;
    cursor.entryKey = downloadHistoryEntryKeyForDownload(50);
    cursor.sortDate = kBase;
    const auto query = [&](const char* sort, bool deep) {
        DownloadHistoryQuery q;
        q.sort = sort;
        if (deep)
            q.cursor = cursor;
        return q;
    };
    struct Case {
        QString name;
        QString text;
        sql::Binds binds;
        QStringList seeks; // plan lines a later page must have
    };
    // %1 takes the comparison for the direction of the walk: < when newest come first, as later
    // pages hold smaller dates, and > when oldest come first.
    const QString seekKeptDate = "SEARCH k USING INDEX idx_download_history_sort_keys_date (sort_date%1?)";
    const QString seekSessions = "SEARCH e USING INDEX idx_download_history_execution_entries_date (sort_date%1?)";
    // The home history walks its unfinished entries by date among their kept sort keys and the
    // executions' kept rows, in the indexes alone.
    const QString seekActive =
        "SEARCH k USING COVERING INDEX idx_download_history_sort_keys_terminal (is_terminal=? AND sort_date%1?)";
    const QString seekActiveSessions =
        "SEARCH e USING COVERING INDEX idx_download_history_execution_entries_home (is_terminal=? AND sort_date%1?)";
    QList<Case> cases;
    // The case is made before the statement so that the binds are written straight into it.
    const auto page = [&](const char* name, const DownloadHistoryQuery& q, QStringList seeks = {}) {
        Case c{name, {}, {}, seeks};
        c.text = sql::pageStatement(q, c.binds);
        cases << c;
    };
    const auto count = [&](const char* name, const DownloadHistoryQuery& q) {
        Case c{name, {}, {}, {}};
        c.text = sql::countStatement(q, c.binds);
        cases << c;
    };
    // First pages have no cursor to seek, so they name no required plan line and are held just to
    // the rules against scans.
    page("home, first page", query("dateNewest", false));
    page("home, later page", query("dateNewest", true), {seekActive.arg("<"), seekActiveSessions.arg("<")});
    page("oldest first, first page", query("dateOldest", false));
    page("oldest first, later page", query("dateOldest", true), {seekKeptDate.arg(">"), seekSessions.arg(">")});
    {
        // A status filter finds its entries in the status index alone on another sort; on a date
        // sort it walks each status's kept entries by date.
        const QString seekStatus = "SEARCH d USING INDEX idx_downloads_history_status_entry (status=?)";
        // Sorted by name there is no date to walk, so the seek is on the status alone.
        DownloadHistoryQuery failed = query("nameAZ", false);
        failed.statuses = {"failed"};
        page("failed by name", failed, {seekStatus});
        // %1 stays empty on the first page, where the status is the whole seek, and adds the date
        // bound on a later one.
        const QString seekStatusDate =
            "SEARCH se USING INDEX idx_download_history_status_entries_date (status=?%1)";
        for (const bool deep : {false, true}) {
            DownloadHistoryQuery newest = query("dateNewest", deep);
            newest.statuses = {"failed", "paused"};
            // The seek into the execution entries is required only with a cursor, which supplies
            // its date bound.
            page(deep ? "failed or paused, newest first, later page" : "failed or paused, newest first", newest,
                 deep ? QStringList{seekStatusDate.arg(" AND sort_date<?"), seekSessions.arg("<")}
                      : QStringList{seekStatusDate.arg("")});
        }
    }
    count("home count", query("dateNewest", false));
    count("date count", query("dateOldest", false));
    {
        const QString single = downloadHistoryEntryKeyForDownload(1);
        Case c{"summaries", {}, {}, {}};
        // Mixes three forms of key in one statement: a single download, a source, and an execution
        // that also passes its own id.
        c.text = sql::candidateSummaryStatement({{single, single, {}},
                                                 {"source:yt_list", "source:yt_list", {}},
                                                 {"execution:e1", "source:PL__sel_e1", QString("e1")}},
                                                c.binds);
        cases << c;
    }
    // One entry is reused with its kind changed, so the group id stays the same across the member
    // statements.
    DownloadHistoryEntry entry;
    entry.groupId = "yt_list";
    for (const auto kind : {DownloadHistoryEntryKind::sourceGroup, DownloadHistoryEntryKind::tiktokPost,
                            DownloadHistoryEntryKind::imageGroup}) {
        entry.kind = kind;
        for (const bool later : {false, true}) {
            Case c{QString("members of kind %1%2").arg(int(kind)).arg(later ? ", later page" : ""), {}, {}, {}};
            const std::optional<DownloadHistoryMemberCursor> after =
                later ? std::optional(DownloadHistoryMemberCursor{false, 3, kBase, 9}) : std::nullopt;
            c.text = sql::memberPageStatement(entry, after, 201, c.binds);
            cases << c;
        }
    }
    for (const Case& c : cases) {
        const QString& text = c.text;
        const sql::Binds& binds = c.binds;
        const QStringList details = plan(text, binds);
        const QString shown = details.join(" | ");
        const QSet<QString> aliases = guardedAliases(text);
        // Without any alias the loop below would skip all plan lines and pass without checking
        // anything.
        ASSERT_FALSE(aliases.isEmpty()) << c.name.toStdString();
        for (const QString& line : details) {
            // A plan line reads like "SEARCH d USING INDEX ...", so the second word is the alias.
            const QStringList words = line.split(' ');
            if (words.size() < 2 || !aliases.contains(words[1]))
                continue; // a read of the statement's own small results
            // "SCAN d" and nothing more is a walk of the whole table. "SCAN d USING INDEX ..." has
            // more words and is allowed, as it reads through an index.
            const bool tableScan = words.size() == 2 && words[0] == "SCAN";
            EXPECT_FALSE(tableScan) << c.name.toStdString() << ": " << line.toStdString() << "\n" << shown.toStdString();
            // An automatic index is one SQLite builds for the length of a single statement by
            // reading the table, so it would hide a full scan behind a SEARCH line.
            EXPECT_FALSE(line.contains("AUTOMATIC")) << c.name.toStdString() << ": " << line.toStdString();
        }
        // The list is searched for a whole equal line, not a part of one, so the index, the alias
        // and the bounds must all agree.
        for (const QString& seek : c.seeks)
            EXPECT_TRUE(details.contains(seek)) << c.name.toStdString() << ": " << seek.toStdString() << "\n" << shown.toStdString();
    }
}

} // namespace
