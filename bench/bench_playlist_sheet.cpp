// The playlist sheet and the execution detail dialog over large inputs: paging through 1,000
// listed entries (the page, its selection box and the 20-row model), selecting and clearing whole
// pages in the listing state, and one 100-item page of the detail dialog matched against 10,000
// queued downloads. Beside them, a bare reset of a standard item model with the same 20 rows: the
// floor that showing any page pays.
#include "bench_await.h"
#include "features/youtube_playlist/presentation/playlist_execution_detail_dialog/execution_detail_rules.h"
#include "features/youtube_playlist/presentation/playlist_execution_detail_dialog/playlist_execution_detail_dialog.h"
#include "features/youtube_playlist/presentation/youtube_playlist_sheet/playlist_page_model.h"
#include "features/youtube_playlist/presentation/youtube_playlist_sheet/playlist_sheet_rules.h"
#include "features/youtube_playlist/presentation/youtube_playlist_notifier.h"

#include <QApplication>
#include <QStandardItemModel>

#include <benchmark/benchmark.h>

using namespace tarvo;

namespace {

namespace rules = playlist_sheet_rules;

// Ids and titles count from 1. Every 50th video is marked private, 20 in a list of 1,000, so the
// selection rules meet entries that differ in availability.
QList<PlaylistVideo> makeVideos(int count)
{
    QList<PlaylistVideo> videos;
    videos.reserve(count);
    for (int n = 1; n <= count; ++n) {
        PlaylistVideo video;
        video.id = QStringLiteral("v%1").arg(n);
        video.title = QStringLiteral("Video %1").arg(n);
        video.url = QStringLiteral("https://www.youtube.com/watch?v=") + video.id;
        video.channel = QStringLiteral("Channel %1").arg(n % 17);
        if (n % 50 == 0)
            video.availability = QStringLiteral("private");
        videos << video;
    }
    return videos;
}

// Returns a notifier that has already loaded its list. The loader answers from memory and ignores
// its arguments, so neither network nor process is involved.
std::shared_ptr<YouTubePlaylistNotifier> listedNotifier(int count)
{
    const QList<PlaylistVideo> videos = makeVideos(count);
    YouTubePlaylistLoaders loaders;
    // The videos are captured by value because the loader is handed to the notifier, which
    // outlives this function.
    loaders.fetchPlaylist = [videos](QString, int, int, std::optional<PlaylistAuthentication>,
                                     std::optional<QString>) -> QCoro::Task<Result<PlaylistListing>> {
        PlaylistInfo info;
        info.id = QStringLiteral("PLbench");
        info.videoCount = videos.size();
        co_return Result<PlaylistListing>::success(PlaylistListing{info, videos});
    };
    auto notifier = std::make_shared<YouTubePlaylistNotifier>(loaders);
    // Wraps the load in a task with a value to return. The notifier comes in as a parameter, so
    // the coroutine frame keeps it alive while the load is suspended.
    auto load = [](std::shared_ptr<YouTubePlaylistNotifier> n) -> QCoro::Task<int> {
        co_await n->loadPlaylist(QStringLiteral("https://www.youtube.com/playlist?list=PLbench"));
        co_return 0;
    };
    bench::finishTask(load(notifier));
    return notifier;
}

// Each iteration does the work of showing one page: cutting it out of the listing, working out its
// selection box and pagination, and filling the model.
void BM_SheetPagesThroughAThousandEntries(benchmark::State& state)
{
    const std::shared_ptr<YouTubePlaylistNotifier> notifier = listedNotifier(1000);
    const YouTubePlaylistState& listing = notifier->state();
    PlaylistPageModel model;
    // Built once outside the loop, so converting the selection to a set is not part of the page
    // cost.
    const QSet<QString> selected(listing.selectedVideoIds.begin(), listing.selectedVideoIds.end());
    int page = 0;
    for (auto _ : state) {
        const rules::PlaylistSheetPage shown = rules::pageFor(listing, page);
        benchmark::DoNotOptimize(rules::pageSelectionState(listing, shown.videos));
        benchmark::DoNotOptimize(rules::paginationFor(listing, page, false));
        model.setPage(shown.videos, shown.offset + 1, selected, listing.currentVideoId, false);
        // 1,000 entries at 20 a page make pages 0 to 49, after which the walk starts again.
        page = (page + 1) % 50;
    }
}
BENCHMARK(BM_SheetPagesThroughAThousandEntries);

// Applies a selection to one page per iteration and then counts the selected videos of the whole
// listing, so both the change and the recount are timed.
void BM_SheetSelectsAndClearsWholePages(benchmark::State& state)
{
    const std::shared_ptr<YouTubePlaylistNotifier> notifier = listedNotifier(1000);
    int page = 0;
    bool select = true;
    for (auto _ : state) {
        const rules::PlaylistSheetPage shown = rules::pageFor(notifier->state(), page);
        notifier->setSelectionForVideos(shown.videos, select);
        benchmark::DoNotOptimize(rules::selectedSelectableVideos(notifier->state()).size());
        page = (page + 1) % 50;
        // The direction flips only after a full pass: 50 iterations select pages 0 to 49, the next
        // 50 clear them, so the size of the selection keeps changing during the run.
        if (page == 0)
            select = !select;
    }
}
BENCHMARK(BM_SheetSelectsAndClearsWholePages);

// Builds the queue and the items once, then times only the matching of one page of items with
// their downloads.
void BM_DetailPageOfAHundredItemsAmongTenThousandDownloads(benchmark::State& state)
{
    QList<DownloadEntity> queued;
    queued.reserve(10000);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 1; i <= 10000; ++i)
        queued << DownloadEntity::create(i, QStringLiteral("u"), QStringLiteral("f%1.mp4").arg(i), QStringLiteral("/m"),
                                         DownloadStatus::completed, QStringLiteral("youtube"), now, now);
    const DownloadList downloads(queued);
    QList<PlaylistExecutionItem> items;
    for (int n = 0; n < 100; ++n) {
        PlaylistExecutionItem item;
        item.videoId = QStringLiteral("v%1").arg(n);
        item.position = n;
        // Queued ids run from 1 to 10,000. Item 0 refers to 1 and 2, item 99 to 9604 and 9605, so
        // every id exists and the matches are spread over nearly the whole queue.
        item.downloadIds = {qint64(n * 97 + 1), qint64(n * 97 + 2)};
        items << item;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(execution_detail_rules::liveDownloadsOfItems(items, downloads).size());
}
BENCHMARK(BM_DetailPageOfAHundredItemsAmongTenThousandDownloads);

// The floor: a standard model emptied and filled with the same 20 rows of text.
void BM_BareModelResetOfTwentyRows(benchmark::State& state)
{
    const QList<PlaylistVideo> videos = makeVideos(1000);
    QStandardItemModel model;
    int page = 0;
    for (auto _ : state) {
        // Deletes the previous page's items along with the rows, since the model owns what
        // appendRow was given; nothing piles up between iterations.
        model.clear();
        for (int k = 0; k < 20; ++k) {
            // The highest index is 49 * 20 + 19 = 999, the last of the 1,000 videos. Changing the
            // page size or the number of pages alone would break this bound.
            const PlaylistVideo& video = videos.at(page * 20 + k);
            model.appendRow({new QStandardItem(QString::number(page * 20 + k + 1)), new QStandardItem(video.title),
                             new QStandardItem(video.channel.value_or(QString()))});
        }
        page = (page + 1) % 50;
    }
}
BENCHMARK(BM_BareModelResetOfTwentyRows);

} // namespace

int main(int argc, char** argv)
{
    // Has to precede QApplication, which picks its platform plugin during construction; offscreen
    // lets the run work without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
