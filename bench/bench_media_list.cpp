// The unified media list merged over a page's limit of intercepted items and a long scan, and the
// scan's answer parsed, each beside a plain JSON parse of the same scan text.
#include "features/browser/domain/rules/page_video_scanner.h"
#include "features/browser/domain/entities/unified_media_list.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

using namespace tarvo;

namespace {

// Forty items spread over five hosts. Items 0, 8, 16, 24 and 32 are HLS streams, the rest plain
// videos, and item 3 alone is primary.
QList<InterceptedMedia> benchIntercepted()
{
    QList<InterceptedMedia> items;
    for (int i = 0; i < 40; ++i) {
        InterceptedMedia item;
        // %2 occurs twice and one arg() fills both places: item 7 becomes
        // cdn2.example.test/media/clip-7.mp4?itag=7&cb=49.
        item.url = QStringLiteral("https://cdn%1.example.test/media/clip-%2.mp4?itag=%2&cb=%3").arg(i % 5).arg(i).arg(i * 7);
        item.category = i % 8 == 0 ? MediaCategory::hlsStream : MediaCategory::video;
        item.domain = QStringLiteral("cdn%1.example.test").arg(i % 5);
        item.filename = QStringLiteral("clip-%1.mp4").arg(i);
        item.pageTitle = QStringLiteral("Clip number %1").arg(i);
        item.size = 200'000 + i;
        item.isPrimary = i == 3;
        item.duration = i;
        items << item;
    }
    return items;
}

QList<DetectedVideoLink> benchLinks()
{
    QList<DetectedVideoLink> links;
    // The number is padded with zeros to 11 digits, the length of a YouTube video id: 42 gives
    // 00000000042. Every third link, starting with the first, has no title.
    for (int i = 0; i < 2000; ++i)
        links.append({QStringLiteral("https://www.youtube.com/watch?v=%1").arg(i, 11, 10, QLatin1Char('0')),
                      i % 3 == 0 ? QString() : QStringLiteral("Talk number %1").arg(i), VideoPlatform::youtube});
    return links;
}

// Writes the links as the compact JSON array that both parse benchmarks read. A link without a
// title still gets the key, with an empty string as its value.
QString benchScanAnswer()
{
    QJsonArray array;
    for (const DetectedVideoLink& link : benchLinks())
        array.append(QJsonObject{{QStringLiteral("url"), link.url}, {QStringLiteral("title"), link.title}});
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// The inputs are built once outside the loop, so only the merge and the release of its result are
// timed.
void BM_MergeAndClassify(benchmark::State& state)
{
    const QList<InterceptedMedia> intercepted = benchIntercepted();
    const QList<DetectedVideoLink> links = benchLinks();
    const QString page = QStringLiteral("https://blog.example.test/2024/reading-list");
    for (auto _ : state)
        benchmark::DoNotOptimize(UnifiedMediaList::mergeAndClassify(page, links, intercepted, QStringLiteral("Reading list")));
}

// Uses the same text as BM_PlainJsonParse, so the difference between the two is what the scanner
// adds to bare parsing.
void BM_ParseScanResults(benchmark::State& state)
{
    const QString answer = benchScanAnswer();
    const PageVideoScannerService scanner;
    for (auto _ : state)
        benchmark::DoNotOptimize(scanner.parseResults(answer));
}

// The floor for the scanner. The conversion to UTF-8 is inside the loop and counts as part of the
// parse.
void BM_PlainJsonParse(benchmark::State& state)
{
    const QString answer = benchScanAnswer();
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(answer.toUtf8()).array().size());
}

} // namespace

BENCHMARK(BM_PlainJsonParse)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseScanResults)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MergeAndClassify)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
