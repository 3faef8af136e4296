// Source executions at scale, 200 executions of 250 items (50,000 items, each linked to a live
// download): the active count the updater watches, re-read after one progress write, and one
// acceptance of 500 items; beside them the plain baselines, the same write with a bare count of the
// sessions, and a bare insert of the same 500 item rows in one transaction.
#include "core/database/app_database.h"
#include "core/database/schema_migrator.h"
#include "core/database/sqlite_connection.h"
#include "core/database/transaction.h"
#include "features/source_execution/data/source_execution_repository.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace tarvo;
using namespace tarvo::db;

namespace {

constexpr int kExecutions = 200;
constexpr int kItemsPerExecution = 250;
constexpr int kItems = kExecutions * kItemsPerExecution;
constexpr int kAcceptedItems = 500;

const QString& seededFile()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("source_executions.db"));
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
                          "SELECT 'exec-' || i, 'https://www.youtube.com/@c' || i, 'Channel ' || i, 'active', "
                          "'explicit', '{}', 'sub-' || i, i, i FROM n"),
                      {qint64(kExecutions)});
            c.execute(QStringLiteral(
                          "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ? - 1) "
                          "INSERT INTO playlist_execution_items (execution_id, video_id, canonical_url, position, "
                          "state, download_id, created_at, updated_at) "
                          "SELECT 'exec-' || (i / ?), 'v' || i, 'https://www.youtube.com/watch?v=v' || i, i % ?, "
                          "'downloading', i + 1, 0, 0 FROM n"),
                      {qint64(kItems), qint64(kItemsPerExecution), qint64(kItemsPerExecution)});
        });
        c.executeScript(QStringLiteral("ANALYZE"));
        return file;
    }();
    return path;
}

// Opens the file on the worker before the timing starts.
void warmUp(AppDatabase& database)
{
    database.run<int>([](SqliteConnection&) { return 0; }).waitForFinished();
}

void progressWrite(SqliteConnection& c, qint64 n)
{
    c.execute(QStringLiteral("UPDATE downloads SET downloaded_bytes = ?, speed = ? WHERE id = ?"),
              {n, n % 1000, 1 + (n * 7919) % kItems});
}

// What the active-count watch does after a progress write: the write, then its query again.
void BM_ActiveCountAfterProgressWrite(benchmark::State& state)
{
    auto database = std::make_shared<AppDatabase>(AppDatabase::Options{.path = seededFile()});
    SourceExecutionRepository repository(database);
    static qint64 n = 0; // the benchmark runs each function more than once over the same file
    warmUp(*database);
    for (auto _ : state) {
        const qint64 step = ++n;
        database->run<int>([step](SqliteConnection& c) {
                    progressWrite(c, step);
                    return 0;
                })
            .waitForFinished();
        QFuture<QStringList> ids = repository.activeExecutionIds();
        benchmark::DoNotOptimize(ids.result().size());
    }
}

// Baseline: the same write and a bare count of the sessions, through the same worker.
void BM_BareCountAfterProgressWrite(benchmark::State& state)
{
    auto database = std::make_shared<AppDatabase>(AppDatabase::Options{.path = seededFile()});
    static qint64 n = 0; // the benchmark runs each function more than once over the same file
    warmUp(*database);
    for (auto _ : state) {
        const qint64 step = ++n;
        database->run<int>([step](SqliteConnection& c) {
                    progressWrite(c, step);
                    return 0;
                })
            .waitForFinished();
        QFuture<SqlValue> count = database->run<SqlValue>([](SqliteConnection& c) {
            return c.selectValue(QStringLiteral("SELECT count(*) FROM playlist_execution_sessions"));
        });
        benchmark::DoNotOptimize(count.result());
    }
}

SourceExecutionAcceptance acceptanceOf(qint64 n)
{
    SourceExecutionAcceptance a;
    a.executionId = QStringLiteral("bench-%1").arg(n);
    a.submissionId = QStringLiteral("bench-sub-%1").arg(n);
    a.sourceKind = SourceKind::channel;
    a.sourcePlatform = VideoPlatform::youtube;
    a.sourceUrl = QStringLiteral("https://www.youtube.com/@bench");
    a.title = QStringLiteral("Bench");
    a.defaultPresetJson = QStringLiteral("{}");
    for (int i = 0; i < kAcceptedItems; ++i) {
        SourceExecutionAcceptedItem item;
        item.platform = VideoPlatform::youtube;
        item.canonicalMediaId = QStringLiteral("m%1_%2").arg(n).arg(i);
        item.rawUrl = QStringLiteral("https://www.youtube.com/watch?v=") + item.canonicalMediaId;
        item.position = i;
        item.title = QStringLiteral("Title %1").arg(i);
        a.items.append(item);
    }
    return a;
}

void BM_Accept500Items(benchmark::State& state)
{
    auto database = std::make_shared<AppDatabase>(AppDatabase::Options{.path = seededFile()});
    SourceExecutionRepository repository(database);
    static qint64 n = 0; // the benchmark runs each function more than once over the same file
    warmUp(*database);
    for (auto _ : state) {
        state.PauseTiming();
        SourceExecutionAcceptance acceptance = acceptanceOf(++n);
        state.ResumeTiming();
        benchmark::DoNotOptimize(repository.acceptExplicit(std::move(acceptance)).result());
    }
}

// Baseline: the same session and 500 item rows inserted bare in one transaction.
void BM_BareInsert500Items(benchmark::State& state)
{
    auto database = std::make_shared<AppDatabase>(AppDatabase::Options{.path = seededFile()});
    static qint64 n = 0; // the benchmark runs each function more than once over the same file
    warmUp(*database);
    for (auto _ : state) {
        const qint64 step = ++n;
        database->transaction<int>([step](SqliteConnection& c) {
                    const QString id = QStringLiteral("bare-%1").arg(step);
                    c.execute(QStringLiteral("INSERT INTO playlist_execution_sessions (id, source_url, title, state, "
                                             "selection_mode, default_preset_json) VALUES (?, 'u', 't', 'preparing', "
                                             "'explicit', '{}')"),
                              {id});
                    for (int i = 0; i < kAcceptedItems; ++i)
                        c.execute(QStringLiteral("INSERT INTO playlist_execution_items (execution_id, video_id, "
                                                 "canonical_url, position, state) VALUES (?, ?, ?, ?, 'skeleton')"),
                                  {id, QStringLiteral("b%1").arg(i), QStringLiteral("https://v.test/%1").arg(i),
                                   qint64(i)});
                    return 0;
                })
            .waitForFinished();
    }
}

BENCHMARK(BM_ActiveCountAfterProgressWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareCountAfterProgressWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Accept500Items)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareInsert500Items)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
