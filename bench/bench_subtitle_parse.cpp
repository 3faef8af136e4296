// Subtitle files parsed at growing sizes: ordinary cues, and the shapes that make a pattern-based
// parser retry at every position (a timing line of one long run of digits, an override brace that
// is never closed). The growth is fitted on wall time and should come out linear for each.
#include "features/converter/domain/services/subtitle_utils.h"

#include "wall_time_fits.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

using namespace tarvo;

namespace {

QString ordinaryCues(qsizetype bytes)
{
    QString text;
    for (int i = 0; text.size() < bytes; ++i)
        text += QString::number(i + 1) + QStringLiteral("\n00:00:01,000 --> 00:00:02,000\nA line of ordinary text\n\n");
    return text;
}

QString digitsTimingLine(qsizetype bytes)
{
    return QStringLiteral("1\n") + QString(bytes, QLatin1Char('7')) + QStringLiteral(" --> 00:00:02,000\nX\n");
}

QString unclosedOverride(qsizetype bytes)
{
    return QStringLiteral("[Script Info]\n[Events]\nDialogue: 0,0:00:01.00,0:00:02.00,D,,0,0,0,,") +
           QString(bytes, QLatin1Char('{')) + QLatin1Char('\n');
}

void parse(benchmark::State& state, QString (*make)(qsizetype))
{
    const QString text = make(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(parseSubtitles(text).size());
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_SubtitleParseOrdinary(benchmark::State& state) { parse(state, ordinaryCues); }
void BM_SubtitleParseDigitsTimingLine(benchmark::State& state) { parse(state, digitsTimingLine); }
void BM_SubtitleParseUnclosedOverride(benchmark::State& state) { parse(state, unclosedOverride); }

BENCHMARK(BM_SubtitleParseOrdinary)->Unit(benchmark::kMillisecond)->RangeMultiplier(4)->Range(50 << 10, 3200 << 10)->UseRealTime()->Complexity();
BENCHMARK(BM_SubtitleParseDigitsTimingLine)->Unit(benchmark::kMillisecond)->RangeMultiplier(4)->Range(50 << 10, 3200 << 10)->UseRealTime()->Complexity();
BENCHMARK(BM_SubtitleParseUnclosedOverride)->Unit(benchmark::kMillisecond)->RangeMultiplier(4)->Range(50 << 10, 3200 << 10)->UseRealTime()->Complexity();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    tarvo::bench::runWithWallTimeFits();
    return 0;
}
