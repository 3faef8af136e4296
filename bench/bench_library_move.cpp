// The library's heavy paths beside their plain baselines, in one run:
// - moving 1,000 completed downloads between two collections (journal, renames, one transaction)
//   beside `mv` of the same 1,000 files;
// - one 200-row page of 100,000 media items (joined, filtered, sorted by name) beside the bare
//   SQL of the same page read with the SQLite C API.
#include "app.h"
#include "core/database/app_database.h"
#include "core/database/queries/library_queries.h"
#include "core/database/schema_migrator.h"
#include "core/database/sqlite_connection.h"
#include "core/database/transaction.h"
#include "features/library/data/datasources/library_local_datasource.h"
#include "features/library/data/repositories/library_repository_impl.h"

#include "bench_await.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <stdexcept>

using namespace tarvo;

namespace {

// Sets the file count on both sides of the move comparison as well as the reported item count, so
// changing it keeps the two benchmarks comparable.
constexpr int kDownloads = 1000;
// The seed SQL below spreads names and times with a literal % 100000. Both multipliers share no
// factor with it, so up to 100,000 rows get distinct values; a larger count here would start
// repeating them.
constexpr int kMedia = 100000;

using bench::finishTask;

// Members are built in the order they are declared, and each one uses those above it: the database
// path needs dir, the datasource needs the database, the repository needs the datasource.
// Destruction runs the other way, so the folder goes last.
struct MoveFixture {
    QTemporaryDir dir;
    QString root = dir.filePath(QStringLiteral("Library"));
    std::shared_ptr<db::AppDatabase> database =
        std::make_shared<db::AppDatabase>(db::AppDatabase::Options{dir.filePath(QStringLiteral("library.db")), {}});
    std::shared_ptr<LibraryLocalDatasource> datasource = std::make_shared<LibraryLocalDatasource>(database);
    LibraryRepositoryImpl repository{datasource, std::make_shared<LibraryFileUsagePolicy>()};
    QString a, b;
    QList<qint64> ids;

    // Files are written straight into root/A with no mkpath here, so createCollection must run
    // first and leave that folder behind. Each row then names one real file: for i = 7, clip7.mp4
    // in save_path root/A.
    MoveFixture()
    {
        a = finishTask(repository.createCollection(root, QStringLiteral("A"), std::nullopt)).dataOrThrow().id;
        b = finishTask(repository.createCollection(root, QStringLiteral("B"), std::nullopt)).dataOrThrow().id;
        const QString folder = root + QStringLiteral("/A");
        for (int i = 0; i < kDownloads; ++i) {
            QFile file(folder + QStringLiteral("/clip%1.mp4").arg(i));
            file.open(QIODevice::WriteOnly);
            file.write(QByteArray(4096, 'x'));
        }
        // The lambda captures copies of the id and folder, not the fixture itself.
        const QString aId = a;
        QFuture<QList<qint64>> seed = database->transaction<QList<qint64>>([folder, aId](db::SqliteConnection& c) {
            QList<qint64> out;
            for (int i = 0; i < kDownloads; ++i) {
                c.execute(QStringLiteral("INSERT INTO downloads (url, filename, save_path, status, download_method) "
                                         "VALUES (?, ?, ?, 'completed', 'native')"),
                          {QStringLiteral("https://v.test/%1").arg(i), QStringLiteral("clip%1.mp4").arg(i), folder});
                // Read directly after the insert, before another statement on this connection can
                // change the last row id.
                out << c.lastInsertRowId();
                db::upsertCollectionAssignment(c, aId, out.last());
            }
            return out;
        });
        // Blocks until the seed transaction is over. The ids come back in insertion order, so
        // ids[i] belongs to clip<i>.mp4.
        seed.waitForFinished();
        ids = seed.result();
    }
};

// Each pass moves the whole set to the other collection, so the next one finds its files where the
// last left them and needs no untimed reset. Pass 1 goes from A to B, pass 2 from B to A.
void BM_MoveThousandDownloadsBetweenCollections(benchmark::State& state)
{
    MoveFixture f;
    bool toB = true;
    for (auto _ : state) {
        const Result<void> moved = finishTask(f.repository.moveCompletedDownloads(toB ? f.b : f.a, f.ids, f.root));
        if (moved.isFailure())
            state.SkipWithError(moved.exceptionOrNull()->toString().toUtf8().constData());
        toB = !toB;
    }
    state.SetItemsProcessed(state.iterations() * kDownloads);
}

// Uses the same names and 4096-byte files as the fixture. One mv process takes all the files, so
// its start-up cost is counted once per iteration.
void BM_MvThousandFilesBaseline(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString from = dir.filePath(QStringLiteral("A"));
    const QString to = dir.filePath(QStringLiteral("B"));
    QDir().mkpath(from);
    QDir().mkpath(to);
    QStringList names;
    for (int i = 0; i < kDownloads; ++i) {
        QFile file(from + QStringLiteral("/clip%1.mp4").arg(i));
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(4096, 'x'));
        names << QStringLiteral("clip%1.mp4").arg(i);
    }
    bool toB = true;
    for (auto _ : state) {
        const QString source = toB ? from : to;
        // With -n, mv neither overwrites a file nor stops to ask. The finished list reads: -n,
        // A/clip0.mp4 to A/clip999.mp4, then the target folder B.
        QStringList args{QStringLiteral("-n")};
        for (const QString& n : names)
            args << source + QLatin1Char('/') + n;
        args << (toB ? to : from);
        QProcess mv;
        mv.start(QStringLiteral("mv"), args);
        // A timeout of -1 waits until mv has ended; the default would give up after 30 seconds.
        mv.waitForFinished(-1);
        toB = !toB;
    }
    state.SetItemsProcessed(state.iterations() * kDownloads);
}

// The first call builds the database and later calls return the same path, so both page benchmarks
// read identical rows. The static folder keeps the file in place until the process exits.
const QString& seededMedia()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("media.db"));
        db::SqliteConnection c;
        c.open(file);
        db::SchemaMigrator(c).migrate();
        db::Transaction::run(c, [&] {
            // The recursive counter yields 1 to kMedia. Update times are shuffled against creation
            // order: i = 1 gets 1700000000 + 7919.
            c.execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                                     "INSERT INTO media_items (id, created_at, updated_at) "
                                     "SELECT 'media_' || i, 1700000000 + i, 1700000000 + (i * 7919) % 100000 FROM n"),
                      {qint64(kMedia)});
            // substr(id, 7) drops the six characters of "media_", so media_42 gets asset_42. Row 1
            // is named clip 4729.mp4 and row 2 clip 9458.mp4, which keeps name order apart from
            // row order. Every 50th asset is missing, 2,000 in all.
            c.execute(QStringLiteral("INSERT INTO physical_assets (id, media_item_id, path, filename, size_bytes, "
                                     "availability) SELECT 'asset_' || substr(id, 7), id, '/library', "
                                     "'clip ' || ((rowid * 104729) % 100000) || '.mp4', rowid * 1000, "
                                     "CASE WHEN rowid % 50 = 0 THEN 'missing' ELSE 'available' END FROM media_items"));
        });
        // Runs after the rows are in, so the planner's statistics describe the full tables.
        c.executeScript(QStringLiteral("ANALYZE"));
        return file;
    }();
    return path;
}

void BM_MediaPageOfHundredThousand(benchmark::State& state)
{
    db::SqliteConnection c;
    c.open(seededMedia());
    qint64 page = 0;
    for (auto _ : state) {
        db::LibraryMediaQuery q;
        q.limit = LibraryRepository::kPageSize;
        // Cycles through the first five pages, as the bare SQL does, so both sides skip the same
        // numbers of rows.
        q.offset = (page++ % 5) * LibraryRepository::kPageSize;
        q.sort = db::LibrarySort::nameAscending;
        q.unsorted = true;
        q.filter = db::LibraryMediaFilter::video;
        benchmark::DoNotOptimize(db::selectLibraryMedia(c, q).size());
    }
}

void BM_MediaPageBareSqlBaseline(benchmark::State& state)
{
    sqlite3* handle = nullptr;
    sqlite3_open_v2(QFile::encodeName(seededMedia()).constData(), &handle, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    // The seed writes no downloads or assignments, so both IS NULL tests hold for every row and
    // coalesce falls back to the filename. Names sort as text, and m.id settles ties so that pages
    // don't overlap.
    const char* sql =
        "SELECT m.id, m.created_at, m.updated_at, a.id, a.path, a.filename, a.size_bytes, a.availability "
        "FROM media_items m JOIN physical_assets a ON a.media_item_id = m.id "
        "LEFT JOIN downloads d ON d.media_item_id = m.id "
        "LEFT JOIN library_collection_assignments x ON x.media_item_id = m.id "
        "WHERE a.availability <> 'detached' AND d.id IS NULL AND x.media_item_id IS NULL "
        "AND (lower(a.filename) LIKE '%.avi' OR lower(a.filename) LIKE '%.mkv' OR lower(a.filename) LIKE '%.mov' "
        "OR lower(a.filename) LIKE '%.mp4' OR lower(a.filename) LIKE '%.webm') "
        "ORDER BY lower(coalesce(d.title, a.filename)) ASC, m.id ASC LIMIT 200 OFFSET ?";
    if (sqlite3_prepare_v2(handle, sql, -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(handle));
    qint64 page = 0;
    for (auto _ : state) {
        // A statement that has been stepped must be reset before its parameter can be bound again.
        sqlite3_reset(stmt);
        sqlite3_bind_int64(stmt, 1, (page++ % 5) * 200);
        int rows = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            // Fetches all eight columns as text, integers included, so the baseline also pays for
            // reading the values and not just for finding the rows.
            for (int i = 0; i < 8; ++i)
                benchmark::DoNotOptimize(sqlite3_column_text(stmt, i));
            ++rows;
        }
        benchmark::DoNotOptimize(rows);
    }
    // Finalized first, because sqlite3_close refuses to close a connection that still has
    // statements.
    sqlite3_finalize(stmt);
    sqlite3_close(handle);
}

} // namespace

BENCHMARK(BM_MoveThousandDownloadsBetweenCollections)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_MvThousandFilesBaseline)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_MediaPageOfHundredThousand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MediaPageBareSqlBaseline)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The process as the program sets it up before its first thread (its heap, its time zone).
    tarvo::prepareProcessBeforeApplication();
    // QProcess and the awaited tasks need the application object, so it exists before any
    // benchmark runs.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
