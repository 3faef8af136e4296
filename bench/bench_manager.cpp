// The download manager over 1,000, 10,000 and 100,000 downloads, offscreen: a filter change (the
// list filtered and sorted again, the region derived, the list fed the new shown list and painted)
// and a progress tick of one running download (which reaches its row by id and never the region),
// beside a bare QListView whose model is reset with the same rows' titles. The filter-and-sort
// alone runs on shared records and a key array, beside the same pass copying whole records.
#include "features/downloads/domain/services/download_progress_registry.h"
#include "features/downloads/domain/rules/download_list_filter.h"
#include "features/home/presentation/download_manager/download_manager_panel.h"
#include "features/home/presentation/list/downloads_list.h"

#include "wall_time_fits.h"

#include <QApplication>
#include <QListView>
#include <QStringListModel>

#include <benchmark/benchmark.h>

namespace {

constexpr int kRows = 100000;

// The first n of the queue's records, shared one by one as the holder publishes them.
tarvo::DownloadList downloads(int n = 10000)
{
    static const tarvo::DownloadList list = [] {
        tarvo::DownloadList out;
        out.reserve(kRows);
        const tarvo::DownloadStatus statuses[] = {tarvo::DownloadStatus::completed, tarvo::DownloadStatus::downloading,
                                                  tarvo::DownloadStatus::paused, tarvo::DownloadStatus::failed};
        const QString platforms[] = {QStringLiteral("youtube"), QStringLiteral("tiktok"), QStringLiteral("vimeo")};
        const QDateTime now = QDateTime::currentDateTime();
        for (int i = 0; i < kRows; ++i) {
            tarvo::DownloadEntity d = tarvo::DownloadEntity::create(i + 1, QStringLiteral("https://site.test/%1").arg(i),
                                                                    QStringLiteral("video%1.mp4").arg(i), QStringLiteral("/media"),
                                                                    statuses[i % 4], platforms[i % 3], now.addSecs(-i * 60), now);
            d.title = QStringLiteral("A fairly long video title number %1").arg(i);
            d.totalBytes = 50'000'000;
            d.downloadedBytes = (i * 7919) % 50'000'000;
            out << d;
        }
        return out;
    }();
    if (n >= list.size())
        return list;
    tarvo::DownloadList first;
    first.reserve(n);
    for (int i = 0; i < n; ++i)
        first.append(list.record(i));
    return first;
}

struct Manager {
    tarvo::DownloadList all;
    tarvo::DownloadCreationKeys keys;
    tarvo::DownloadProgressRegistry registry;
    tarvo::DownloadsList* rows = new tarvo::DownloadsList();
    tarvo::DownloadManagerPanel panel{tarvo::DownloadManagerLayout::standard, {}, rows, nullptr};
    tarvo::FilterState filter;
    explicit Manager(int n = 10000) : all(downloads(n))
    {
        rows->setProgressRegistry(&registry);
        panel.resize(1200, 800);
        apply();
        panel.show();
        QApplication::processEvents();
    }
    void apply()
    {
        tarvo::DownloadManagerInputs in;
        in.filter = filter;
        in.downloads = all;
        keys.update(all);
        in.filteredDownloads = tarvo::DownloadListFilter::filterAndSortRecords(all, filter, {}, nullptr, QDateTime::currentDateTime(), &keys);
        panel.setInputs(in, {});
    }
};

// Failed only, then everything again: each change derives the region and feeds the list anew.
void BM_ManagerFilterChange(benchmark::State& state)
{
    Manager m(int(state.range(0)));
    bool failedOnly = false;
    for (auto _ : state) {
        failedOnly = !failedOnly;
        m.filter.statusFilters = failedOnly ? QSet<tarvo::DownloadStatus>{tarvo::DownloadStatus::failed} : QSet<tarvo::DownloadStatus>{};
        m.apply();
        m.rows->view()->viewport()->repaint();
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ManagerFilterChange)->Arg(1000)->Arg(10000)->Arg(100000)->UseRealTime()->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

// The filter-and-sort alone, newest first, failed only and everything in turn: on shared records
// and a key array, as the manager runs it (the creation keys kept from the pass before).
void BM_FilterAndSortOnKeys(benchmark::State& state)
{
    const tarvo::DownloadList all = downloads(int(state.range(0)));
    tarvo::DownloadCreationKeys keys;
    keys.update(all);
    tarvo::FilterState filter;
    bool failedOnly = false;
    for (auto _ : state) {
        failedOnly = !failedOnly;
        filter.statusFilters = failedOnly ? QSet<tarvo::DownloadStatus>{tarvo::DownloadStatus::failed} : QSet<tarvo::DownloadStatus>{};
        benchmark::DoNotOptimize(tarvo::DownloadListFilter::filterAndSortRecords(all, filter, {}, nullptr, QDateTime::currentDateTime(), &keys));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_FilterAndSortOnKeys)->Arg(1000)->Arg(10000)->Arg(100000)->UseRealTime()->Complexity(benchmark::oNLogN)->Unit(benchmark::kMillisecond);

// The same pass handing back copies of the whole records, as a list that owns its own.
void BM_FilterAndSortWholeRecords(benchmark::State& state)
{
    const tarvo::DownloadList all = downloads(int(state.range(0)));
    tarvo::FilterState filter;
    bool failedOnly = false;
    for (auto _ : state) {
        failedOnly = !failedOnly;
        filter.statusFilters = failedOnly ? QSet<tarvo::DownloadStatus>{tarvo::DownloadStatus::failed} : QSet<tarvo::DownloadStatus>{};
        benchmark::DoNotOptimize(tarvo::DownloadListFilter::filterAndSort(all, filter, {}, nullptr));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_FilterAndSortWholeRecords)->Arg(1000)->Arg(10000)->Arg(100000)->UseRealTime()->Complexity(benchmark::oNLogN)->Unit(benchmark::kMillisecond);

// One running download moves its bytes: its row repaints; the region is not derived again.
void BM_ManagerProgressTick(benchmark::State& state)
{
    Manager m;
    qint64 bytes = 0;
    for (auto _ : state) {
        bytes += 1000;
        m.registry.recordLiveProgress(2, bytes, 50'000'000, 1000);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_ManagerProgressTick)->Unit(benchmark::kMillisecond);

// The plain tool: a QListView over the same titles, its model reset with the other half each time.
void BM_BareListViewReset(benchmark::State& state)
{
    QStringList all;
    const tarvo::DownloadList records = downloads(int(state.range(0)));
    QStringList failed;
    for (const tarvo::DownloadEntity& d : records) {
        all << d.title.value_or(QString());
        if (d.status == tarvo::DownloadStatus::failed)
            failed << d.title.value_or(QString());
    }
    QStringListModel model;
    QListView view;
    view.resize(1200, 800);
    view.setUniformItemSizes(true);
    view.setModel(&model);
    model.setStringList(all);
    view.show();
    QApplication::processEvents();
    bool failedOnly = false;
    for (auto _ : state) {
        failedOnly = !failedOnly;
        model.setStringList(failedOnly ? failed : all);
        view.viewport()->repaint();
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_BareListViewReset)->Arg(1000)->Arg(10000)->Arg(100000)->UseRealTime()->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    tarvo::bench::runWithWallTimeFits();
    benchmark::Shutdown();
    return 0;
}
