// The playlist sheet's listing state: which ranges it asks for (anchored pages, mixes, windows,
// appends), what it selects and pins, and that a stale answer never lands. Through the real
// listing and a fake yt-dlp replaying a recorded 45-entry playlist where a range is all it takes,
// and through an in-process listing of any length that records the ranges asked for elsewhere.

#include "features/youtube_playlist/data/youtube_playlist_repository.h"
#include "features/youtube_playlist/presentation/youtube_playlist_notifier.h"
#include "support/await.h"
#include "youtube_playlist/recording_listing.h"
#include "support/native_binding.h"
#include "support/temp_environment.h"
#include "support/test_paths.h"

#include <QPromise>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {


class PlaylistListingStateTest : public TempEnvTest {};

} // namespace

TEST_F(PlaylistListingStateTest, AnAnchoredIndexOfTheRecordedPlaylistOpensItsPageAsAWindow)
{
    // The first listing here comes from the real repository, which goes through the native
    // library, so the library is bound before the repository is used; the tests over
    // RecordingListing do without it.
    bindNativeLibraryOnce();
    auto repository = std::make_shared<YouTubePlaylistRepository>(
        fixturesDir() + QStringLiteral("/youtube_playlist/fake-yt-dlp"), std::nullopt, std::nullopt);
    // Just the listing loader is filled in; the other loaders stay empty, and this address needs
    // none of them, because vid00027 lies within the range that is fetched.
    YouTubePlaylistLoaders loaders;
    loaders.fetchPlaylist = repository->fetcher();
    YouTubePlaylistNotifier notifier(loaders);
    // With 20 entries to a page, index 27 falls on page 2: (27 - 1) / 20 = 1 full page before it,
    // so the window starts at 1 * 20 + 1 = 21 and holds positions 21 to 40.
    awaitTask(notifier.loadPlaylist(
        QStringLiteral("https://www.youtube.com/watch?v=vid00027&list=PLrecorded45&index=27")));
    const YouTubePlaylistState& s = notifier.state();
    // The streamed text is evaluated on failure alone, so the optional is not dereferenced when
    // there is no error.
    ASSERT_FALSE(s.error) << s.error->toStdString();
    EXPECT_TRUE(s.isPageWindow);
    EXPECT_EQ(s.currentPage, 2);
    EXPECT_EQ(s.pageStartIndex, 21);
    ASSERT_EQ(s.videos.size(), 20);
    EXPECT_EQ(s.videos.first().id, "vid00021");
    EXPECT_EQ(s.selectedVideoIds, QStringList{"vid00027"});
    EXPECT_EQ(s.currentVideoId, QStringLiteral("vid00027"));
    EXPECT_TRUE(s.hasMore) << "40 < 45";

    // Page 3 lies beyond the window: one range 1-100 is asked for; page 1 is then inside it.
    awaitTask(notifier.loadPage(3));
    // Page 3 starts at position 41, outside 21 to 40. The wider range replaces the window instead
    // of adding to it, which is why the start index drops from 21 to 1 and all 45 entries are
    // present.
    EXPECT_EQ(notifier.state().currentPage, 3);
    EXPECT_EQ(notifier.state().pageStartIndex, 1);
    EXPECT_EQ(notifier.state().videos.size(), 45);
    EXPECT_FALSE(notifier.state().hasMore);
    // 45 entries fill 3 pages (20 + 20 + 5); page 4 would start at position 61, so the request
    // leaves the current page alone.
    awaitTask(notifier.loadPage(4));
    EXPECT_EQ(notifier.state().currentPage, 3) << "beyond the last of 3 pages nothing happens";
}

TEST_F(PlaylistListingStateTest, RangesAskedForByKindOfAddress)
{
    // One address and what loading it must lead to. The ranges are listed in the order they are
    // asked for, and nextMixIndex stays empty for whatever is not treated as a mix.
    struct Case {
        const char* name;
        QString url;
        QList<std::pair<int, int>> ranges;
        bool pageWindow;
        bool hasMore;
        std::optional<int> nextMixIndex;
    };
    // In the third case index 27 leads to the range 21 to 40, but v5 is not in it, so that answer
    // is given up and the listing is asked again from the start: two ranges, and no window at the
    // end. In the mix case the first 20 entries are loaded, so the next extension starts at 21.
    const QList<Case> cases{
        {"ordinary playlist", QStringLiteral("https://www.youtube.com/playlist?list=PLbig"), {{0, 100}}, false, true, {}},
        {"anchored index 27", QStringLiteral("https://www.youtube.com/watch?v=v27&list=PLbig&index=27"), {{21, 40}}, true,
         true, {}},
        {"anchor whose index does not match starts over",
         QStringLiteral("https://www.youtube.com/watch?v=v5&list=PLbig&index=27"), {{21, 40}, {0, 100}}, false, true, {}},
        {"mix ignores the index", QStringLiteral("https://www.youtube.com/watch?v=v3&list=RDv3&index=27"), {{0, 20}}, false,
         false, 21},
        {"a bare RD asks for 20 and is no mix", QStringLiteral("https://www.youtube.com/playlist?list=RD"), {{0, 20}}, false,
         true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new listing, so the recorded calls start empty. It is declared before
        // the notifier and so outlives it.
        RecordingListing listing;
        if (c.url.contains(QLatin1String("list=RDv3")))
            listing.playlistId = QStringLiteral("RDv3");
        // The address is matched by its end because "list=RD" is also contained in the RDv3
        // address, which ends in its index instead.
        if (c.url.endsWith(QLatin1String("list=RD")))
            listing.playlistId = QStringLiteral("RD");
        YouTubePlaylistNotifier notifier(loadersOver(listing));
        awaitTask(notifier.loadPlaylist(c.url));
        // The address of each call is left out, so the comparison covers the start, the end, the
        // number and the order of the ranges.
        QList<std::pair<int, int>> asked;
        for (const RangeCall& call : listing.calls)
            asked.append({call.start, call.end});
        EXPECT_EQ(asked, c.ranges);
        EXPECT_EQ(notifier.state().isPageWindow, c.pageWindow);
        EXPECT_EQ(notifier.state().hasMore, c.hasMore);
        EXPECT_EQ(notifier.state().nextMixIndex, c.nextMixIndex);
        EXPECT_FALSE(notifier.state().error);
    }
}

TEST_F(PlaylistListingStateTest, AMixGrowsByTwentyAndStopsWhenNothingNewComes)
{
    RecordingListing listing;
    listing.playlistId = QStringLiteral("RDmix");
    // Two ranges of 20 use up the 40 entries, so a third has nothing new to bring.
    listing.count = 40;
    YouTubePlaylistNotifier notifier(loadersOver(listing));
    awaitTask(notifier.loadPlaylist(QStringLiteral("https://www.youtube.com/watch?v=v1&list=RDmix")));
    EXPECT_EQ(notifier.state().playlist->videoCount, 20) << "a mix counts what was loaded";
    // Without the argument true, loadMore leaves a mix as it is and sends no request; an ordinary
    // playlist grows by the same plain call.
    awaitTask(notifier.loadMore());
    EXPECT_EQ(listing.calls.size(), 1) << "a mix grows only when asked to extend";
    awaitTask(notifier.loadMore(true));
    ASSERT_EQ(listing.calls.size(), 2);
    EXPECT_EQ(listing.calls.last().start, 21);
    EXPECT_EQ(listing.calls.last().end, 40);
    EXPECT_EQ(notifier.state().videos.size(), 40);
    EXPECT_EQ(notifier.state().nextMixIndex, 41);
    awaitTask(notifier.loadMore(true));
    EXPECT_EQ(notifier.state().videos.size(), 40);
    EXPECT_FALSE(notifier.state().nextMixIndex) << "an extension without a new entry ends the mix";
}

TEST_F(PlaylistListingStateTest, PageSevenOfAWindowLoadsPositions101To200)
{
    RecordingListing listing;
    YouTubePlaylistNotifier notifier(loadersOver(listing));
    awaitTask(notifier.loadPlaylist(QStringLiteral("https://www.youtube.com/watch?v=v27&list=PLbig&index=27")));
    ASSERT_TRUE(notifier.state().isPageWindow);
    // Page 7 covers positions 121 to 140, outside the window 21 to 40. The range asked for is the
    // block of 100 around it: (121 - 1) / 100 = 1, hence 101 to 200.
    awaitTask(notifier.loadPage(7));
    // RangeCall also compares the address, so the call's own address is put into the expected
    // value and just the two positions are really tested.
    EXPECT_EQ(listing.calls.last(), (RangeCall{listing.calls.last().url, 101, 200}));
    EXPECT_EQ(notifier.state().pageStartIndex, 101);
    EXPECT_EQ(notifier.state().currentPage, 7);
    const int before = int(listing.calls.size());
    // Page 8 covers positions 141 to 160, which 101 to 200 already holds: the current page moves
    // on without another request.
    awaitTask(notifier.loadPage(8));
    EXPECT_EQ(listing.calls.size(), before) << "page 8 is inside the loaded window";
    awaitTask(notifier.loadPage(0));
    awaitTask(notifier.loadPage(8));
    awaitTask(notifier.loadPage(16));
    EXPECT_EQ(notifier.state().currentPage, 8) << "page 0, the current page and one past the last do nothing";
    EXPECT_EQ(listing.calls.size(), before);
}

TEST_F(PlaylistListingStateTest, ASlowAnswerForAnEarlierAddressIsDropped)
{
    RecordingListing listing;
    QPromise<void> release;
    listing.gate = release.future();
    YouTubePlaylistNotifier notifier(loadersOver(listing));
    // A QCoro task starts running when it is called, so this load has already asked for its range
    // and is held at the gate when the next one begins.
    QCoro::Task<> slow = notifier.loadPlaylist(QStringLiteral("https://www.youtube.com/playlist?list=PLslow"));
    awaitTask(notifier.loadPlaylist(QStringLiteral("https://www.youtube.com/playlist?list=PLfast")));
    ASSERT_EQ(notifier.state().url, QStringLiteral("https://www.youtube.com/playlist?list=PLfast"));
    // This copy keeps the state as the second load left it, to be compared once the first has
    // ended.
    const YouTubePlaylistState settled = notifier.state();
    release.start();
    release.finish();
    // The first load must run to its end before the comparison; otherwise the test would pass
    // before the stale answer had arrived. The task can be moved but not copied.
    awaitTask(std::move(slow));
    EXPECT_EQ(notifier.state(), settled) << "the stale answer changed nothing";
}

TEST_F(PlaylistListingStateTest, AppendsSelectionAndPinnedVideos)
{
    // Without a reported total, 99 entries have no more and 100 may have.
    for (const int count : {99, 100}) {
        RecordingListing listing;
        listing.count = count;
        listing.reportedTotal.reset();
        YouTubePlaylistNotifier notifier(loadersOver(listing));
        awaitTask(notifier.loadPlaylist(QStringLiteral("https://www.youtube.com/playlist?list=PLbig")));
        // The first range asks for 100 entries. With no total to go by, a full answer is taken as
        // a sign that more may follow, even though this listing ends exactly there.
        EXPECT_EQ(notifier.state().hasMore, count == 100) << count;
    }

    RecordingListing listing;
    listing.unavailable = {QStringLiteral("v2")};
    YouTubePlaylistNotifier notifier(loadersOver(listing));
    // The anchored video is not in the first range and cannot be resolved: pinned as unavailable.
    awaitTask(notifier.loadPlaylist(QStringLiteral("https://www.youtube.com/watch?v=gone&list=PLbig")));
    EXPECT_TRUE(notifier.state().selectedVideoIds.isEmpty());
    ASSERT_TRUE(notifier.state().pinnedCurrentVideo);
    EXPECT_EQ(notifier.state().pinnedCurrentVideo->availability, QStringLiteral("unavailable"));
    EXPECT_EQ(notifier.state().currentVideoId, QStringLiteral("gone"));

    // The entries are v1 and v2, in that order, so firstTwo[1] is the unavailable one.
    const QList<PlaylistVideo> firstTwo = notifier.state().videos.mid(0, 2);
    notifier.setSelectionForVideos({firstTwo[1]}, true);
    EXPECT_TRUE(notifier.state().selectedVideoIds.isEmpty()) << "an unavailable entry is skipped";
    notifier.toggleSelection(QStringLiteral("v2"));
    EXPECT_EQ(notifier.state().selectedVideoIds, QStringList{"v2"}) << "a toggle selects whatever it is given";
    // v2 is already selected and v1 is not, so v1 is added behind it. Passing an unavailable entry
    // here neither adds it nor removes it.
    notifier.setSelectionForVideos(firstTwo, true);
    EXPECT_EQ(notifier.state().selectedVideoIds, (QStringList{"v2", "v1"})) << "v2 keeps its place";
    // The videos come in the order of selection, not of the playlist, where v1 stands before v2.
    EXPECT_EQ(idsOf(notifier.state().selectedVideos()), (QStringList{"v2", "v1"}));

    awaitTask(notifier.loadMore());
    EXPECT_EQ(listing.calls.last().start, 101);
    EXPECT_EQ(listing.calls.last().end, 200);
    EXPECT_EQ(notifier.state().videos.size(), 200);
    EXPECT_EQ(notifier.state().selectedVideoIds, (QStringList{"v2", "v1"})) << "a selection survives an append";
}

TEST_F(PlaylistListingStateTest, WatchAddressesAndTheirVideoIds)
{
    // The id is taken from the v parameter, the path of the short host or a shorts path. A short
    // address with an empty path, a playlist without a video and a foreign host with a familiar
    // path all give no id.
    const QList<std::pair<QString, std::optional<QString>>> cases{
        {QStringLiteral("https://www.youtube.com/watch?v=abc&list=PL1"), QStringLiteral("abc")},
        {QStringLiteral("https://youtu.be/xyz"), QStringLiteral("xyz")},
        {QStringLiteral("https://youtu.be/"), std::nullopt},
        {QStringLiteral("https://m.youtube.com/shorts/s1"), QStringLiteral("s1")},
        {QStringLiteral("https://www.youtube.com/playlist?list=PL1"), std::nullopt},
        {QStringLiteral("https://example.com/watch?v=abc"), std::nullopt},
    };
    for (const auto& [url, id] : cases)
        EXPECT_EQ(YouTubePlaylistNotifier::embeddedVideoId(url), id) << url.toStdString();

    // A watch address opened at once shows its video alone, named by its preview.
    YouTubePlaylistLoaders loaders;
    // The coroutine takes the address by value and captures nothing, so it does not depend on the
    // lambda or the caller's string once it is running.
    loaders.preview = [](QString url) -> QCoro::Task<VideoPreview> {
        VideoPreview preview;
        preview.rawUrl = url;
        preview.title = QStringLiteral("Previewed");
        co_return preview;
    };
    YouTubePlaylistNotifier notifier(loaders);
    // The address also names a list, yet the sheet holds one video, already selected, and the
    // loader for listings is left empty.
    awaitTask(notifier.loadInitial(QStringLiteral("https://www.youtube.com/watch?v=abc&list=PL1"), true));
    EXPECT_TRUE(notifier.state().isSingleVideoMode);
    ASSERT_EQ(notifier.state().videos.size(), 1);
    EXPECT_EQ(notifier.state().videos.first().title, QStringLiteral("Previewed"));
    EXPECT_EQ(notifier.state().selectedVideoIds, QStringList{"abc"});

    // Without a listing the failure names yt-dlp.
    YouTubePlaylistNotifier bare(YouTubePlaylistLoaders{});
    awaitTask(bare.loadPlaylist(QStringLiteral("https://www.youtube.com/playlist?list=PL1")));
    EXPECT_EQ(bare.state().error, QStringLiteral("Exception: yt-dlp binary not found"));
    // A failed load must also end the loading state, or the sheet would go on looking busy beside
    // its error.
    EXPECT_FALSE(bare.state().isLoading);
}
