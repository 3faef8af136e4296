// Discovery and import of a library tree beside their plain baselines, in one run:
// - a discovery pass over 1,000, 10,000 and 100,000 small files in folders of 100, all new and then
//   unchanged, while a library page watch is open, beside `find -type f -printf '%s %T@\n'` over
//   the same tree and beside a bare insert of the rows the pass writes (a collection a folder, and
//   a media item, its asset and its assignment a file, through prepared statements of the SQLite C
//   API in one transaction, on a file of the same schema); each fitted on wall time;
// - importing the 10,000 tree into a Library Root beside `cp -r`.
#include "app.h"
#include "core/database/app_database.h"
#include "core/database/schema_migrator.h"
#include "core/database/sqlite_connection.h"
#include "features/library/data/datasources/library_local_datasource.h"
#include "features/library/data/repositories/library_repository_impl.h"
#include "features/library/data/services/library_discovery_service.h"
#include "features/library/data/services/library_import_service.h"

#include "bench_await.h"
#include "wall_time_fits.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <map>
#include <stdexcept>

using namespace tarvo;

namespace {

// The registered sizes divide evenly: 1,000 files make 10 folders. A size such as 1,050 would
// still make only 1,000 files, and the discovery check on the added count would then fail.
constexpr int kFilesPerFolder = 100;
// Equal to one of the scan sizes, so the import and cp benchmarks can reuse that cached tree.
constexpr int kImportFiles = 10000;

using bench::finishTask;

int filesOf(const benchmark::State& state) { return int(state.range(0)); }

// The tree of <files> small media files in folders of 100, made once per size.
const QString& scanTree(int files)
{
    // The folder and the map last until the process exits. Adding to a std::map doesn't move its
    // entries, so a reference returned for one size stays valid when another size is made.
    static QTemporaryDir dir;
    static std::map<int, QString> trees;
    if (const auto found = trees.find(files); found != trees.end())
        return found->second;
    const QString top = dir.filePath(QStringLiteral("Tree %1").arg(files));
    const QByteArray bytes(512, 'x');
    for (int f = 0; f < files / kFilesPerFolder; ++f) {
        const QString folder = top + QStringLiteral("/Folder %1").arg(f);
        QDir().mkpath(folder);
        for (int i = 0; i < kFilesPerFolder; ++i) {
            QFile file(folder + QStringLiteral("/clip %1.mp4").arg(i));
            file.open(QIODevice::WriteOnly);
            file.write(bytes);
        }
    }
    return trees.emplace(files, top).first->second;
}

// The repository and the discovery service share one datasource, so the open page reads the same
// database the pass writes. The page is declared last and therefore destroyed first, while
// everything it reads from still exists; the folder goes last.
struct ScanDatabase {
    QTemporaryDir dir;
    std::shared_ptr<db::AppDatabase> database =
        std::make_shared<db::AppDatabase>(db::AppDatabase::Options{dir.filePath(QStringLiteral("library.db")), {}});
    std::shared_ptr<LibraryLocalDatasource> datasource = std::make_shared<LibraryLocalDatasource>(database);
    std::shared_ptr<LibraryRepositoryImpl> repository =
        std::make_shared<LibraryRepositoryImpl>(datasource, std::make_shared<LibraryFileUsagePolicy>());
    LibraryDiscoveryService discovery{datasource};
    // The page a user would have open meanwhile: it re-reads after the writes.
    std::unique_ptr<LibraryWatch> page =
        repository->watchAllFiles(200, LibraryMediaFilter::all, 0, QString(), LibrarySort::modifiedNewest);
    // Starts the watch along with the fixture, so it is already open when the first pass begins.
    ScanDatabase() { page->start(); }
};

// A tree is new only to an empty database, so each iteration gets its own fixture, built and torn
// down with the timer stopped.
void BM_DiscoveryAllNew(benchmark::State& state)
{
    const QString tree = scanTree(filesOf(state));
    for (auto _ : state) {
        state.PauseTiming();
        auto fixture = std::make_unique<ScanDatabase>();
        state.ResumeTiming();
        const LibraryDiscoveryReport report = finishTask(fixture->discovery.reconcile(tree));
        // Guards the measurement: a pass that registered fewer files would otherwise show up as a
        // faster one.
        if (report.mediaAdded != filesOf(state))
            state.SkipWithError("not every file was registered");
        state.PauseTiming();
        fixture.reset();
        // The timer has to be running when the loop body ends, because the library stops it itself
        // after the last iteration.
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * filesOf(state));
    // Gives the fit its n, here the number of files.
    state.SetComplexityN(filesOf(state));
}

void BM_DiscoveryUnchanged(benchmark::State& state)
{
    const QString tree = scanTree(filesOf(state));
    ScanDatabase fixture;
    // This untimed pass registers the whole tree. The passes in the loop then meet only known
    // files, which the check for zero added media confirms.
    finishTask(fixture.discovery.reconcile(tree));
    for (auto _ : state) {
        const LibraryDiscoveryReport report = finishTask(fixture.discovery.reconcile(tree));
        if (report.mediaAdded != 0)
            state.SkipWithError("an unchanged tree added media");
    }
    state.SetItemsProcessed(state.iterations() * filesOf(state));
    state.SetComplexityN(filesOf(state));
}

void BM_FindBaseline(benchmark::State& state)
{
    const QString tree = scanTree(filesOf(state));
    for (auto _ : state) {
        QProcess find;
        // No shell is involved: find receives a backslash and an n and turns them into a newline
        // itself.
        find.start(QStringLiteral("find"), {tree, QStringLiteral("-type"), QStringLiteral("f"), QStringLiteral("-printf"),
                                            QStringLiteral("%s %T@\\n")});
        // Waits without a time limit. QProcess collects the output meanwhile, so find can't stall
        // on a full pipe.
        find.waitForFinished(-1);
        benchmark::DoNotOptimize(find.readAllStandardOutput().size());
    }
    state.SetItemsProcessed(state.iterations() * filesOf(state));
    state.SetComplexityN(filesOf(state));
}

// Accepts the three codes that mean success: OK from prepare and exec, DONE from a finished
// insert, ROW from a query. The message is the connection's latest error, so this must run before
// another call on the same handle.
void check(sqlite3* handle, int rc)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(sqlite3_errmsg(handle));
}

// The caller owns the statement and must finalize it before closing the connection.
sqlite3_stmt* prepare(sqlite3* handle, const char* sql)
{
    sqlite3_stmt* stmt = nullptr;
    check(handle, sqlite3_prepare_v2(handle, sql, -1, &stmt, nullptr));
    return stmt;
}

// SQLITE_TRANSIENT makes SQLite copy the bytes at once. Callers pass temporaries, such as the
// asset id, that are gone before the statement is stepped.
void bindText(sqlite3_stmt* stmt, int index, const QByteArray& text)
{
    sqlite3_bind_text(stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

// An insert completes in one step. The reset makes the statement ready for new values but keeps
// the old bindings, so callers bind every parameter again for each row.
void step(sqlite3* handle, sqlite3_stmt* stmt)
{
    check(handle, sqlite3_step(stmt));
    sqlite3_reset(stmt);
}

// The rows a pass over a new tree writes, with nothing else: no walk, no reading back.
void BM_BareInsertBaseline(benchmark::State& state)
{
    const int files = filesOf(state);
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bare.db"));
        {
            // The inner scope ends the migrating connection's life before the raw handle opens the
            // same file.
            db::SqliteConnection schema;
            schema.open(path);
            db::SchemaMigrator(schema).migrate();
        }
        sqlite3* handle = nullptr;
        // Without SQLITE_OPEN_CREATE the open fails if the migration left no file.
        check(handle, sqlite3_open_v2(QFile::encodeName(path).constData(), &handle, SQLITE_OPEN_READWRITE, nullptr));
        // SQLite keeps this setting per connection and ignores changes to it inside a transaction,
        // so it comes before BEGIN.
        check(handle, sqlite3_exec(handle, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr));
        state.ResumeTiming();
        sqlite3_stmt* collection = prepare(handle, "INSERT INTO library_collections (id, parent_id, name, name_key, "
                                                   "sibling_position, created_at, updated_at) VALUES (?, NULL, ?, ?, ?, ?, ?)");
        sqlite3_stmt* media = prepare(handle, "INSERT INTO media_items (id, created_at, updated_at) VALUES (?, ?, ?)");
        sqlite3_stmt* asset = prepare(handle, "INSERT INTO physical_assets (id, media_item_id, path, filename, "
                                              "size_bytes, availability, created_at, updated_at) "
                                              "VALUES (?, ?, ?, ?, 512, 'available', ?, ?)");
        sqlite3_stmt* assignment = prepare(handle, "INSERT INTO library_collection_assignments (media_item_id, "
                                                   "collection_id, assigned_at, updated_at) VALUES (?, ?, ?, ?)");
        const qint64 now = 1700000000;
        // One transaction around all rows avoids a commit per insert. For 1,000 files it holds 10
        // collections and 3 rows a file, 3,010 in all.
        check(handle, sqlite3_exec(handle, "BEGIN", nullptr, nullptr, nullptr));
        for (int f = 0; f < files / kFilesPerFolder; ++f) {
            // Kept for the whole folder, since each of its 100 assignments refers to this id.
            const QByteArray id = QUuid::createUuid().toByteArray(QUuid::WithoutBraces).prepend("col_");
            const QByteArray name = QByteArray("Folder ") + QByteArray::number(f);
            bindText(collection, 1, id);
            bindText(collection, 2, name);
            bindText(collection, 3, name.toLower());
            sqlite3_bind_int64(collection, 4, f);
            sqlite3_bind_int64(collection, 5, now);
            sqlite3_bind_int64(collection, 6, now);
            step(handle, collection);
            const QByteArray folder = QFile::encodeName(scanTree(files)) + "/" + name;
            for (int i = 0; i < kFilesPerFolder; ++i) {
                // The media row goes in before the asset and the assignment that refer to its id;
                // with foreign keys enforced, parents have to come first.
                const QByteArray mediaId = QUuid::createUuid().toByteArray(QUuid::WithoutBraces).prepend("media_");
                bindText(media, 1, mediaId);
                sqlite3_bind_int64(media, 2, now);
                sqlite3_bind_int64(media, 3, now);
                step(handle, media);
                bindText(asset, 1, QUuid::createUuid().toByteArray(QUuid::WithoutBraces).prepend("asset_"));
                bindText(asset, 2, mediaId);
                bindText(asset, 3, folder);
                bindText(asset, 4, QByteArray("clip ") + QByteArray::number(i) + ".mp4");
                sqlite3_bind_int64(asset, 5, now);
                sqlite3_bind_int64(asset, 6, now);
                step(handle, asset);
                bindText(assignment, 1, mediaId);
                bindText(assignment, 2, id);
                sqlite3_bind_int64(assignment, 3, now);
                sqlite3_bind_int64(assignment, 4, now);
                step(handle, assignment);
            }
        }
        check(handle, sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr));
        // Finalizing counts towards the time, as preparing did; only the close that follows is
        // left out.
        for (sqlite3_stmt* stmt : {collection, media, asset, assignment})
            sqlite3_finalize(stmt);
        state.PauseTiming();
        sqlite3_close(handle);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * files);
    state.SetComplexityN(files);
}

void BM_ImportTree(benchmark::State& state)
{
    const QString tree = scanTree(kImportFiles);
    ScanDatabase fixture;
    LibraryImportService importer(fixture.repository);
    QTemporaryDir target;
    for (auto _ : state) {
        state.PauseTiming();
        const QString root = target.filePath(QStringLiteral("Root"));
        // Every iteration starts with an empty root, so files from the previous import can't
        // collide with the new ones. The fixture itself is built once.
        QDir(root).removeRecursively();
        QDir().mkpath(root);
        state.ResumeTiming();
        const Result<LibraryImportReport> report =
            finishTask(importer.importFolder(std::nullopt, root, LibraryImportMode::copy, tree));
        // Failure is tested first, so the report is only read when there is one. The count check
        // then catches an import that succeeded but copied too little.
        if (report.isFailure() || report.dataOrNull()->importedCount != kImportFiles)
            state.SkipWithError("the import did not copy every file");
    }
    state.SetItemsProcessed(state.iterations() * kImportFiles);
}

void BM_CpBaseline(benchmark::State& state)
{
    const QString tree = scanTree(kImportFiles);
    QTemporaryDir target;
    for (auto _ : state) {
        state.PauseTiming();
        const QString root = target.filePath(QStringLiteral("Root"));
        QDir(root).removeRecursively();
        QDir().mkpath(root);
        state.ResumeTiming();
        QProcess cp;
        // The root already exists, so cp -r creates the tree's own folder inside it, Root/Tree
        // 10000. Copying leaves the shared source tree whole for later iterations.
        cp.start(QStringLiteral("cp"), {QStringLiteral("-r"), tree, root});
        cp.waitForFinished(-1);
    }
    state.SetItemsProcessed(state.iterations() * kImportFiles);
}

} // namespace

// Rates use wall time, because work in other threads or child processes doesn't show in the main
// thread's CPU time. Three sizes, each ten times the last, give Complexity its points; iteration
// counts are fixed because a pass over the largest tree is long.
BENCHMARK(BM_DiscoveryAllNew)->Unit(benchmark::kMillisecond)->Iterations(3)->Arg(1000)->Arg(10000)->Arg(100000)->UseRealTime()->Complexity();
BENCHMARK(BM_DiscoveryUnchanged)->Unit(benchmark::kMillisecond)->Iterations(5)->Arg(1000)->Arg(10000)->Arg(100000)->UseRealTime()->Complexity();
BENCHMARK(BM_FindBaseline)->Unit(benchmark::kMillisecond)->Iterations(5)->Arg(1000)->Arg(10000)->Arg(100000)->UseRealTime()->Complexity();
BENCHMARK(BM_BareInsertBaseline)->Unit(benchmark::kMillisecond)->Iterations(3)->Arg(1000)->Arg(10000)->Arg(100000)->UseRealTime()->Complexity();
BENCHMARK(BM_ImportTree)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CpBaseline)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv)
{
    // The process as the program sets it up before its first thread (its heap, its time zone).
    tarvo::prepareProcessBeforeApplication();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Stands in for the library's RunSpecifiedBenchmarks, so it must come after Initialize has
    // read the command-line flags.
    tarvo::bench::runWithWallTimeFits();
    benchmark::Shutdown();
    return 0;
}
