// The browse adapters over scripted services: which range each asks for, how its answer becomes a
// page, and how failures are passed on or classified.
#include "core/utils/url_classifier_service.h"
#include "features/downloads/domain/entities/gallery_dl_exception.h"
#include "features/source_analysis/data/adapters/author_browse_adapters.h"
#include "features/source_analysis/data/adapters/direct_media_browse_adapters.h"
#include "features/source_analysis/data/adapters/youtube_browse_adapters.h"
#include "support/await.h"

#include <gtest/gtest.h>

using namespace tarvo;
using tarvo::test::awaitTask;

namespace {

// Start and end are kept as the adapter passed them, so an open request (0, 0) can be told apart
// from an explicit one such as 1 to 45. The mix test relies on that difference.
struct RangeCall {
    QString url;
    int start = 0;
    int end = 0;
};

// A listing of `count` videos "v1".."v<count>", optionally renamed at some positions.
struct ScriptedPlaylist {
    // With pages of 20, 45 videos make two full pages and a short one: 1 to 20, 21 to 40, 41 to
    // 45. The expected totals and last positions below follow from this number.
    int count = 45;
    // When false, the listing carries no total, and an adapter can judge the end only by how many
    // rows came back.
    bool knownCount = true;
    QString id = QStringLiteral("PL1");
    QHash<int, QString> renamed;
    // When set, a call is still recorded and then answered with a failed Result; nothing is
    // thrown.
    std::optional<QString> failure;
    QList<RangeCall> calls;

    // Bounds are 1-based and inclusive, and 0 leaves a side open. With 45 videos, range(41, 60) is
    // clipped to the five videos 41 to 45, range(0, 0) gives all 45, and a start past the end
    // gives an empty list.
    QList<PlaylistVideo> range(int start, int end) const
    {
        QList<PlaylistVideo> videos;
        const int from = start == 0 ? 1 : start;
        const int to = end == 0 ? count : std::min(end, count);
        for (int p = from; p <= to; ++p) {
            PlaylistVideo video;
            // Renaming changes the id and the link built from it, while the title keeps its
            // position. So {27, "ANCHORvideo"} places that video at 27 and leaves its neighbours
            // as they were.
            video.id = renamed.value(p, QStringLiteral("v%1").arg(p));
            video.title = QStringLiteral("Video %1").arg(p);
            video.url = QStringLiteral("https://www.youtube.com/watch?v=") + video.id;
            video.channel = QStringLiteral("Uploader");
            videos << video;
        }
        return videos;
    }
    // The function works on this object and not on a copy, so a test can change count, knownCount
    // or failure after building the adapter and the next call sees it. The object must therefore
    // stay in place for as long as the adapter may call it.
    FetchPlaylist fetcher()
    {
        // A coroutine lambda reads its captures through the lambda object, so whoever holds the
        // function must keep it alive until the task has ended.
        return [this](QString url, int start, int end, std::optional<PlaylistAuthentication>,
                      std::optional<QString>) -> QCoro::Task<Result<PlaylistListing>> {
            calls << RangeCall{url, start, end};
            if (failure)
                co_return Result<PlaylistListing>::failure(Exception(*failure));
            PlaylistInfo info;
            info.id = id;
            info.title = QStringLiteral("A playlist");
            info.webpageUrl = QStringLiteral("https://www.youtube.com/playlist?list=") + id;
            if (knownCount)
                info.videoCount = count;
            co_return Result<PlaylistListing>::success({info, range(start, end)});
        };
    }
};

// yt-dlp's single extraction: answers the id it is told to, or fails.
struct ScriptedExtraction {
    // Left empty, the extraction throws.
    std::optional<QString> id;
    QStringList urls;
    // Failure leaves this coroutine as an exception, since its return type has no Result to carry
    // one. The adapters have to cope with both styles: a failed Result from the listing and a
    // throw from here.
    BrowseExtractSingle extractor()
    {
        return [this](QString url) -> QCoro::Task<YtDlpVideoInfo> {
            // Noted before the failure check, so an empty list proves that no extraction was
            // started, not merely that none succeeded.
            urls << url;
            if (!id)
                throw Exception(QStringLiteral("extraction failed"));
            YtDlpVideoInfo info;
            info.id = *id;
            info.title = QStringLiteral("Extracted");
            info.webpageUrl = url;
            co_return info;
        };
    }
};

// The hint comes from the real classifier, so these tests also depend on how it reads each link.
// Tests that need another scope or no search text change the hint afterwards.
SourceBrowseRequest requestFor(const QString& input, int page = 1, std::optional<QString> cursor = std::nullopt)
{
    SourceBrowseRequest request;
    request.hint = UrlClassifierService::classifySource(input);
    request.pageNumber = page;
    request.cursor = std::move(cursor);
    return request;
}

// A failed probe is recorded as a non-fatal test failure and an empty result is returned, so the
// test runs on. Code that then takes first() or dereferences an optional should assert its
// presence beforehand.
SourceBrowseResult resolved(SourceBrowseAdapter& adapter, const SourceBrowseRequest& request)
{
    const Result<SourceBrowseResult> result = awaitTask(adapter.probe(request));
    if (result.isFailure())
        ADD_FAILURE() << result.exceptionOrNull()->toString().toStdString();
    return result.isSuccess() ? *result.dataOrNull() : SourceBrowseResult{};
}

// The "<success>" placeholder makes an unexpected success show up as a plain text mismatch,
// without touching an exception that does not exist.
QString failureText(SourceBrowseAdapter& adapter, const SourceBrowseRequest& request)
{
    const Result<SourceBrowseResult> result = awaitTask(adapter.probe(request));
    return result.isFailure() ? result.exceptionOrNull()->message() : QStringLiteral("<success>");
}

QStringList idsOf(const SourcePage& page)
{
    QStringList ids;
    for (const SourceBrowseEntry& entry : page.entries)
        ids << entry.id;
    return ids;
}

} // namespace

// Page n asks for (n - 1) * 20 + 1 to n * 20, so page 3 asks for 41 to 60 although the list ends
// at 45. The range is not clipped to the known total, and the service simply returns fewer rows.
TEST(YouTubePlaylistAdapter, PagesByFixedRangesAndKnowsTheLastPage)
{
    ScriptedPlaylist playlist;
    ScriptedExtraction extraction;
    LegacyYouTubePlaylistBrowseAdapter adapter(playlist.fetcher(), extraction.extractor());
    const QString link = QStringLiteral("https://www.youtube.com/playlist?list=PL1");
    ASSERT_TRUE(adapter.supports(UrlClassifierService::classifySource(link)));

    const SourceBrowseResult first = resolved(adapter, requestFor(link, 1));
    EXPECT_EQ(playlist.calls.at(0).start, 1);
    EXPECT_EQ(playlist.calls.at(0).end, 20);
    EXPECT_EQ(first.page.hasMore, true);
    // The cursor here is the next page number as text. Page 3 is requested below without a cursor,
    // so the page number alone is enough to find the range.
    EXPECT_EQ(first.page.nextCursor, QStringLiteral("2"));
    EXPECT_EQ(first.kind, SourceKind::fixedCollection);
    EXPECT_EQ(first.totalCount, 45);

    const SourceBrowseResult last = resolved(adapter, requestFor(link, 3));
    EXPECT_EQ(playlist.calls.at(1).start, 41);
    EXPECT_EQ(playlist.calls.at(1).end, 60);
    // Asserted, not merely expected, because first() and last() below need a list that is not
    // empty.
    ASSERT_EQ(last.page.entries.size(), 5);
    EXPECT_EQ(last.page.entries.first().position, 41);
    EXPECT_EQ(last.page.entries.last().position, 45);
    EXPECT_EQ(last.page.hasMore, false);
    EXPECT_FALSE(last.page.nextCursor);

    // Without a known count a full page may have more, a short one has not.
    playlist.knownCount = false;
    // Twenty rows for a range of twenty do not tell whether a 21st exists, so hasMore stays empty,
    // which is neither true nor false.
    const SourceBrowseResult full = resolved(adapter, requestFor(link, 1));
    EXPECT_FALSE(full.page.hasMore.has_value());
    EXPECT_TRUE(full.can(SourceCapability::unknownTotal));
    playlist.count = 7;
    // Seven rows for a range of twenty can only mean the end was reached, so hasMore is a definite
    // false even without a total.
    EXPECT_EQ(resolved(adapter, requestFor(link, 1)).page.hasMore, false);
}

// A mix is fetched whole with the open range (0, 0), and its pages are then cut from that one
// answer. This keeps page 2 consistent with page 1, which separate requests for a generated list
// could not promise.
TEST(YouTubePlaylistAdapter, AMixIsListedOnceAndPagedFromMemory)
{
    ScriptedPlaylist playlist;
    playlist.id = QStringLiteral("RDabc");
    ScriptedExtraction extraction;
    LegacyYouTubePlaylistBrowseAdapter adapter(playlist.fetcher(), extraction.extractor());
    const QString mix = QStringLiteral("https://www.youtube.com/watch?v=abcdefghijk&list=RDabcdefghijk");
    const SourceBrowseResult first = resolved(adapter, requestFor(mix, 1));
    const SourceBrowseResult second = resolved(adapter, requestFor(mix, 2));
    // Two pages were shown but one call was made. The assertion also guards the at(0) below.
    ASSERT_EQ(playlist.calls.size(), 1);
    EXPECT_EQ(playlist.calls.at(0).start, 0);
    EXPECT_EQ(playlist.calls.at(0).end, 0);
    EXPECT_EQ(second.kind, SourceKind::invocationSnapshot);
    EXPECT_EQ(second.stability, SourceStability::invocationSnapshot);
    EXPECT_EQ(second.totalCount, 45);
    // Positions count through the whole mix and do not restart on each page, so page 2 begins at
    // 21.
    EXPECT_EQ(second.page.entries.first().position, 21);

    // A list whose own value is no mix stays a ranged playlist, whatever id the answer carries.
    const QString plain = QStringLiteral("https://www.youtube.com/playlist?list=PLother");
    // The script still answers with the id "RDabc", so a decision based on the answer would
    // wrongly give a snapshot here. Page 2 is positions 21 to 40 of 45, hence twenty entries.
    const SourceBrowseResult ranged = resolved(adapter, requestFor(plain, 2));
    EXPECT_EQ(ranged.kind, SourceKind::fixedCollection);
    EXPECT_EQ(ranged.page.entries.size(), 20);
}

// The link claims that its video is at index 27, which lies on page 2 (21 to 40), so that page is
// where the claim is checked. Found at 27, the index is trusted. Found at another place on the
// page, no separate entry is needed. Not found, the video is extracted alone, and the outcome
// decides whether the pinned entry is playable.
TEST(YouTubePlaylistAdapter, TheAnchoredVideoIsTrustedPinnedOrResolved)
{
    const QString anchored = QStringLiteral("https://www.youtube.com/watch?v=ANCHORvideo&list=PL1&index=27");
    // An empty pinnedKind means that no pinned entry is expected, and pinnedReason is then not
    // compared. An empty extracted makes the extraction throw.
    struct Case {
        const char* name;
        QHash<int, QString> renamed;
        std::optional<QString> extracted;
        PlaylistAnchorReconciliation reconciliation;
        std::optional<SourceEntryKind> pinnedKind;
        std::optional<QString> pinnedReason;
    };
    const QString id = QStringLiteral("ANCHORvideo");
    const QList<Case> cases = {
        {"trusted", {{27, id}}, std::nullopt, PlaylistAnchorReconciliation::trustedIndex, std::nullopt, std::nullopt},
        {"elsewhere on the page", {{30, id}}, std::nullopt, PlaylistAnchorReconciliation::pinnedAnchorRequired,
         std::nullopt, std::nullopt},
        {"resolved alone", {}, id, PlaylistAnchorReconciliation::pinnedAnchorRequired, SourceEntryKind::media,
         std::nullopt},
        {"another video", {}, QStringLiteral("someoneelse"), PlaylistAnchorReconciliation::pinnedAnchorRequired,
         SourceEntryKind::unavailable, QStringLiteral("anchor_identity_mismatch")},
        {"no metadata", {}, std::nullopt, PlaylistAnchorReconciliation::pinnedAnchorRequired,
         SourceEntryKind::unavailable, QStringLiteral("anchor_metadata_unavailable")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPlaylist playlist;
        playlist.renamed = c.renamed;
        ScriptedExtraction extraction;
        extraction.id = c.extracted;
        // Scripts and adapter are built anew for each case, so no listing or extraction of an
        // earlier case can influence the next one.
        LegacyYouTubePlaylistBrowseAdapter adapter(playlist.fetcher(), extraction.extractor());
        const SourceBrowseResult result = resolved(adapter, requestFor(anchored, 2));
        EXPECT_EQ(result.anchorReconciliation, c.reconciliation);
        // The index from the link is kept in every case, even where the video was really found at
        // 30.
        EXPECT_EQ(result.anchor->index, 27);
        EXPECT_EQ(result.pinnedAnchorEntry.has_value(), c.pinnedKind.has_value());
        // If an expected entry is missing, the line above has already reported it; the check keeps
        // the lines below from dereferencing an empty optional.
        if (result.pinnedAnchorEntry) {
            EXPECT_EQ(result.pinnedAnchorEntry->kind, *c.pinnedKind);
            EXPECT_EQ(result.pinnedAnchorEntry->unavailableReason, c.pinnedReason);
            // The pinned entry takes the position the link claims, although the listing has
            // another video at 27.
            EXPECT_EQ(result.pinnedAnchorEntry->position, 27);
        }
        // Page 1 is not the anchored page: nothing is reconciled there.
        EXPECT_FALSE(resolved(adapter, requestFor(anchored, 1)).anchorReconciliation.has_value());
    }
}

// When the listing fails on the page that should hold the anchor, the adapter still has a usable
// video id, so it extracts that video and answers as single media. The listing error is then not
// reported.
TEST(YouTubePlaylistAdapter, AFailedAnchoredPageFallsBackToTheVideo)
{
    const QString anchored = QStringLiteral("https://www.youtube.com/watch?v=ANCHORvideo&list=PL1&index=27");
    ScriptedPlaylist playlist;
    playlist.failure = QStringLiteral("listing refused");
    ScriptedExtraction extraction;
    extraction.id = QStringLiteral("ANCHORvideo");
    LegacyYouTubePlaylistBrowseAdapter adapter(playlist.fetcher(), extraction.extractor());
    const SourceBrowseResult single = resolved(adapter, requestFor(anchored, 2));
    EXPECT_EQ(single.kind, SourceKind::singleMedia);
    EXPECT_EQ(single.canonicalId, QStringLiteral("ANCHORvideo"));
    EXPECT_EQ(single.page.entries.size(), 1);
    EXPECT_TRUE(single.can(SourceCapability::directDownload));
    // Adapter, link and failure are the same as above and only the page differs. Page 1 covers 1
    // to 20 and cannot hold index 27, so there is nothing to fall back to and the listing error is
    // passed on unchanged.
    EXPECT_EQ(failureText(adapter, requestFor(anchored, 1)), QStringLiteral("listing refused"));
}

// Page 1 asks for 21 rows and shows 20; the extra row tells whether more follow. That row is not
// asked for again: page 2 requests 22 to 41 and still begins with s21. Row 22 repeats s3 and is
// dropped, because s3 was already shown on page 1.
TEST(YouTubeSearchAdapter, PagesWithTheLookAheadAndKeepsTheResultsUrl)
{
    QList<RangeCall> calls;
    // Every range is filled completely, so this search has no end and the look-ahead row is always
    // there. The calls are captured by reference, so the list has to outlive the adapter.
    BrowseSearchPage search = [&calls](QString url, int start, int end) -> QCoro::Task<Result<QList<YouTubeSearchResult>>> {
        calls << RangeCall{url, start, end};
        QList<YouTubeSearchResult> results;
        for (int p = start; p <= end; ++p) {
            YouTubeSearchResult r;
            // Position 22 repeats the video of position 3: it is shown once.
            r.id = p == 22 ? QStringLiteral("s3") : QStringLiteral("s%1").arg(p);
            r.title = r.id;
            r.url = QStringLiteral("https://www.youtube.com/watch?v=") + r.id;
            r.durationSeconds = 60;
            results << r;
        }
        co_return Result<QList<YouTubeSearchResult>>::success(results);
    };
    LegacyYouTubeSearchBrowseAdapter adapter(search);
    const QString results = QStringLiteral("https://www.youtube.com/results?search_query=cats");
    const SourceBrowseResult first = resolved(adapter, requestFor(results));
    EXPECT_EQ(calls.at(0).url, results);
    EXPECT_EQ(calls.at(0).start, 1);
    EXPECT_EQ(calls.at(0).end, 21);
    // The title is the search text taken from the link, not something the service returned.
    EXPECT_EQ(first.title, QStringLiteral("cats"));
    EXPECT_EQ(first.page.entries.size(), 20);
    // Asserted because the next line dereferences it. Only the prefix is checked; a caller passes
    // the cursor back as it got it and need not know the rest.
    ASSERT_TRUE(first.page.nextCursor);
    EXPECT_TRUE(first.page.nextCursor->startsWith(QLatin1String("range-")));

    const SourceBrowseResult second = resolved(adapter, requestFor(results, 2, first.page.nextCursor));
    EXPECT_EQ(calls.at(1).start, 22);
    EXPECT_EQ(calls.at(1).end, 41);
    EXPECT_EQ(second.page.entries.first().id, QStringLiteral("s21"));
    EXPECT_FALSE(idsOf(second.page).contains(QStringLiteral("s3")));

    SourceBrowseRequest empty = requestFor(QStringLiteral("https://www.youtube.com/results?search_query=%20"));
    // Cleared by hand, so the test does not depend on how the classifier reads a query made of one
    // encoded space.
    empty.hint.searchText.reset();
    EXPECT_EQ(failureText(adapter, empty), QStringLiteral("A YouTube search query is required"));
    // Typed words become a results link. The space is encoded as %20 and the ampersand as %26;
    // left bare, the ampersand would end the query value and start another parameter.
    EXPECT_EQ(LegacyYouTubeSearchBrowseAdapter::searchSourceUrl(QStringLiteral("dogs & cats"), QStringLiteral("dogs & cats")),
              QStringLiteral("https://www.youtube.com/results?search_query=dogs%20%26%20cats"));
}

// One adapter works over three services. The videos tab gets the channel together with its rows,
// while the answer for the playlists tab holds rows only, so the channel has to come from the
// metadata service, whose answer is then kept for later pages.
TEST(YouTubeChannelAdapter, TabsListTheirOwnPagesAndPlaylistsReuseMetadata)
{
    QList<RangeCall> listings;
    int metadataCalls = 0;
    ChannelInfo channel;
    channel.id = QStringLiteral("UC1");
    channel.title = QStringLiteral("The channel");
    channel.webpageUrl = QStringLiteral("https://www.youtube.com/@someone");
    BrowseChannelListing listing = [&](QString url, int start, int end)
        -> QCoro::Task<Result<std::pair<ChannelInfo, QList<PlaylistVideo>>>> {
        listings << RangeCall{url, start, end};
        // Used only for its range(), with the default 45 videos. The request itself is recorded in
        // listings, not in this object.
        ScriptedPlaylist videos;
        co_return Result<std::pair<ChannelInfo, QList<PlaylistVideo>>>::success({channel, videos.range(start, end)});
    };
    BrowseChannelMetadata metadata = [&](QString) -> QCoro::Task<Result<ChannelInfo>> {
        ++metadataCalls;
        co_return Result<ChannelInfo>::success(channel);
    };
    BrowseSearchPage playlists = [&](QString url, int start, int end) -> QCoro::Task<Result<QList<YouTubeSearchResult>>> {
        // Both listing services write to the same list, so listings.last() is the latest request
        // of either one.
        listings << RangeCall{url, start, end};
        QList<YouTubeSearchResult> results;
        for (int p = start; p <= end; ++p) {
            YouTubeSearchResult r;
            r.id = QStringLiteral("PL%1").arg(p);
            // Every third result is a video, which the playlists tab leaves out.
            r.url = p % 3 == 0 ? QStringLiteral("https://www.youtube.com/watch?v=x%1").arg(p)
                               : QStringLiteral("https://www.youtube.com/playlist?list=PL%1").arg(p);
            r.durationSeconds = 1;
            results << r;
        }
        co_return Result<QList<YouTubeSearchResult>>::success(results);
    };
    // The last argument returns the same channel root for whatever link it gets, so the tab links
    // expected below are that root with a suffix.
    LegacyYouTubeChannelBrowseAdapter adapter(listing, metadata, playlists,
                                              [](const QString&) { return QStringLiteral("https://www.youtube.com/@someone"); });
    const QString root = QStringLiteral("https://www.youtube.com/@someone");
    const SourceBrowseResult videos = resolved(adapter, requestFor(root));
    EXPECT_EQ(listings.at(0).url, root + QStringLiteral("/videos"));
    EXPECT_EQ(videos.kind, SourceKind::channel);
    // The scripted rows name "Uploader" as their channel, but the entry's publisher is the channel
    // that came with the listing.
    EXPECT_EQ(videos.page.entries.first().publisher->name, QStringLiteral("The channel"));

    SourceBrowseRequest live = requestFor(root + QStringLiteral("/live"));
    // The scope is set by hand and only the link for it is checked; this request is not probed.
    live.hint.scope = SourceInputScope::liveAlias;
    EXPECT_EQ(adapter.channelScopeUrl(live.hint.input, SourceInputScope::liveAlias), root + QStringLiteral("/live"));

    SourceBrowseRequest tab = requestFor(root);
    // The link stays the channel root and the scope alone selects the tab, as it would when a user
    // switches tabs.
    tab.hint.scope = SourceInputScope::playlists;
    const SourceBrowseResult page1 = resolved(adapter, tab);
    EXPECT_EQ(listings.last().url, root + QStringLiteral("/playlists"));
    EXPECT_EQ(metadataCalls, 1);
    for (const SourceBrowseEntry& entry : page1.page.entries) {
        EXPECT_EQ(entry.kind, SourceEntryKind::collection);
        // Positions are ranks in the raw results and are not renumbered after the videos are left
        // out: playlists 1, 2 and 4 keep 1, 2 and 4. Renumbering would produce a position 3 and
        // fail here.
        EXPECT_NE(entry.position % 3, 0);
    }
    // The whole set is compared, so an extra capability fails too. Neither select nor
    // directDownload is in it: the rows of this tab are to be opened, not picked.
    EXPECT_EQ(page1.capabilities, (QSet<SourceCapability>{SourceCapability::page, SourceCapability::openChild,
                                                          SourceCapability::unknownTotal,
                                                          SourceCapability::authenticationRecovery}));
    tab.pageNumber = 2;
    tab.cursor = page1.page.nextCursor;
    // The page itself is not examined; the call is made to show that a second page of the tab
    // needs no further metadata request.
    resolved(adapter, tab);
    EXPECT_EQ(metadataCalls, 1);
}

// The id at the start of a file name wins over the one in the link, and the link is used when no
// file name yields one. The short number 1234 is not accepted as an id, so the result is then
// empty.
TEST(TikwmAdapter, PostIdsFromFileNamesOrTheLink)
{
    // An empty fileName means an answer without any item, not an item without a name.
    struct Case {
        const char* link;
        std::optional<QString> fileName;
        std::optional<QString> id;
    };
    const QList<Case> cases = {
        {"https://www.tiktok.com/@a/video/7300000000000000001", QStringLiteral("7311111111111111111_photo_1.jpg"),
         QStringLiteral("7311111111111111111")},
        {"https://www.tiktok.com/@a/video/7300000000000000001", QStringLiteral("cover.jpg"),
         QStringLiteral("7300000000000000001")},
        {"https://www.tiktok.com/@a/photo/1234", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        GalleryDlInfo info;
        if (c.fileName) {
            GalleryDlItem item;
            item.filename = c.fileName;
            info.items << item;
        }
        EXPECT_EQ(TikwmDirectMediaBrowseAdapter::canonicalPostId(info, QString::fromLatin1(c.link)), c.id) << c.link;
    }
    int calls = 0;
    // The answer holds no items, so the probes below can get an id only from the link, and the
    // title falls back to a fixed text.
    TikwmDirectMediaBrowseAdapter adapter([&calls](QString url, std::optional<QString>) -> QCoro::Task<GalleryDlInfo> {
        ++calls;
        GalleryDlInfo info;
        info.url = url;
        co_return info;
    });
    const QString post = QStringLiteral("https://www.tiktok.com/@a/video/7300000000000000001");
    EXPECT_EQ(failureText(adapter, requestFor(post, 2)), QStringLiteral("A TikTok post has no later page"));
    // The later page is refused before the service is asked.
    EXPECT_EQ(calls, 0);
    const SourceBrowseResult single = resolved(adapter, requestFor(post));
    EXPECT_EQ(single.canonicalId, QStringLiteral("7300000000000000001"));
    EXPECT_EQ(single.title, QStringLiteral("TikTok post"));
    EXPECT_EQ(single.capabilities, (QSet<SourceCapability>{SourceCapability::select, SourceCapability::directDownload}));
    // There is no file name to use and 1234 does not count as an id, so the probe fails instead of
    // returning a result without an identity.
    EXPECT_EQ(failureText(adapter, requestFor(QStringLiteral("https://www.tiktok.com/@a/video/1234"))),
              QStringLiteral("TikWM returned no canonical TikTok post ID"));
}

// One adapter is taken through an article, a media file and a YouTube video, and the scripts are
// changed between the steps. The order matters: each step starts from the counters, playlist and
// extraction the previous one left.
TEST(DirectMediaAdapter, ArticlesShapesAndSingleMedia)
{
    // 45 structured candidates on an article page: pages of 20, 20 and 5.
    ArticleVisualMetadata article;
    for (int i = 1; i <= 45; ++i)
        article.structuredMedia << StructuredArticleMediaCandidate{QStringLiteral("https://cdn.test/v%1.mp4?sig=x").arg(i)};
    int articleLoads = 0;
    BrowseLoadArticle load = [&](QString, std::optional<QString>) -> QCoro::Task<ArticleVisualMetadata> {
        ++articleLoads;
        // Copied: a returned reference would be moved out of.
        ArticleVisualMetadata answer = article;
        co_return answer;
    };
    ScriptedPlaylist playlist;
    ScriptedExtraction extraction;
    extraction.id = QStringLiteral("single");
    LegacyDirectMediaBrowseAdapter adapter(playlist.fetcher(), extraction.extractor(), load);
    const QString page = QStringLiteral("https://news.test/story");
    QList<int> sizes;
    QList<std::optional<QString>> cursors;
    for (int p = 1; p <= 3; ++p) {
        const SourceBrowseResult result = resolved(adapter, requestFor(page, p));
        sizes << int(result.page.entries.size());
        cursors << result.page.nextCursor;
        EXPECT_EQ(result.kind, SourceKind::fixedCollection);
        EXPECT_EQ(result.totalCount, 45);
    }
    EXPECT_EQ(sizes, (QList<int>{20, 20, 5}));
    // The cursor holds the number of candidates already shown: 20 after page 1 and 40 after page
    // 2. After page 3 all 45 are out and there is none. The pages were requested by number alone,
    // without these cursors.
    EXPECT_EQ(cursors, (QList<std::optional<QString>>{QStringLiteral("structured:20"), QStringLiteral("structured:40"),
                                                      std::nullopt}));
    // Query and fragment are dropped, so a changing signature does not change the id. The index in
    // front keeps two candidates apart even when their links differ only in the dropped part.
    EXPECT_EQ(LegacyDirectMediaBrowseAdapter::structuredArticleCanonicalId(QStringLiteral("https://cdn.test/v.mp4?sig=1#t"), 3),
              QStringLiteral("structured:3:https://cdn.test/v.mp4"));
    // Structured media was enough, so the listing was not asked. It also means that the one call
    // counted below belongs to the file link.
    EXPECT_TRUE(playlist.calls.isEmpty());

    // A media file link skips the article and lists through yt-dlp; a lone entry of an unknown
    // site is then extracted as single media.
    articleLoads = 0;
    // One video and no total make the listing look like a lone file and not like a collection.
    playlist.count = 1;
    playlist.id.clear();
    playlist.knownCount = false;
    const SourceBrowseResult file = resolved(adapter, requestFor(QStringLiteral("http://127.0.0.1:9/clip.mp4")));
    EXPECT_EQ(articleLoads, 0);
    EXPECT_EQ(playlist.calls.size(), 1);
    EXPECT_EQ(file.kind, SourceKind::singleMedia);
    // The listing would have given "v1"; "single" shows that the extraction supplied the result.
    EXPECT_EQ(file.canonicalId, QStringLiteral("single"));
    EXPECT_EQ(failureText(adapter, requestFor(QStringLiteral("http://127.0.0.1:9/clip.mp4"), 2)),
              QStringLiteral("Direct media has no later page"));

    // A YouTube video whose listing names one video needs no extraction.
    extraction.urls.clear();
    const SourceBrowseResult video = resolved(adapter, requestFor(QStringLiteral("https://www.youtube.com/watch?v=v1abcdefghi")));
    EXPECT_EQ(video.kind, SourceKind::singleMedia);
    // The id is the one the listing reported, not the longer one in the link.
    EXPECT_EQ(video.canonicalId, QStringLiteral("v1"));
    EXPECT_TRUE(extraction.urls.isEmpty());
    // With the listing refused, the same link is answered by extraction, so the id changes from
    // "v1" to "single".
    playlist.failure = QStringLiteral("no listing");
    EXPECT_EQ(resolved(adapter, requestFor(QStringLiteral("https://www.youtube.com/watch?v=v1abcdefghi"))).canonicalId,
              QStringLiteral("single"));
}

TEST(AuthorAdapters, SignInAndRefusalsAreClassified)
{
    // An empty kind means that the error must not come back as a SourceBrowseException.
    struct Case {
        std::shared_ptr<const Exception> error;
        std::optional<SourceBrowseFailureKind> kind;
    };
    // A plain exception can be recognised only by its text, here the 401. A GalleryDlException is
    // judged by its type, as "wall" says nothing about signing in. A timeout has nothing to do
    // with signing in and stays unclassified.
    const QList<Case> instagram = {
        {std::make_shared<Exception>(QStringLiteral("HTTP Error 401 Unauthorized")), SourceBrowseFailureKind::authenticationRequired},
        {std::make_shared<GalleryDlException>(QStringLiteral("wall"), GalleryDlErrorType::loginRequired),
         SourceBrowseFailureKind::authenticationRequired},
        {std::make_shared<GalleryDlException>(QStringLiteral("timed out"), GalleryDlErrorType::timeout), std::nullopt},
    };
    for (const Case& c : instagram) {
        const auto normalized = LegacyInstagramAuthorBrowseAdapter::normalizeFailure(c.error);
        // Null means the error was not classified. The pointer borrows from normalized, which must
        // stay alive while it is used.
        const auto* browse = dynamic_cast<const SourceBrowseException*>(normalized.get());
        EXPECT_EQ(browse ? std::optional(browse->kind()) : std::nullopt, c.kind) << c.error->message().toStdString();
        if (browse) {
            EXPECT_EQ(browse->message(), QStringLiteral("Sign in to Instagram to load this profile."));
        }
    }
    // The text contains both a sign-in phrase and the failed user id extraction. The latter
    // decides: the source counts as unavailable, so the user is not sent to sign in.
    const auto refused = LegacyTikTokAuthorBrowseAdapter::normalizeFailure(
        std::make_shared<Exception>(QStringLiteral("ERROR: Unable to extract SECONDARY USER ID; sign in to confirm")));
    const auto* browse = dynamic_cast<const SourceBrowseException*>(refused.get());
    ASSERT_TRUE(browse);
    EXPECT_EQ(browse->kind(), SourceBrowseFailureKind::sourceUnavailable);

    // A profile's posts page with the look-ahead; the publisher is the handle.
    LegacyInstagramAuthorBrowseAdapter adapter([](QString url, int start, int end, std::optional<QString>)
                                                   -> QCoro::Task<Result<InstagramProfilePage>> {
        InstagramProfilePage page;
        page.profileUrl = url;
        page.username = QStringLiteral("someone");
        page.title = QStringLiteral("Someone");
        for (int p = start; p <= end; ++p)
            page.posts << InstagramProfilePost{QStringLiteral("p%1").arg(p), QStringLiteral("https://www.instagram.com/p/p%1/").arg(p)};
        co_return Result<InstagramProfilePage>::success(page);
    });
    const QString profile = QStringLiteral("https://www.instagram.com/someone/");
    ASSERT_TRUE(adapter.supports(UrlClassifierService::classifySource(profile)));
    const SourceBrowseResult first = resolved(adapter, requestFor(profile));
    EXPECT_EQ(first.kind, SourceKind::author);
    EXPECT_EQ(first.page.entries.size(), 20);
    // The name is built from the username with an @ in front; the title "Someone" is not used for
    // it.
    EXPECT_EQ(first.publisher->name, QStringLiteral("@someone"));
    EXPECT_EQ(first.page.hasMore, true);
}
