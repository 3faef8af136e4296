// The address field's suggestions over a full history and many bookmarks, and a cookie snapshot
// of the largest size allowed, each beside a plain scan over the same data.
#include "core/auth/data/web_view_cookie_snapshot_service.h"
#include "features/browser/domain/address_bar.h"

#include <QCoreApplication>
#include <QCoroTask>

#include <benchmark/benchmark.h>

using namespace tarvo;

namespace {

// Each address ends in its own number, so the query "video-19" matches entry 19 and entries 190 to
// 199: eleven in all. The titles have a space where the query has a hyphen and do not match.
QList<BrowserHistoryEntry> benchHistory()
{
    QList<BrowserHistoryEntry> history;
    for (int i = 0; i < 200; ++i)
        history.append({QString::number(i), QStringLiteral("https://site%1.test/watch/video-%1").arg(i), QStringLiteral("Video %1").arg(i), {}});
    return history;
}

// None of these contains the query in address or title, so all 10,000 are the cost of looking and
// finding nothing.
QList<BrowserBookmark> benchBookmarks()
{
    QList<BrowserBookmark> bookmarks;
    for (int i = 0; i < 10000; ++i)
        bookmarks.append({QString::number(i), QStringLiteral("https://mark%1.test/page/%1").arg(i), QStringLiteral("Bookmark %1").arg(i), {}});
    return bookmarks;
}

// The floor for BM_Suggest: same lists, same query, two case-insensitive searches per entry at
// most. The count comes to 11, all from the history.
void BM_PlainSubstringScan(benchmark::State& state)
{
    const QList<BrowserHistoryEntry> history = benchHistory();
    const QList<BrowserBookmark> bookmarks = benchBookmarks();
    const QString query = QStringLiteral("video-19");
    for (auto _ : state) {
        int found = 0;
        // The same question of every address and title, nothing ranked or kept.
        for (const BrowserBookmark& b : bookmarks)
            found += b.url.contains(query, Qt::CaseInsensitive) || b.title.contains(query, Qt::CaseInsensitive) ? 1 : 0;
        for (const BrowserHistoryEntry& e : history)
            found += e.url.contains(query, Qt::CaseInsensitive) || e.title.contains(query, Qt::CaseInsensitive) ? 1 : 0;
        benchmark::DoNotOptimize(found);
    }
}

void BM_Suggest(benchmark::State& state)
{
    const QList<BrowserHistoryEntry> history = benchHistory();
    const QList<BrowserBookmark> bookmarks = benchBookmarks();
    const AddressBarAutocompleteService service;
    for (auto _ : state)
        benchmark::DoNotOptimize(service.suggest(QStringLiteral("video-19"), history, bookmarks));
}

// The names are distinct and the domain covers the host that BM_CookieSnapshot asks for, so no
// cookie is a repeat or belongs to another site.
QList<NativeCookie> benchCookies()
{
    QList<NativeCookie> cookies;
    for (int i = 0; i < 2048; ++i) {
        NativeCookie c;
        c.name = QStringLiteral("cookie%1").arg(i);
        c.value = QStringLiteral("value-%1-abcdefghijklmnopqrstuvwxyz").arg(i);
        c.domain = QStringLiteral(".vimeo.com");
        cookies.append(c);
    }
    return cookies;
}

// The floor for the snapshot: four fields per cookie joined into one growing string, with nothing
// checked or filtered.
void BM_PlainCookieLines(benchmark::State& state)
{
    const QList<NativeCookie> cookies = benchCookies();
    for (auto _ : state) {
        QString text;
        for (const NativeCookie& c : cookies)
            text += c.domain + u'\t' + c.path + u'\t' + c.name + u'\t' + c.value + u'\n';
        benchmark::DoNotOptimize(text);
    }
}

void BM_CookieSnapshot(benchmark::State& state)
{
    const QList<NativeCookie> cookies = benchCookies();
    // The reader refers to the list above rather than owning it, so the list has to be declared
    // before the service and outlive it.
    WebViewCookieSnapshotService service([&cookies](QString) -> QCoro::Task<QList<NativeCookie>> { co_return cookies; });
    for (auto _ : state) {
        // The task stays in scope through the turn of the event loop below, and that turn is part
        // of the measured time.
        QCoro::Task<std::optional<QString>> snapshot = service.netscapeForUrl(QStringLiteral("https://vimeo.com/1"));
        // The reader answers at once, so the snapshot is done by the time the loop turns.
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(snapshot);
    }
}

} // namespace

BENCHMARK(BM_PlainSubstringScan)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Suggest)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainCookieLines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CookieSnapshot)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // Enough for the event loop that BM_CookieSnapshot turns; no widgets are made here.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
