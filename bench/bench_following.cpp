// Followed channels over 200 sources of 500 items each: one scan's reconciliation of a 100-entry
// listing (ten uploads new each time) into a 500-item source, and the feed at its limit of 500
// through the watched query as the workspace reads it; beside them the plain baselines, a bare
// SELECT of the same rows and one hop to the database worker doing nothing.
#include "core/database/app_database.h"
#include "core/database/schema_migrator.h"
#include "core/database/sqlite_connection.h"
#include "features/youtube_channel/data/channel_subscription_local_data_source.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <optional>

using namespace tarvo;
using namespace tarvo::db;

namespace {

// 200 sources of 500 items make 100,000 rows.
constexpr int kSources = 200;
constexpr int kItemsPerSource = 500;

// Seeds the file at the first call and returns the same path afterwards. The benchmarks share this
// one file, so rows that one of them adds are there for those that run later.
const QString& seededFollowingFile()
{
    // Static like the path, so the folder lasts until the process exits. A local one would delete
    // the database as soon as the seeding returned.
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("following.db"));
        SqliteConnection c;
        c.open(file);
        SchemaMigrator(c).migrate();
        // One transaction for both inserts: a single commit, and either both tables are filled or
        // neither is.
        Transaction::run(c, [&] {
            // Counts from 1 to 200. The items below refer to their subscription by number, so they
            // depend on these rows getting the ids 1 to 200 in the fresh table.
            c.execute(QStringLiteral(
                          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                          "INSERT INTO subscribed_channels (channel_id, channel_name, webpage_url, subscribed_at) "
                          "SELECT 'UC' || i, 'Channel ' || i, 'https://www.youtube.com/@c' || i, i FROM n"),
                      {qint64(kSources)});
            // i runs from 0 to 99,999 and the division drops the remainder: items 0 to 499 go to
            // subscription 1, item 500 to subscription 2, item 99,999 to subscription 200. Dates
            // rise with i, so the newest 500 seeded rows all belong to subscription 200. Items 0,
            // 7, 14 and so on are unread.
            c.execute(QStringLiteral(
                          "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ? - 1) "
                          "INSERT INTO subscription_discovered_items (subscription_id, remote_media_id, source_url, "
                          "title, published_at, discovered_at, read_state) "
                          "SELECT 1 + i / ?, 'm' || i, 'https://www.youtube.com/watch?v=m' || i, 'Upload ' || i, "
                          "1700000000 + i, 1700000000 + i, CASE WHEN i % 7 = 0 THEN 'unread' ELSE 'seen' END FROM n"),
                      {qint64(kSources * kItemsPerSource), qint64(kItemsPerSource)});
        });
        // Run after the inserts, so that the query planner's statistics describe the full tables
        // and not empty ones.
        c.executeScript(QStringLiteral("ANALYZE"));
        return file;
    }();
    return path;
}

// Blocks until the task has its value, while the event loop keeps delivering what the task waits
// for. The lambda's references to value and loop hold because this function does not return before
// the value is set.
template <class T>
T followingRun(QCoro::Task<T> task)
{
    std::optional<T> value;
    QEventLoop loop;
    auto body = [&]() -> QCoro::Task<> {
        value = co_await task;
        loop.quit();
    };
    QCoro::Task<> running = body();
    // A QCoro task starts at once and may be done already. Its quit() then came before exec() and
    // had no effect, so entering the loop would wait forever.
    if (!value)
        loop.exec();
    return *value;
}

void BM_ScanOf100EntriesInto500ItemSource(benchmark::State& state)
{
    AppDatabase database(AppDatabase::Options{.path = seededFollowingFile()});
    ChannelSubscriptionLocalDataSource local(database);
    qint64 round = 0;
    for (auto _ : state) {
        ++round;
        ChannelSubscriptionLocalDataSource::Discovery discovery;
        // Ten fresh uploads, then ninety the source already holds.
        for (int i = 0; i < 100; ++i) {
            // Round 1 gives r1-0 to r1-9, then m10 to m99. Those ninety lie within the first 500
            // seeded items, so they belong to subscription 1, which is channel UC1, the source
            // named below.
            const QString id = i < 10 ? QStringLiteral("r%1-%2").arg(round).arg(i) : QStringLiteral("m%1").arg(i);
            discovery.candidates << SubscriptionDiscoveryCandidate{
                .remoteMediaId = id,
                .sourceUrl = QStringLiteral("https://www.youtube.com/watch?v=") + id,
                .title = QStringLiteral("Upload ") + id,
                .publishedAt = QDateTime::fromSecsSinceEpoch(1800000000 + round * 100 + i, Qt::UTC),
                .isNew = i < 10};
        }
        discovery.sourceId = QStringLiteral("UC1");
        discovery.now = QDateTime::currentDateTimeUtc();
        discovery.latestVideoId = discovery.candidates.first().remoteMediaId;
        benchmark::DoNotOptimize(followingRun(local.reconcileDiscovery(discovery)).size());
    }
}

void BM_FeedAtLimit500Over200Sources(benchmark::State& state)
{
    AppDatabase database(AppDatabase::Options{.path = seededFollowingFile()});
    ChannelSubscriptionLocalDataSource local(database);
    for (auto _ : state) {
        // A new watch for each iteration, so the time covers setting it up and its first result,
        // not a later update.
        std::unique_ptr<SubscriptionWatch> watch = local.watchFeed(500);
        QEventLoop loop;
        qsizetype rows = 0;
        // Connected before start() so that the first result can't be missed. There is no check
        // before exec() as in followingRun, so the signal has to be delivered after start() has
        // returned. The loop is the connection's context and is destroyed before the watch, which
        // ends the connection first.
        QObject::connect(watch.get(), &SubscriptionWatch::changed, &loop, [&](const QVariant& value) {
            rows = qvariant_cast<QList<tarvo::SubscriptionDiscoveredItem>>(value).size();
            loop.quit();
        });
        watch->start();
        loop.exec();
        benchmark::DoNotOptimize(rows);
    }
}

// Baseline: the feed's 500 rows fetched bare, in the feed's order.
void BM_BareSelectOf500FeedRows(benchmark::State& state)
{
    SqliteConnection c;
    c.open(seededFollowingFile());
    // The first sort key is 0 for dated rows and 1 for undated ones, which puts the undated last.
    for (auto _ : state)
        benchmark::DoNotOptimize(c.select(QStringLiteral("SELECT * FROM subscription_discovered_items ORDER BY "
                                                         "published_at IS NULL, published_at DESC, discovered_at DESC "
                                                         "LIMIT 500"))
                                     .size());
}

// Baseline: the scanned source's rows fetched bare.
void BM_BareSelectOfOneSourcesRows(benchmark::State& state)
{
    // The connection is opened outside the loop, so only the query is timed. Subscription 1 is the
    // source that the scan writes to.
    SqliteConnection c;
    c.open(seededFollowingFile());
    for (auto _ : state)
        benchmark::DoNotOptimize(
            c.select(QStringLiteral("SELECT * FROM subscription_discovered_items WHERE subscription_id = 1")).size());
}

// Baseline: one job to the database worker and back, doing nothing.
void BM_FollowingWorkerHop(benchmark::State& state)
{
    AppDatabase database(AppDatabase::Options{.path = seededFollowingFile()});
    for (auto _ : state) {
        // The job does no SQL, so the time is that of queueing, waking the worker and waking this
        // thread again. It is the floor under the two benchmarks that go through AppDatabase.
        QFuture<int> hop = database.run<int>([](SqliteConnection&) { return 1; });
        hop.waitForFinished();
    }
}

// No iteration count is fixed, so the library picks one and may call a function several times. Its
// setup then runs again, but the seeding does not.
BENCHMARK(BM_ScanOf100EntriesInto500ItemSource)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FeedAtLimit500Over200Sources)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSelectOf500FeedRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSelectOfOneSourcesRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FollowingWorkerHop)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Must exist before the benchmarks run, since their event loops and queued signals need it.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
