// A mixed batch of 20 chosen sources of 500 picks each (10,000 items): planned from its draft and
// accepted through the command service in one transaction; beside it the plain baseline, a bare
// multi-row insert of the same 20 session rows and 10,000 item rows in one transaction.
#include "bench_await.h"
#include "core/database/app_database.h"
#include "core/database/schema_migrator.h"
#include "core/database/sqlite_connection.h"
#include "features/source_execution/data/source_execution_command_service.h"
#include "features/source_execution/data/source_execution_repository.h"
#include "features/source_execution/domain/batch_acceptance_planner.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace tarvo;
using namespace tarvo::db;

namespace {

// Both benchmarks write to one migrated database file that lives as long as the process, so its
// tables grow from iteration to iteration. Each iteration takes the next run number and builds it
// into the ids of its executions or sessions, which keeps them distinct from earlier ones. The
// first benchmark builds its draft and identities with the clock paused, then times planning and
// acceptance together. The baseline builds its SQL text and values inside the measured time. Both
// wait for the database work to finish before an iteration ends.
constexpr int kSources = 20;
constexpr int kPicks = 500;

const QString& migratedFile()
{
    // Static because QTemporaryDir deletes its folder when destroyed, and declared before the path
    // because the path's initialiser uses it.
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("acceptance.db"));
        // Local to the initialiser, which runs once on the first call, so this connection is gone
        // before an AppDatabase receives the path.
        SqliteConnection c;
        c.open(file);
        SchemaMigrator(c).migrate();
        return file;
    }();
    return path;
}

void warmUp(AppDatabase& database)
{
    // Waiting on an empty job keeps the first use of the database out of the first measured
    // iteration.
    database.run<int>([](SqliteConnection&) { return 0; }).waitForFinished();
}

// The draft as the dialog leaves it: every source resolved to its 500 picks.
QList<BatchDraftEntry> draftOf(qint64 run)
{
    QList<BatchDraftEntry> entries;
    for (int s = 0; s < kSources; ++s) {
        BatchDraftEntry entry;
        // Counted from 1, so source 0 is batch-entry-1. identitiesOf must build the same text,
        // since it is the key that ties an entry to its identity.
        entry.id = QStringLiteral("batch-entry-%1").arg(s + 1);
        entry.kind = BatchDraftEntry::Kind::source;
        entry.rawInput = QStringLiteral("https://www.youtube.com/@bench%1_%2").arg(run).arg(s);
        BatchSourceResolution resolution;
        resolution.browse = {VideoPlatform::youtube, SourceKind::channel, entry.rawInput, QStringLiteral("Bench"), {}};
        resolution.defaultPresetJson = QStringLiteral("{}");
        resolution.organization.destinationPath = QStringLiteral("/media");
        for (int i = 0; i < kPicks; ++i) {
            SourceSelectedEntry pick;
            // Run, source and pick all go into the media id: run 2, source 0, pick 499 gives
            // m2_0_499. No pick therefore repeats one from the same batch or an earlier run.
            pick.key = {VideoPlatform::youtube, QStringLiteral("m%1_%2_%3").arg(run).arg(s).arg(i)};
            pick.sourceUrl = QStringLiteral("https://www.youtube.com/watch?v=") + pick.key.mediaId;
            pick.title = QStringLiteral("Title %1").arg(i);
            pick.hasStableMediaIdentity = true;
            resolution.selection.append(pick);
        }
        entry.resolution = resolution;
        entries.append(entry);
    }
    return entries;
}

QHash<QString, BatchExecutionIdentity> identitiesOf(qint64 run)
{
    // The keys leave out the run while the values carry it: in run 3, batch-entry-1 maps to
    // exec-3-0 and sub-3-0.
    QHash<QString, BatchExecutionIdentity> identities;
    for (int s = 0; s < kSources; ++s)
        identities.insert(QStringLiteral("batch-entry-%1").arg(s + 1),
                          {QStringLiteral("exec-%1-%2").arg(run).arg(s), QStringLiteral("sub-%1-%2").arg(run).arg(s)});
    return identities;
}

void BM_PlanAndAccept20Sources(benchmark::State& state)
{
    auto database = std::make_shared<AppDatabase>(AppDatabase::Options{.path = migratedFile()});
    SourceExecutionCommandService::Dependencies deps;
    deps.repository = std::make_shared<SourceExecutionRepository>(database);
    // The dispatch callback does nothing, so no execution handed to it is started and the timing
    // stays with planning and acceptance.
    deps.dispatch = [](QString) {};
    SourceExecutionCommandService commands(deps);
    static qint64 n = 0; // the benchmark runs each function more than once over the same file
    warmUp(*database);
    for (auto _ : state) {
        // Building 10,000 picks is setup, so it stays outside the measured time.
        state.PauseTiming();
        const qint64 run = ++n;
        const QList<BatchDraftEntry> draft = draftOf(run);
        const QHash<QString, BatchExecutionIdentity> identities = identitiesOf(run);
        state.ResumeTiming();
        const BatchAcceptancePlan plan = BatchAcceptancePlanner::plan(QStringLiteral("batch-%1").arg(run), QStringLiteral("{}"),
                                                                      {QStringLiteral("/media"), {}, {}}, draft, identities);
        benchmark::DoNotOptimize(bench::finishTask(commands.acceptBatch(plan)).size());
    }
}

// Baseline: the same 20 sessions and 10,000 item rows, inserted bare (one multi-row statement per
// session) in one transaction.
void BM_BareInsert20Sources(benchmark::State& state)
{
    auto database = std::make_shared<AppDatabase>(AppDatabase::Options{.path = migratedFile()});
    static qint64 n = 0; // the benchmark runs each function more than once over the same file
    warmUp(*database);
    for (auto _ : state) {
        const qint64 run = ++n;
        // One transaction spans all 20 sessions, so an iteration pays for a single commit. The run
        // number is captured by value.
        database->transaction<int>([run](SqliteConnection& c) {
                    for (int s = 0; s < kSources; ++s) {
                        const QString id = QStringLiteral("bare-%1-%2").arg(run).arg(s);
                        c.execute(QStringLiteral("INSERT INTO playlist_execution_sessions (id, source_url, title, state, "
                                                 "selection_mode, default_preset_json) VALUES (?, 'u', 't', 'preparing', "
                                                 "'explicit', '{}')"),
                                  {id});
                        // One multi-row statement per session.
                        QString sql = QStringLiteral("INSERT INTO playlist_execution_items (execution_id, video_id, "
                                                     "canonical_url, position, state) VALUES ");
                        // Four values per row make 2,000 for each statement of 500 picks. SQLite
                        // limits the bound values in one statement, so raising kPicks moves
                        // towards that limit.
                        SqliteConnection::Binds values;
                        for (int i = 0; i < kPicks; ++i) {
                            // Only the first row goes without a leading comma. The state is a
                            // literal and takes no bound value.
                            sql += i == 0 ? QStringLiteral("(?, ?, ?, ?, 'skeleton')") : QStringLiteral(", (?, ?, ?, ?, 'skeleton')");
                            // The order must follow the column list above. The video ids b0 to
                            // b499 repeat in every session, and only the execution id tells those
                            // rows apart.
                            values.insert(values.end(), {id, QStringLiteral("b%1").arg(i), QStringLiteral("https://v.test/%1").arg(i), qint64(i)});
                        }
                        c.execute(sql, values);
                    }
                    return 0;
                })
            .waitForFinished();
    }
}

BENCHMARK(BM_PlanAndAccept20Sources)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareInsert20Sources)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
