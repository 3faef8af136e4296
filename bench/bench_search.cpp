// YouTube search: 2,000 JSON lines of yt-dlp's search output turned into results, and a filter
// change over 500 fetched results as the search state applies it; beside them the plain
// baselines, the same lines through QJsonDocument alone and a bare model reset of 500 rows.
#include "features/youtube_search/data/youtube_search_repository.h"
#include "features/youtube_search/presentation/youtube_search_notifier.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringListModel>

#include <benchmark/benchmark.h>

using namespace tarvo;

namespace {

// The text is built on the first call and kept for the whole run, so the returned reference stays
// valid. Both parsing benchmarks call this before their loops, which keeps the building untimed
// and gives them identical input.
const QString& searchLines()
{
    static const QString text = [] {
        // For n = 41 the line has id v0000000041, a url ending in v41, Channel 1, a duration of 71
        // and 41000 views. The compact form matters: indented JSON would spread one object over
        // several lines and break the split by line.
        QStringList lines;
        for (int n = 0; n < 2000; ++n)
            lines << QString::fromUtf8(
                QJsonDocument(QJsonObject{{"id", QStringLiteral("v%1").arg(n, 10, 10, QLatin1Char('0'))},
                                          {"title", QStringLiteral("Result number %1 of the search").arg(n)},
                                          {"url", QStringLiteral("https://www.youtube.com/watch?v=v%1").arg(n)},
                                          {"channel", QStringLiteral("Channel %1").arg(n % 40)},
                                          {"channel_id", QStringLiteral("UC%1").arg(n % 40)},
                                          {"duration", 30 + n % 1800},
                                          {"view_count", 1000 * n},
                                          {"thumbnails", QJsonArray{QJsonObject{{"url", "//i.ytimg.com/vi/x/default.jpg"}}}}})
                    .toJson(QJsonDocument::Compact));
        // Newlines go only between the objects, so a split gives exactly 2,000 pieces with no
        // empty one at the end.
        return lines.join(QLatin1Char('\n'));
    }();
    return text;
}

// The values are computed, not random, so each run filters the same list. For n = 100 the duration
// is 130 seconds, the views 91900 and the date 20260517. Views wrap at 100000 (n = 12 gives 95028,
// n = 13 gives 2947), so the list does not arrive sorted by them. Days stop at 28, which is valid
// in every month.
QList<YouTubeSearchResult> fiveHundredResults()
{
    QList<YouTubeSearchResult> results;
    for (int n = 0; n < 500; ++n)
        results << YouTubeSearchResult{.id = QStringLiteral("v%1").arg(n),
                                       .title = QStringLiteral("Result %1").arg(n),
                                       .channel = QStringLiteral("Channel %1").arg(n % 40),
                                       .durationSeconds = 30 + (n * 37) % 1800,
                                       .viewCount = (n * 7919) % 100000,
                                       .uploadDate = QStringLiteral("2026%1%2").arg(1 + n % 12, 2, 10, QLatin1Char('0')).arg(1 + n % 28, 2, 10, QLatin1Char('0')),
                                       .url = QStringLiteral("https://www.youtube.com/watch?v=v%1").arg(n)};
    return results;
}

void BM_SearchOutputOf2000Lines(benchmark::State& state)
{
    const QString& text = searchLines();
    for (auto _ : state)
        benchmark::DoNotOptimize(YouTubeSearchRepository::parseSearchOutput(text).size());
}

// Baseline: the same lines through QJsonDocument only.
void BM_PlainJsonOf2000Lines(benchmark::State& state)
{
    const QString& text = searchLines();
    for (auto _ : state) {
        qsizetype objects = 0;
        // Splitting and the UTF-8 conversion are inside the timed loop, so the baseline pays for
        // them as well as for the parsing.
        for (const QString& line : text.split(QLatin1Char('\n')))
            objects += QJsonDocument::fromJson(line.toUtf8()).isObject();
        benchmark::DoNotOptimize(objects);
    }
}

void BM_FilterChangeOver500Results(benchmark::State& state)
{
    const QList<YouTubeSearchResult> results = fiveHundredResults();
    // A fixed moment instead of the current time, in the same year as the generated dates, so the
    // result does not depend on the day of the run.
    const QDateTime now(QDate(2026, 12, 19), QTime(12, 0));
    // Sort order, duration and upload date are all set here, so one call is handed all three
    // criteria together.
    const YouTubeSearchFilters filters = kDefaultSearchFilters.copyWith(SearchSortBy::viewCount, SearchDuration::short_,
                                                                       SearchUploadDate::thisYear);
    for (auto _ : state)
        benchmark::DoNotOptimize(YouTubeSearchNotifier::applyFilters(results, filters, now).size());
}

// Baseline: a list model handed 500 titles at once.
void BM_BareModelResetOf500Rows(benchmark::State& state)
{
    // Titles are collected before the loop, leaving only the reset in the timing.
    QStringList titles;
    for (const YouTubeSearchResult& result : fiveHundredResults())
        titles << result.title;
    QStringListModel model;
    for (auto _ : state) {
        // No view is attached, so the figure is the model's own cost. The string list is
        // implicitly shared, so handing it over does not copy the 500 titles.
        model.setStringList(titles);
        benchmark::DoNotOptimize(model.rowCount());
    }
}

// The two parsing benchmarks report in milliseconds and the two over 500 items in microseconds, so
// each reads directly against its baseline.
BENCHMARK(BM_SearchOutputOf2000Lines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainJsonOf2000Lines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterChangeOver500Results)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareModelResetOf500Rows)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // A core application is enough, since even the list model belongs to QtCore and no window is
    // opened.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
