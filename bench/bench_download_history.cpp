// The paged download history on a file of 1,000, 10,000 and 100,000 downloads (single downloads,
// source groups, TikTok posts and gallery groups; 5% hidden or vaulted) and one execution for every
// 50 downloads (2,000 at 100,000), each page read
// through the database worker as the home screen reads it. "BareKeysetSelect" is the plain tool
// on the same file: a 61-row keyset SELECT over the downloads alone, for scale. "Ranking/..." runs
// only the page's ranking statement through the same worker: the rest of a page's time is its
// summaries and the mapping of rows to entries.
// Each case runs at the three sizes and reports the complexity that fits its times.
// TARVO_BENCH_HISTORY_DIR=<folder> keeps the 100,000 file there (history.db) and writes each ranking
// statement with its values in place (<case>.sql), so that the sqlite3 shell can time the same
// statement on the same file.
// TARVO_BENCH_HISTORY_PROFILE=<case> (home, first_date_oldest, deep_date_oldest, deep_name_az,
// first_name_az, deep_size_largest, filtered, search, member) runs no benchmark: it reads that page
// a few times, then once more with callgrind's instrumentation on (run under valgrind
// --tool=callgrind --instr-atstart=no), at TARVO_BENCH_HISTORY_PROFILE_SIZE downloads (100,000
// when unset). With TARVO_BENCH_HISTORY_DIR a kept file of that size is opened as it is, so that
// the fill need not run under valgrind.
#include "app.h"
#include "core/database/app_database.h"
#include "core/database/history_search_index.h"
#include "features/home/data/history/download_history_repository_impl.h"
#include "features/home/data/history/download_history_sql.h"
#include "features/home/data/history/download_history_statements.h"

#include "wall_time_fits.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <cstdio>
#include <functional>
#include <map>

using namespace tarvo;

namespace {

// The largest size and the default one. TARVO_BENCH_HISTORY_DIR has an effect only at this size.
constexpr int kLargest = 100000;
// The playlist id of one group of 250 downloads, which the member page reads. The other groups are
// named yt_list and a number, so they do not mix with it.
const QString kBigGroup = QStringLiteral("yt_big_group");

// The order of the members matters, because they are destroyed from last to first: the repository,
// which was built on the database, then the database, then the folder that holds its file.
struct Fixture {
    int downloads = 0;
    QTemporaryDir dir;
    std::unique_ptr<db::AppDatabase> database;
    std::unique_ptr<DownloadHistoryRepositoryImpl> repository;
};

// One fixture for each size, made on first use. These are plain pointers on purpose of order: main
// deletes them itself, while the application object still exists, which destruction of statics
// after main would not allow.
std::map<int, Fixture*> g_fixtures;

// Returns the fixture for a size and fills it on the first call only, so the benchmarks of one
// size share one file and one repository. Looking up an unknown size puts a null entry in the map,
// which the next line replaces.
Fixture& fixture(int downloads = kLargest)
{
    if (Fixture* found = g_fixtures[downloads])
        return *found;
    g_fixtures[downloads] = new Fixture;
    {
        Fixture& made = *g_fixtures[downloads];
        made.downloads = downloads;
        // One execution for 50 downloads: 20 at 1,000, 200 at 10,000 and 2,000 at 100,000.
        const int executions = downloads / 50;
        const QString kept = downloads == kLargest ? qEnvironmentVariable("TARVO_BENCH_HISTORY_DIR") : QString();
        const QString file = kept.isEmpty() ? made.dir.filePath("history.db") : QDir(kept).filePath("history.db");
        // A kept file is opened as it stands only in profile mode. An ordinary run removes it and
        // fills it again, so its figures come from a fresh file.
        const bool reuse = !kept.isEmpty() && qEnvironmentVariableIsSet("TARVO_BENCH_HISTORY_PROFILE") && QFile::exists(file);
        if (!reuse)
            QFile::remove(file);
        made.database = std::make_unique<db::AppDatabase>(db::AppDatabase::Options{.path = file});
        if (reuse) {
            made.repository = std::make_unique<DownloadHistoryRepositoryImpl>(*made.database);
            return made;
        }
        // The divisions in the SQL are integer ones. Rows 200 to 399 share the id yt_list1, and
        // the 40 of them ending in 6 or 7 carry it. Posts take the rows ending in 8 from each run
        // of 40, which gives 4, and albums the rows ending in 9 from each run of 50, which gives
        // 5. One row in 100 is vaulted and 4 in 100 are hidden, never the same row. Sizes and
        // dates rise with i, which deep() relies on.
        made.database
            ->run<void>([downloads, executions](db::SqliteConnection& c) {
                // All rows go in as one transaction, so the fill is not committed statement by
                // statement and a failure leaves no half-filled tables.
                db::Transaction::run(c, [&] {
                    // i % 10: 0-5 single, 6-7 source groups of 20, 8 TikTok posts of 4, 9 gallery images of 5.
                    c.execute(QStringLiteral(
                                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                                  "INSERT INTO downloads (url, filename, save_path, status, total_bytes, created_at, "
                                  "updated_at, title, uploader, platform, playlist_id, playlist_index, source_kind, "
                                  "source_selection_id, download_method, is_vaulted, history_visible) "
                                  "SELECT CASE WHEN i % 10 = 9 THEN 'https://img.test/album/' || (i / 50) ELSE "
                                  "'https://v.test/' || i END, CASE WHEN i % 10 = 9 THEN 'img' || i || '.jpg' ELSE "
                                  "'clip' || i || '.mp4' END, '/media', CASE i % 20 WHEN 0 THEN 'downloading' WHEN 1 "
                                  "THEN 'failed' WHEN 2 THEN 'queued' ELSE 'completed' END, i * 1000, 1700000000 + i, "
                                  "1700000000 + i, 'Title ' || i, 'Uploader ' || (i % 97), 'youtube', CASE WHEN i % "
                                  "10 IN (6, 7) THEN 'yt_list' || (i / 200) END, CASE WHEN i % 10 IN (6, 7) THEN i % "
                                  "20 END, CASE WHEN i % 10 = 8 THEN 'tiktok_post' END, CASE WHEN i % 10 = 8 THEN "
                                  "'tiktok_post_' || (i / 40) END, CASE WHEN i % 10 = 9 THEN 'gallerydl' ELSE 'ytdlp' "
                                  "END, i % 100 = 0, i % 25 <> 3 FROM n"),
                              {qint64(downloads)});
                    // The big group is dated 1600000001 to 1600000250, before all the other
                    // downloads, which start at 1700000001. It therefore lies at the old end of
                    // the date order.
                    c.execute(QStringLiteral(
                                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 250) "
                                  "INSERT INTO downloads (url, filename, save_path, status, created_at, updated_at, "
                                  "title, playlist_id, playlist_index) SELECT 'https://v.test/big/' || i, 'b.mp4', "
                                  "'/media', 'completed', 1600000000 + i, 0, 'Big ' || i, ?, i FROM n"),
                              {kBigGroup});
                    // Executions are dated 50 seconds apart and downloads one second apart, so
                    // both cover the same span: at 100,000 downloads the last execution and the
                    // last download are both dated 1700100000. Every third execution is projected
                    // as items, the others as a group.
                    c.execute(QStringLiteral(
                                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                                  "INSERT INTO playlist_execution_sessions (id, source_kind, source_playlist_id, "
                                  "source_url, title, state, selection_mode, default_preset_json, history_projection, "
                                  "created_at, updated_at) SELECT printf('%016x-%d', i * 7919, i), "
                                  "'fixed_collection', 'PL' || i, 'https://v.test/list/' || i, 'Execution ' || i, "
                                  "CASE i % 4 WHEN 0 THEN 'active' WHEN 1 THEN 'failed' ELSE 'completed' END, 'all', "
                                  "'{}', CASE WHEN i % 3 = 0 THEN 'item' ELSE 'group' END, 1700000000 + i * 50, 0 "
                                  "FROM n"),
                              {qint64(executions)});
                    // Joining the sessions with a three-row table gives each execution three
                    // items, 6,000 at the largest size.
                    c.execute(QStringLiteral(
                        "INSERT INTO playlist_execution_items (execution_id, video_id, canonical_url, position, state) "
                        "SELECT id, 'v' || k.k, 'https://v.test/i', k.k, 'skeleton' FROM playlist_execution_sessions, "
                        "(SELECT 1 AS k UNION ALL SELECT 2 UNION ALL SELECT 3) k"));
                });
                // Run after the fill, so SQLite's planner has statistics of the full tables;
                // statistics taken earlier would describe empty ones.
                c.executeScript(QStringLiteral("ANALYZE"));
            })
            .waitForFinished();
        made.repository = std::make_unique<DownloadHistoryRepositoryImpl>(*made.database);
    }
    return *g_fixtures[downloads];
}

// The size a benchmark was registered with through Arg. It picks the fixture and places the deep
// cursors.
int sizeOf(const benchmark::State& state) { return int(state.range(0)); }

// Times one page from the call to the finished result. Waiting for the result keeps the work of
// the database worker inside the measurement. The fixture is fetched before the loop, so a first
// fill is not timed. With count false the page is asked for without its total, as the deep pages
// do.
void page(benchmark::State& state, const DownloadHistoryQuery& query, bool count = true)
{
    Fixture& f = fixture(sizeOf(state));
    for (auto _ : state) {
        DownloadHistoryPage p = f.repository->loadPage(query, count).result();
        benchmark::DoNotOptimize(p.entries.size());
    }
    // Gives the library the N for its fit of time against size.
    state.SetComplexityN(state.range(0));
}

DownloadHistoryQuery sorted(const QString& sort)
{
    DownloadHistoryQuery q;
    q.sort = sort;
    return q;
}

// A position some way deep in the sort's order (a keyset position need not be a row): about 1,000
// entries at 100,000 downloads, 1% of the file at each size.
DownloadHistoryQuery deep(const QString& sort, int downloads)
{
    DownloadHistoryQuery q = sorted(sort);
    DownloadHistoryCursor cursor;
    // The key settles ties between entries with an equal sort value. It names the middle download,
    // which need not be the one at the chosen date, name or size.
    cursor.entryKey = downloadHistoryEntryKeyForDownload(downloads / 2);
    // Just one of the three sort values is set, the one that belongs to the sort; a sort not named
    // here is treated as a date sort. At 100,000 downloads the values are "title 2000", 99,000,000
    // bytes, which 1,000 downloads exceed, and 1700001700, which is 1,700 seconds into the filled
    // dates.
    if (sort == QLatin1String("nameAZ"))
        cursor.sortText = QStringLiteral("title %1").arg(downloads / 50);
    else if (sort == QLatin1String("sizeLargest"))
        cursor.sortNumber = qint64(downloads - downloads / 100) * 1000;
    else
        cursor.sortDate = QDateTime::fromSecsSinceEpoch(1700000000 + downloads * 17 / 1000);
    q.cursor = cursor;
    return q;
}

// An empty query: the default sort, no filter and no cursor.
void FirstHomePage(benchmark::State& state) { page(state, {}); }
void FirstDateOldestPage(benchmark::State& state) { page(state, sorted("dateOldest")); }
// Without the count, so the deep page's time is that of finding and reading the page alone.
void DeepDateOldestPage(benchmark::State& state) { page(state, deep("dateOldest", sizeOf(state)), false); }
void DeepNameAZPage(benchmark::State& state) { page(state, deep("nameAZ", sizeOf(state)), false); }
void FirstNameAZPage(benchmark::State& state) { page(state, sorted("nameAZ")); }
void DeepSizeLargestPage(benchmark::State& state) { page(state, deep("sizeLargest", sizeOf(state)), false); }
// Selects the failed entries. Among the filled downloads these are the rows with i % 20 equal to
// 1, so 5,000 of 100,000.
DownloadHistoryQuery failedOnly()
{
    DownloadHistoryQuery q;
    q.statuses = {"failed"};
    return q;
}
// Titles are "Title " and the row number, so the file of 1,000 downloads has no title with 4242
// and the smallest size measures a search that finds none there. The larger files do have it.
DownloadHistoryQuery searched()
{
    DownloadHistoryQuery q;
    q.search = "title 4242";
    return q;
}
void FilteredPage(benchmark::State& state) { page(state, failedOnly()); }
// Every download noted as changed and indexed again: what the first search after an upgrade pays
// once, before the index has ever been filled.
void SearchIndexFill(benchmark::State& state)
{
    Fixture& f = fixture(sizeOf(state));
    for (auto _ : state) {
        f.database
            ->run<void>([](db::SqliteConnection& c) {
                // Every id is noted as changed before the refresh; without this the second pass
                // would find the index up to date and measure nothing. OR IGNORE passes over ids
                // already noted. The time of the insert is part of the result.
                c.execute(QStringLiteral("INSERT OR IGNORE INTO download_search_changed (download_id) SELECT id FROM "
                                         "downloads"));
                db::history_search::refresh(c);
            })
            .waitForFinished();
    }
    state.SetComplexityN(state.range(0));
}
// A search page with the index up to date (the first search after the fill).
void SearchPage(benchmark::State& state) { page(state, searched()); }
// Calls countEntries directly on the worker's connection instead of going through loadPage, so the
// cached total plays no part and each pass counts again.
void ColdCount(benchmark::State& state)
{
    Fixture& f = fixture(sizeOf(state));
    const DownloadHistoryQuery q = sorted("dateOldest");
    for (auto _ : state) {
        const int n =
            f.database->run<int>([q](db::SqliteConnection& c) { return DownloadHistoryRepositoryImpl::countEntries(c, q); })
                .result();
        benchmark::DoNotOptimize(n);
    }
    state.SetComplexityN(state.range(0));
}
// The first page of a date sort takes its count from the cache while nothing changed.
void CachedCountPage(benchmark::State& state)
{
    // This untimed read puts the total in the cache. It must use the same query as the timed reads
    // below, or they would not find their count there.
    fixture(sizeOf(state)).repository->loadPage(sorted("dateOldest")).result();
    page(state, sorted("dateOldest"));
}
// An entry needs only its kind and group id to have its members read. The group has 250 downloads
// at every size, so growth in these times comes from the file around it and not from the group.
void MemberPage(benchmark::State& state)
{
    Fixture& f = fixture(sizeOf(state));
    DownloadHistoryEntry entry;
    entry.kind = DownloadHistoryEntryKind::sourceGroup;
    entry.groupId = kBigGroup;
    for (auto _ : state) {
        DownloadHistoryMemberPage p = f.repository->loadMemberPage(entry, std::nullopt).result();
        benchmark::DoNotOptimize(p.downloads.size());
    }
    state.SetComplexityN(state.range(0));
}
void BareKeysetSelect(benchmark::State& state)
{
    Fixture& f = fixture(sizeOf(state));
    const int downloads = f.downloads;
    for (auto _ : state) {
        const qsizetype n = f.database
                                ->run<qsizetype>([downloads](db::SqliteConnection& c) {
                                    // Comparing the pair (created_at, id) goes on strictly after
                                    // the given position and lets the id decide between equal
                                    // dates. The position is the one deep() uses for dateOldest,
                                    // so this can be set beside DeepDateOldestPage and
                                    // RankingDeepDateOldest.
                                    return qsizetype(c.select(QStringLiteral(
                                                                  "SELECT id FROM downloads WHERE is_vaulted = 0 AND "
                                                                  "history_visible = 1 AND (created_at, id) > (?, ?) "
                                                                  "ORDER BY created_at, id LIMIT 61"),
                                                              {qint64(1700000000 + downloads * 17 / 1000),
                                                               qint64(downloads / 2)})
                                                         .size());
                                })
                                .result();
        benchmark::DoNotOptimize(n);
    }
    state.SetComplexityN(state.range(0));
}

// The ranking statement of the page alone, through the same worker.
void ranking(benchmark::State& state, const DownloadHistoryQuery& query)
{
    // Like page(), but the statement is run directly and only its rows are counted, so no
    // summaries are read and no entries are built.
    Fixture& f = fixture(sizeOf(state));
    for (auto _ : state) {
        const qsizetype n = f.database
                                ->run<qsizetype>([query](db::SqliteConnection& c) {
                                    // The list is filled while the text is built, one value for
                                    // each mark in order. It starts empty for each statement, so
                                    // values of an earlier one cannot shift the positions.
                                    // Building the text is part of the time.
                                    download_history_sql::Binds binds;
                                    const QString text = download_history_sql::pageStatement(query, binds);
                                    return qsizetype(c.select(text, binds).size());
                                })
                                .result();
        benchmark::DoNotOptimize(n);
    }
    state.SetComplexityN(state.range(0));
}
// The ranking cases use the queries of the page cases with the matching names, so subtracting one
// time from the other gives the cost of summaries and mapping.
void RankingHome(benchmark::State& state) { ranking(state, {}); }
void RankingFirstDateOldest(benchmark::State& state) { ranking(state, sorted("dateOldest")); }
void RankingDeepDateOldest(benchmark::State& state) { ranking(state, deep("dateOldest", sizeOf(state))); }
void RankingDeepNameAZ(benchmark::State& state) { ranking(state, deep("nameAZ", sizeOf(state))); }
void RankingDeepSizeLargest(benchmark::State& state) { ranking(state, deep("sizeLargest", sizeOf(state))); }

// The statement with its values written in (they are the bench's own numbers and words).
QString inlined(const QString& text, const download_history_sql::Binds& binds)
{
    // Copies the text character by character and puts the next value in place of each question
    // mark outside quotes. With the value 5, a = ? AND b = '?' becomes a = 5 AND b = '?'. A
    // doubled quote inside a literal flips the flag twice and so changes nothing. There must be a
    // value for each mark.
    QString out;
    std::size_t next = 0;
    bool quoted = false;
    for (const QChar ch : text) {
        if (ch == QLatin1Char('\''))
            quoted = !quoted;
        if (ch != QLatin1Char('?') || quoted) {
            out += ch;
            continue;
        }
        // Seventeen significant digits are enough to read a double back unchanged. Quotes in text
        // are doubled, so it's becomes 'it''s'. A value that is neither a number nor text is
        // written as NULL.
        const db::SqlValue& v = binds.at(next++);
        if (const auto* i = std::get_if<qint64>(&v))
            out += QString::number(*i);
        else if (const auto* d = std::get_if<double>(&v))
            out += QString::number(*d, 'g', 17);
        else if (const auto* t = std::get_if<QString>(&v))
            out += QLatin1Char('\'') + QString(*t).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
        else
            out += QStringLiteral("NULL");
    }
    return out;
}

// Does nothing unless a folder is named. Otherwise it writes the statements for the largest size,
// whose file lies in that same folder.
void writeStatements()
{
    const QString kept = qEnvironmentVariable("TARVO_BENCH_HISTORY_DIR");
    if (kept.isEmpty())
        return;
    // Makes the largest file if no benchmark has needed it, for instance when a filter left that
    // size out; otherwise this is just a lookup.
    fixture();
    // These names are also the ones profile() accepts, so a case added or renamed here should be
    // changed there too. The member page has no ranking statement and is missing from this list.
    const std::pair<const char*, DownloadHistoryQuery> cases[] = {{"home", {}},
                                                                  {"first_date_oldest", sorted("dateOldest")},
                                                                  {"deep_date_oldest", deep("dateOldest", kLargest)},
                                                                  {"deep_name_az", deep("nameAZ", kLargest)},
                                                                  {"first_name_az", sorted("nameAZ")},
                                                                  {"deep_size_largest", deep("sizeLargest", kLargest)},
                                                                  {"filtered", failedOnly()},
                                                                  {"search", searched()}};
    for (const auto& [name, query] : cases) {
        download_history_sql::Binds binds;
        const QString text = download_history_sql::pageStatement(query, binds);
        QFile out(QDir(kept).filePath(QString::fromLatin1(name) + QStringLiteral(".sql")));
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            out.write((inlined(text, binds) + QStringLiteral(";\n")).toUtf8());
    }
    // The first dateOldest page's other reads: the summaries of its candidates and its
    // representative downloads.
    fixture()
        .database
        ->run<void>([kept](db::SqliteConnection& c) {
            download_history_sql::Binds binds;
            const QString ranking = download_history_sql::pageStatement(sorted("dateOldest"), binds);
            QList<download_history_sql::SummaryCandidate> candidates;
            // Turns the ranking rows into the input of the summary statement, as the second of
            // three reads: ranking, then summaries, then the representative downloads.
            for (const db::ResultRow& row : c.select(ranking, binds)) {
                const QString key = std::get<QString>(row.value("entry_key"));
                const db::SqlValue grouped = row.value("download_entry_key");
                // The summary is looked up by the row's download_entry_key when that is text, and
                // by its own entry key otherwise.
                download_history_sql::SummaryCandidate candidate{
                    key, std::holds_alternative<QString>(grouped) ? std::get<QString>(grouped) : key, std::nullopt};
                const db::SqlValue group = row.value("group_id");
                // The group id is read as text only for executions. For other kinds it may hold no
                // text, and std::get would throw.
                if (std::get<QString>(row.value("entry_kind")) == QLatin1String("execution"))
                    candidate.executionId = std::get<QString>(group);
                candidates << candidate;
                // Stops at one page of entries, so rows that the ranking returns beyond the page
                // do not enlarge the summary statement.
                if (candidates.size() == DownloadHistoryQuery::kPageSize)
                    break;
            }
            download_history_sql::Binds summaryBinds;
            const QString summary = download_history_sql::candidateSummaryStatement(candidates, summaryBinds);
            QStringList ids;
            for (const db::ResultRow& row : c.select(summary, summaryBinds)) {
                const db::SqlValue id = row.value("representative_id");
                // Entries without a representative download give no integer here and are left out
                // of the id list.
                if (std::holds_alternative<qint64>(id))
                    ids << QString::number(std::get<qint64>(id));
            }
            QFile summaryFile(QDir(kept).filePath(QStringLiteral("first_date_oldest_summaries.sql")));
            if (summaryFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
                summaryFile.write((inlined(summary, summaryBinds) + QStringLiteral(";\n")).toUtf8());
            QFile representatives(QDir(kept).filePath(QStringLiteral("first_date_oldest_representatives.sql")));
            if (representatives.open(QIODevice::WriteOnly | QIODevice::Truncate))
                representatives.write(
                    (QStringLiteral("SELECT * FROM downloads WHERE id IN (") + ids.join(',') + QStringLiteral(");\n")).toUtf8());
        })
        .waitForFinished();
    // The same SELECT as BareKeysetSelect with its values for the largest size written in:
    // 1700001700 and 50000.
    QFile bare(QDir(kept).filePath(QStringLiteral("bare_keyset.sql")));
    if (bare.open(QIODevice::WriteOnly | QIODevice::Truncate))
        bare.write(QStringLiteral("SELECT id FROM downloads WHERE is_vaulted = 0 AND history_visible = 1 AND "
                                  "(created_at, id) > (%1, %2) ORDER BY created_at, id LIMIT 61;\n")
                       .arg(1700000000 + kLargest * 17 / 1000)
                       .arg(kLargest / 2)
                       .toUtf8());
}

// Each Arg is a number of downloads, and the first benchmark to reach a size fills its file. Wall
// time is used because the statements run on the database worker's thread, which the CPU time of
// the benchmark's thread would leave out.
BENCHMARK(BareKeysetSelect)->Unit(benchmark::kMillisecond)->Arg(1000)->Arg(10000)->Arg(kLargest)->UseRealTime()->Complexity();
BENCHMARK(RankingHome)->Unit(benchmark::kMillisecond)->Arg(1000)->Arg(10000)->Arg(kLargest)->UseRealTime()->Complexity();
BENCHMARK(RankingFirstDateOldest)->Unit(benchmark::kMillisecond)->Arg(1000)->Arg(10000)->Arg(kLargest)->UseRealTime()->Complexity();
BENCHMARK(RankingDeepDateOldest)->Unit(benchmark::kMillisecond)->Arg(1000)->Arg(10000)->Arg(kLargest)->UseRealTime()->Complexity();
BENCHMARK(RankingDeepNameAZ)->Unit(benchmark::kMillisecond)->Arg(1000)->Arg(10000)->Arg(kLargest)->UseRealTime()->Complexity();
BENCHMARK(RankingDeepSizeLargest)->Unit(benchmark::kMillisecond)->Arg(1000)->Arg(10000)->Arg(kLargest)->UseRealTime()->Complexity();
BENCHMARK(FirstHomePage)->Unit(benchmark::kMillisecond)->Arg(1000)->Arg(10000)->Arg(kLargest)->UseRealTime()->Complexity();
BENCHMARK(FirstDateOldestPage)->Unit(benchmark::kMillisecond)->Arg(1000)->Arg(10000)->Arg(kLargest)->UseRealTime()->Complexity();
BENCHMARK(DeepDateOldestPage)->Unit(benchmark::kMillisecond)->Arg(1000)->Arg(10000)->Arg(kLargest)->UseRealTime()->Complexity();
BENCHMARK(DeepNameAZPage)->Unit(benchmark::kMillisecond)->Arg(1000)->Arg(10000)->Arg(kLargest)->UseRealTime()->Complexity();
BENCHMARK(FirstNameAZPage)->Unit(benchmark::kMillisecond)->Arg(1000)->Arg(10000)->Arg(kLargest)->UseRealTime()->Complexity();
BENCHMARK(DeepSizeLargestPage)->Unit(benchmark::kMillisecond)->Arg(1000)->Arg(10000)->Arg(kLargest)->UseRealTime()->Complexity();
BENCHMARK(FilteredPage)->Unit(benchmark::kMillisecond)->Arg(1000)->Arg(10000)->Arg(kLargest)->UseRealTime()->Complexity();
// Registered before SearchPage, because benchmarks run in the order of registration and the search
// is meant to find the index already filled. Each pass indexes the whole file again, so the number
// of passes is fixed at two.
BENCHMARK(SearchIndexFill)->Unit(benchmark::kMillisecond)->Iterations(2)->Arg(1000)->Arg(10000)->Arg(kLargest)->UseRealTime()->Complexity();
BENCHMARK(SearchPage)->Unit(benchmark::kMillisecond)->Arg(1000)->Arg(10000)->Arg(kLargest)->UseRealTime()->Complexity();
BENCHMARK(ColdCount)->Unit(benchmark::kMillisecond)->Arg(1000)->Arg(10000)->Arg(kLargest)->UseRealTime()->Complexity();
// ColdCount and this one use the same dateOldest query, so the two show what counting costs and
// what a page costs once the total is known.
BENCHMARK(CachedCountPage)->Unit(benchmark::kMillisecond)->Arg(1000)->Arg(10000)->Arg(kLargest)->UseRealTime()->Complexity();
BENCHMARK(MemberPage)->Unit(benchmark::kMillisecond)->Arg(1000)->Arg(10000)->Arg(kLargest)->UseRealTime()->Complexity();

} // namespace

// One page of the named case under callgrind's instrumentation, after a few uninstrumented reads
// of it (the statements prepared, the file in the page cache). False for an unknown case.
bool profile(const QString& name)
{
    // The deep positions below are worked out from this size too, so they stay at the same
    // relative depth in a smaller file.
    const int size = qEnvironmentVariableIsSet("TARVO_BENCH_HISTORY_PROFILE_SIZE")
                         ? qEnvironmentVariableIntValue("TARVO_BENCH_HISTORY_PROFILE_SIZE")
                         : kLargest;
    Fixture& f = fixture(size);
    std::function<void()> read;
    // Returns a closure with its own copies of the query and the flag, since the parameters are
    // gone once pageOf returns. The fixture is held by reference; it stays in the map until main
    // deletes it.
    const auto pageOf = [&f](DownloadHistoryQuery query, bool count) {
        return [&f, query, count] { benchmark::DoNotOptimize(f.repository->loadPage(query, count).result().entries.size()); };
    };
    // The first pages ask for the total and the deep ones do not, the same as in the benchmarks of
    // these cases.
    if (name == QLatin1String("home"))
        read = pageOf({}, true);
    else if (name == QLatin1String("first_date_oldest"))
        read = pageOf(sorted("dateOldest"), true);
    else if (name == QLatin1String("deep_date_oldest"))
        read = pageOf(deep("dateOldest", size), false);
    else if (name == QLatin1String("deep_name_az"))
        read = pageOf(deep("nameAZ", size), false);
    else if (name == QLatin1String("first_name_az"))
        read = pageOf(sorted("nameAZ"), true);
    else if (name == QLatin1String("deep_size_largest"))
        read = pageOf(deep("sizeLargest", size), false);
    else if (name == QLatin1String("filtered"))
        read = pageOf(failedOnly(), true);
    else if (name == QLatin1String("search"))
        read = pageOf(searched(), true);
    else if (name == QLatin1String("member")) {
        DownloadHistoryEntry entry;
        entry.kind = DownloadHistoryEntryKind::sourceGroup;
        entry.groupId = kBigGroup;
        read = [&f, entry] { benchmark::DoNotOptimize(f.repository->loadMemberPage(entry, std::nullopt).result().downloads.size()); };
    } else {
        // Returned before anything is read. The caller still has to delete the fixture, which
        // already exists by now.
        return false;
    }
    for (int i = 0; i < 3; ++i)
        read();
    // TARVO_BENCH_HISTORY_PLAN=1 also prints the ranking statement's query plan.
    if (qEnvironmentVariableIsSet("TARVO_BENCH_HISTORY_PLAN") && name != QLatin1String("member")) {
        const QString plan = f.database
                                 ->run<QString>([name, size](db::SqliteConnection& c) {
                                     // The name is known to be one of these, because an unknown
                                     // one has returned above and member is excluded. A case added
                                     // to the chain above needs an entry here as well, or at()
                                     // throws.
                                     const std::map<QString, DownloadHistoryQuery> queries{
                                         {"home", {}},
                                         {"first_date_oldest", sorted("dateOldest")},
                                         {"deep_date_oldest", deep("dateOldest", size)},
                                         {"deep_name_az", deep("nameAZ", size)},
                                         {"first_name_az", sorted("nameAZ")},
                                         {"deep_size_largest", deep("sizeLargest", size)},
                                         {"filtered", failedOnly()},
                                         {"search", searched()}};
                                     download_history_sql::Binds binds;
                                     const QString text = download_history_sql::pageStatement(queries.at(name), binds);
                                     QString out = text + QLatin1Char('\n');
                                     // Adds one line for each step of the plan: its id, its
                                     // parent's id and the description. The parent ids give the
                                     // nesting. The values are bound as for a real run of the
                                     // statement.
                                     const auto explain = [&c, &out](const QString& statement, const download_history_sql::Binds& values) {
                                         for (const db::ResultRow& row : c.select("EXPLAIN QUERY PLAN " + statement, values))
                                             out += db::sqlValueDebugText(row.value("id")) + QLatin1Char(' ') +
                                                    db::sqlValueDebugText(row.value("parent")) + QLatin1Char(' ') +
                                                    db::sqlValueDebugText(row.value("detail")) + QLatin1Char('\n');
                                     };
                                     explain(text, binds);
                                     QList<download_history_sql::SummaryCandidate> candidates;
                                     // Runs the ranking itself, because the summary statement is
                                     // built from its rows and cannot be explained without them.
                                     // All rows are taken here, without the cut at one page.
                                     for (const db::ResultRow& row : c.select(text, binds)) {
                                         const QString key = std::get<QString>(row.value("entry_key"));
                                         const db::SqlValue grouped = row.value("download_entry_key");
                                         download_history_sql::SummaryCandidate candidate{
                                             key, std::holds_alternative<QString>(grouped) ? std::get<QString>(grouped) : key,
                                             std::nullopt};
                                         if (std::get<QString>(row.value("entry_kind")) == QLatin1String("execution"))
                                             candidate.executionId = std::get<QString>(row.value("group_id"));
                                         candidates << candidate;
                                     }
                                     download_history_sql::Binds summaryBinds;
                                     const QString summary = download_history_sql::candidateSummaryStatement(candidates, summaryBinds);
                                     // The summary statement is printed with its values written
                                     // in, so it can be pasted into the sqlite3 shell; the ranking
                                     // statement above it keeps its marks.
                                     out += QStringLiteral("summaries:\n") + inlined(summary, summaryBinds) + QStringLiteral(";\n");
                                     explain(summary, summaryBinds);
                                     return out;
                                 })
                                 .result();
        // Goes to the error stream, apart from normal output, and before instrumentation starts,
        // so the printing is not counted.
        fprintf(stderr, "%s\n", qPrintable(plan));
    }
    // Exactly one read is counted. It waits for its result, so the worker's share falls between
    // the two marks. Outside valgrind these macros have no effect.
    CALLGRIND_START_INSTRUMENTATION;
    read();
    CALLGRIND_STOP_INSTRUMENTATION;
    return true;
}

int main(int argc, char** argv)
{
    // The process as the program sets it up before its first thread (its heap, its time zone).
    tarvo::prepareProcessBeforeApplication();
    QCoreApplication app(argc, argv);
    // Profile mode ends the program inside this block, so no benchmark runs and no statement files
    // are written. The fixtures are deleted here as well, before the application object goes.
    if (const QString name = qEnvironmentVariable("TARVO_BENCH_HISTORY_PROFILE"); !name.isEmpty()) {
        const bool known = profile(name);
        for (auto& [size, made] : g_fixtures)
            delete made;
        if (!known)
            fprintf(stderr, "no such case: %s\n", qPrintable(name));
        return known ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    tarvo::bench::runWithWallTimeFits();
    // Comes after the benchmarks, so its own reads neither warm the file for them nor run beside
    // them, and the fixtures they made are used again.
    writeStatements();
    // The database threads end before the application object does.
    for (auto& [size, made] : g_fixtures)
        delete made;
    return 0;
}
