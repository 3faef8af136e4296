// One typed character in the line editor of a 5,000-line subtitle track: the workspace publishes
// its new state and the editor's table updates that one row. Beside it, the floor: a bare table
// view over a standard model of the same lines told that one row changed.
#include "bench_await.h"
#include "features/converter/presentation/state/studio_workspace.h"
#include "features/converter/presentation/widgets/studio_subtitle_panel.h"
#include "features/converter/presentation/widgets/studio_tool_panels.h"

#include <QApplication>
#include <QStandardItemModel>
#include <QTableView>

#include <benchmark/benchmark.h>

using namespace tarvo;

namespace {

constexpr int kBenchLines = 5000;

void BM_TypedCharacterInA5000LineTrack(benchmark::State& state)
{
    StudioWorkspace workspace(StudioWorkspace::Dependencies{});
    std::unique_ptr<QWidget> panel(createStudioToolPanel(StudioToolId::subtitles, workspace, [&workspace](QCoro::Task<> task) {
        QCoro::connect(std::move(task), &workspace, [] {});
    }, nullptr));
    panel->resize(900, 700);
    panel->show();
    auto add = [](StudioWorkspace* ws) -> QCoro::Task<int> {
        QCoro::Task<> adding = ws->addSubTrack(QStringLiteral("eng"));
        co_await adding;
        co_return 0;
    };
    bench::finishTask(add(&workspace));
    for (int i = 0; i < kBenchLines; ++i) {
        workspace.reportSubPosition(qint64(i) * 2500);
        workspace.addSubLine();
    }
    workspace.selectSubLine(kBenchLines / 2);
    QApplication::processEvents();
    QString text = QStringLiteral("Hello");
    for (auto _ : state) {
        text += QLatin1Char('a');
        if (text.size() > 60)
            text = QStringLiteral("Hello");
        workspace.setSubLineText(text);
    }
    if (workspace.state().subTracks.first().lines.size() != kBenchLines)
        state.SkipWithError("the track does not hold its lines");
}
BENCHMARK(BM_TypedCharacterInA5000LineTrack);

// The floor: a bare table view's dataChanged of one row among 5,000.
void BM_BareTableViewRowChange(benchmark::State& state)
{
    QStandardItemModel model(kBenchLines, 3);
    for (int i = 0; i < kBenchLines; ++i) {
        model.setItem(i, 0, new QStandardItem(QStringLiteral("00:%1.000").arg(i)));
        model.setItem(i, 1, new QStandardItem(QStringLiteral("00:%1.800").arg(i)));
        model.setItem(i, 2, new QStandardItem(QStringLiteral("line %1").arg(i)));
    }
    QTableView view;
    view.setModel(&model);
    view.resize(900, 500);
    view.show();
    QApplication::processEvents();
    QString text = QStringLiteral("Hello");
    for (auto _ : state) {
        text += QLatin1Char('a');
        if (text.size() > 60)
            text = QStringLiteral("Hello");
        model.item(kBenchLines / 2, 2)->setText(text);
    }
}
BENCHMARK(BM_BareTableViewRowChange);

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
