// The list and lookup queries behind the download list, on a database of 100,000 downloads
// (5% vaulted or hidden, a tenth tagged, a fifth owned by the download daemon). Most figures are
// the query alone on a connection; "ThroughWorker" adds the hop to the database thread and back.
#include "core/platform/heap_at_rest.h"
#include "core/database/app_database.h"
#include "core/database/queries/download_rows.h"
#include "core/database/queries/download_tag_queries.h"
#include "core/database/queries/engine_link_queries.h"
#include "core/database/schema_migrator.h"
#include "core/database/sqlite_connection.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace tarvo::db;

namespace {

// The key ranges written as plain numbers below (2000, 30000, 5000, 20000) are fitted to this
// count. With a smaller one, some lookups would ask for rows that were never seeded.
constexpr int kDownloads = 100000;

// One seeded file for the whole run.
const QString& seededFile()
{
    // Declared before the path so that it outlives it; the directory and the database in it are
    // removed when the program ends.
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("downloads.db"));
        SqliteConnection c;
        c.open(file);
        // The tables have to exist before the inserts below.
        SchemaMigrator(c).migrate();
        // The three inserts commit together, and their order matters: tags and links are selected
        // from the downloads just written.
        Transaction::run(c, [&] {
            // Each block of 20 rows holds one downloading, one failed, one queued and 17
            // completed, so 5,000 of each of the first three. A CASE without ELSE leaves
            // browser_intent_id NULL outside multiples of 50. The id is left to SQLite, while the
            // lookups below count on it running from 1 to kDownloads in step with i.
            c.execute(QStringLiteral(
                          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                          "INSERT INTO downloads (url, filename, save_path, status, total_bytes, created_at, updated_at, "
                          "source_url, browser_intent_id, is_vaulted, history_visible, title, media_item_id) "
                          "SELECT 'https://v.test/watch?v=' || i, 'clip' || i || '.mp4', '/media/clips', "
                          "CASE i % 20 WHEN 0 THEN 'downloading' WHEN 1 THEN 'failed' WHEN 2 THEN 'queued' "
                          "ELSE 'completed' END, i * 1000, 1700000000 + i, 1700000000 + i, "
                          "CASE WHEN i % 3 = 0 THEN 'https://page.test/' || i ELSE '' END, "
                          "CASE WHEN i % 50 = 0 THEN 'intent-' || i END, i % 100 = 0, i % 40 <> 0, 'Title ' || i, "
                          "'media_download_' || i FROM n"),
                      {qint64(kDownloads)});
            // Gives 15,000 tag rows on 10,000 downloads: multiples of 20 get two, such as tag6 and
            // music for id 20, and the other multiples of 10 get one.
            c.execute(QStringLiteral("INSERT INTO download_tags (download_id, tag) SELECT id, 'tag' || (id % 7) "
                                     "FROM downloads WHERE id % 10 = 0 UNION ALL SELECT id, 'music' FROM downloads "
                                     "WHERE id % 20 = 0"));
            c.execute(QStringLiteral("INSERT INTO download_engine_links (download_id, command_id, engine_job_id, "
                                     "engine_revision) SELECT id, 'cmd-' || id, 'job-' || id, 1 FROM downloads "
                                     "WHERE id % 5 = 0"));
        });
        // Gathers the query planner's statistics, so it has to follow the inserts; on empty tables
        // it would have nothing to record.
        c.executeScript(QStringLiteral("ANALYZE"));
        return file;
    }();
    return path;
}

// Scatters successive n over the ids 1 to kDownloads: 1 gives 7920, 13 gives 2948. As 7919 shares
// no factor with the count, no id repeats until all have been used.
qint64 someId(qint64 n) { return 1 + (n * 7919) % kDownloads; }

// Runs `query(connection, n)` once per iteration, n counting up so lookups vary their key.
template <class Query> void measure(benchmark::State& state, Query query)
{
    // Opening the connection, and seeding the file on first use, happen before the loop and are
    // not timed. One connection serves all iterations, so its page cache stays warm.
    SqliteConnection c;
    c.open(seededFile());
    qint64 n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(query(c, ++n));
}

void BM_GetAllDownloads(benchmark::State& state)
{
    // Only the count leaves the lambda, so a temporary result list is also destroyed within the
    // timed call.
    measure(state, [](SqliteConnection& c, qint64) { return getAllDownloads(c).size(); });
}

void BM_VisibleDownloadsNewest100(benchmark::State& state)
{
    measure(state, [](SqliteConnection& c, qint64) {
        // created_at grows with i, so the newest rows are the last ones seeded.
        return visibleDownloads().orderBy(QStringLiteral("created_at DESC")).limit(100).get(c).size();
    });
}

void BM_GetDownloadsByStatusDownloading(benchmark::State& state)
{
    // Matches the 5,000 rows whose i is a multiple of 20.
    measure(state,
            [](SqliteConnection& c, qint64) { return getDownloadsByStatus(c, QStringLiteral("downloading")).size(); });
}

void BM_GetDownloadById(benchmark::State& state)
{
    measure(state, [](SqliteConnection& c, qint64 n) { return getDownloadById(c, someId(n)).has_value(); });
}

void BM_GetDownloadByBrowserIntentId(benchmark::State& state)
{
    measure(state, [](SqliteConnection& c, qint64 n) {
        // Walks the 2,000 multiples of 50, the rows that have an intent id: n = 1 asks for
        // intent-100, n = 2000 wraps to intent-50.
        return getDownloadByBrowserIntentId(c, QStringLiteral("intent-%1").arg(50 * (1 + n % 2000))).has_value();
    });
}

void BM_GetDownloadBySourceReferenceUrl(benchmark::State& state)
{
    measure(state, [](SqliteConnection& c, qint64 n) {
        return getDownloadBySourceReference(c, QStringLiteral("https://v.test/watch?v=%1").arg(someId(n))).has_value();
    });
}

// A link that only a row's source_url holds.
void BM_GetDownloadBySourceReferencePageOnly(benchmark::State& state)
{
    measure(state, [](SqliteConnection& c, qint64 n) {
        // Asks only for multiples of 3, up to 90,000, since other rows have an empty source_url.
        return getDownloadBySourceReference(c, QStringLiteral("https://page.test/%1").arg(3 * (1 + n % 30000)))
            .has_value();
    });
}

void BM_GetDownloadsByIdsAndStatuses100(benchmark::State& state)
{
    // 100 distinct ids, starting 1, 7920, 15839, collected before timing starts.
    QList<qint64> ids;
    for (qint64 i = 0; i < 100; ++i)
        ids << someId(i);
    // The seed has no paused or waitingForNetwork rows. Ten of the 100 ids match, five downloading
    // and five queued.
    const QStringList statuses{"queued", "downloading", "paused", "waitingForNetwork"};
    measure(state, [&](SqliteConnection& c, qint64) { return getDownloadsByIdsAndStatuses(c, ids, statuses).size(); });
}

void BM_AllTagsMap(benchmark::State& state)
{
    measure(state, [](SqliteConnection& c, qint64) { return allTagsMap(c).size(); });
}

void BM_GetTagsForDownload(benchmark::State& state)
{
    // Multiples of 20 carry two tags each, so no lookup comes back empty.
    measure(state, [](SqliteConnection& c, qint64 n) { return getTagsForDownload(c, 20 * (1 + n % 5000)).size(); });
}

void BM_GetDownloadEngineLinkByJobId(benchmark::State& state)
{
    measure(state, [](SqliteConnection& c, qint64 n) {
        // Multiples of 5 up to 100,000, the ids that were given a link.
        return getDownloadEngineLinkByJobId(c, QStringLiteral("job-%1").arg(5 * (1 + n % 20000))).has_value();
    });
}

void BM_GetDownloadByIdThroughWorker(benchmark::State& state)
{
    // The database object is set up outside the loop. result() blocks until the answer arrives, so
    // one request is in flight at a time. The ids follow the same sequence as in
    // BM_GetDownloadById, which keeps the two figures comparable.
    AppDatabase database(AppDatabase::Options{.path = seededFile()});
    qint64 n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(getDownloadById(database, someId(++n)).result());
}

void BM_GetAllDownloadsThroughWorker(benchmark::State& state)
{
    AppDatabase database(AppDatabase::Options{.path = seededFile()});
    for (auto _ : state)
        benchmark::DoNotOptimize(getAllDownloads(database).result().size());
}

} // namespace

BENCHMARK(BM_GetAllDownloads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VisibleDownloadsNewest100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetDownloadsByStatusDownloading)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetDownloadById)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetDownloadByBrowserIntentId)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetDownloadBySourceReferenceUrl)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetDownloadBySourceReferencePageOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetDownloadsByIdsAndStatuses100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AllTagsMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetTagsForDownload)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetDownloadEngineLinkByJobId)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetDownloadByIdThroughWorker)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetAllDownloadsThroughWorker)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The heap as the program sets it up before its first thread.
    tarvo::limitHeapArenas();
    // The database worker's thread runs an event loop, which wants an application object.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize has already taken out the flags it knows. Anything left over ends the run here,
    // before the database is seeded.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
