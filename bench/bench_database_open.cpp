// Open-and-migrate time of the database: a new file (creation path) and the oldest fixture
// (every upgrade step from schema 1).
#include "core/database/schema_migrator.h"
#include "core/database/sqlite_connection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace tarvo::db;

namespace {

// The fixtures beside this source. __FILE__ is relative: to the checkout (the build maps it so), or
// to the build folder (ccache's base folder rewriting), which is the parent of this program's folder.
QString fixtureSql(int version)
{
    const QString relative = QStringLiteral("../tests/fixtures/database/v%1.sql").arg(version);
    const QString source = QStringLiteral(__FILE__);
    const QString buildDir = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).dir().filePath(
        QStringLiteral(".."));
    for (const QString& base : {QFileInfo(source).dir().path(), QDir(buildDir).filePath(QFileInfo(source).path()),
                                QDir(buildDir).filePath(QStringLiteral("../../") + QFileInfo(source).path())}) {
        QFile f(QDir(base).filePath(relative));
        if (f.open(QIODevice::ReadOnly))
            return QString::fromUtf8(f.readAll());
    }
    return {};
}

void openAndMigrate(benchmark::State& state, int fixtureVersion)
{
    QTemporaryDir dir;
    const QString sql = fixtureVersion > 0 ? fixtureSql(fixtureVersion) : QString();
    if (fixtureVersion > 0 && sql.isEmpty()) {
        state.SkipWithError("fixture not found");
        return;
    }
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = dir.filePath(QStringLiteral("bench%1.db").arg(n++));
        if (!sql.isEmpty()) {
            SqliteConnection seed;
            seed.open(path);
            seed.executeScript(sql);
        }
        state.ResumeTiming();
        SqliteConnection c;
        c.open(path);
        SchemaMigrator(c).migrate();
        benchmark::DoNotOptimize(c.userVersion());
    }
}

void BM_OpenNewFile(benchmark::State& state) { openAndMigrate(state, 0); }
void BM_OpenAndUpgradeFromVersion1(benchmark::State& state) { openAndMigrate(state, 1); }
void BM_OpenCurrentFile(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("current.db"));
    {
        SqliteConnection c;
        c.open(path);
        SchemaMigrator(c).migrate();
    }
    for (auto _ : state) {
        SqliteConnection c;
        c.open(path);
        SchemaMigrator(c).migrate();
    }
}

} // namespace

BENCHMARK(BM_OpenNewFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenAndUpgradeFromVersion1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCurrentFile)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
