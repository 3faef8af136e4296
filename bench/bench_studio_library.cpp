// One converting job's progress tick among 1,000 jobs in the studio's job library, offscreen:
// the tabs' counts, the search and grouping walked again, the row told and repainted; the same
// tick in the output section, whose newest tile holds the job; beside them a bare QListView whose
// model tells the same one row changed, repainted the same way. The goal is a tick that costs by
// the rows it changed, not by the list.
#include "features/converter/presentation/studio_screen/studio_library_view.h"
#include "features/converter/presentation/studio_screen/studio_output_section.h"

#include "core/l10n/localization.h"

#include <QApplication>
#include <QListView>
#include <QStringListModel>

#include <benchmark/benchmark.h>

namespace {

constexpr int kJobs = 1000;
constexpr int kTicked = 3;

QList<tarvo::ConversionJob> benchJobs()
{
    QList<tarvo::ConversionJob> jobs;
    const QDateTime now = QDateTime::currentDateTime();
    const tarvo::ConversionStatus statuses[] = {tarvo::ConversionStatus::completed, tarvo::ConversionStatus::failed,
                                                tarvo::ConversionStatus::converting, tarvo::ConversionStatus::cancelled};
    for (int i = 0; i < kJobs; ++i) {
        tarvo::ConversionJob job;
        job.id = QStringLiteral("job-%1").arg(i);
        job.inputFilename = QStringLiteral("holiday clip %1.mkv").arg(i);
        job.outputFilename = QStringLiteral("holiday clip %1.mp4").arg(i);
        job.outputPath = QStringLiteral("/media/") + job.outputFilename;
        job.status = statuses[i % 4];
        job.inputSize = 40'000'000 + i;
        job.outputSize = 12'000'000 + i;
        job.presetName = i % 3 ? QStringLiteral("Compress") : QStringLiteral("Convert");
        job.createdAt = now.addSecs(-60 * i);
        jobs << job;
    }
    jobs[kTicked].status = tarvo::ConversionStatus::converting;
    return jobs;
}

void libraryTick(benchmark::State& state, bool paint)
{
    // Two lists made beforehand, one job's progress apart, so that the loop measures the library
    // and not the copy that the queue makes of its list on each tick.
    const QList<tarvo::ConversionJob> before = benchJobs();
    QList<tarvo::ConversionJob> after = before;
    after[kTicked].progress = 0.5;
    const QList<tarvo::ConversionJob>* shown = &before;
    tarvo::StudioLibraryView::Options options;
    options.jobs = [&shown] { return *shown; };
    tarvo::StudioLibraryView view(std::move(options));
    view.resize(1000, 800);
    view.show();
    QApplication::processEvents();
    const int resets = view.model()->resets();
    for (auto _ : state) {
        shown = shown == &before ? &after : &before;
        view.showAnew();
        if (paint)
            view.list()->viewport()->repaint();
    }
    if (view.model()->resets() != resets)
        state.SkipWithError("a tick laid the rows out anew");
}

void BM_LibraryProgressTick(benchmark::State& state)
{
    libraryTick(state, true);
}
BENCHMARK(BM_LibraryProgressTick)->Unit(benchmark::kMicrosecond);

// The tick without its repaint: what the 1,000 jobs cost to walk again.
void BM_LibraryProgressTickUnpainted(benchmark::State& state)
{
    libraryTick(state, false);
}
BENCHMARK(BM_LibraryProgressTickUnpainted)->Unit(benchmark::kMicrosecond);

// The output section shows the newest jobs: the ticked job is made the newest, so its tile is on
// screen and its line is rewritten.
void BM_OutputSectionProgressTick(benchmark::State& state)
{
    QList<tarvo::ConversionJob> before = benchJobs();
    before.move(kTicked, before.size() - 1);
    QList<tarvo::ConversionJob> after = before;
    after.last().progress = 0.5;
    const QList<tarvo::ConversionJob>* shown = &before;
    tarvo::StudioOutputSection section([&shown] { return *shown; }, {});
    section.resize(660, 600);
    section.show();
    QApplication::processEvents();
    const int resets = section.resets();
    for (auto _ : state) {
        shown = shown == &before ? &after : &before;
        section.showAnew();
        section.repaint();
    }
    if (section.resets() != resets)
        state.SkipWithError("a tick laid the tiles out anew");
}
BENCHMARK(BM_OutputSectionProgressTick)->Unit(benchmark::kMicrosecond);

void BM_BareListRowChanged(benchmark::State& state)
{
    QStringList rows;
    for (const tarvo::ConversionJob& job : benchJobs())
        rows << job.outputFilename;
    QStringListModel model(rows);
    QListView view;
    view.resize(1000, 800);
    view.setModel(&model);
    view.show();
    QApplication::processEvents();
    int step = 0;
    const QModelIndex ticked = model.index(kTicked);
    for (auto _ : state) {
        model.setData(ticked, QStringLiteral("holiday clip %1").arg(++step % 1000));
        view.viewport()->repaint();
    }
}
BENCHMARK(BM_BareListRowChanged)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    tarvo::Localization::instance().load(QStringLiteral("en"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
