// The execution side of every change of the download queue, on 1,000 executions of 100 items each
// (every item linked to its own download): one reconciliation after one download changed, through
// the repository and its database worker as the home screen calls it, and the history projection's
// grouped query; beside them the plain baselines, a bare SELECT of the same item rows and the same
// hop to the worker with no work.
#include "core/database/app_database.h"
#include "core/database/schema_migrator.h"
#include "core/database/sqlite_connection.h"
#include "features/youtube_playlist/data/playlist_execution_repository_impl.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace tarvo;
using namespace tarvo::db;

namespace {

constexpr int kExecutions = 1000;
constexpr int kItemsPerExecution = 100;
constexpr int kItems = kExecutions * kItemsPerExecution;

const QString& seededFile()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("executions.db"));
        SqliteConnection c;
        c.open(file);
        SchemaMigrator(c).migrate();
        Transaction::run(c, [&] {
            c.execute(QStringLiteral(
                          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                          "INSERT INTO downloads (url, filename, save_path, status, created_at, updated_at) "
                          "SELECT 'https://v.test/' || i, 'c' || i || '.mp4', '/media', 'downloading', 0, 0 FROM n"),
                      {qint64(kItems)});
            c.execute(QStringLiteral(
                          "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ? - 1) "
                          "INSERT INTO playlist_execution_sessions (id, source_url, title, state, selection_mode, "
                          "default_preset_json, submission_id, created_at, updated_at) "
                          "SELECT 'exec-' || i, 'https://www.youtube.com/playlist?list=PL' || i, 'Playlist ' || i, "
                          "'active', 'explicit', '{}', 'sub-' || i, i, i FROM n"),
                      {qint64(kExecutions)});
            c.execute(QStringLiteral(
                          "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ? - 1) "
                          "INSERT INTO playlist_execution_items (execution_id, video_id, canonical_url, position, "
                          "state, title, download_id, download_ids_json, created_at, updated_at) "
                          "SELECT 'exec-' || (i / ?), 'v' || i, 'https://www.youtube.com/watch?v=v' || i, i % ?, "
                          "'downloading', 'Title ' || i, i + 1, '[' || (i + 1) || ']', 0, 0 FROM n"),
                      {qint64(kItems), qint64(kItemsPerExecution), qint64(kItemsPerExecution)});
        });
        c.executeScript(QStringLiteral("ANALYZE"));
        return file;
    }();
    return path;
}

// The queue's map as the home screen sends it: every download, one of them changed per run.
void BM_ReconcileAfterOneChange(benchmark::State& state)
{
    auto database = std::make_shared<AppDatabase>(AppDatabase::Options{.path = seededFile()});
    PlaylistExecutionRepositoryImpl repository(database);
    QHash<qint64, PlaylistExecutionItemState> queue;
    for (qint64 id = 1; id <= kItems; ++id)
        queue.insert(id, PlaylistExecutionItemState::downloading);
    qint64 n = 0;
    for (auto _ : state) {
        const qint64 id = 1 + (n++ * 7919) % kItems;
        queue[id] = PlaylistExecutionItemState::postProcessing;
        QFuture<void> run = repository.reconcileDownloadStates(queue);
        run.waitForFinished();
        queue[id] = PlaylistExecutionItemState::downloading;
    }
    // Back as it was for the next benchmark.
    repository.reconcileDownloadStates(queue).waitForFinished();
}

void BM_HistorySummaries(benchmark::State& state)
{
    SqliteConnection c;
    c.open(seededFile());
    for (auto _ : state)
        benchmark::DoNotOptimize(PlaylistExecutionRepositoryImpl::historySummaries(c).size());
}

// Baseline: the item rows a reconciliation reads, fetched bare.
void BM_BareSelectOfLinkedItems(benchmark::State& state)
{
    SqliteConnection c;
    c.open(seededFile());
    for (auto _ : state)
        benchmark::DoNotOptimize(c.select(QStringLiteral("SELECT * FROM playlist_execution_items WHERE "
                                                         "download_ids_json IS NOT NULL"))
                                     .size());
}

// Baseline: the columns a reconciliation reads of those rows, fetched bare.
void BM_BareSelectOfLinkColumns(benchmark::State& state)
{
    SqliteConnection c;
    c.open(seededFile());
    for (auto _ : state)
        benchmark::DoNotOptimize(c.select(QStringLiteral("SELECT execution_id, video_id, state, trigger_kind, "
                                                         "download_id, download_ids_json FROM playlist_execution_items "
                                                         "WHERE download_ids_json IS NOT NULL"))
                                     .size());
}

// Baseline: the one item write a change causes, alone (the schema's history triggers run with it).
void BM_OneItemStateWrite(benchmark::State& state)
{
    SqliteConnection c;
    c.open(seededFile());
    qint64 n = 0;
    for (auto _ : state) {
        const QString video = QStringLiteral("v%1").arg((n++ * 7919) % kItems);
        c.execute(QStringLiteral("UPDATE playlist_execution_items SET state = 'post_processing' WHERE video_id = ?"),
                  {video});
        c.execute(QStringLiteral("UPDATE playlist_execution_items SET state = 'downloading' WHERE video_id = ?"),
                  {video});
    }
}

// Baseline: one job to the database worker and back, doing nothing.
void BM_WorkerHop(benchmark::State& state)
{
    auto database = std::make_shared<AppDatabase>(AppDatabase::Options{.path = seededFile()});
    for (auto _ : state) {
        QFuture<int> hop = database->run<int>([](SqliteConnection&) { return 1; });
        hop.waitForFinished();
    }
}

BENCHMARK(BM_ReconcileAfterOneChange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistorySummaries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSelectOfLinkedItems)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSelectOfLinkColumns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneItemStateWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkerHop)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
