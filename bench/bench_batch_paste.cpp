// A pasted batch of links opened as a draft, and a second paste added to it, at growing sizes: the
// growth is fitted on wall time and should come out linear (each link is checked against the
// links before it through a set, never by a scan).
#include "core/utils/url_classifier_service.h"
#include "features/source_execution/domain/batch_draft_session_controller.h"

#include "wall_time_fits.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

using namespace tarvo;

namespace {

QStringList pastedLinks(int count, const QString& folder)
{
    QStringList links;
    links.reserve(count);
    for (int i = 0; i < count; ++i)
        links << QStringLiteral("https://media.example/") + folder + QLatin1Char('/') + QString::number(i) +
                QStringLiteral(".mp4");
    return links;
}

std::shared_ptr<BatchDraftSessionController> controller()
{
    const auto classify = [](const QString& input) { return UrlClassifierService::classifySource(input); };
    auto factory = std::make_shared<SourceProbeCoordinatorFactory>(classify, QList<std::shared_ptr<SourceBrowseAdapter>>{});
    return std::make_shared<BatchDraftSessionController>(factory, std::make_shared<BatchDraftRoutingService>(classify));
}

void BM_BatchPasteOpen(benchmark::State& state)
{
    const QStringList links = pastedLinks(int(state.range(0)), QStringLiteral("v"));
    const std::shared_ptr<BatchDraftSessionController> session = controller();
    for (auto _ : state) {
        const BatchDraftSessionSnapshot opened = session->open(links);
        if (opened.entries.size() != links.size())
            state.SkipWithError("a link was lost");
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_BatchPasteOpen)->Unit(benchmark::kMillisecond)->Arg(1000)->Arg(5000)->Arg(10000)->Arg(40000)->UseRealTime()->Complexity();

// A second paste of as many links again, half of them repeats of the first.
void BM_BatchPasteAddInputs(benchmark::State& state)
{
    const int n = int(state.range(0));
    const QStringList first = pastedLinks(n, QStringLiteral("v"));
    QStringList second = pastedLinks(n / 2, QStringLiteral("w"));
    second << first.mid(0, n / 2);
    const std::shared_ptr<BatchDraftSessionController> session = controller();
    for (auto _ : state) {
        state.PauseTiming();
        session->open(first);
        state.ResumeTiming();
        const BatchDraftSessionSnapshot added = session->addInputs(second);
        if (added.entries.size() != n + n / 2)
            state.SkipWithError("a link was lost");
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_BatchPasteAddInputs)->Unit(benchmark::kMillisecond)->Arg(1000)->Arg(5000)->Arg(10000)->Arg(40000)->UseRealTime()->Complexity();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    tarvo::bench::runWithWallTimeFits();
    return 0;
}
