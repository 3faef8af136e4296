// The download list's derived values over 10,000 and 100,000 downloads: the filtered and sorted
// list for a few filter choices, the counts per tab, and the playlist library. Beside them, a plain
// std::sort of the same list by creation time: the floor that any sorted list pays.
#include "core/l10n/localization.h"
#include "features/downloads/domain/rules/download_list_filter.h"
#include "features/downloads/domain/rules/playlist_library.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace tarvo;

namespace {

// Every field is computed from the index, so two runs with the same count measure the same list.
QList<DownloadEntity> makeDownloads(int count)
{
    // Five extensions against four platforms share no common factor, so every pairing turns up
    // within 20 rows. Failed rows fall on multiples of ten and are therefore all mp4.
    static const QStringList extensions{QStringLiteral("mp4"), QStringLiteral("mp3"), QStringLiteral("jpg"), QStringLiteral("mkv"),
                                        QStringLiteral("html")};
    static const QStringList platforms{QStringLiteral("youtube"), QStringLiteral("tiktok"), QStringLiteral("vimeo"), QStringLiteral("unknown")};
    const QDateTime base(QDate(2026, 1, 1), QTime(0, 0));
    QList<DownloadEntity> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        // A shuffled creation order, so that sorting has work to do.
        const qint64 minute = (qint64(i) * 7919) % count;
        // 7919 is prime and divides neither count in use, so no two rows share a creation minute:
        // with 10,000 rows, index 2 gives 15838 % 10000 = 5838.
        DownloadEntity d = DownloadEntity::create(i + 1, QStringLiteral("https://v.test/watch?v=%1").arg(i),
                                                  QStringLiteral("clip%1.%2").arg(i).arg(extensions.at(i % 5)), QStringLiteral("/media"),
                                                  i % 10 == 0 ? DownloadStatus::failed : DownloadStatus::completed, platforms.at(i % 4),
                                                  base.addSecs(minute * 60), base.addSecs(minute * 60));
        // The widening to qint64 matters here: from index 20,506 on, the product no longer fits a
        // 32-bit int.
        d.title = QStringLiteral("Title %1").arg((qint64(i) * 104729) % count);
        d.totalBytes = (qint64(i) * 6151) % 1000000;
        d.uploader = QStringLiteral("Uploader %1").arg(i % 97);
        // Multiples of 50 share ten ids, yt_PL0 to yt_PL450. The next test runs second and wins
        // where both hold: index 350 ends up in batch_50, not yt_PL350.
        if (i % 50 == 0)
            d.playlistId = QStringLiteral("yt_PL%1").arg(i % 500);
        if (i % 70 == 0)
            d.playlistId = QStringLiteral("batch_%1").arg(i % 300);
        // Set on rows without a playlist too, and not unique within one: rows 50 and 2050 are both
        // in yt_PL50 with index 10.
        d.playlistIndex = i % 40;
        list << d;
    }
    return list;
}

// Builds the list for a count on first request and keeps it for later calls. Callers fetch it
// before their timed loop, so building is not measured. The map has no lock and relies on
// benchmarks running on one thread.
const QList<DownloadEntity>& downloads(int count)
{
    static QMap<int, QList<DownloadEntity>> made;
    if (!made.contains(count))
        made.insert(count, makeDownloads(count));
    return made[count];
}

void BM_PlainStdSortByCreation(benchmark::State& state)
{
    const QList<DownloadEntity>& list = downloads(int(state.range(0)));
    for (auto _ : state) {
        QList<DownloadEntity> copy = list;
        // The assignment above only shares the data; the first begin() detaches it. Each iteration
        // thus pays for a full copy as well as the sort, and the cached list keeps its shuffled
        // order.
        std::sort(copy.begin(), copy.end(), [](const DownloadEntity& a, const DownloadEntity& b) { return a.createdAt > b.createdAt; });
        benchmark::DoNotOptimize(copy);
    }
}

void filtered(benchmark::State& state, const FilterState& filter)
{
    const QList<DownloadEntity>& list = downloads(int(state.range(0)));
    // A fixed time keeps results independent of the day of the run. It lies after the newest row,
    // which for 100,000 downloads is in March 2026.
    const QDateTime now(QDate(2026, 6, 1), QTime(12, 0));
    for (auto _ : state) {
        QList<DownloadEntity> result = DownloadListFilter::filterAndSort(list, filter, {}, nullptr, now);
        benchmark::DoNotOptimize(result);
    }
}

// Times whatever tab and order a default FilterState holds, so changing those defaults changes
// this figure.
void BM_FilterAllNewestFirst(benchmark::State& state) { filtered(state, FilterState{}); }

void BM_FilterVideoTabByName(benchmark::State& state)
{
    FilterState filter;
    filter.selectedTab = FilterTab::video;
    filter.sortOption = SortOption::nameAZ;
    filtered(state, filter);
}

void BM_FilterSearchAndStatusBySize(benchmark::State& state)
{
    FilterState filter;
    // Ignoring case, this text begins the names of uploaders 4 and 40 to 49, 11 of the 97.
    filter.searchQuery = QStringLiteral("uploader 4");
    filter.statusFilters = {DownloadStatus::completed};
    filter.sortOption = SortOption::sizeLargest;
    filtered(state, filter);
}

void BM_CountsPerTab(benchmark::State& state)
{
    const QList<DownloadEntity>& list = downloads(int(state.range(0)));
    for (auto _ : state) {
        auto counts = DownloadListFilter::downloadCounts(list, {}, {}, std::nullopt);
        benchmark::DoNotOptimize(counts);
    }
}

void BM_PlaylistLibrary(benchmark::State& state)
{
    const QList<DownloadEntity>& list = downloads(int(state.range(0)));
    QList<UserPlaylistMembership> memberships;
    for (int i = 0; i < list.size(); i += 100)
        memberships << UserPlaylistMembership{list.at(i).id, QStringLiteral("user_%1").arg(i % 20), QStringLiteral("Mine"), i};
    for (auto _ : state) {
        auto items = PlaylistLibrary::build(std::nullopt, list, memberships, {});
        benchmark::DoNotOptimize(items);
    }
}

} // namespace

// Each Arg becomes state.range(0), the list size for that run.
BENCHMARK(BM_PlainStdSortByCreation)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterAllNewestFirst)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterVideoTabByName)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterSearchAndStatusBySize)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountsPerTab)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaylistLibrary)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Loaded ahead of the runs, so that reading the texts stays out of the timings.
    Localization::instance().load(QStringLiteral("en"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
