// The download list over 10,000 rows, offscreen, beside a bare QListView of the same titles with
// Qt's default delegate: a model reset, a progress tick of 50 rows, and a scrolled frame (one
// viewport of new rows painted). The goal is a frame under 16 ms, and a tick that costs by the
// rows it changed, not by the list.
#include "features/downloads/domain/services/download_progress_registry.h"
#include "features/home/presentation/list/downloads_list.h"
#include "features/home/presentation/list/downloads_list_model.h"

#include <QApplication>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>

#include <benchmark/benchmark.h>

namespace {

constexpr int kRows = 10000;
constexpr int kTicked = 50;

QList<tarvo::DownloadEntity> downloads()
{
    static const QList<tarvo::DownloadEntity> list = [] {
        QList<tarvo::DownloadEntity> out;
        out.reserve(kRows);
        const tarvo::DownloadStatus statuses[] = {tarvo::DownloadStatus::completed, tarvo::DownloadStatus::downloading,
                                                  tarvo::DownloadStatus::paused, tarvo::DownloadStatus::failed,
                                                  tarvo::DownloadStatus::queued};
        for (int i = 0; i < kRows; ++i) {
            tarvo::DownloadEntity d;
            d.id = i + 1;
            d.title = QStringLiteral("A fairly long video title number %1 with some words").arg(i);
            d.filename = QStringLiteral("video%1.mp4").arg(i);
            d.savePath = QStringLiteral("/media");
            d.status = statuses[i % 5];
            d.totalBytes = 50'000'000;
            d.downloadedBytes = (i * 7919) % 50'000'000;
            d.qualityLabel = QStringLiteral("1080p");
            d.duration = 95 + i % 600;
            d.url = QStringLiteral("https://site.test/watch/%1").arg(i);
            out.append(d);
        }
        return out;
    }();
    return list;
}

QStringList titles()
{
    QStringList out;
    for (const tarvo::DownloadEntity& d : downloads())
        out.append(d.title.value_or(QString()));
    return out;
}

struct Painted {
    tarvo::DownloadProgressRegistry registry;
    tarvo::DownloadsList list;
    Painted()
    {
        list.resize(1100, 800);
        list.setProgressRegistry(&registry);
        list.setDownloads(downloads());
        list.show();
        QApplication::processEvents();
    }
    QListView* view() const { return list.view(); }
};

struct Bare {
    QStringListModel model;
    QListView view;
    Bare()
    {
        view.resize(1100, 800);
        view.setUniformItemSizes(true);
        view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        model.setStringList(titles());
        view.setModel(&model);
        view.show();
        QApplication::processEvents();
    }
};

// A viewport of new rows each time: the offset moves by a page and wraps.
void scrolledFrame(benchmark::State& state, QListView* view)
{
    QScrollBar* bar = view->verticalScrollBar();
    const int page = view->viewport()->height();
    int offset = 0;
    for (auto _ : state) {
        offset = (offset + page) % std::max(1, bar->maximum());
        bar->setValue(offset);
        view->viewport()->repaint();
    }
    state.counters["rows_per_frame"] = static_cast<double>(page) / std::max(1, view->sizeHintForRow(0));
}

void BM_PaintedScrolledFrame(benchmark::State& state)
{
    Painted painted;
    scrolledFrame(state, painted.view());
}
BENCHMARK(BM_PaintedScrolledFrame)->Unit(benchmark::kMillisecond);

void BM_BareScrolledFrame(benchmark::State& state)
{
    Bare bare;
    scrolledFrame(state, &bare.view);
}
BENCHMARK(BM_BareScrolledFrame)->Unit(benchmark::kMillisecond);

void BM_PaintedReset(benchmark::State& state)
{
    Painted painted;
    const tarvo::DownloadList a(downloads());
    tarvo::DownloadList b;
    for (qsizetype i = a.size() - 1; i >= 0; --i)
        b.append(a.record(i));
    bool flip = false;
    for (auto _ : state) {
        // A different order each time, so every set is a reset.
        painted.list.setDownloads((flip = !flip) ? b : a);
        painted.view()->viewport()->repaint();
    }
}
BENCHMARK(BM_PaintedReset)->Unit(benchmark::kMillisecond);

void BM_BareReset(benchmark::State& state)
{
    Bare bare;
    QStringList a = titles();
    QStringList b = a;
    std::reverse(b.begin(), b.end());
    bool flip = false;
    for (auto _ : state) {
        bare.model.setStringList((flip = !flip) ? b : a);
        bare.view.viewport()->repaint();
    }
}
BENCHMARK(BM_BareReset)->Unit(benchmark::kMillisecond);

// A change of a few rows, as a finished download leaving a filtered list and a new one arriving:
// three rows leave, two enter and one moves to the top, and back again.
void BM_PaintedFewRowsChange(benchmark::State& state)
{
    Painted painted;
    // Shared records, as the manager feeds the list: the rows that stay are the same records.
    const tarvo::DownloadList a(downloads());
    QList<tarvo::DownloadList::Record> changed;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (i != 10 && i != 4000 && i != 7000)
            changed.append(a.record(i));
    changed.move(500, 0);
    tarvo::DownloadEntity arrived = a.first();
    arrived.id = kRows + 1;
    changed.insert(3, std::make_shared<const tarvo::DownloadEntity>(arrived));
    arrived.id = kRows + 2;
    changed.insert(9000, std::make_shared<const tarvo::DownloadEntity>(arrived));
    tarvo::DownloadList b;
    for (const tarvo::DownloadList::Record& r : changed)
        b.append(r);
    bool flip = false;
    for (auto _ : state) {
        painted.list.setDownloads((flip = !flip) ? b : a);
        painted.view()->viewport()->repaint();
    }
}
BENCHMARK(BM_PaintedFewRowsChange)->Unit(benchmark::kMillisecond);

// 50 shown rows move their bytes; the list repaints them and nothing else.
void BM_PaintedTick50(benchmark::State& state)
{
    Painted painted;
    qint64 bytes = 0;
    for (auto _ : state) {
        bytes += 1000;
        for (int id = 1; id <= kTicked; ++id)
            painted.registry.recordLiveProgress(id, bytes, 50'000'000, 1000);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_PaintedTick50)->Unit(benchmark::kMillisecond);

void BM_BareTick50(benchmark::State& state)
{
    Bare bare;
    int tick = 0;
    for (auto _ : state) {
        ++tick;
        for (int row = 0; row < kTicked; ++row)
            bare.model.setData(bare.model.index(row), QStringLiteral("tick %1").arg(tick));
        QApplication::processEvents();
    }
}
BENCHMARK(BM_BareTick50)->Unit(benchmark::kMillisecond);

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
