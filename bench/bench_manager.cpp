// The download manager over 10,000 downloads, offscreen: a filter change (the region derived
// again, the list fed the new shown list and painted) and a progress tick of one running download
// (which reaches its row by id and never the region), beside a bare QListView whose model is reset
// with the same rows' titles.
#include "features/downloads/domain/services/download_progress_registry.h"
#include "features/downloads/domain/services/download_list_filter.h"
#include "features/home/presentation/home/download_manager_panel.h"
#include "features/home/presentation/list/downloads_list.h"

#include <QApplication>
#include <QListView>
#include <QStringListModel>

#include <benchmark/benchmark.h>

namespace {

constexpr int kRows = 10000;

const QList<tarvo::DownloadEntity>& downloads()
{
    static const QList<tarvo::DownloadEntity> list = [] {
        QList<tarvo::DownloadEntity> out;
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
    return list;
}

struct Manager {
    tarvo::DownloadProgressRegistry registry;
    tarvo::DownloadsList* rows = new tarvo::DownloadsList();
    tarvo::DownloadManagerPanel panel{tarvo::DownloadManagerLayout::standard, {}, rows, nullptr};
    tarvo::FilterState filter;
    Manager()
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
        in.downloads = downloads();
        in.filteredDownloads = tarvo::DownloadListFilter::filterAndSort(downloads(), filter, {}, nullptr);
        panel.setInputs(in, {});
    }
};

// Failed only, then everything again: each change derives the region and feeds the list anew.
void BM_ManagerFilterChange(benchmark::State& state)
{
    Manager m;
    bool failedOnly = false;
    for (auto _ : state) {
        failedOnly = !failedOnly;
        m.filter.statusFilters = failedOnly ? QSet<tarvo::DownloadStatus>{tarvo::DownloadStatus::failed} : QSet<tarvo::DownloadStatus>{};
        m.apply();
        m.rows->view()->viewport()->repaint();
    }
}
BENCHMARK(BM_ManagerFilterChange)->Unit(benchmark::kMillisecond);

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
    QStringList failed;
    for (const tarvo::DownloadEntity& d : downloads()) {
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
}
BENCHMARK(BM_BareListViewReset)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
