// The support screen's failure groups over a queue of 10,000 downloads with 2,000 failures,
// beside a plain sort of the same list by time.
#include "features/support/domain/entities/support_failures.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace tarvo;

namespace {

// Builds the same list on every call, so both benchmarks work on identical input. Every fifth
// entry fails, and the failures' codes, platforms and titles repeat together every 700 entries:
// entries 5, 705 and 1405 are each loginRequired on tiktok, titled "Video 5".
QList<DownloadEntity> benchDownloads()
{
    static const char* const codes[] = {"networkTimeout", "loginRequired", "diskFull", "rateLimited", "unknown"};
    static const char* const platforms[] = {"youtube", "tiktok", "vimeo", "instagram"};
    const QDateTime start(QDate(2026, 1, 1), QTime(0, 0));
    QList<DownloadEntity> downloads;
    downloads.reserve(10000);
    for (int i = 0; i < 10000; ++i) {
        const bool failed = i % 5 == 0;
        // 7919 shares no factor with 100000, so all 10,000 offsets differ and come out of order:
        // entry 1 lies 7,919 s after the start, entry 13 only 2,947 s (102,947 % 100,000). The
        // largest product, about 79 million, still fits an int.
        DownloadEntity d = DownloadEntity::create(i + 1, QStringLiteral("https://site.test/v/%1").arg(i),
                                                  QStringLiteral("clip %1.mp4").arg(i), QStringLiteral("/tmp"),
                                                  failed ? DownloadStatus::failed : DownloadStatus::completed,
                                                  QLatin1String(platforms[i % 4]), start, start.addSecs((i * 7919) % 100000));
        if (failed)
            d.errorMessage = QLatin1String(codes[(i / 5) % 5]) + QStringLiteral(":detail %1").arg(i);
        // Titles repeat, so groups gather several attempts.
        d.title = QStringLiteral("Video %1").arg(i % 700);
        downloads << d;
    }
    return downloads;
}

void BM_PlainSortByTime(benchmark::State& state)
{
    const QList<DownloadEntity> downloads = benchDownloads();
    for (auto _ : state) {
        // The copy shares its data until the non-const begin() detaches it, so the timing includes
        // one full copy and each pass starts from the unsorted order.
        QList<DownloadEntity> sorted = downloads;
        std::sort(sorted.begin(), sorted.end(), [](const DownloadEntity& a, const DownloadEntity& b) { return a.updatedAt > b.updatedAt; });
        benchmark::DoNotOptimize(sorted.data());
    }
}

void BM_RecentFailureGroups(benchmark::State& state)
{
    const QList<DownloadEntity> downloads = benchDownloads();
    const QList<qint64> dismissed{5, 10, 15, 20};
    qsizetype groups = 0;
    for (auto _ : state) {
        const QList<FailureGroup> grouped = groupRecentFailures(downloads, dismissed);
        groups = grouped.size();
        benchmark::DoNotOptimize(grouped.data());
    }
    // Shows the group count of the last pass, beside the times.
    state.counters["groups"] = static_cast<double>(groups);
}

} // namespace

BENCHMARK(BM_PlainSortByTime)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecentFailureGroups)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
